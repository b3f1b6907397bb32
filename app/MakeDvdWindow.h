#pragma once
// The "Make DVD..." command of the File menu and the menu side bar: the dialog on the
// current project, with the disc size chosen in the disc-size bar.
class QWidget;

// Runs the dialog with the previews paused; true when a DVD was made.
bool MakeDvdInWindow(QWidget* parent);

// The command's number in the menus.
constexpr int kCmdMakeDvd = 32944;
