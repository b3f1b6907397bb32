#pragma once
// The windows every layer reaches through the interfaces of the layers below it: the
// message box, the dialogs, the side bars and the file and picture services, registered
// as the program starts (tests that drive the whole program register them the same way).
void InstallProgramWindows();
