#pragma once
// Installs the dialogs that the lower layers call through the interfaces they own. The
// program calls it at start-up.
#include <memory>

class IClipShowDialogs;
class IPreferencesDialogs;
class ISlideDialogs;

void RegisterDialogServices();

// The slide settings sheet (and the slide wizards that exist), for the shell to register.
std::unique_ptr<ISlideDialogs> CreateSlideDialogs();

// The preferences of the main view's command, for the shell's registrations.
std::unique_ptr<IPreferencesDialogs> CreatePreferencesDialogs();

// The clip-show open dialog and template wizard, for the shell to register.
std::unique_ptr<IClipShowDialogs> CreateClipShowDialogs();
