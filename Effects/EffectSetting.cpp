/*
 * Picks a random legal value for a setting, taking the limits from its own array.
 */
#include "Effects/EffectSetting.h"

#include "platform/Random.h"

void CEffectSetting::Randomize()
{
    if (m_type == kOptions && m_count > 0) {
        m_value = platform::Rand() % m_count;
    } else if (const std::int32_t* range = Range()) {
        // 64-bit, because a full 32-bit range spans 2^32 values.
        const std::int64_t span = static_cast<std::int64_t>(range[1]) - range[0] + 1;
        if (span > 0)
            m_value = static_cast<std::int32_t>(range[0] + platform::Rand() % span);
    }
}
