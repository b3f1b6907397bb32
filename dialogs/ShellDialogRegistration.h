#pragma once
// The windows of the shell that the dialogs layer builds, made for the shell's registrations.
#include "core/WindowServices.h"

#include <memory>

// The start-up tips from the tips file beside the program.
std::unique_ptr<IStartupTips> CreateStartupTips();

// The splash and the About box.
std::unique_ptr<IShellDialogs> CreateShellDialogs();
