#pragma once
// Effects for rendering: every render model drives an effect object of its own (a clone),
// so that slides shown at the same time never share one.

#include "core/EffectMgr.h"

#include <QString>

// A new clone of the effect of that kind and reference name from the process-wide effect
// manager (its library loaded when allowed); null when there is no such effect or no
// manager. Safe on any thread: the manager and the clone chains take their own locks.
EffectClone CloneEffect(int kind, const QString& name);
