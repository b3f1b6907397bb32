// The numeric rule and the numeric and integer edits, in an English and a German locale.
#include "controls/CtrlEditNumeric.h"
#include "tests/controls/EditTestSupport.h"
#include "tests/controls/ReviewPictures.h"

#include <QClipboard>

using edittest::LocaleScope;
using edittest::Probe;
using edittest::Window;
using Numeric = CCtrlEdit::NumericBehavior;

namespace {

// The two locales swap their symbols: the English point is the German group separator and the
// other way round. A rule with a fixed '.' or ',' would fail in one of them.
const char* const kLocales[] = {"en_US", "de_DE"};

// Replaces D and G by the edit's decimal point and group separator.
QString Local(const CCtrlEditNumeric& edit, const char* pattern)
{
    QString s = QString::fromLatin1(pattern);
    // Letters keep the two replacements apart. With real symbols in the patterns, turning '.' into
    // ',' and then ',' into '.' would undo the first step.
    s.replace(QLatin1Char('D'), edit.GetDecimalPoint());
    s.replace(QLatin1Char('G'), edit.GetGroupSeparator());
    return s;
}

} // namespace

// An edit takes its symbols from the locale in force when it is constructed. This is why the tests
// here create the LocaleScope before the edit.
TEST(CtrlEditNumeric, LocaleSymbolsAreReadAtConstruction)
{
    {
        LocaleScope locale("de_DE");
        CCtrlEditNumeric edit;
        EXPECT_EQ(edit.GetDecimalPoint(), QLatin1Char(','));
        EXPECT_EQ(edit.GetGroupSeparator(), QLatin1Char('.'));
        EXPECT_EQ(edit.GetNegativeSign(), QLatin1Char('-'));
    }
    LocaleScope locale("en_US");
    CCtrlEditNumeric edit;
    EXPECT_EQ(edit.GetDecimalPoint(), QLatin1Char('.'));
    EXPECT_EQ(edit.GetGroupSeparator(), QLatin1Char(','));
}

TEST(CtrlEditNumeric, TypingTable)
{
    struct Case {
        int whole;
        int decimals;
        const char* mask; // D and G stand for the locale's symbols; empty: none
        unsigned flags;
        const char* start;
        int caret;
        const char* typed;
        const char* expected;
        int expectedCaret;
    };
    // The expected caret counts separators and prefix: five typed digits give "12G345" with the
    // caret at 6. The minus sign shifts the caret by one, so it stays before the same digit. A
    // negative first number, as in -5, gives the number of whole digits and forbids negative
    // values, so '-' does nothing there.
    const Case cases[] = {
        {3, 0, "", 0, "", 0, "1234", "123", 3},                     // the fourth digit is ignored
        {0, 0, "###G###D", 0, "", 0, "12345", "12G345", 6},           // grouping keeps the caret at the end
        {3, 2, "", Numeric::AutoDecimalPoint, "", 0, "1234", "123D4", 5},
        {3, 2, "", 0, "1D25", 4, "7", "1D25", 4},                     // decimals full: nothing at the end
        {3, 2, "", 0, "1D25", 2, "9", "1D95", 3},                     // overwrite inside them
        {3, 2, "", 0, "12D3", 1, "D", "12D3", 3},                     // the point jumps to the existing one
        {5, 0, "", 0, "42", 1, "-", "-42", 2},                        // the sign toggles, caret on the same digit
        {5, 0, "", 0, "-42", 2, "-", "42", 1},
        {-5, 0, "", 0, "42", 1, "-", "42", 1},                        // no negative numbers
        {0, 0, "$ ###", 0, "", 0, "12", "$ 12", 4},                   // the prefix fills in
        {0, 0, "$ ###", 0, "$ 12", 0, "$", "$ 12", 1},
        {3, 2, "", 0, "", 0, "1x2", "12", 2},                          // other characters are ignored
    };
    for (const char* name : kLocales) {
        LocaleScope locale(name);
        for (const Case& c : cases) {
            Window<CCtrlEditNumeric> w(c.whole, c.decimals);
            // Rows without a mask keep the digit limits of the constructor. A mask brings its own,
            // which is why those rows pass zeros.
            if (*c.mask)
                w.edit->SetMask(Local(*w.edit, c.mask));
            w.edit->ModifyFlags(c.flags, 0);
            w.Start(Local(*w.edit, c.start), c.caret);
            w.Type(Local(*w.edit, c.typed).replace(w.edit->GetNegativeSign(), QLatin1Char('-')));
            EXPECT_EQ(w.edit->text(), Local(*w.edit, c.expected)) << name << " " << c.typed << " into " << c.start;
            EXPECT_EQ(w.Caret(), c.expectedCaret) << name << " " << c.typed << " into " << c.start;
        }
    }
}

