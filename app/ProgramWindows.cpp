/*
 * Fills the process-wide registries: message box and dialogs first, then the window objects held
 * by the shell's services, then side bars, file services and picture decoders. Running it again
 * destroys and replaces the shell's dialog objects.
 */
#include "app/ProgramWindows.h"

#include "app/FileServices.h"
#include "app/PictureServices.h"
#include "app/ShellServices.h"
#include "app/SideBars.h"
#include "controls/MsgBox.h"
#include "dialogs/DialogRegistration.h"
#include "dialogs/ShellDialogRegistration.h"

void InstallProgramWindows()
{
    RegisterMsgBoxService();
    RegisterDialogServices();
    GetShellServices().tips = CreateStartupTips();
    GetShellServices().dialogs = CreateShellDialogs();
    GetShellServices().slideDialogs = CreateSlideDialogs();
    GetShellServices().preferences = CreatePreferencesDialogs();
    GetShellServices().clipShowDialogs = CreateClipShowDialogs();
    InstallSideBars();
    InstallFileServices();
    InstallPictureServices();
}
