#pragma once
// The Enter key of a dialog whose push buttons are the program's own (CCtrlBtnMac): Qt presses
// a default button only among QPushButtons.
class CCtrlBtnMac;
class QKeyEvent;
class QWidget;

// Enter or Return (no modifier; the keypad's Enter too) in a dialog whose buttons are these:
// clicks the push button that has the dialog's focus, else the default button when it is shown
// and enabled. True when the key was one of them and so is taken.
bool PressDefaultButton(const QKeyEvent& event, const QWidget& dialog, CCtrlBtnMac* defaultButton);

// From now on an Enter or Return that reaches the dialog, because no child of it took the key
// (a one-line field passes it on, a multi-line field or an open list keeps it), is pressed as
// above. Null: only a push button that has the focus takes the key. Called again, it changes
// the default button.
void SetDefaultButton(QWidget& dialog, CCtrlBtnMac* defaultButton);