TEST(CtrlEditNumeric, DeleteAndBackspaceRegroup)
{
    for (const char* name : kLocales) {
        LocaleScope locale(name);
        Window<CCtrlEditNumeric> w(0, 0);
        w.edit->SetMask(Local(*w.edit, "###G###D"));
        // The caret stands before the separator. Delete takes the separator and the 3, and the
        // remaining digits 1245 are grouped anew as "1G245".
        w.Start(Local(*w.edit, "12G345"), 2);
        w.Key(Qt::Key_Delete); // on the separator: it goes with the digit after it
        EXPECT_EQ(w.edit->text(), Local(*w.edit, "1G245")) << name;
        w.edit->SetSel(5, 5);
        // Without the 5 only three digits remain, so the separator disappears as well and the
        // caret moves from 5 to 3.
        w.Key(Qt::Key_Backspace);
        EXPECT_EQ(w.edit->text(), Local(*w.edit, "124")) << name;
        EXPECT_EQ(w.Caret(), 3);
    }
}

TEST(CtrlEditNumeric, PasteAndTextFromCodeAreFiltered)
{
    for (const char* name : kLocales) {
        LocaleScope locale(name);
        Window<CCtrlEditNumeric> w(3, 2);
        QApplication::clipboard()->setText(Local(*w.edit, "abc1x2D3D4"));
        // Unfit characters are skipped and the rest is still read: letters go, the first point
        // stays, the second is dropped and the 4 becomes the second decimal.
        w.edit->Paste();
        EXPECT_EQ(w.edit->text(), Local(*w.edit, "12D34")) << name;
        // Each part is cut by itself: 98765 keeps three digits and 4321 keeps two. The surplus
        // whole digits don't end the reading, so the decimals survive.
        w.edit->SetWindowText(Local(*w.edit, "-98765D4321"));
        EXPECT_EQ(w.edit->text(), Local(*w.edit, "-987D43")) << name;
        // The change applies to the present text at once and takes the minus sign away.
        w.edit->AllowNegative(false);
        EXPECT_EQ(w.edit->text(), Local(*w.edit, "987D43")) << name;
        // This padding works on text set from code too, without waiting for the focus to leave.
        w.edit->ModifyFlags(Numeric::PadDecimalsAlways, 0);
        w.edit->SetWindowText(QStringLiteral("5"));
        EXPECT_EQ(w.edit->text(), Local(*w.edit, "5D00")) << name;
    }
}

