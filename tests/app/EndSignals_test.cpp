// SIGTERM and SIGINT end the program as a desktop program ends: within seconds, with 128 plus
// the signal's number, asking nothing, also while a question waits for an answer; a save
// under way is finished first and whole unless another program changed the file meanwhile
// (then nothing is written over it), an export under way leaves the earlier file as it was,
// and an external encoder it runs ends with it.
#include "AppTestSupport.h"
#include "OtherProgram.h"
#include "app/MainFrame.h"
#include "core/Album.h"
#include "core/MainDoc.h"
#include "core/Slide.h"
#include "controls/CtrlComboBox.h"
#include "dialogs/DlgRenderFmt.h"
#include "dialogs/DlgRenderVid.h"
#include "platform/EndSignals.h"
#include "platform/SettingsStore.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/output/ChildProcess.h"
#include "tests/output/ProcessState.h"
#include "util/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <unistd.h>

using apptest::BoxAnswerer;
using apptest::ScriptedFileDialog;
using apptest::TestOptions;

namespace {

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A project of `slides` slides showing the picture, saved at the path.
void WriteProject(const QString& path, const QString& picture, int slides)
{
    CMainDoc document(false);
    ASSERT_TRUE(document.OnNewDocument());
    CAlbum* album = document.GetProject().GetAlbum(0);
    for (int i = 0; i < slides; ++i) {
        CSlide slide;
        slide.SetDisplayDuration(1.0);
        slide.AddItem(CImage(picture));
        album->AddSlide(slide);
    }
    ASSERT_TRUE(document.OnSaveDocument(path));
}

int SlideCountOf(const QString& path)
{
    CMainDoc document(false);
    if (!document.OnOpenDocument(path))
        return -1;
    const CAlbum* album = document.GetProject().GetAlbum(0);
    return album ? album->GetSlideCount() : -1;
}

bool SettingsHold(const char* key)
{
    return Read(platform::SettingsStore::ProfilePath()).contains(key);
}

// A picture photo.png and a project show.ovt of `slides` slides showing it, in the folder;
// the project's path.
QString WriteShow(const QTemporaryDir& dir, int slides)
{
    const QString project = dir.filePath(QStringLiteral("show.ovt"));
    const QString picture = dir.filePath(QStringLiteral("photo.png"));
    EXPECT_TRUE(modeltest::WritePicture(picture, 64, 48));
    WriteProject(project, picture, slides);
    return project;
}

// Answers the video wizard as a person does once it shows: `choose` sets it up (the output
// path among it) and Finish is clicked; once it renders and `ready` holds, `signal` is raised,
// once.
class SignalDuringExport {
public:
    SignalDuringExport(std::function<void(CDlgRenderVid&)> choose, std::function<bool()> ready, int signal)
    {
        QObject::connect(&m_watch, &QTimer::timeout, [this, choose, ready, signal] {
            auto* wizard = qobject_cast<CDlgRenderVid*>(QApplication::activeModalWidget());
            if (!wizard || m_signalled)
                return;
            if (!wizard->IsRendering()) {
                choose(*wizard);
                wizard->GetButton(CDlgWizard::kIdFinish)->click();
            } else if (ready()) {
                m_signalled = true;
                std::raise(signal);
            }
        });
        m_watch.start(5);
    }
    bool Signalled() const { return m_signalled; }

private:
    QTimer m_watch;
    bool m_signalled = false;
};

} // namespace

TEST(EndSignals, TheProgramEndsOnTheSignalEvenWithAQuestionWaiting)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(modeltest::WritePicture(picture, 64, 48));
    const QString plain = dir.filePath(QStringLiteral("plain.ovt"));
    WriteProject(plain, picture, 2);
    // Its picture gone: opening it asks where the picture went, and nobody answers.
    const QString missing = dir.filePath(QStringLiteral("missing.ovt"));
    const QString gone = dir.filePath(QStringLiteral("gone.png"));
    ASSERT_TRUE(modeltest::WritePicture(gone, 64, 48));
    WriteProject(missing, gone, 2);
    ASSERT_TRUE(QFile::remove(gone));
    const QByteArray missingBytes = Read(missing);

    const std::string exe = qEnvironmentVariable("QUILLARY_BIN_DIR").toStdString() + "/quillary";
    ASSERT_TRUE(QFileInfo(QString::fromStdString(exe)).isExecutable()) << exe;
    struct Case {
        int signal;
        QString project;
    };
    for (const Case& c : {Case{SIGTERM, plain}, Case{SIGINT, plain}, Case{SIGTERM, missing}, Case{SIGINT, missing}}) {
        const std::string name = std::to_string(c.signal) + " " + c.project.toStdString();
        QFile::remove(platform::SettingsStore::ProfilePath());
        // The built program, started offscreen on the project.
        const std::string argument = QFile::encodeName(c.project).toStdString();
        testsupport::ChildProcess program([&] {
            char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(argument.c_str()), nullptr};
            ::execv(argv[0], argv);
            return 127;
        });
        ASSERT_GT(program.Pid(), 0) << name;
        // Up once it has written its folder, then given the time to show its window.
        ASSERT_TRUE(testsupport::WaitFor([] { return SettingsHold("BaseDir"); }, 30000)) << name;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(program.Pid(), c.signal);
        // -1: still running after the time (then killed), or ended by the signal itself.
        EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 128 + c.signal) << name;
    }
    EXPECT_EQ(Read(missing), missingBytes);
}

