// The caption text editor on a styled string: sizes in the list, an empty editor, toggles and
// alignment groups, colours, inserted texts, change messages coalesced, Escape kept inside,
// and texts that must come back exactly (CR LF, long, unusual Unicode).
#include "editors/CtrlTxtEdit.h"

#include "editors/ColourChooser.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlToolBar.h"
#include "core/StyledString.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

constexpr unsigned kChangeMessage = 1025;

struct Editor {
    explicit Editor(unsigned features = 7, unsigned message = kChangeMessage, int menu = 217)
        : sink([this](const platform::MessageEvent& m) {
            if (m.Message() == kChangeMessage)
                ++messages;
        })
    {
        edit.SetInsertMenuId(menu);
        edit.SetOwner(&sink);
        edit.resize(320, 160);
        edit.Create(features, message);
        string.SetText(QStringLiteral("Hello"));
        string.SetFace(QStringLiteral("DejaVu Sans"));
        string.SetSize(20);
        string.SetStyle(SsCenter | SsBottom);
        edit.SetStyledString(&string);
    }
    int messages = 0;
    platform::MessageSink sink;
    CStyledString string;
    CCtrlTxtEdit edit;
};

TEST(CtrlTxtEdit, SizesAreFoundOrInsertedInOrder)
{
    Editor e;
    CCtrlComboBox* sizes = e.edit.SizeBox();
    ASSERT_EQ(sizes->count(), 17);
    EXPECT_EQ(sizes->currentText(), QStringLiteral("20 px"));
    struct Case {
        std::uint32_t size;
        int count;
        QString shown;
        int index;
    } cases[] = {
        {13, 18, QStringLiteral("13 px"), 5}, // between 12 and 14
        {72, 18, QStringLiteral("72 px"), 17},
        {90, 18, QStringLiteral("72 px"), 17}, // larger than every item: nothing changes
        {8, 18, QStringLiteral("8 px"), 0},
    };
    for (const Case& c : cases) {
        e.string.SetSize(c.size);
        e.edit.SetStyledString(&e.string);
        EXPECT_EQ(sizes->count(), c.count) << c.size;
        EXPECT_EQ(sizes->currentText(), c.shown) << c.size;
        EXPECT_EQ(sizes->currentIndex(), c.index) << c.size;
    }
    // Picking an item writes its size.
    sizes->setCurrentIndex(sizes->findText(QStringLiteral("36 px")));
    emit sizes->activated(sizes->currentIndex());
    EXPECT_EQ(e.string.GetSize(), 36u);
}

TEST(CtrlTxtEdit, NoStringShowsTheDefaultsWithEveryToggleReleased)
{
    Editor e;
    EXPECT_TRUE(e.edit.Action(CCtrlTxtEdit::kCmdCenter)->isChecked());
    e.edit.SetStyledString(nullptr);
    EXPECT_TRUE(e.edit.Edit()->toPlainText().isEmpty());
    EXPECT_EQ(e.edit.SizeBox()->currentText(), QStringLiteral("10 px"));
    if (e.edit.FaceBox()->findText(QStringLiteral("Arial")) >= 0) {
        EXPECT_EQ(e.edit.FaceBox()->currentText(), QStringLiteral("Arial"));
    }
    for (int command : {32831, 32838, 32852, 32931, 32841, 32840, 32843, 32844, 32842, 32839}) {
        ASSERT_NE(e.edit.Action(command), nullptr) << command;
        EXPECT_FALSE(e.edit.Action(command)->isChecked()) << command;
    }
    // Commands change nothing without a string.
    e.edit.OnCommand(CCtrlTxtEdit::kCmdBold);
    EXPECT_EQ(e.messages, 0);
}

TEST(CtrlTxtEdit, TogglesAndAlignmentWriteTheStyle)
{
    Editor e;
    struct Case {
        int command;
        std::uint32_t style;
        int outline;
    } cases[] = {
        {CCtrlTxtEdit::kCmdBold, SsCenter | SsBottom | SsBold, 0},
        {CCtrlTxtEdit::kCmdItalic, SsCenter | SsBottom | SsBold | SsItalic, 0},
        {CCtrlTxtEdit::kCmdOutline, SsCenter | SsBottom | SsBold | SsItalic, 1},
        {CCtrlTxtEdit::kCmdBold, SsCenter | SsBottom | SsItalic, 1},
        {CCtrlTxtEdit::kCmdCenter, SsCenter | SsBottom | SsItalic, 1}, // the pressed one stays
        {CCtrlTxtEdit::kCmdRight, SsRight | SsBottom | SsItalic, 1},
        {CCtrlTxtEdit::kCmdTop, SsRight | SsTop | SsItalic, 1},
        {CCtrlTxtEdit::kCmdOutline, SsRight | SsTop | SsItalic, 0},
    };
    for (const Case& c : cases) {
        e.edit.Action(c.command)->trigger();
        EXPECT_EQ(e.string.GetStyle(), c.style) << c.command;
        int width = -1;
        e.string.GetOutline(nullptr, &width);
        EXPECT_EQ(width, c.outline) << c.command;
    }
    EXPECT_TRUE(e.edit.Action(CCtrlTxtEdit::kCmdRight)->isChecked());
    EXPECT_FALSE(e.edit.Action(CCtrlTxtEdit::kCmdCenter)->isChecked());

    // Colours through the colour dialog: a cancel or the same colour changes nothing.
    std::uint32_t offered = 0;
    bool ok = true;
    SetColourChooser([&](std::uint32_t& colour, QWidget*) {
        offered = colour;
        colour = 0x0000FF00;
        return ok;
    });
    e.string.SetColor(0x000000FF);
    e.edit.Action(CCtrlTxtEdit::kCmdTextColour)->trigger();
    EXPECT_EQ(offered, 0x000000FFu);
    EXPECT_EQ(e.string.GetColor(), 0x0000FF00u);
    ok = false;
    e.edit.Action(CCtrlTxtEdit::kCmdOutlineColour)->trigger();
    std::uint32_t outline = 0;
    e.string.GetOutline(&outline, nullptr);
    EXPECT_NE(outline, 0x0000FF00u);
    SetColourChooser({});
}