TEST(CtrlEditNumeric, SetMaskTable)
{
    LocaleScope locale("en_US");
    struct Case {
        const char* mask;
        const char* prefix;
        int whole;
        int decimals;
        int group;
    };
    // The mask is read from its right end. In "#.#.##" that gives two decimals, the point and one
    // whole digit; the next point stops the reading, and "#." is left as the prefix. The group
    // size is the number of '#' behind a separator, so "#,##" groups by two.
    const Case cases[] = {
        {"$ ###,###.##", "$ ", 6, 2, 3},
        {"#,##", "", 3, 0, 2},
        {"#########.##", "", 9, 2, 0},
        {"abc", "abc", 0, 0, 0},
        {"#.#.##", "#.", 1, 2, 0}, // a second point ends the scan as prefix
    };
    for (const Case& c : cases) {
        // The edit starts with no negatives, four whole digits and one decimal, none of which the
        // rows expect, so every checked value must come from SetMask. It also allows negative
        // numbers again.
        CCtrlEditNumeric edit(nullptr, -4, 1);
        edit.SetMask(QString::fromLatin1(c.mask));
        EXPECT_EQ(edit.GetPrefix(), QString::fromLatin1(c.prefix)) << c.mask;
        EXPECT_EQ(edit.GetMaxWholeDigits(), c.whole) << c.mask;
        EXPECT_EQ(edit.GetMaxDecimalPlaces(), c.decimals) << c.mask;
        EXPECT_EQ(edit.GetDigitsPerGroup(), c.group) << c.mask;
        EXPECT_TRUE(edit.IsNegativeAllowed()) << c.mask;
    }
}

TEST(CtrlEditNumeric, ValuesRoundTripInTheLocale)
{
    for (const char* name : kLocales) {
        LocaleScope locale(name);
        CCtrlEditNumeric edit(nullptr, 9, 2);
        edit.SetMask(Local(edit, "###G###G###D##"));
        // By default only the decimals that are needed are written, "D5" and not "D50". With false
        // as the second argument, as below, the zeros up to the two decimals of the mask stay.
        edit.SetValue(-1234567.5);
        EXPECT_EQ(edit.text(), Local(edit, "-1G234G567D5")) << name;
        EXPECT_DOUBLE_EQ(edit.GetValue(), -1234567.5) << name;
        // The fraction is cut off toward zero; rounding down would give -1234568.
        EXPECT_EQ(edit.GetValueInt(), -1234567) << name;
        edit.SetValue(2.0, false);
        EXPECT_EQ(edit.text(), Local(edit, "2D00")) << name;
        edit.SetValueInt(42);
        EXPECT_DOUBLE_EQ(edit.GetValue(), 42.0);
        edit.SetWindowText(QString());
        // An empty field reads as 0, so GetValue alone can't tell it from a typed zero.
        EXPECT_DOUBLE_EQ(edit.GetValue(), 0.0);
    }
}

TEST(CtrlEditNumeric, FocusLossFormatsThenReacts)
{
    struct Case {
        unsigned flags;
        const char* text;
        const char* expected;
        int beeps;
        int messages;
        bool refocused;
    };
    // Formatting comes before the check, and the check sees the formatted text. "007D5" first
    // loses its zeros and then gets its second decimal, "7D50". An empty text padded to "0D00" is
    // a number within 0 to 359, so no reaction follows, while the unpadded empty text in the next
    // row brings a beep, a message and the focus back.
    const Case cases[] = {
        {0x05, "400", "359", 1, 0, false},
        {0x50, "400", "400", 0, 1, true},
        {0x40, "400", "400", 0, 0, false}, // a message needs the refocus flag too
        {Numeric::PadDecimalDigits, "5", "5D00", 0, 0, false},
        {Numeric::PadDecimalDigits | Numeric::TrimLeadingZeros, "007D5", "7D50", 0, 0, false},
        {Numeric::PadWholeDigits, "7D5", "007D5", 0, 0, false},
        {Numeric::PadDecimalDigits | Numeric::NoPadIfEmpty | 0x0A, "", "", 0, 0, false},
        {Numeric::PadDecimalDigits | 0x22, "", "0D00", 0, 0, false}, // padded first, so not empty
        {0x22 | 0x80, "", "", 1, 1, true},
        {0, "040", "040", 0, 0, false}, // no flags: nothing at all
    };
    for (const char* name : kLocales) {
        LocaleScope locale(name);
        for (const Case& c : cases) {
            Window<Probe<CCtrlEditNumeric>> w(3, 2);
            w.edit->AllowNegative(false);
            w.edit->SetRange(0, 359);
            w.edit->ModifyFlags(c.flags, 0);
            // 400 is accepted although the maximum is 359. The filter limits digits only; the
            // range matters when the focus leaves.
            w.edit->SetWindowText(Local(*w.edit, c.text));
            // Attached after the set-up, so that only the focus loss is counted.
            QSignalSpy spy(w.edit, &CCtrlEdit::EditNotify);
            w.Leave();
            EXPECT_EQ(w.edit->text(), Local(*w.edit, c.expected)) << name << " " << c.flags << " " << c.text;
            EXPECT_EQ(w.edit->beeps, c.beeps) << c.flags << " " << c.text;
            EXPECT_EQ(w.edit->messages.size(), c.messages) << c.flags << " " << c.text;
            EXPECT_EQ(w.edit->hasFocus(), c.refocused) << c.flags << " " << c.text;
            // This holds as well for the rows where the edit takes the focus back.
            ASSERT_EQ(spy.count(), 1); // once per focus loss
            EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
        }
    }
}

