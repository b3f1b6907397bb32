#include "app/KestrovaApp.h"
#include "app/MakeDvdCommand.h"
#include "app/ProgramWindows.h"
#include "dialogs/CodecChooserDlg.h"
#include "dialogs/DlgAbout.h"
#include "platform/EndSignals.h"
#include "platform/ExceptionGuard.h"
#include "platform/MemoryPolicy.h"
#include "platform/ProgramDir.h"
#include "platform/SecretStore.h"
#include "util/FontMgr.h"
#include "util/QtEnvironment.h"
#include "util/UiText.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned kTextCommandLineHelp = 0xE561;

} // namespace

int main(int argc, char** argv)
{
    // Frame buffers go back to the system once freed, so one album after another does not
    // pile up resident memory.
    platform::ReturnLargeBlocksToSystem();
    // Qt takes the options it knows out of the command line wherever they stand: the names
    // after "--" are kept from it.
    int qtArgc = argc;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) {
            qtArgc = i;
            break;
        }
    const std::vector<std::string> names(argv + qtArgc, argv + argc);
    // Making a DVD from the command line, the help and the version need no display.
    QStringList options;
    for (int i = 1; i < qtArgc; ++i)
        options.push_back(QFile::decodeName(argv[i]));
    const CCommandLineInfo2 early = CCommandLineInfo2::Parse(options);
    if ((early.makeDvd || early.help || early.version) && std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A file grown past the process's size limit fails its write, which is reported, instead
    // of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<char*> qtArgv(argv, argv + qtArgc);
    qtArgv.push_back(nullptr);
    // An error no window caught is written to the log instead of ending the program.
    platform::GuardedApplication application(qtArgc, qtArgv.data());
    // The profile lives under the maker's name and the program's fixed name.
    QApplication::setOrganizationName(QStringLiteral("Varnolt"));
    QApplication::setApplicationName(QStringLiteral("Quillary"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("quillary"), QIcon(platform::ProgramDir() + QStringLiteral("/quillary.png"))));
    // The movie environment comes up first and goes last.
    GetQuickTimeEnvironment();
    // Remembered upload passwords live in the desktop keyring.
    platform::SetCurrentSecretStore(std::make_shared<platform::KeyringSecretStore>(QStringLiteral("Quillary")));
    QStringList arguments = QApplication::arguments().mid(1);
    for (const std::string& name : names)
        arguments.push_back(QFile::decodeName(QByteArray::fromStdString(name)));
    const CCommandLineInfo2 commandLine = CCommandLineInfo2::Parse(arguments);
    if (commandLine.help || commandLine.version) {
        const QString text = commandLine.help ? LoadUiText(kTextCommandLineHelp)
                                              : QStringLiteral("quillary ") + CDlgAbout::VersionText();
        std::fprintf(stdout, "%s\n", text.toUtf8().constData());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (commandLine.makeDvd) {
        // No window: a signal stops the run, which watches for it.
        platform::EndSignals endSignals([](int) {});
        const int result = make_dvd::RunCommand(commandLine);
        GetFontMgr().Clear();
        return result;
    }
    // What the lower layers call of the windows above them.
    InstallProgramWindows();
    CCodecChooser codecChooser;
    mcl::SetCodecChooser(&codecChooser);

    int result = 0;
    {
        CKestrovaApp app;
        // SIGTERM and SIGINT end the program as a closed window does, without questions.
        platform::EndSignals endSignals([&app](int signal) { app.EndOnSignal(signal); });
        result = app.Run(arguments);
    }
    GetFontMgr().Clear();
    return result;
}
