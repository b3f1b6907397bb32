/*
 * The exported entry points: a count and a lookup over one factory table, where an index outside
 * the table gives nullptr instead of an effect.
 */
#include "plugins/Effects.h"

namespace {

using Factory = IEffect* (*)();
constexpr Factory kFactories[] = {CreateFadeEffect, CreateGridEffect, CreateTypewriterEffect};
constexpr int kCount = static_cast<int>(sizeof(kFactories) / sizeof(kFactories[0]));

} // namespace

QUILLARY_EFFECT_EXPORT int GetNumEffects()
{
    return kCount;
}

QUILLARY_EFFECT_EXPORT IEffect* CreateEffect(int index)
{
    return index >= 0 && index < kCount ? kFactories[index]() : nullptr;
}
