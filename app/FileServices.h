#pragma once
// The project layer's file dialogs, filled at start-up with the control library's: the
// one-type save dialog and the multi-select open dialog on the remembered user folders.
void InstallFileServices();
