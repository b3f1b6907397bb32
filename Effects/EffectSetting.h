#pragma once
// CEffectSetting: one parameter of an effect, a record shared with effect libraries. Arrays
// of records lie back to back with a stride of sizeof(CEffectSetting). The record owns its
// array; whoever owns the record (the effect or the program) frees it. Everything a library
// needs is inline here, so each side allocates and frees with its own code.
#include "Effects/PZKeyframe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

class CEffectSetting {
public:
    static constexpr int kNameSize = 256;
    enum Type : std::int32_t {
        kStored = 0,    // plain stored value (the program's own stored settings)
        kOptions = 1,   // array: count option texts of kNameSize bytes; value is the index
        kRange = 2,     // array: minimum and maximum (32-bit); value is the integer
        kKeyframes = 3, // array: count CPZKeyframe records; takes no value
    };

    CEffectSetting() = default;
    CEffectSetting(const CEffectSetting& other) { CopyFrom(other); }
    CEffectSetting& operator=(const CEffectSetting& other)
    {
        if (this != &other) {
            FreeArray();
            CopyFrom(other);
        }
        return *this;
    }
    virtual ~CEffectSetting() { FreeArray(); }

    // Names are copied bounded and always terminated.
    void SetNames(std::string_view displayName, std::string_view keyName)
    {
        CopyName(m_displayName, displayName);
        CopyName(m_keyName, keyName);
    }
    // Names read within their 256 bytes, terminated or not.
    std::string_view DisplayName() const { return {m_displayName, ::strnlen(m_displayName, kNameSize)}; }
    std::string_view KeyName() const { return {m_keyName, ::strnlen(m_keyName, kNameSize)}; }

    // Typed set-ups, each replacing the array; value and default become def.
    void SetOptions(std::initializer_list<std::string_view> options, std::int32_t def)
    {
        FreeArray();
        m_type = kOptions;
        m_count = static_cast<std::int32_t>(options.size());
        char* texts = m_count > 0 ? new char[static_cast<size_t>(m_count) * kNameSize]() : nullptr;
        int i = 0;
        for (std::string_view text : options)
            CopyName(texts + static_cast<size_t>(i++) * kNameSize, text);
        m_array = texts;
        m_value = m_default = def;
    }
    void SetRange(std::int32_t minimum, std::int32_t maximum, std::int32_t def)
    {
        FreeArray();
        m_type = kRange;
        m_count = 2;
        m_array = new std::int32_t[2]{minimum, maximum};
        m_value = m_default = def;
    }
    void SetKeyframes(const CPZKeyframe* keys, std::int32_t count)
    {
        FreeArray();
        m_type = kKeyframes;
        m_count = keys ? std::max<std::int32_t>(count, 0) : 0;
        CPZKeyframe* copy = m_count > 0 ? new CPZKeyframe[m_count] : nullptr;
        if (copy)
            std::copy(keys, keys + m_count, copy);
        m_array = copy;
    }

    // Option text i of a type 1 record (empty when out of range).
    std::string_view Option(std::int32_t i) const
    {
        if (m_type != kOptions || !m_array || i < 0 || i >= m_count)
            return {};
        const char* text = static_cast<const char*>(m_array) + static_cast<size_t>(i) * kNameSize;
        return {text, ::strnlen(text, kNameSize)};
    }
    const std::int32_t* Range() const
    {
        return m_type == kRange && m_array && m_count >= 2 ? static_cast<const std::int32_t*>(m_array) : nullptr;
    }
    const CPZKeyframe* Keyframes() const
    {
        return m_type == kKeyframes && m_array ? static_cast<const CPZKeyframe*>(m_array) : nullptr;
    }

    // The value rule: type 1 takes 0 <= v < count, type 2 minimum <= v <= maximum, type 3
    // nothing, any other type everything. A rejected value leaves the record unchanged.
    bool AcceptsValue(std::int32_t v) const
    {
        switch (m_type) {
        case kOptions: return v >= 0 && v < m_count;
        case kRange: {
            const std::int32_t* range = Range();
            return range && v >= range[0] && v <= range[1];
        }
        case kKeyframes: return false;
        default: return true;
        }
    }
    bool SetValue(std::int32_t v)
    {
        if (!AcceptsValue(v))
            return false;
        m_value = v;
        return true;
    }

    // Limits of a record an effect library may publish.
    static constexpr std::int32_t kMaxOptions = 1000;
    static constexpr std::int32_t kMaxKeyframes = 100000;
    // Whether a record published by an effect library can be used: both names given, a type
    // the contract knows (1 to 3), its array present with a count within the limits (type 2: a
    // minimum and a maximum not below it). A record that fails is never copied or shown.
    bool IsWellFormed() const
    {
        if (DisplayName().empty() || KeyName().empty())
            return false;
        switch (m_type) {
        case kOptions: return m_array && m_count >= 1 && m_count <= kMaxOptions;
        case kRange: {
            const std::int32_t* range = Range();
            return m_count == 2 && range && range[0] <= range[1];
        }
        case kKeyframes: return HasWellFormedKeyframes();
        default: return false;
        }
    }
    // A keyframe record's count within the limit, its array present unless empty.
    bool HasWellFormedKeyframes() const
    {
        return m_type == kKeyframes && m_count >= 0 && m_count <= kMaxKeyframes && (m_count == 0 || m_array);
    }

    // Type 1: a random option; type 2: a random value of the range; other types unchanged.
    // Uses the program's generator (defined in the program, not in effect libraries).
    void Randomize();

    char m_displayName[kNameSize] = {};
    char m_keyName[kNameSize] = {};
    std::int32_t m_type = kStored;
    std::int32_t m_value = -1;
    std::int32_t m_default = -1;
    void* m_array = nullptr;
    std::int32_t m_count = 0;

private:
    // Cuts UTF-8 text to the field at a whole character.
    static void CopyName(char* dest, std::string_view text)
    {
        size_t n = std::min(text.size(), static_cast<size_t>(kNameSize - 1));
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        if (n > 0)
            std::memcpy(dest, text.data(), n);
        std::memset(dest + n, 0, kNameSize - n);
    }

    // Deep copy into a record without an array; a count of 0 or less copies no array.
    void CopyFrom(const CEffectSetting& other)
    {
        std::memcpy(m_displayName, other.m_displayName, kNameSize);
        std::memcpy(m_keyName, other.m_keyName, kNameSize);
        m_type = other.m_type;
        m_value = other.m_value;
        m_default = other.m_default;
        m_count = other.m_count;
        m_array = nullptr;
        if (m_count <= 0 || !other.m_array)
            return;
        switch (m_type) {
        case kOptions: {
            const size_t bytes = static_cast<size_t>(m_count) * kNameSize;
            char* texts = new char[bytes];
            std::memcpy(texts, other.m_array, bytes);
            m_array = texts;
            break;
        }
        case kRange: {
            auto* values = new std::int32_t[m_count];
            std::copy_n(static_cast<const std::int32_t*>(other.m_array), m_count, values);
            m_array = values;
            break;
        }
        case kKeyframes: {
            auto* keys = new CPZKeyframe[m_count];
            std::copy_n(static_cast<const CPZKeyframe*>(other.m_array), m_count, keys);
            m_array = keys;
            break;
        }
        default:
            break; // other types own no array
        }
    }

    void FreeArray()
    {
        switch (m_type) {
        case kOptions: delete[] static_cast<char*>(m_array); break;
        case kRange: delete[] static_cast<std::int32_t*>(m_array); break;
        case kKeyframes: delete[] static_cast<CPZKeyframe*>(m_array); break;
        default: break;
        }
        m_array = nullptr;
    }
};
