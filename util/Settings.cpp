/*
 * Gives typed access to the settings store, which holds text. The Profile functions for single
 * values take a section, while the Setting functions fix it to "Settings" and, for numbers,
 * replace a value outside the bounds tables with the caller's default. Floats travel through the
 * integer functions as their 32-bit pattern, and lists of integers as comma-terminated text.
 * Bounds are applied when single numbers are read; writing stores what it is given.
 */
#include "util/Settings.h"

#include "platform/SettingsStore.h"
#include "util/NumberRange.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

const QString kSettings = QStringLiteral("Settings");

// Registry integers are 32 bits: accept signed and unsigned texts and keep the low 32 bits.
std::optional<int> ParseInt(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // Decimal is tried first and hexadecimal only when that fails, so a leading zero does not mean
    // octal here: "010" is 10, whereas ParseListItem reads it as 8.
    qlonglong value = trimmed.toLongLong(&ok, 10);
    if (!ok && (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)))
        value = trimmed.mid(2).toLongLong(&ok, 16);
    // The limits span both signed and unsigned 32-bit numbers, so "-1" and "4294967295" both pass
    // and both come out as -1.
    if (!ok || value < INT32_MIN || value > static_cast<qlonglong>(UINT32_MAX))
        return std::nullopt;
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

// strtoul in base 0 over one piece: decimal, 0x hexadecimal or leading-0 octal, an optional
// sign (a minus wraps). The whole piece, blanks aside, must be the number.
std::optional<int> ParseListItem(QStringView piece)
{
    QStringView text = piece.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    // The prefix picks the base: "0x10" is 16, "010" is 8 and "10" is 10. A lone "0" is too short
    // for the octal branch and stays decimal.
    int base = 10;
    if (text.size() > 2 && text.front() == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'))) {
        base = 16;
        text = text.mid(2);
    } else if (text.size() > 1 && text.front() == QLatin1Char('0')) {
        base = 8;
        text = text.mid(1);
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, base);
    if (!ok || value > UINT32_MAX)
        return std::nullopt;
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    // Unsigned subtraction wraps without overflow: "-1" becomes 0xFFFFFFFF, which is -1 as an int.
    return static_cast<int>(negative ? 0u - bits : bits);
}

// The values a setting may hold, where the control that edits it or the rule that uses it
// bounds them. Durations stay within what the duration boxes show; colours are RGB words.
struct Bounds {
    const char* key;
    ValueRange range;
};
constexpr double kRgb = 0xFFFFFF;
constexpr double kWholeSeconds = 99999;
// Keys are matched exactly, and one that is not listed is read without a bound. Float settings
// must stay out of this table: GetSettingFloat reads through GetSettingInt, which would test the
// bit pattern as if it were the number.
constexpr Bounds kIntBounds[] = {
    {"AspRatio", {0, 1}},
    {"TVSafe", {70, 100}},
    {"TVSafeFit", {0, 1}},
    {"ImgBkColor", {0, kRgb}},
    {"PicDelay", {1, kWholeSeconds}},
    {"EffDelay", {1, kWholeSeconds}},
    {"EffMultDelay", {1, kWholeSeconds}},
    {"TextEffDur", {0, kSecondsRange.high * 100}}, // hundredths of a second
    {"RndEffConf", {0, 1}},
    {"UseMpegOnly", {0, 1}},
    {"DVDAudioMp2", {0, 1}},
    {"MenuClrSel", {0, kRgb}},
    {"MenuClrAct", {0, kRgb}},
    {"SubClr", {0, kRgb}},
    {"SubOutClr", {0, kRgb}},
    {"WmStdPos", {0, 4}},
    {"WmWidePos", {0, 4}},
    {"Encoder", {0, 1}},
    {"SaveOrigPic", {0, 2}},
};
// Float settings are compared as floats, so that a bound written as a float is inside.
constexpr Bounds kFloatBounds[] = {
    {"AudioFade", {1e-6, kSecondsRange.high}}, // seconds, more than 0
    {"AudioTrim", {0.01, 0.2}},                // the threshold dialog's 1 to 20 percent
    {"AALoadFactor", {0, 1}},                  // a fraction of the zoom range
};

