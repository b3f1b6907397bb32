// The time rule and the time edit, in 12-hour and 24-hour locales.
#include "controls/CtrlEditTime.h"
#include "tests/controls/EditTestSupport.h"
#include "tests/controls/ReviewPictures.h"

using edittest::LocaleScope;
using edittest::Probe;
using edittest::Window;
using Time = CCtrlEdit::TimeBehavior;

// Checks that a new edit takes its hour form, separator and designators from the locale. The
// 24-hour rows also expect the designator texts, although their formatted time shows none.
TEST(CtrlEditTime, FormFollowsTheLocale)
{
    struct Case {
        const char* locale;
        bool hours24;
        const char* am;
        const char* pm;
        const char* formatted;
    };
    const Case cases[] = {
        {"en_US", false, "AM", "PM", "02:05 PM"},
        {"de_DE", true, "AM", "PM", "14:05"},
        {"en_GB", true, "am", "pm", "14:05"},
    };
    for (const Case& c : cases) {
        // The scope comes before the edit because the edit is constructed under the locale being
        // tested. With the two swapped, the edit would start in the form of whatever locale was
        // set earlier.
        LocaleScope locale(c.locale);
        CCtrlEditTime edit;
        EXPECT_EQ(bool(edit.GetFlags() & Time::Hours24), c.hours24) << c.locale;
        EXPECT_EQ(edit.GetSeparator(), QLatin1Char(':'));
        EXPECT_EQ(edit.GetAMText(), QString::fromLatin1(c.am));
        EXPECT_EQ(edit.GetPMText(), QString::fromLatin1(c.pm));
        // An afternoon hour tells the two forms apart: 14 minus 12 gives "02" with PM in en_US,
        // while the other rows keep "14". The minute 5 shows the padding to two digits, and
        // GetTime must give 14:05 back from both texts.
        edit.SetTime(14, 5);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.formatted)) << c.locale;
        EXPECT_EQ(edit.GetTime(), QTime(14, 5));
    }
}

// Types into the edit key by key and compares text and caret. The locale is fixed to en_US, and
// each row then chooses its own hour form, so 24-hour rows do not depend on a second locale.
TEST(CtrlEditTime, TypingTable)
{
    LocaleScope locale("en_US");
    struct Case {
        bool hours24;
        bool seconds;
        const char* start;
        int caret;
        const char* typed;
        const char* expected;
        int expectedCaret;
    };
    // Separators in the expected texts need not be typed. The six keys "235900" fill three fields
    // and bring two colons with them, which leaves the caret at 8. A digit that makes an
    // impossible hour is dropped and the caret stays behind the accepted one, as with the 4 of
    // "24" and, in 12-hour form, the 3 of "13". In "12:34" with the caret at 1, the 9 overwrites
    // the 2.
    const Case cases[] = {
        {true, true, "", 0, "235900", "23:59:00", 8},
        {true, true, "", 0, "24", "2", 1},          // 24 is no hour
        {true, false, "", 0, "7", "07", 2},         // a units-only digit gets its zero
        {true, false, "", 0, "1:", "01:", 3},       // so does a single hour before the separator
        {true, false, "19:00", 0, "2", "20:00", 2}, // units no longer fit: their minimum, selected
        {true, false, "12:34", 1, "9", "19:34", 2},
        {false, false, "", 0, "7", "07", 2},
        {false, false, "", 0, "13", "1", 1},
        {false, false, "", 0, "0730", "07:30 AM", 5}, // the designator comes with the last digit
        {false, false, "", 0, "0730p", "07:30 PM", 7},
        {false, false, "", 0, "0730pm", "07:30 PM", 8},
        {false, false, "07:30 AM", 6, "p", "07:30 PM", 7},
        {false, false, "07:30 AM", 5, "x", "07:30 AM", 5}, // anything else does nothing
        {false, true, "", 0, "115959", "11:59:59 AM", 8},
    };
    for (const Case& c : cases) {
        Window<CCtrlEditTime> w;
        // The format and the seconds flag are set before the start text, so the text is already in
        // the form that the row describes.
        w.edit->Set24HourFormat(c.hours24);
        if (c.seconds)
            w.edit->ModifyFlags(Time::ShowSeconds, 0);
        w.edit->setText(QString::fromLatin1(c.start)); // as typed before
        // Equal ends place a bare caret. A selection here would be replaced by the first key, and
        // the row would test something else.
        w.edit->SetSel(c.caret, c.caret);
        w.Type(QString::fromLatin1(c.typed));
        EXPECT_EQ(w.edit->text(), QString::fromLatin1(c.expected)) << c.typed << " into " << c.start;
        EXPECT_EQ(w.Caret(), c.expectedCaret) << c.typed << " into " << c.start;
    }
}

