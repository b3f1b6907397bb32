// The multi-mask edit: choosing a rule by mask, the date rule and the date-and-time rule,
// in a month-first 12-hour locale and a day-first 24-hour locale.
#include "controls/CtrlEditMultiMasked.h"
#include "tests/controls/EditTestSupport.h"
#include "tests/controls/ReviewPictures.h"

using edittest::LocaleScope;
using edittest::Probe;
using edittest::Window;
using DT = CCtrlEdit::DateTimeBehavior;

namespace {

using Edit = Probe<CCtrlEditMultiMasked>;

// Replaces '/' by the date separator and '.' by the decimal point of the edit.
QString Local(CCtrlEditMultiMasked& edit, const char* pattern)
{
    QString s = QString::fromLatin1(pattern);
    // Patterns can be written once with '/': "12/31/2024" stays as it is in the English locale and
    // gets dots in the German one. Patterns already written with dots pass unchanged.
    s.replace(QLatin1Char('/'), edit.DateTimeRule().GetDateSeparator());
    return s;
}

} // namespace

TEST(CtrlEditMultiMasked, MaskChoosesTheRule)
{
    for (const char* name : {"en_US", "de_DE"}) {
        LocaleScope locale(name);
        Window<Edit> w;
        Edit& edit = *w.edit;
        // The decimal point is read from the edit because it helps choose the rule: a mask is
        // numeric only with the point of the current locale.
        const QString point(edit.NumericRule().GetDecimalPoint());
        struct Case {
            QString mask;
            CCtrlEdit::Behavior* rule;
            const char* typed;
            QString expected;
        };
        // Free text is chosen for an empty mask and for one without any '#', whose length then is
        // the limit: "abc" allows three characters. Text before the digits is a numeric prefix,
        // but text or a point after them, as in "###a", leads to the masked rule, and so does '-'
        // between them. Colons between digit pairs lead to the date-and-time rule.
        const Case cases[] = {
            {QString(), &edit.AlphanumericRule(), "a%b:c", QStringLiteral("abc")},
            {QStringLiteral("abc"), &edit.AlphanumericRule(), "wxyz", QStringLiteral("wxy")},
            {QStringLiteral("##:##.##"), &edit.DateTimeRule(), "011550", QStringLiteral("01:15.50")},
            {QStringLiteral("#########") + point + QStringLiteral("##"), &edit.NumericRule(), "1234.567",
             QStringLiteral("1234") + point + QStringLiteral("56")},
            {QStringLiteral("##-##"), &edit.MaskedRule(), "1234", QStringLiteral("12-34")},
            {QStringLiteral("$###"), &edit.NumericRule(), "1234", QStringLiteral("$123")},
            {QStringLiteral("###a"), &edit.MaskedRule(), "123", QStringLiteral("123")},
            {QStringLiteral("##") + point, &edit.MaskedRule(), "123", QStringLiteral("12")},
        };
        // One edit serves all rows, so each row also checks that the rule of the row before lets
        // go.
        for (const Case& c : cases) {
            // Emptied before the mask changes, so that no text from the previous row is left to
            // mix with the new typing.
            edit.SetWindowText(QString());
            edit.SetMask(c.mask);
            EXPECT_EQ(edit.CurrentRule(), c.rule) << name << " " << c.mask.toStdString();
            // "1234.567" is typed with a comma in the German locale. The third decimal is dropped
            // because the mask has two.
            w.Type(QString::fromLatin1(c.typed).replace(QLatin1Char('.'), point));
            EXPECT_EQ(edit.text(), c.expected) << name << " " << c.mask.toStdString();
        }
        // The numeric rule keeps its prefix although the two later masks chose the masked rule; a
        // rule's settings outlive its turn.
        EXPECT_EQ(edit.NumericRule().GetPrefix(), QStringLiteral("$"));
        // The count runs over all rows. The surplus 'z' and the surplus digits were refused
        // silently.
        EXPECT_EQ(edit.beeps, 2); // the forbidden '%' and ':' of free text
    }
}

