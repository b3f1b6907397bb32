#pragma once

#include "util/NumberRange.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

// User settings: values of the per-user application profile. The program's own settings all
// live in section "Settings"; other sections (one per customised effect, "Tip", ...) are
// reached through the profile accessors. Every call reads or writes the profile anew, from
// any thread; a default passed to a reader is never written back.

// Integer, string and float settings of section "Settings", or the default when missing.
// A stored text that is not a number reads as the default, and so does a number outside the
// range of its key (GetSettingRange), whoever wrote it.
int GetSettingInt(const QString& key, int def);
QString GetSettingString(const QString& key, const QString& def = QString());
// Floats are stored as the bit pattern of a 32-bit IEEE-754 float in an integer value.
float GetSettingFloat(const QString& key, float def);
// The values a number setting may hold (bounds included), where its editor or its use bounds
// them; nothing for a key without bounds.
std::optional<ValueRange> GetSettingRange(const QString& key);

// Writers of section "Settings"; false when the profile could not be written.
bool WriteSettingInt(const QString& key, int value);
bool WriteSettingString(const QString& key, const QString& value);
bool WriteSettingFloat(const QString& key, float value);

// A short list of integers stored as one string of section "Settings", each value written
// as "%d," (the text ends with a comma). The reader parses every value up to its comma
// (decimal, 0x hexadecimal or 0 octal; a minus sign wraps) and fills the array only when
// all values were read; an empty or damaged list leaves the array untouched.
bool ReadProfileInts(const QString& key, std::span<int> values);
bool WriteProfileInts(const QString& key, std::span<const int> values);

// The profile's own accessors for any section.
int GetProfileInt(const QString& section, const QString& key, int def);
QString GetProfileString(const QString& section, const QString& key, const QString& def = QString());
bool WriteProfileInt(const QString& section, const QString& key, int value);
bool WriteProfileString(const QString& section, const QString& key, const QString& value);
// Removes a value; false when the profile could not be written.
bool DeleteProfileValue(const QString& section, const QString& key);
// Names of the values stored in a section.
QStringList GetProfileValueNames(const QString& section);