TEST(CtrlEditNumeric, RangeMessagesAndRepairs)
{
    LocaleScope locale("de_DE");
    CCtrlEditNumeric edit(nullptr, 3, 2);
    EXPECT_EQ(edit.ErrorMessageText(), QStringLiteral("Please specify a valid numeric value."));
    // A fresh edit has no limits to name, hence the general message above. With a range set, the
    // numbers are written with the decimal point of the locale, "0,5" here.
    edit.SetRange(0.5, 359);
    EXPECT_EQ(edit.ErrorMessageText(), QStringLiteral("Please specify a numeric value between 0,5 and 359."));
    // The largest double stands for no upper limit, so the message names only the minimum. The
    // lowest double does the same for the minimum below.
    edit.SetRange(-2.25, std::numeric_limits<double>::max());
    EXPECT_EQ(edit.ErrorMessageText(),
              QStringLiteral("Please specify a numeric value greater than or equal to -2,25."));
    edit.SetRange(std::numeric_limits<double>::lowest(), 10);
    EXPECT_EQ(edit.ErrorMessageText(), QStringLiteral("Please specify a numeric value less than or equal to 10."));

    // A minimum above the maximum: below it goes to the minimum, anything else to the maximum.
    edit.SetRange(20, 10);
    edit.SetWindowText(QStringLiteral("5"));
    // No number is at least 20 and at most 10, so nothing can be valid in this range.
    EXPECT_FALSE(edit.IsValid());
    edit.AdjustWithinRange();
    EXPECT_EQ(edit.text(), QStringLiteral("20"));
    // The first call raised 5 to 20. Now 20 is not below the minimum but is above the maximum, so
    // it becomes 10.
    edit.AdjustWithinRange();
    EXPECT_EQ(edit.text(), QStringLiteral("10"));
    // An empty field with 0 in range stays empty.
    edit.SetRange(-1, 1);
    edit.SetWindowText(QString());
    // The empty text counts as 0, which lies between -1 and 1, so there is nothing to adjust and
    // no "0" is written.
    edit.AdjustWithinRange();
    EXPECT_EQ(edit.text(), QString());
}

TEST(CtrlEditNumeric, EnterGivesTheFocusToTheParentAndIntegerHasNoDecimals)
{
    Window<CCtrlEditInteger> w(4);
    QSignalSpy spy(w.edit, &CCtrlEdit::EditNotify);
    // The point is ignored, and the digits after it go on as whole digits until the limit of four
    // drops the 5.
    w.Type(QStringLiteral("12.345"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("1234"));
    // Return notifies first and then gives up the focus, which brings the second notification
    // without a call to Leave.
    w.Key(Qt::Key_Return);
    EXPECT_FALSE(w.edit->hasFocus());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 13);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 0);
    // The mask raises the limit from four digits to five; without it "12345" would lose its last
    // digit in the picture.
    w.edit->SetMask(QStringLiteral("##,###"));
    w.edit->SetWindowText(QStringLiteral("12345"));
    review::Save(review::Grab(*w.widget), QStringLiteral("edit-numeric-grouped"));
}