TEST(EndSignals, ASaveUnderWayEndsWholeAndNothingIsAsked)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(modeltest::WritePicture(picture, 64, 48));
    const QString path = dir.filePath(QStringLiteral("big.ovt"));
    WriteProject(path, picture, 1);

    BoxAnswerer boxes(IDCANCEL);
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    platform::EndSignals watcher([&app](int signal) { app.EndOnSignal(signal); });
    ASSERT_TRUE(watcher.IsWatching());
    constexpr int kSlides = 4000;
    QTimer::singleShot(0, [&] {
        CAlbum* album = app.GetDocument()->GetProject().GetAlbum(0);
        CSlide slide;
        slide.AddItem(CImage(picture));
        for (int i = 1; i < kSlides; ++i)
            album->AddSlide(slide);
        album->NotifyChanged();
        // The signal comes while the project is being written.
        std::raise(SIGTERM);
        EXPECT_TRUE(app.GetDocument()->DoSave(path));
        // Changed again: a close by the user would now ask whether to save.
        album->SetName(QStringLiteral("changed after the save"));
        album->NotifyChanged();
    });
    EXPECT_EQ(app.Run({path}), 128 + SIGTERM);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front().toStdString();
    EXPECT_FALSE(app.GetMainFrame()->isVisible());
    EXPECT_EQ(SlideCountOf(path), kSlides);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"big.ovt", "photo.png"}));
}

// The save under way may not ask, so it writes nothing over a file another program saved
// since this one opened it.
TEST(EndSignals, ASaveUnderWayLeavesAFileAnotherProgramChanged)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(modeltest::WritePicture(picture, 64, 48));
    const QString path = dir.filePath(QStringLiteral("shared.ovt"));
    WriteProject(path, picture, 2);
    apptest::OtherProgram other(path);

    BoxAnswerer boxes(IDYES);
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    platform::EndSignals watcher([&app](int signal) { app.EndOnSignal(signal); });
    ASSERT_TRUE(watcher.IsWatching());
    QByteArray theirs;
    QTimer::singleShot(0, [&] {
        ASSERT_EQ(other.SaveAndEnd(), 0);
        theirs = Read(path);
        apptest::SetLength(*app.GetDocument(), 1, 22.0);
        std::raise(SIGTERM);
        EXPECT_FALSE(app.GetDocument()->DoSave(path));
    });
    EXPECT_EQ(app.Run({path}), 128 + SIGTERM);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front().toStdString();
    EXPECT_FALSE(theirs.isEmpty());
    EXPECT_EQ(Read(path), theirs);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"photo.png", "shared.ovt"}));
}

TEST(EndSignals, AnExportUnderWayLeavesTheEarlierVideoAsItWas)
{
    QTemporaryDir dir;
    const QString project = WriteShow(dir, 3);
    ASSERT_FALSE(HasFailure());
    const QString video = dir.filePath(QStringLiteral("show.mpg"));
    {
        QFile earlier(video);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("the earlier video");
    }

    BoxAnswerer boxes(IDNO);
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    platform::EndSignals watcher([&app](int signal) { app.EndOnSignal(signal); });
    SignalDuringExport exporting([&](CDlgRenderVid& wizard) { wizard.SetOutputPath(video); },
                                 [] { return true; }, SIGINT);
    QTimer::singleShot(0, [&] { app.GetMainFrame()->OnCmdMsg(32964, nullptr); });
    EXPECT_EQ(app.Run({project}), 128 + SIGINT);
    EXPECT_TRUE(exporting.Signalled());
    EXPECT_EQ(Read(video), "the earlier video");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"photo.png", "show.mpg", "show.ovt"}));
}

TEST(EndSignals, AnExternalEncoderUnderWayEndsWithTheProgramAndLeavesNothing)
{
    QTemporaryDir dir;
    const QString project = WriteShow(dir, 3);
    ASSERT_FALSE(HasFailure());
    // The encoder chosen in the preferences starts and never opens the channel.
    const QString encoder = dir.filePath(QStringLiteral("encoder.sh"));
    const QString pidFile = dir.filePath(QStringLiteral("encoder.pid"));
    {
        QFile script(encoder);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho $$ > \"" + QFile::encodeName(pidFile) + "\"\nwhile :; do sleep 1; done\n");
    }
    QFile::setPermissions(encoder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString video = out + QStringLiteral("/show.mpg");

    BoxAnswerer boxes(IDNO);
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    WriteSettingInt(QStringLiteral("Encoder"), 1);
    WriteSettingString(QStringLiteral("TMpgEnc"), encoder);
    platform::EndSignals watcher([&app](int signal) { app.EndOnSignal(signal); });
    SignalDuringExport exporting(
        [&](CDlgRenderVid& wizard) {
            auto* format = static_cast<CDlgRenderMpgAvi*>(wizard.GetOutputPage()->GetFormatPage());
            format->GetKindList()->setCurrentIndex(CDlgRenderMpgAvi::kDvd);
            wizard.SetOutputPath(video);
        },
        [&] { return testsupport::PidFrom(pidFile) > 0; }, SIGTERM);
    QTimer::singleShot(0, [&] { app.GetMainFrame()->OnCmdMsg(32964, nullptr); });
    // A stopped encode ends the encoder: the program then ends too (else this test hangs).
    EXPECT_EQ(app.Run({project}), 128 + SIGTERM);
    WriteSettingInt(QStringLiteral("Encoder"), 0);
    WriteSettingString(QStringLiteral("TMpgEnc"), QString());
    EXPECT_TRUE(exporting.Signalled());
    EXPECT_TRUE(testsupport::ProcessGone(testsupport::PidFrom(pidFile)));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}
