#pragma once

#include <QChar>
#include <QString>

// Durations in seconds, shown and typed with the user's separators.
// Formats: 0 hh:mm:ss.cc, 1 h:mm:ss.cc, 2 hh:mm:ss, 3 h:mm:ss, 4 mm:ss.cc, 5 m:ss.cc,
// 6 mm:ss, 7 m:ss. Every format shows minutes of the hour, so formats without hours
// wrap after 59:59.

// The user's time separator (':' when the locale gives none) and decimal separator
// ('.' when it gives none), read from the default QLocale at every call.
QChar LocaleTimeSeparator();
QChar LocaleDecimalSeparator();

// The time as text; empty for a negative or non-finite time or a format outside 0-7.
QString FormatLocaleTime(double seconds, int format);

// Seconds read back from a text in one of the formats; fields that cannot be read count
// as 0, a format outside 0-7 gives 0. The digits after the decimal separator are a
// decimal fraction ("2.5" is two and a half seconds, "2.05" two and five hundredths).
double ParseLocaleTime(const QString& text, int format);
