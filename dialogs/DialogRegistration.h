#pragma once
// Installs the dialogs that the lower layers call through the interfaces they own. The
// program calls it at start-up.
void RegisterDialogServices();