TEST(CtrlEditTime, ADigitForTheNextFieldLandsInThisEditEvenAfterTheFocusMoved)
{
    LocaleScope locale("de_DE");
    Window<CCtrlEditTime> w;
    // Both hour digits are present and the caret stands behind them, so the next digit can only
    // belong to the minutes.
    w.edit->setText(QStringLiteral("12"));
    w.edit->SetSel(2, 2);
    QTest::keyClick(w.edit, '3'); // writes the separator and queues the 3 for the minutes
    w.other->setFocus();
    // The queued digit is delivered here, after the focus has moved. Sending it to whichever
    // widget has the focus would put the 3 into the other edit, which has to stay empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.edit->text(), QStringLiteral("12:3"));
    EXPECT_EQ(w.other->text(), QString());
}

TEST(CtrlEditTime, SecondsRoundTripWithoutLosingHundredths)
{
    for (const char* name : {"en_US", "de_DE"}) {
        LocaleScope locale(name);
        CCtrlEditTime edit;
        // Without hours the text holds minutes and seconds, so 75.5 seconds read "01:15.50". The
        // 24-hour flag makes both locales give the same text, with no designator in en_US.
        edit.ModifyFlags(Time::NoHours | Time::Hours24, 0);
        edit.SetFraction(100);
        edit.SetFractionSeparator(QLatin1Char('.'));
        edit.SetSeconds(75.5);
        EXPECT_EQ(edit.text(), QStringLiteral("01:15.50")) << name;
        EXPECT_DOUBLE_EQ(edit.GetSeconds(), 75.5);
        // These values catch truncation: in binary floating point 0.29 * 100 comes out just below
        // 29, and 1.15 * 100 just below 115. The last value is the largest that two-digit minutes,
        // seconds and hundredths can show.
        for (const auto& [seconds, text] : {std::pair{0.29, "00:00.29"}, std::pair{1.15, "00:01.15"},
                                            std::pair{3599.99, "59:59.99"}}) {
            edit.SetSeconds(seconds);
            EXPECT_EQ(edit.text(), QString::fromLatin1(text));
        }
        // Covers one minute. A step of 7 shares no factor with 100, so the 858 samples still meet
        // every possible pair of hundredths digits.
        for (int hundredths = 0; hundredths < 6000; hundredths += 7) {
            edit.SetSeconds(hundredths / 100.0);
            const QString once = edit.text();
            // Feeds the edit its own reading. A conversion that rounded down would lose a
            // hundredth on this second pass and change the text.
            edit.SetSeconds(edit.GetSeconds());
            ASSERT_EQ(edit.text(), once) << hundredths;
            // Compares whole hundredths, since the returned double need not equal the decimal
            // value exactly.
            ASSERT_EQ(std::lround(edit.GetSeconds() * 100), hundredths);
        }
    }
}

