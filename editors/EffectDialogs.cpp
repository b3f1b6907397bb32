/*
 * Keeps one set of dialog callbacks for the process in a function-local static, built on first
 * use.
 */
#include "editors/EffectDialogs.h"

namespace {

EffectDialogs& Registered()
{
    static EffectDialogs dialogs;
    return dialogs;
}

} // namespace

void SetEffectDialogs(EffectDialogs dialogs)
{
    Registered() = std::move(dialogs);
}

const EffectDialogs& GetEffectDialogs()
{
    return Registered();
}
