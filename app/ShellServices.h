#pragma once
// The shell's registrations of the side bars and dialogs it opens. The layer that builds each
// window registers it here at start-up; tests register fakes. A command whose window is not
// registered is disabled, and a start-up step that needs one is skipped.
#include "core/WindowServices.h"

#include <functional>
#include <memory>

class QWidget;

struct CShellServices {
    // Makes the side-bar band as a child of the main view (the view owns the window).
    std::function<IBarManager*(QWidget* view)> createBarManager;
    std::unique_ptr<IStartupTips> tips;
    std::unique_ptr<IShellDialogs> dialogs;
    std::unique_ptr<IPreferencesDialogs> preferences;
    std::unique_ptr<ISlideDialogs> slideDialogs;
    std::unique_ptr<IClipShowDialogs> clipShowDialogs;
};

// The process's registrations (GUI thread).
CShellServices& GetShellServices();