TEST(CtrlEditMultiMasked, ASecondMaskReplacesTheFirstForm)
{
    LocaleScope locale("en_US");
    Window<Edit> w;
    w.edit->SetMask(QStringLiteral("##/##/####"));
    w.edit->SetMask(QStringLiteral("##:##"));
    // The rule object is reused from mask to mask, so a flag set for the date form must be cleared
    // here, or the time typed next would meet a date-only rule.
    EXPECT_FALSE(w.edit->DateTimeRule().GetFlags() & DT::DateOnly);
    w.Type(QStringLiteral("0945"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("09:45 AM"));
    w.edit->SetMask(QStringLiteral("##:##.##"));
    w.edit->SetMask(QStringLiteral("##:##:##"));
    // The fraction set up by "##:##.##" has to be reset to 0 by the form with seconds.
    EXPECT_EQ(w.edit->DateTimeRule().GetFractionDenominator(), 0);
    w.edit->DateTimeRule().SetTime(13, 5, 7);
    // 13:05:07 comes out as 01:05:07 PM, which shows both the seconds taken from the mask and the
    // 12-hour form of this locale.
    EXPECT_EQ(w.edit->text(), QStringLiteral("01:05:07 PM"));
}

TEST(CtrlEditDate, TypingTable)
{
    struct Case {
        const char* locale;
        const char* start;
        int caret;
        const char* typed;
        const char* expected;
    };
    // Each digit is checked against what the field can still become. "2" can't begin a two-digit
    // month and is completed to "02", while "1" waits for a second digit or a separator. In
    // "12/31/18" the 8 is refused because every year from 1800 to 1899 is too early. Typing 2 over
    // the month 10 would need a month 20 or later, so nothing changes.
    const Case cases[] = {
        {"en_US", "", 0, "12312024", "12/31/2024"},
        {"en_US", "", 0, "2", "02"},
        {"en_US", "", 0, "13", "1"},          // 13 is no month
        {"en_US", "", 0, "1/", "01/"},
        {"en_US", "", 0, "2/29/2023", "02/28/2023"}, // once the year is known, the day fits it
        {"en_US", "", 0, "2/29/2024", "02/29/2024"},
        {"en_US", "", 0, "12/31/0", "12/31/"}, // no year before 1900
        {"en_US", "", 0, "12/31/18", "12/31/1"},
        {"en_US", "", 0, "4/31", "04/3"},     // April has 30 days
        {"en_US", "10/15/2024", 0, "2", "10/15/2024"},
        {"en_US", "03/15/2024", 0, "1", "10/15/2024"}, // 13 is no month: units to their minimum
        {"de_DE", "", 0, "31122024", "31.12.2024"},
        {"de_DE", "31.01.2024", 3, "02", "29.02.2024"}, // the day follows the shorter month
    };
    for (const Case& c : cases) {
        LocaleScope locale(c.locale);
        Window<Edit> w;
        w.edit->SetMask(QStringLiteral("##/##/####"));
        // setText puts the start text in as it is, so each row must write it with its own locale's
        // separator.
        w.edit->setText(QString::fromLatin1(c.start));
        w.edit->SetSel(c.caret, c.caret);
        QString typed = QString::fromLatin1(c.typed);
        typed.replace(QLatin1Char('/'), w.edit->DateTimeRule().GetDateSeparator());
        w.Type(typed);
        EXPECT_EQ(w.edit->text(), Local(*w.edit, c.expected)) << c.locale << " " << c.typed << " into " << c.start;
    }
}

TEST(CtrlEditDate, ArrowsAndFocusLoss)
{
    for (const char* name : {"en_US", "de_DE"}) {
        LocaleScope locale(name);
        Window<Edit> w;
        auto& rule = w.edit->DateTimeRule();
        const bool dayFirst = rule.GetFlags() & CCtrlEdit::DateBehavior::DayFirst;
        w.edit->SetMask(QStringLiteral("##/##/####"));
        // The probe's clock is fixed, so the date filled in on focus loss is known.
        w.edit->now = QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9));
        rule.SetDate(2024, 12, 31);
        // Offsets follow the field order: day and month swap places between 0 and 3. The year
        // starts at 6 in both, so caret 8 below needs no distinction.
        const int day = dayFirst ? 0 : 3;
        w.edit->SetSel(day, day);
        // At the last day of the month Up stops; it neither wraps to 1 nor moves on to January.
        w.Key(Qt::Key_Up);
        EXPECT_EQ(rule.GetDay(), 31) << name;
        w.Key(Qt::Key_Down);
        EXPECT_EQ(rule.GetDay(), 30) << name;
        w.edit->SetSel(8, 8);
        w.Key(Qt::Key_Up);
        EXPECT_EQ(rule.GetYear(), 2025);
        rule.SetDate(2024, 3, 31);
        w.edit->SetSel(dayFirst ? 3 : 0, dayFirst ? 3 : 0);
        w.Key(Qt::Key_Down); // February: the day is fitted
        EXPECT_EQ(w.edit->text(), rule.FormatDate(2024, 2, 29)) << name;

        rule.ModifyFlags(DT::FixIfEmpty | DT::FixIfInvalid, 0);
        w.edit->SetWindowText(QString());
        w.Leave();
        EXPECT_EQ(w.edit->text(), rule.FormatDate(2024, 5, 1)) << name;
        // Leave took the focus away, so it must be given back before a second loss can happen.
        w.edit->setFocus();
        w.edit->setText(rule.FormatDate(2024, 2, 31)); // as if typed around the rule
        // An invalid date is repaired by fitting its day to the month, not by taking the current
        // date: February 31 becomes February 29, as 2024 is a leap year.
        w.Leave();
        EXPECT_EQ(w.edit->text(), rule.FormatDate(2024, 2, 29)) << name;

        const QString expected = dayFirst ? QStringLiteral("Please specify a date between 01.01.1900 and 31.12.9998.")
                                          : QStringLiteral("Please specify a date between 01/01/1900 and 12/31/9998.");
        EXPECT_EQ(rule.ErrorText(), expected);
        // Both repairs above happened without showing a message.
        EXPECT_EQ(w.edit->messages.size(), 0);
    }
}

