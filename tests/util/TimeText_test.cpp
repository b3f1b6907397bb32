#include "util/TimeText.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Sets a default locale for one test and restores the previous one.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : m_saved(QLocale()) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

struct Case {
    double seconds;
    int format;
    const char* text; // with ':' for the time and '.' for the decimal separator
};

const Case kCases[] = {
    {3725.5, 0, "01:02:05.50"}, {3725.5, 1, "1:02:05.50"}, {3725.5, 2, "01:02:05"}, {3725.5, 3, "1:02:05"},
    {3725.5, 4, "02:05.50"},    {3725.5, 5, "2:05.50"},    {3725.5, 6, "02:05"},    {3725.5, 7, "2:05"},
    {0, 0, "00:00:00.00"},      {0, 7, "0:00"},            {59.99, 5, "0:59.99"},   {1.15, 4, "00:01.15"},
    {36000 + 7.07, 1, "10:00:07.07"},
};

// Replaces the neutral separators of a table text with the locale's.
QString Localised(const char* text, QChar time, QChar decimal)
{
    QString s = QString::fromLatin1(text);
    for (QChar& c : s) {
        if (c == QLatin1Char(':'))
            c = time;
        else if (c == QLatin1Char('.'))
            c = decimal;
    }
    return s;
}

class TimeTextLocales : public ::testing::TestWithParam<const char*> {};

TEST_P(TimeTextLocales, FormatsAndParsesEveryFormat)
{
    LocaleScope scope(GetParam());
    const QChar t = LocaleTimeSeparator();
    const QChar d = LocaleDecimalSeparator();
    for (const Case& c : kCases) {
        const QString expected = Localised(c.text, t, d);
        EXPECT_EQ(FormatLocaleTime(c.seconds, c.format), expected) << c.seconds << " format " << c.format;
        // Formats without hours wrap after an hour, those without hundredths drop them.
        double back = c.seconds;
        if (c.format >= 4)
            back = std::fmod(back, 3600.0);
        if (c.format == 2 || c.format == 3 || c.format >= 6)
            back = std::floor(back);
        EXPECT_NEAR(ParseLocaleTime(expected, c.format), back, 1e-9) << qPrintable(expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, TimeTextLocales, ::testing::Values("en_US", "de_DE", "fi_FI"));

TEST(TimeText, SeparatorsFollowTheLocale)
{
    {
        LocaleScope scope("en_US");
        EXPECT_EQ(LocaleTimeSeparator(), QLatin1Char(':'));
        EXPECT_EQ(LocaleDecimalSeparator(), QLatin1Char('.'));
        EXPECT_EQ(FormatLocaleTime(3725.5, 0), QStringLiteral("01:02:05.50"));
    }
    {
        LocaleScope scope("de_DE");
        EXPECT_EQ(LocaleTimeSeparator(), QLatin1Char(':'));
        EXPECT_EQ(LocaleDecimalSeparator(), QLatin1Char(','));
        EXPECT_EQ(FormatLocaleTime(3725.5, 4), QStringLiteral("02:05,50"));
        EXPECT_DOUBLE_EQ(ParseLocaleTime(QStringLiteral("02:05,50"), 4), 125.5);
        // A '.' is no decimal separator here: the hundredths are not read.
        EXPECT_DOUBLE_EQ(ParseLocaleTime(QStringLiteral("02:05.50"), 4), 125.0);
    }
}

TEST(TimeText, NegativeOrInvalidInputGivesEmptyText)
{
    LocaleScope scope("en_US");
    for (double bad : {-1.0, -0.001, std::nan(""), HUGE_VAL})
        EXPECT_TRUE(FormatLocaleTime(bad, 0).isEmpty()) << bad;
    EXPECT_TRUE(FormatLocaleTime(10, 8).isEmpty());
    EXPECT_TRUE(FormatLocaleTime(10, -1).isEmpty());
}

TEST(TimeText, ParsingEdgeCases)
{
    LocaleScope scope("en_US");
    const struct {
        const char* text;
        int format;
        double seconds;
    } cases[] = {
        // Digits after the decimal separator are a decimal fraction.
        {"0:02.5", 5, 2.5},
        {"00:02.05", 4, 2.05},
        {"00:02.50", 4, 2.5},
        {"0:02.125", 5, 2.125},
        {"0:00:02.5", 1, 2.5},
        // Fields that cannot be read count as zero; reading stops at the first miss.
        {"", 0, 0},
        {"abc", 6, 0},
        {"3", 6, 180},
        {"3:", 6, 180},
        {"1:02", 0, 3720},
        {"02:05.", 4, 125},
        {"02:05", 4, 125},
        {"1-02", 6, 60},
        {" 1: 02", 6, 62},
        // Format outside the table.
        {"1:00", 8, 0},
        {"1:00", -1, 0},
        // Huge digit runs neither overflow nor crash.
        {"99999999999999999999999:00", 6, 999999999999999.0 * 60},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ParseLocaleTime(QString::fromLatin1(c.text), c.format), c.seconds, 1e-9) << c.text << " / " << c.format;
}

TEST(TimeText, LongDurationsKeepCountingHours)
{
    LocaleScope scope("en_US");
    EXPECT_EQ(FormatLocaleTime(100 * 3600 + 61, 3), QStringLiteral("100:01:01"));
    EXPECT_EQ(FormatLocaleTime(100 * 3600 + 61, 6), QStringLiteral("01:01")); // wraps without hours
}

} // namespace