TEST(CtrlEditTime, ArrowKeysStepTheFieldUnderTheCaret)
{
    LocaleScope locale("en_US");
    struct Case {
        bool hours24;
        const char* start;
        int caret;
        Qt::Key key;
        const char* expected;
    };
    // Hour steps in 12-hour form cross noon and change the designator with it, but stop at 11 PM
    // and 12 AM instead of wrapping round the day. Minutes stop at 00 and 59 and carry nothing
    // into the hour. On the designator, Up turns AM into PM and keeps the hour.
    const Case cases[] = {
        {false, "11:00 AM", 0, Qt::Key_Up, "12:00 PM"},
        {false, "11:00 PM", 1, Qt::Key_Up, "11:00 PM"},
        {false, "12:00 PM", 0, Qt::Key_Up, "01:00 PM"},
        {false, "12:00 AM", 2, Qt::Key_Down, "12:00 AM"},
        {false, "12:00 PM", 0, Qt::Key_Down, "11:00 AM"},
        {false, "01:00 AM", 0, Qt::Key_Down, "12:00 AM"},
        {false, "11:58 AM", 4, Qt::Key_Up, "11:59 AM"},
        {false, "11:59 AM", 4, Qt::Key_Up, "11:59 AM"},
        {false, "11:00 AM", 3, Qt::Key_Down, "11:00 AM"},
        {false, "11:00 AM", 6, Qt::Key_Up, "11:00 PM"},
        {true, "23:00", 0, Qt::Key_Up, "23:00"},
        {true, "00:00", 0, Qt::Key_Down, "00:00"},
        {true, "09:30", 1, Qt::Key_Up, "10:30"},
    };
    for (const Case& c : cases) {
        Window<CCtrlEditTime> w;
        w.edit->Set24HourFormat(c.hours24);
        w.Start(QString::fromLatin1(c.start), c.caret);
        w.Key(c.key);
        EXPECT_EQ(w.edit->text(), QString::fromLatin1(c.expected)) << c.start << " at " << c.caret;
        // The step rewrites the text, yet the caret has to stay put so that a repeated key steps
        // the same field.
        EXPECT_EQ(w.Caret(), c.caret);
    }
}

TEST(CtrlEditTime, ValidityRangeAndMessage)
{
    for (const char* name : {"en_US", "de_DE"}) {
        LocaleScope locale(name);
        Window<Probe<CCtrlEditTime>> w;
        // Read from the edit itself, so the expected texts below follow the form it really uses.
        const bool twelve = !(w.edit->GetFlags() & Time::Hours24);
        w.edit->SetTimeRange(QTime(8, 0), QTime(18, 0));
        w.edit->SetTime(12, 30);
        EXPECT_TRUE(w.edit->IsValid()) << name;
        if (twelve) {
            // 12:30 AM is half an hour after midnight and lies before 08:00. A range check that
            // took the hour 12 as noon would accept it.
            w.edit->setText(QStringLiteral("12:30 AM"));
            EXPECT_FALSE(w.edit->IsValid());
            EXPECT_EQ(w.edit->TimeErrorText(), QStringLiteral("Please specify a time between 08:00 AM and 06:00 PM."));
        } else {
            EXPECT_EQ(w.edit->TimeErrorText(), QStringLiteral("Please specify a time between 08:00 and 18:00."));
        }
        // Focus loss: an early time goes to the minimum, an empty one becomes now.
        w.edit->ModifyFlags(Time::FixIfInvalid | Time::FixIfEmpty, 0);
        w.edit->SetTime(6, 15);
        w.Leave();
        EXPECT_EQ(w.edit->GetTime(), QTime(8, 0)) << name;
        // Replaces the clock with a fixed moment, so that the time filled in for an empty field is
        // known. Its 9 seconds do not appear in the text.
        w.edit->now = QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9));
        // The earlier Leave took the focus away. It has to come back first, or there would be no
        // second focus loss to trigger the filling.
        w.edit->setFocus();
        w.edit->SetWindowText(QString());
        w.Leave();
        EXPECT_EQ(w.edit->text(), QString::fromLatin1(twelve ? "02:05 PM" : "14:05")) << name;
        EXPECT_EQ(w.edit->messages.size(), 0);
    }
}

TEST(CtrlEditTime, EnterNotifiesOnceAndLeavesTheField)
{
    Window<CCtrlEditTime> w;
    // The spy listens before SetTime, so the count of two below also shows that setting the time
    // from code notifies nothing.
    QSignalSpy spy(w.edit, &CCtrlEdit::EditNotify);
    w.edit->SetTime(9, 41);
    w.Key(Qt::Key_Return);
    EXPECT_FALSE(w.edit->hasFocus());
    // Enter is reported first, with 13. It also makes the edit give up the focus, and the 0
    // follows from that.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 13);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 0);
    review::Save(review::Grab(*w.widget), QStringLiteral("edit-time"));
}
