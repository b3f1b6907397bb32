#include "util/TimeText.h"

#include <QLocale>

#include <cmath>
#include <cstdint>

namespace {

// Longest time shown: beyond it the hour count would no longer be meaningful.
constexpr double kMaxSeconds = 1e12;

struct FormatShape {
    bool hours;
    bool hundredths;
    bool padLeading; // first field with two digits
};

constexpr FormatShape kShapes[8] = {
    {true, true, true},   {true, true, false},   {true, false, true},   {true, false, false},
    {false, true, true},  {false, true, false},  {false, false, true},  {false, false, false},
};

QString TwoDigits(std::int64_t v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// Reads one integer field as the C library's "%d" would: blanks, a sign, one or more
// ASCII digits. Fraction fields also return how many digits they held.
bool ReadField(const QString& text, qsizetype& pos, std::int64_t& value, int* digits = nullptr)
{
    qsizetype i = pos;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    const qsizetype first = i;
    std::int64_t v = 0;
    int counted = 0;
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        // Digits past the first 15 (9 for a fraction) are read but ignored: no overflow.
        if (counted < (digits ? 9 : 15)) {
            v = v * 10 + (text.at(i).unicode() - '0');
            ++counted;
        }
        ++i;
    }
    if (i == first)
        return false;
    pos = i;
    value = negative ? -v : v;
    if (digits)
        *digits = counted;
    return true;
}

bool ReadSeparator(const QString& text, qsizetype& pos, QChar sep)
{
    if (pos < text.size() && text.at(pos) == sep) {
        ++pos;
        return true;
    }
    return false;
}

QChar FirstOr(const QString& s, QChar fallback)
{
    return s.isEmpty() ? fallback : s.at(0);
}

} // namespace

QChar LocaleTimeSeparator()
{
    // The separator follows the first hour field of the locale's short time format.
    const QString fmt = QLocale().timeFormat(QLocale::ShortFormat);
    qsizetype i = 0;
    while (i < fmt.size() && fmt.at(i) != QLatin1Char('h') && fmt.at(i) != QLatin1Char('H'))
        ++i;
    while (i < fmt.size() && (fmt.at(i) == QLatin1Char('h') || fmt.at(i) == QLatin1Char('H')))
        ++i;
    if (i < fmt.size() && !fmt.at(i).isLetterOrNumber() && !fmt.at(i).isSpace() && fmt.at(i) != QLatin1Char('\''))
        return fmt.at(i);
    return QLatin1Char(':');
}

QChar LocaleDecimalSeparator()
{
    return FirstOr(QLocale().decimalPoint(), QLatin1Char('.'));
}

QString FormatLocaleTime(double seconds, int format)
{
    if (format < 0 || format > 7 || !std::isfinite(seconds) || seconds < 0 || seconds > kMaxSeconds)
        return {};
    const QChar t = LocaleTimeSeparator();
    const QChar d = LocaleDecimalSeparator();

    // Whole hundredths, truncated; the small allowance keeps binary representation
    // noise (1.15 stored as 1.1499999...) from losing a hundredth.
    const auto total = static_cast<std::int64_t>(std::floor(seconds * 100.0 + 1e-6));
    const std::int64_t c = total % 100;
    const std::int64_t s = (total / 100) % 60;
    const std::int64_t m = total / 6000;
    const std::int64_t mm = m % 60;
    const std::int64_t h = m / 60;

    const FormatShape& shape = kShapes[format];
    QString out;
    if (shape.hours) {
        out = shape.padLeading ? TwoDigits(h) : QString::number(h);
        out += t;
        out += TwoDigits(mm);
    } else {
        out = shape.padLeading ? TwoDigits(mm) : QString::number(mm);
    }
    out += t;
    out += TwoDigits(s);
    if (shape.hundredths) {
        out += d;
        out += TwoDigits(c);
    }
    return out;
}

double ParseLocaleTime(const QString& text, int format)
{
    if (format < 0 || format > 7)
        return 0;
    const FormatShape& shape = kShapes[format];
    const QChar t = LocaleTimeSeparator();
    const QChar d = LocaleDecimalSeparator();

    std::int64_t hours = 0, minutes = 0, secs = 0, fraction = 0;
    int fractionDigits = 0;
    qsizetype pos = 0;
    [&] {
        if (shape.hours) {
            if (!ReadField(text, pos, hours) || !ReadSeparator(text, pos, t))
                return;
        }
        if (!ReadField(text, pos, minutes) || !ReadSeparator(text, pos, t))
            return;
        if (!ReadField(text, pos, secs))
            return;
        if (shape.hundredths && ReadSeparator(text, pos, d))
            ReadField(text, pos, fraction, &fractionDigits);
    }();

    return static_cast<double>(secs) + 60.0 * static_cast<double>(minutes) + 3600.0 * static_cast<double>(hours)
        + static_cast<double>(fraction) / std::pow(10.0, fractionDigits);
}
