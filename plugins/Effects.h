#pragma once
// Factories of the effects of this library, in export index order.
#include "Effects/IEffect.h"

IEffect* CreateFadeEffect();
IEffect* CreateGridEffect();
IEffect* CreateTypewriterEffect();