// The array size is deduced, so one scan serves both tables although their lengths differ.
template <std::size_t N>
std::optional<ValueRange> Find(const Bounds (&table)[N], const QString& key)
{
    for (const Bounds& bounds : table)
        if (key == QLatin1String(bounds.key))
            return bounds.range;
    return std::nullopt;
}

} // namespace

// For float settings the range is in the setting's own units, not in bit patterns.
std::optional<ValueRange> GetSettingRange(const QString& key)
{
    if (auto range = Find(kIntBounds, key))
        return range;
    return Find(kFloatBounds, key);
}

int GetProfileInt(const QString& section, const QString& key, int def)
{
    const std::optional<QString> text = platform::SettingsStore::Read(section, key);
    if (!text)
        return def;
    // Text that does not parse as a number gives the default, just as a missing value does.
    return ParseInt(*text).value_or(def);
}

QString GetProfileString(const QString& section, const QString& key, const QString& def)
{
    return platform::SettingsStore::Read(section, key).value_or(def);
}

bool WriteProfileInt(const QString& section, const QString& key, int value)
{
    return platform::SettingsStore::Write(section, key, QString::number(value));
}

bool WriteProfileString(const QString& section, const QString& key, const QString& value)
{
    return platform::SettingsStore::Write(section, key, value);
}

bool DeleteProfileValue(const QString& section, const QString& key)
{
    return platform::SettingsStore::Remove(section, key);
}

QStringList GetProfileValueNames(const QString& section)
{
    return platform::SettingsStore::ValueNames(section);
}

int GetSettingInt(const QString& key, int def)
{
    const int value = GetProfileInt(kSettings, key, def);
    const std::optional<ValueRange> range = Find(kIntBounds, key);
    // An out-of-range value is replaced, not clamped: with TVSafe bounded to 70 to 100, a stored
    // 50 gives def rather than 70. The default itself is returned unchecked.
    return !range || range->Contains(value) ? value : def;
}

QString GetSettingString(const QString& key, const QString& def)
{
    return GetProfileString(kSettings, key, def);
}

float GetSettingFloat(const QString& key, float def)
{
    // The default goes through as bits too, so a missing value comes back unchanged. For example,
    // 1.0f is 0x3F800000, stored as "1065353216".
    const float value = std::bit_cast<float>(GetSettingInt(key, std::bit_cast<int>(def)));
    const std::optional<ValueRange> range = Find(kFloatBounds, key);
    if (!range)
        return value;
    // Narrowing the bounds matters at the edges: 0.2f is slightly more than the double 0.2 and
    // would otherwise be refused. An unbounded key returned earlier, without even the finite test.
    return std::isfinite(value) && value >= float(range->low) && value <= float(range->high) ? value : def;
}

bool WriteSettingInt(const QString& key, int value)
{
    return WriteProfileInt(kSettings, key, value);
}

bool WriteSettingString(const QString& key, const QString& value)
{
    return WriteProfileString(kSettings, key, value);
}

bool WriteSettingFloat(const QString& key, float value)
{
    return WriteSettingInt(key, std::bit_cast<int>(value));
}

bool ReadProfileInts(const QString& key, std::span<int> values)
{
    const QString text = GetSettingString(key);
    if (text.isEmpty())
        return false;
    // Numbers are collected here first so that a failure halfway leaves the caller's values
    // untouched.
    std::vector<int> read;
    read.reserve(values.size());
    qsizetype pos = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Every number needs its closing comma: for three values "1,2,3," succeeds and "1,2,3"
        // fails. Text after the last value needed is ignored.
        const qsizetype comma = text.indexOf(QLatin1Char(','), pos);
        if (comma < 0)
            return false;
        const std::optional<int> value = ParseListItem(QStringView(text).mid(pos, comma - pos));
        if (!value)
            return false;
        read.push_back(*value);
        pos = comma + 1;
    }
    std::copy(read.begin(), read.end(), values.begin());
    return true;
}

bool WriteProfileInts(const QString& key, std::span<const int> values)
{
    QString text;
    // The comma after the last number is required by ReadProfileInts: 1 and -2 become "1,-2,". An
    // empty span writes empty text, which reads back as false.
    for (int value : values)
        text += QString::number(value) + QLatin1Char(',');
    return WriteSettingString(key, text);
}
