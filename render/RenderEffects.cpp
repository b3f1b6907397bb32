/*
 * Looks an effect up in the application's manager and returns a separate clone, or null at the
 * first step that fails.
 */
#include "render/RenderEffects.h"

#include "util/AppContext.h"

EffectClone CloneEffect(int kind, const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    CEffectMgr* manager = GetAppContext().GetEffectMgr();
    if (!manager)
        return nullptr;
    CEffect* prototype = manager->FindEffect(kind, name, true);
    return EffectClone(prototype ? prototype->Clone() : nullptr);
}
