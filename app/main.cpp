#include "app/KestrovaApp.h"
#include "app/ProgramWindows.h"
#include "dialogs/CodecChooserDlg.h"
#include "platform/EndSignals.h"
#include "platform/ExceptionGuard.h"
#include "platform/ProgramDir.h"
#include "platform/SecretStore.h"
#include "util/FontMgr.h"
#include "util/QtEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Qt takes the options it knows out of the command line wherever they stand: the names
    // after "--" are kept from it.
    int qtArgc = argc;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) {
            qtArgc = i;
            break;
        }
    const std::vector<std::string> names(argv + qtArgc, argv + argc);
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
    // What the lower layers call of the windows above them.
    InstallProgramWindows();
    CCodecChooser codecChooser;
    mcl::SetCodecChooser(&codecChooser);

    int result = 0;
    {
        CKestrovaApp app;
        // SIGTERM and SIGINT end the program as a closed window does, without questions.
        platform::EndSignals endSignals([&app](int signal) { app.EndOnSignal(signal); });
        QStringList arguments = QApplication::arguments().mid(1);
        for (const std::string& name : names)
            arguments.push_back(QFile::decodeName(QByteArray::fromStdString(name)));
        result = app.Run(arguments);
    }
    GetFontMgr().Clear();
    return result;
}
