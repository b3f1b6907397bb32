/*
 * Gives the caller its own copy of a named effect, or null when the name is empty or nothing is
 * found.
 */
#include "engine/render/RenderEffects.h"

#include "util/AppContext.h"

#include <mutex>

EffectClone CloneEffect(int kind, const QString& name)
{
    static std::mutex lookup;
    if (name.isEmpty())
        return nullptr;
    CEffectMgr* manager = GetAppContext().GetEffectMgr();
    if (!manager)
        return nullptr;
    // Held until the clone is made, so calls here never overlap on a prototype.
    std::lock_guard<std::mutex> hold(lookup);
    CEffect* prototype = manager->FindEffect(kind, name, true);
    return EffectClone(prototype ? prototype->Clone() : nullptr);
}
