/*
 * Wraps a message number and its two parameters in a stack event that is handled before the call
 * returns; a command number travels as wParam.
 */
#include "controls/CtrlCommand.h"

#include "platform/PostMessage.h"

#include <QCoreApplication>

namespace controls {

bool SendCtrlMessage(QObject* target, unsigned message, qint64 wParam, qint64 lParam)
{
    if (!target)
        return false;
    platform::MessageEvent event(message, wParam, lParam);
    return QCoreApplication::sendEvent(target, &event);
}

bool SendCommand(QObject* target, int command)
{
    return SendCtrlMessage(target, kWmCommand, command, 0);
}

} // namespace controls
