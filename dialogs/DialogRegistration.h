#pragma once
// Installs the dialogs that the lower layers call through the interfaces they own. The
// program calls it at start-up.
void RegisterDialogServices();

#include <memory>

class IClipShowDialogs;
class ISlideDialogs;

// The slide settings sheet (and the slide wizards that exist), for the shell to register.
std::unique_ptr<ISlideDialogs> CreateSlideDialogs();
// The clip-show open dialog and template wizard, for the shell to register.
std::unique_ptr<IClipShowDialogs> CreateClipShowDialogs();
