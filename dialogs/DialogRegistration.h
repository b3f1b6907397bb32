#pragma once
// Installs the dialogs that the lower layers call through the interfaces they own. The
// program calls it at start-up.
#include <memory>

class IPreferencesDialogs;

void RegisterDialogServices();

// The preferences of the main view's command, for the shell's registrations.
std::unique_ptr<IPreferencesDialogs> CreatePreferencesDialogs();
