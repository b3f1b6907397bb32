/*
 * Holds the one registered message box in a function-local static, built on first use, so
 * registering does not depend on the order of static initialisation. AfxMsgBox looks it up on each
 * call.
 */
#include "util/MsgBoxService.h"

#include <QtGlobal>

namespace {

std::unique_ptr<IMsgBoxService>& MsgBoxService()
{
    static std::unique_ptr<IMsgBoxService> service;
    return service;
}

} // namespace

void SetMsgBoxService(std::unique_ptr<IMsgBoxService> service)
{
    MsgBoxService() = std::move(service);
}

IMsgBoxService* GetMsgBoxService()
{
    return MsgBoxService().get();
}

int AfxMsgBox(const QString& text, unsigned type, unsigned helpId)
{
    if (IMsgBoxService* service = GetMsgBoxService())
        return service->MsgBox(text, type, helpId);
    qWarning("%s", qUtf8Printable(text));
    return 0;
}
