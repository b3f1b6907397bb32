#include "app/MakeDvdCommand.h"

#include "app/KestrovaApp.h"
#include "app/StartupSteps.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "media/AnyDecoder.h"
#include "output/dvd/DvdMaker.h"
#include "platform/EndSignals.h"
#include "platform/LangPack.h"
#include "util/NameCheck.h"
#include "util/Progress.h"
#include "util/UiText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>

namespace make_dvd {

namespace {

constexpr unsigned kTextUsage = 10993;
constexpr unsigned kTextStopped = 10994;
constexpr unsigned kTextTooBigForce = 10995;

void Say(const QString& text)
{
    // One line, whatever the names in it hold.
    const QByteArray line =
        (QCoreApplication::applicationName().toLower() + QStringLiteral(": ") + WithControlCharsShown(text)).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

// The document's failures go to stderr; nothing is asked.
class CTerminalPrompts : public IDocumentPrompts {
public:
    void ReportError(const QString& text) override { Say(text); }
    SaveAnswer AskSaveChanges(const QString&) override { return saveNo; }
    QString ChooseSavePath(const QString&) override { return QString(); }
};

// Percent and status on one terminal line; a caught end signal stops the run.
class CTerminalProgress : public IProgress {
public:
    CTerminalProgress() : m_terminal(isatty(STDERR_FILENO) == 1) {}
    ~CTerminalProgress() override
    {
        if (m_shown)
            std::fputc('\n', stderr);
    }
    int Progress(int percent) override
    {
        if (platform::EndSignals::Caught() != 0)
            return 0;
        if (m_terminal && percent != m_percent) {
            m_percent = percent;
            Show();
        }
        return 1;
    }
    void SetStatusText(const char* text) override
    {
        m_status = QString::fromUtf8(text ? text : "");
        if (m_terminal)
            Show();
    }

private:
    void Show()
    {
        const QByteArray line = QStringLiteral("\r%1% %2\x1b[K").arg(m_percent, 3).arg(m_status).toUtf8();
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
        m_shown = true;
    }

    bool m_terminal;
    bool m_shown = false;
    int m_percent = 0;
    QString m_status;
};

} // namespace

int RunCommand(const CCommandLineInfo2& info)
{
    platform::LangPack::Instance();
    InstallAppModelHooks();
    ConfigureDecoders();
    RecordProgramFolder();
    for (const QString& flag : info.unknownFlags)
        Say(FormatUiText(0xE560, flag));
    if (info.makeDvdOutput.isEmpty() || info.fileName.isEmpty()) {
        Say(LoadUiText(kTextUsage));
        return kUsage;
    }

    CMainDoc document(true);
    CTerminalPrompts prompts;
    document.SetPrompts(&prompts);
    if (!document.OnOpenDocument(info.fileName))
        return kFailed;
    // Opened as the window opens it: the document knows its file, which names the disc.
    document.SetPathName(QFileInfo(info.fileName).absoluteFilePath());

    dvd::MakerOptions options;
    options.output = info.makeDvdOutput;
    options.target = info.makeDvdOutput.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive)
                         ? dvd::MakerOptions::Target::kImage
                         : dvd::MakerOptions::Target::kFolder;
    // The disc's name is the maker's (DiscVolumeId), the same as in the window.
    options.force = info.force;
    dvd::CDvdMaker maker(document.GetProject(), options);
    // What the disc will make of an album too long for its chapters, before the work.
    if (maker.FindLimitsPassed().isEmpty())
        for (const QString& note : maker.ChapterNotes())
            Say(note);
    bool made = false;
    {
        CTerminalProgress progress;
        made = maker.Make(&progress);
    }
    document.SetPrompts(nullptr);
    if (made)
        return 0;
    if (const int signal = platform::EndSignals::Caught()) {
        Say(LoadUiText(kTextStopped));
        return 128 + signal;
    }
    if (maker.WasTooBig()) {
        Say(maker.GetError() + QLatin1Char(' ') + LoadUiText(kTextTooBigForce));
        return kFailed;
    }
    Say(maker.GetError().isEmpty() ? LoadUiText(kTextStopped) : maker.GetError());
    return kFailed;
}

} // namespace make_dvd
