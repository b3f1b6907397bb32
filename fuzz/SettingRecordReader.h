#pragma once
// One setting record as a plug-in library fills it in, read from a fuzz input: raw name
// fields, and an array of exactly the count's items when the count is within the type's limit
// and the input's budget (else none: a library's array is its own to size, so only a missing
// one can be told). Shared by the targets whose plug-ins publish records.
#include "InputReader.h"

#include "Effects/EffectSetting.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace fuzzrecords {

inline void ReadRecord(InputReader& in, CEffectSetting& record, int64_t& budget)
{
    const uint8_t flags = in.Byte();
    record.m_type = flags & 3;
    if (flags & 4)
        record.m_type = in.Int();
    record.m_count = in.Int();
    record.m_value = in.Int();
    record.m_default = in.Int();
    const std::string_view display = in.Text();
    const std::string_view key = in.Text();
    std::memcpy(record.m_displayName, display.data(), display.size());
    std::memcpy(record.m_keyName, key.data(), key.size());
    if (flags & 8) // names that fill their fields without an end
        std::memset(record.m_keyName + key.size(), 'k', CEffectSetting::kNameSize - key.size());
    const int32_t limit = record.m_type == CEffectSetting::kKeyframes ? CEffectSetting::kMaxKeyframes
                                                                      : CEffectSetting::kMaxOptions;
    const int32_t items = record.m_count;
    const int64_t cost = record.m_type == CEffectSetting::kOptions ? int64_t{items} * 4 : items;
    if ((flags & 16) || items <= 0 || items > limit || cost > budget)
        return;
    budget -= cost;
    switch (record.m_type) {
    case CEffectSetting::kOptions: {
        char* texts = new char[static_cast<size_t>(items) * CEffectSetting::kNameSize];
        for (int32_t i = 0; i < items; ++i) {
            const std::string_view option = in.Text();
            char* text = texts + static_cast<size_t>(i) * CEffectSetting::kNameSize;
            std::memset(text, flags & 32 ? 'o' : 0, CEffectSetting::kNameSize);
            std::memcpy(text, option.data(), option.size());
        }
        record.m_array = texts;
        break;
    }
    case CEffectSetting::kRange: {
        auto* values = new int32_t[static_cast<size_t>(items)];
        for (int32_t i = 0; i < items; ++i)
            values[i] = in.Int();
        record.m_array = values;
        break;
    }
    case CEffectSetting::kKeyframes: {
        auto* keys = new CPZKeyframe[static_cast<size_t>(items)];
        for (int32_t i = 0; i < items; ++i)
            keys[i].time = in.Int() / 100.0;
        record.m_array = keys;
        break;
    }
    default: break; // other types have no array to own
    }
}

} // namespace fuzzrecords
