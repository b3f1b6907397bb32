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
#include <QIcon>

int main(int argc, char** argv)
{
    // An error no window caught is written to the log instead of ending the program.
    platform::GuardedApplication application(argc, argv);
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
        result = app.Run(QApplication::arguments().mid(1));
    }
    GetFontMgr().Clear();
    return result;
}