TEST(CtrlEditDateTime, TypingStepsAndValidity)
{
    {
        LocaleScope locale("en_US");
        Window<Edit> w;
        w.edit->SetMask(QStringLiteral("##/##/#### ##:##"));
        // The digits fill in the slashes, the blank and the colon by themselves, and 'p' chooses
        // PM.
        w.Type(QStringLiteral("123120241158p"));
        EXPECT_EQ(w.edit->text(), QStringLiteral("12/31/2024 11:58 PM"));
        EXPECT_TRUE(w.edit->DateTimeRule().IsValid());
        // In "12/31/2024 11:58 PM" the minutes stand at 14 and 15. The arrows act on the field at
        // the caret.
        w.edit->SetSel(14, 14);
        w.Key(Qt::Key_Up);
        EXPECT_EQ(w.edit->text(), QStringLiteral("12/31/2024 11:59 PM"));
        // Minute 59 is the end for Up: it does not carry into the hour.
        w.Key(Qt::Key_Up);
        EXPECT_EQ(w.edit->text(), QStringLiteral("12/31/2024 11:59 PM"));
        w.edit->SetSel(3, 3);
        w.Key(Qt::Key_Down); // the date's field; the time stays
        EXPECT_EQ(w.edit->text(), QStringLiteral("12/30/2024 11:59 PM"));
        w.edit->SetSel(2, 2);
        // 'a' changes the half of the day even with the caret in the date part.
        w.Type(QStringLiteral("a"));
        EXPECT_EQ(w.edit->text(), QStringLiteral("12/30/2024 11:59 AM"));
        EXPECT_EQ(w.edit->DateTimeRule().ErrorText(),
                  QStringLiteral("Please specify a date and time between 01/01/1900 12:00 AM and 12/31/9998 11:59 PM."));
        review::Save(review::Grab(*w.widget), QStringLiteral("edit-date-time"));
    }
    LocaleScope locale("de_DE");
    Window<Edit> w;
    w.edit->SetMask(QStringLiteral("##/##/#### ##:##:##"));
    w.Type(QStringLiteral("31122024235959"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("31.12.2024 23:59:59"));
    w.edit->now = QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9));
    w.edit->DateTimeRule().ModifyFlags(DT::FixIfEmpty, 0);
    w.edit->SetWindowText(QString());
    // An empty field gets the date and the time of the fixed clock, with seconds because the mask
    // has them.
    w.Leave();
    EXPECT_EQ(w.edit->text(), QStringLiteral("01.05.2024 14:05:09"));
}
