#pragma once
// Commands and messages from controls to the window that handles them (a menu's or a
// tool button's command number as WM_COMMAND, or a message chosen by the owner):
// delivered at once, on the caller's thread, as the platform's message event, so that a
// window handles them in one place whether they were sent or posted (see
// platform/PostMessage.h).
#include <QObject>

namespace controls {

constexpr unsigned kWmCommand = 0x0111;

// True when the target handled the event; false without a target.
bool SendCommand(QObject* target, int command);

// Any other message a control sends to its owner at once, the same way.
bool SendCtrlMessage(QObject* target, unsigned message, qint64 wParam, qint64 lParam);

} // namespace controls
