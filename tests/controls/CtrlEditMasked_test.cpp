// The edit framework and the alphanumeric and masked rules.
#include "controls/CtrlEditMasked.h"
#include "tests/controls/EditTestSupport.h"
#include "tests/controls/ReviewPictures.h"

#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QPushButton>

using edittest::Probe;
using edittest::Window;

// Emission is checked through the signal's two arguments, first the notification code, then the
// control's id. The typing, with its '%', digit, blank and slash, and the text with outer blanks
// and a tab show that the plain edit has no filter at all.
TEST(CtrlEdit, PlainEditTakesEverythingAndNotifiesEnterAndFocusLoss)
{
    Window<CCtrlEdit> w;
    QSignalSpy spy(w.edit, &CCtrlEdit::EditNotify);
    w.Type(QStringLiteral("a%9 /"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("a%9 /"));
    w.edit->SetWindowText(QStringLiteral("  exact\ttext "));
    EXPECT_EQ(w.edit->text(), QStringLiteral("  exact\ttext "));

    w.Key(Qt::Key_Return);
    w.Leave();
    // The spy listens from before the typing, so a count of exactly two also proves that neither
    // typing nor SetWindowText notifies. It is an ASSERT because the lines below index both
    // entries.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), CCtrlEdit::NotifyEnter);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 1001);
    EXPECT_EQ(spy.at(1).at(0).toInt(), CCtrlEdit::NotifyKillFocus);
}

TEST(CtrlEdit, EnterInsideADialogStillNotifiesAndReachesTheDialog)
{
    QDialog dialog;
    auto* edit = new CCtrlEditMasked(&dialog, QStringLiteral("##"));
    edit->SetDlgCtrlID(7);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->move(0, 40);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Qt gives keyboard focus only inside the active window, so the dialog must be active before
    // setFocus can take effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    QSignalSpy notes(edit, &CCtrlEdit::EditNotify);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::keyClick(edit, Qt::Key_Return); // the dialog's default action: accept
    // Only the first notification is pinned. Accepting hides the dialog, which can take the focus
    // from the edit and add another one.
    ASSERT_GE(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toInt(), 13);
    EXPECT_EQ(notes.at(0).at(1).toInt(), 7);
    EXPECT_EQ(accepted.count(), 1);
}

// ModifyFlags returns whether the flags changed, and only a change runs the text through the rule
// again. The text planted with setText makes this visible: under "##/##" the rule cuts "1234" to
// "12", because '3' stands where '/' must be.
TEST(CtrlEdit, ModifyFlagsRefiltersOnlyOnChange)
{
    Window<CCtrlEditMasked> w(QStringLiteral("##/##"));
    w.edit->setText(QStringLiteral("1234")); // bypasses the rule
    EXPECT_FALSE(w.edit->ModifyFlags(0, 0));
    EXPECT_EQ(w.edit->text(), QStringLiteral("1234"));
    EXPECT_TRUE(w.edit->ModifyFlags(0x01, 0));
    EXPECT_EQ(w.edit->GetFlags(), 0x01u);
    EXPECT_EQ(w.edit->text(), QStringLiteral("12"));
    // Setting a bit that is already set is no change, so the result is false.
    EXPECT_FALSE(w.edit->ModifyFlags(0x01, 0));
}

TEST(CtrlEdit, PasteKeepsOnlyValidTextAndRestoresTheSelection)
{
    Window<CCtrlEditMasked> w(QStringLiteral("##/##"));
    w.Start(QStringLiteral("12/3"), 1);
    QApplication::clipboard()->setText(QStringLiteral("x9"));
    // The pasted text is merged at the caret first and the whole result is then checked, so the
    // old tail "2/3" is lost together with the 'x' and the 9.
    w.Key(Qt::Key_V, Qt::ControlModifier); // "1x92/3" cut at the x
    EXPECT_EQ(w.edit->text(), QStringLiteral("1"));
    EXPECT_EQ(w.Caret(), 1);

    // Only the first line of a multi-line clipboard is pasted; every paste path filters.
    Window<Probe<CCtrlEditAlphanumeric>> a(0, QStringLiteral("%'"));
    QApplication::clipboard()->setText(QStringLiteral("a%b'c\nsecond line"));
    // For the alphanumeric rule a forbidden character is dropped and the rest goes on, whereas the
    // mask stops at its first misfit: "a%b'c" becomes "abc".
    a.edit->Paste();
    EXPECT_EQ(a.edit->text(), QStringLiteral("abc"));
    a.edit->SetWindowText(QString());
    a.Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(a.edit->text(), QStringLiteral("abc"));
    // Filtering pasted text is silent; a beep belongs to a forbidden character that is typed.
    EXPECT_EQ(a.edit->beeps, 0);
}

TEST(CtrlEdit, CutIsNotRevalidatedAndClearRefusesAMiddleDelete)
{
    Window<CCtrlEditMasked> w(QStringLiteral("##/##"));
    w.edit->SetWindowText(QStringLiteral("12/34"));
    w.edit->SetSel(1, 3);
    // Removing "2/" would move "34" to the left, under other mask positions, so Clear leaves the
    // text alone.
    w.edit->Clear();
    EXPECT_EQ(w.edit->text(), QStringLiteral("12/34"));
    // Cut removes the same selection without asking the mask. The result "134" does not fit
    // "##/##", so code that reads the text after a cut can't rely on the mask being met.
    w.edit->Cut();
    EXPECT_EQ(w.edit->text(), QStringLiteral("134"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2/"));
    w.edit->SetSel(2, 3); // a tail
    // Nothing stands behind a tail, so nothing shifts and the deletion goes through.
    w.edit->Clear();
    EXPECT_EQ(w.edit->text(), QStringLiteral("13"));
}

TEST(CtrlEdit, ComposedAndUndoneTextGoesThroughTheRule)
{
    Window<CCtrlEditMasked> w(QStringLiteral("##/##"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("1a23"));
    // Committed text is treated like typing: 'a' is skipped and '/' is filled in before the 3.
    // Text set from code would have stopped at the 'a' and left "1".
    QApplication::sendEvent(w.edit, &commit);
    EXPECT_EQ(w.edit->text(), QStringLiteral("12/3"));

    // setText also clears the undo history of QLineEdit, so the first undo below can only return
    // to this text.
    w.edit->setText(QStringLiteral("12/3"));
    w.edit->selectAll();
    w.edit->insert(QStringLiteral("9999")); // as a user edit the rule did not see
    w.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.edit->text(), QStringLiteral("12/3"));
    // Redo brings back "9999", and the rule cuts it at the third 9, which stands where '/'
    // belongs.
    w.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); // redo, refiltered
    EXPECT_EQ(w.edit->text(), QStringLiteral("99"));
}

TEST(CtrlEditMasked, TypingFillsLiteralsAndRefusesMisfits)
{
    struct Case {
        const char* mask;
        const char* typed;
        const char* expected;
    };
    // A digit typed at a literal's place first puts in the literal: for "123" the 3 arrives at
    // '/', giving "12/3". A typed literal is taken once and not doubled. When all positions are
    // used, further digits are dropped, and an empty mask takes everything.
    const Case cases[] = {
        {"##/##", "123", "12/3"},
        {"##/##", "12/3", "12/3"},
        {"##/##", "1a2b", "12"},    // letters are refused silently
        {"##/##", "123456", "12/34"},
        {"(###) ###-####", "5551234567", "(555) 123-4567"},
        {"", "any text!", "any text!"},
    };
    for (const Case& c : cases) {
        Window<Probe<CCtrlEditMasked>> w(QString::fromLatin1(c.mask));
        w.Type(QString::fromLatin1(c.typed));
        EXPECT_EQ(w.edit->text(), QString::fromLatin1(c.expected)) << c.mask << " " << c.typed;
        EXPECT_EQ(w.edit->beeps, 0);
    }
}

// Literals are not filled in for text from code, unlike typing: "1234" keeps "12" here but would
// be typed to "12/34". SetMask applies the new mask to the present text, so "12/34" under "#/#"
// stops at the 2.
TEST(CtrlEditMasked, TextFromCodeStopsAtTheFirstMisfit)
{
    Window<CCtrlEditMasked> w(QStringLiteral("##/##"));
    w.edit->SetWindowText(QStringLiteral("1234"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("12"));
    w.edit->SetWindowText(QStringLiteral("12/345"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("12/34"));
    w.edit->SetMask(QStringLiteral("#/#"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("1"));
}

TEST(CtrlEditMasked, BackspaceAndDeleteInsideTheMask)
{
    Window<CCtrlEditMasked> w(QStringLiteral("##/##"));
    w.Start(QStringLiteral("12/34"), 2);
    // Before the end of the text Backspace only moves the caret, since a deletion would shift the
    // later characters out of their positions.
    w.Key(Qt::Key_Backspace);
    EXPECT_EQ(w.edit->text(), QStringLiteral("12/34"));
    EXPECT_EQ(w.Caret(), 1);
    w.Key(Qt::Key_Delete);
    EXPECT_EQ(w.edit->text(), QStringLiteral("12/34"));
    w.edit->SetSel(4, 4);
    // At caret 4 the character to delete is the last one, so nothing has to shift and Delete
    // works.
    w.Key(Qt::Key_Delete);
    EXPECT_EQ(w.edit->text(), QStringLiteral("12/3"));
    w.edit->SetSel(4, 4);
    w.Key(Qt::Key_Backspace); // at the end Backspace deletes
    EXPECT_EQ(w.edit->text(), QStringLiteral("12/"));
    // Overwrite in the middle.
    w.Start(QStringLiteral("12/34"), 3);
    // The 9 replaces the 3 to its right instead of pushing it along.
    w.Type(QStringLiteral("9"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("12/94"));
}

TEST(CtrlEditMasked, OwnerSymbolsReplaceTheDigitClass)
{
    Window<CCtrlEditMasked> w(QStringLiteral("######"));
    // GetSymbols gives access to the rule's own list, so the assignment replaces the whole set.
    // The first function decides whether a character fits, the second converts the accepted one:
    // 'a' is stored as 'A', while 'g' and 'z' are refused.
    w.edit->GetSymbols() = {CCtrlEdit::MaskedBehavior::Symbol(
        QLatin1Char('#'), [](QChar c) { return editchars::IsDigit(c) || QStringLiteral("abcdefABCDEF").contains(c); },
        [](QChar c) { return c.toUpper(); })};
    w.Type(QStringLiteral("0a1Fgz9"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("0A1F9"));
}

TEST(CtrlEditAlphanumeric, LimitOverwritesAndForbiddenCharactersBeep)
{
    Window<Probe<CCtrlEditAlphanumeric>> w(5, QStringLiteral("%'"));
    w.Type(QStringLiteral("abcdefg"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("abcde"));
    // With the text full, a character typed inside replaces the one to its right ('d' becomes
    // 'x'), and one typed at the end is dropped, both without a beep.
    w.edit->SetSel(3, 3);
    w.Type(QStringLiteral("x"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("abcxe"));
    w.edit->SetSel(5, 5);
    w.Type(QStringLiteral("y"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("abcxe"));
    EXPECT_EQ(w.edit->beeps, 0);
    // The forbidden character beeps even though the text is full and would not take it anyway.
    w.Type(QStringLiteral("%"));
    EXPECT_EQ(w.edit->beeps, 1);
    EXPECT_EQ(w.edit->text(), QStringLiteral("abcxe"));

    w.edit->SetWindowText(QStringLiteral("1%2'3456789"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("123")); // cut to 5, then the forbidden removed
    // A new set of forbidden characters is applied to the present text at once, so "123" loses its
    // 2.
    w.edit->SetInvalidCharacters(QStringLiteral("2"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("13"));

    w.edit->setReadOnly(true);
    w.Type(QStringLiteral("z"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("13"));

    review::Save(review::Grab(*w.widget), QStringLiteral("edit-alphanumeric"));
}