TEST(CtrlTxtEdit, FeaturesDecideTheButtonsAndInsertedTexts)
{
    {
        Editor e(3, kChangeMessage, 0);
        EXPECT_EQ(e.edit.InsertButton(), nullptr);
        EXPECT_NE(e.edit.Action(CCtrlTxtEdit::kCmdTextColour), nullptr);
        EXPECT_NE(e.edit.Action(CCtrlTxtEdit::kCmdMiddle), nullptr);
        // No separator is left at the end where the insert button would be.
        const QList<QAction*> actions = e.edit.ToolBar()->actions();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_FALSE(actions.back()->isSeparator());
    }
    {
        Editor e(0, kChangeMessage, 217);
        EXPECT_EQ(e.edit.InsertButton(), nullptr);
        EXPECT_EQ(e.edit.Action(CCtrlTxtEdit::kCmdTextColour), nullptr);
        EXPECT_EQ(e.edit.Action(CCtrlTxtEdit::kCmdTop), nullptr);
        EXPECT_NE(e.edit.Action(CCtrlTxtEdit::kCmdOutlineColour), nullptr);
    }
    Editor e(7, kChangeMessage, 217);
    ASSERT_NE(e.edit.InsertButton(), nullptr);
    EXPECT_EQ(e.edit.InsertButton()->text(), QStringLiteral("Insert"));
    ASSERT_EQ(e.edit.InsertTexts().count(32952), 1u);
    EXPECT_EQ(e.edit.InsertTexts().at(32952), QStringLiteral("%file%"));
    // The menu's command replaces the selection at the caret.
    QTextCursor cursor = e.edit.Edit()->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    e.edit.Edit()->setTextCursor(cursor);
    controls::SendCommand(&e.edit, 32952);
    EXPECT_EQ(e.string.GetText(), QStringLiteral("H%file%lo"));
    e.edit.Edit()->undo();
    EXPECT_EQ(e.string.GetText(), QStringLiteral("Hello"));
}

TEST(CtrlTxtEdit, ABurstOfChangesPostsOneMessage)
{
    Editor e;
    e.edit.show();
    e.edit.SetFocusToEdit();
    e.edit.Edit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(e.edit.Edit(), QStringLiteral("abc"));
    EXPECT_EQ(e.string.GetText(), QStringLiteral("Helloabc"));
    EXPECT_EQ(e.messages, 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return e.messages > 0; }, 5000));
    QTest::qWait(3 * CCtrlTxtEdit::kChangeDelayMs);
    EXPECT_EQ(e.messages, 1);

    Editor silent(7, 0);
    silent.edit.show();
    silent.edit.Edit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(silent.edit.Edit(), QStringLiteral("x"));
    QTest::qWait(2 * CCtrlTxtEdit::kChangeDelayMs);
    EXPECT_EQ(silent.messages, 0);
    EXPECT_TRUE(silent.string.GetText().endsWith(QLatin1Char('x')));
}

TEST(CtrlTxtEdit, EscapeStaysInsideTheEditor)
{
    QDialog dialog;
    dialog.resize(340, 200);
    CStyledString string;
    CCtrlTxtEdit edit(&dialog);
    edit.resize(320, 160);
    edit.Create(7, 0);
    edit.SetStyledString(&string);
    dialog.show();
    edit.SetFocusToEdit();
    QTest::keyClick(edit.Edit(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(review::Save(review::Grab(edit), QStringLiteral("caption_editor"), QStringLiteral("bars")));
}

TEST(CtrlTxtEdit, TextsComeBackExactly)
{
    QString longText;
    for (int i = 0; i < 10000; ++i)
        longText += QChar(u'a' + i % 26);
    const QString texts[] = {
        QStringLiteral("First line\r\nSecond line\r\n\r\nFourth"),
        QString::fromUtf8("e\u0301 a\u0308\u0323 \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \U0001F600\U0001F468\u200D\U0001F469\u200D\U0001F467 \U00010348 no\u00A0break"),
        longText,
    };
    for (const QString& text : texts) {
        Editor e;
        e.string.SetText(text);
        e.edit.SetStyledString(&e.string);
        EXPECT_EQ(e.edit.Edit()->toPlainText().contains(QLatin1Char('\r')), false);
        // A character typed at the end, then taken away again.
        e.edit.show();
        e.edit.Edit()->moveCursor(QTextCursor::End);
        QTest::keyClick(e.edit.Edit(), Qt::Key_X);
        EXPECT_EQ(e.string.GetText(), text + QLatin1Char('x'));
        QTest::keyClick(e.edit.Edit(), Qt::Key_Backspace);
        EXPECT_EQ(e.string.GetText(), text);
    }
    EXPECT_EQ(CCtrlTxtEdit::FromEditText(QStringLiteral("a\nb")), QStringLiteral("a\r\nb"));
    EXPECT_EQ(CCtrlTxtEdit::ToEditText(QStringLiteral("a\r\nb")), QStringLiteral("a\nb"));
}

} // namespace
