// The editor over a report cell.
#include "controls/CtrlComboBox.h"
#include "controls/CtrlList.h"
#include "controls/CtrlListEdit.h"
#include "tests/controls/EditTestSupport.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/controls/ReviewPictures.h"

#include <QPointer>

namespace {

// Builds a window with a report list of four rows and a plain line edit beside it that can take
// the focus. Both are children of the window and are deleted with it.
struct Fixture {
    QWidget window;
    CCtrlList* list;
    QLineEdit* elsewhere;
    Fixture()
    {
        window.resize(360, 220);
        list = new CCtrlList(&window);
        list->setGeometry(0, 0, 300, 200);
        list->SetView(CListCtrl::ViewReport);
        list->InsertColumn(0, QStringLiteral("Name"), CListCtrl::FormatLeft, 120);
        list->InsertColumn(1, QStringLiteral("Duration"), CListCtrl::FormatRight, 80);
        // At 9 pixels this column is too narrow for an editor, which the tests for refused cells
        // rely on.
        list->InsertColumn(2, QStringLiteral("Narrow"), CListCtrl::FormatLeft, 9);
        for (int i = 0; i < 4; ++i) {
            list->InsertItem(i, QStringLiteral("Slide %1").arg(i + 1));
            list->SetItemText(i, 1, QStringLiteral("12"));
        }
        elsewhere = new QLineEdit(&window);
        elsewhere->setGeometry(305, 0, 50, 24);
        listtest::ShowActive(window);
    }
    // An editor over cell (1, 1) opened by the key.
    CCtrlListEdit* Open(int key, const QString& text = QStringLiteral("12"))
    {
        QRect cell;
        list->GetSubItemRect(1, 1, cell);
        auto* editor = new CCtrlListEdit(list, cell.adjusted(4, -2, -3, 2), CCtrlList::kEditorId, 1, 1, text, key);
        // Delivers whatever opening the editor has posted, so that text and selection are settled
        // before a test reads them.
        QCoreApplication::sendPostedEvents();
        return editor;
    }
};

// Holds the last reported ending. The -1 values mark what has not been reported, because row 0,
// column 0 and key 0 are all real values.
struct Ending {
    int item = -1;
    int column = -1;
    QString text;
    int key = -1;
    int count = 0;
};

// The connection keeps a reference to the caller's record, which has to live as long as the editor
// can still end. The old count is read before the record is overwritten, so a second ending shows
// up as 2.
void Watch(CCtrlListEdit* editor, Ending& ending)
{
    QObject::connect(editor, &CCtrlListEdit::EndLabelEdit, [&ending](int item, int column, const QString& text, int key) {
        ending = {item, column, text, key, ending.count + 1};
    });
}

void Settle()
{
    QCoreApplication::sendPostedEvents();
    // Qt holds back deferred deletions in a general delivery like the one above, so they are asked
    // for by type. Without this call the editor would still exist when the tests check that its
    // pointer is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// An editor opened with a character starts with that character in place of the cell text. An arrow
// key then ends the edit instead of moving the caret.
TEST(CtrlListEdit, OpenedByTypingReplacesTheTextAndArrowsEnd)
{
    Fixture f;
    // This pointer turns null when the object is destroyed, which lets the test observe the
    // deletion.
    QPointer<CCtrlListEdit> editor = f.Open('7');
    Ending ending;
    Watch(editor, ending);
    EXPECT_EQ(editor->text(), QStringLiteral("7"));
    EXPECT_TRUE(editor->IsTypedOpen());
    QTest::keyClick(editor, Qt::Key_Down);
    Settle();
    EXPECT_EQ(ending.count, 1);
    EXPECT_EQ(ending.text, QStringLiteral("7"));
    // Keys are reported as Windows virtual-key codes: 0x28 is Down, and 0x25 further below is
    // Left.
    EXPECT_EQ(ending.key, 0x28);
    EXPECT_EQ(ending.item, 1);
    EXPECT_EQ(ending.column, 1);
    EXPECT_TRUE(f.list->hasFocus());
    EXPECT_TRUE(editor.isNull()); // it deleted itself
}

TEST(CtrlListEdit, OpenedOnRequestArrowsMoveTheCaretUntilControlIsHeld)
{
    Fixture f;
    QPointer<CCtrlListEdit> editor = f.Open(CCtrlListEdit::kOpenedOnRequest);
    Ending ending;
    Watch(editor, ending);
    int s = 0;
    int e = 0;
    editor->GetSel(s, e);
    // Equal ends mean a bare caret behind the two characters. Nothing is selected, so typed text
    // is appended.
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 2);
    QTest::keyClick(editor, Qt::Key_Left);
    editor->GetSel(s, e);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(ending.count, 0);
    // With Control held the same key ends the edit. The text is reported whole, wherever the caret
    // stands.
    QTest::keyClick(editor, Qt::Key_Left, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(ending.key, 0x25);
    EXPECT_EQ(ending.text, QStringLiteral("12"));
}

TEST(CtrlListEdit, EndingKeysAndTheirTexts)
{
    struct Case {
        int openKey;
        const char* typed;
        Qt::Key endKey;
        bool leave; // the focus goes elsewhere instead
        const char* text;
        int key;
    };
    // Escape reports the original "12" and drops the typed "34", while the other endings report
    // the text as it stands. Key 0 marks an ending by loss of focus.
    const Case cases[] = {
        {CCtrlListEdit::kOpenedOnRequest, "34", Qt::Key_Escape, false, "12", 27},
        {CCtrlListEdit::kOpenedOnRequest, "3", Qt::Key_Tab, false, "123", 9},
        {CCtrlListEdit::kOpenedOnRequest, "3", Qt::Key_Return, false, "123", 13},
        {CCtrlListEdit::kOpenedOnRequest, "5", Qt::Key_unknown, true, "125", 0},
        {editkeys::Back, "", Qt::Key_Return, false, "1", 13}, // Backspace deletes the last character
        {editkeys::Space, "9", Qt::Key_Return, false, "9", 13}, // the whole text selected, then replaced
    };
    // Every row gets a fresh list and window, since the editor deletes itself when it ends.
    for (const Case& c : cases) {
        Fixture f;
        QPointer<CCtrlListEdit> editor = f.Open(c.openKey);
        Ending ending;
        Watch(editor, ending);
        for (const char* k = c.typed; *k; ++k)
            QTest::keyClick(editor, *k);
        if (c.leave)
            f.elsewhere->setFocus();
        else
            QTest::keyClick(editor, c.endKey);
        Settle();
        // Closing by key also moves the focus away, and that must not be reported as a second
        // ending.
        EXPECT_EQ(ending.count, 1) << c.typed;
        EXPECT_EQ(ending.text, QString::fromLatin1(c.text)) << c.typed;
        EXPECT_EQ(ending.key, c.key) << c.typed;
        EXPECT_TRUE(editor.isNull());
    }
}

TEST(CtrlListEdit, GrowsToTheListEdgeAndIgnoresAlt)
{
    Fixture f;
    QPointer<CCtrlListEdit> editor = f.Open(CCtrlListEdit::kOpenedOnRequest, QString());
    const int left = editor->x();
    const int before = editor->width();
    QTest::keyClicks(editor, QStringLiteral("wide"));
    // Four letters fit into the original width, so the editor must not grow on every key but only
    // when the text needs room.
    EXPECT_EQ(editor->width(), before); // still fits
    QTest::keyClicks(editor, QStringLiteral(" text that goes on and on past the edge"));
    EXPECT_GT(editor->width(), before);
    EXPECT_EQ(editor->x(), left);
    // Growth stops at the viewport, which leaves out the list's frame and scroll bars. The left
    // edge stays over the cell.
    EXPECT_EQ(editor->x() + editor->width(), f.list->viewport()->width());
    const QString text = editor->text();
    QTest::keyClick(editor, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(editor->text(), text);
    review::Save(review::Grab(f.window), QStringLiteral("list-cell-edit-grown"));
}

TEST(CtrlListEdit, ListOpensItWithTheMaskAndRefusesNarrowColumns)
{
    edittest::LocaleScope locale("en_US");
    Fixture f;
    EXPECT_EQ(f.list->EditCell(1, 2, QStringLiteral("x"), QString()), nullptr); // 9 pixels wide
    // Row 9 lies beyond the four rows and column 5 beyond the three columns. Both give null and
    // not an editor placed elsewhere.
    EXPECT_EQ(f.list->EditCell(9, 1, QStringLiteral("x"), QString()), nullptr);
    EXPECT_EQ(f.list->EditCell(1, 5, QStringLiteral("x"), QString()), nullptr);

    std::vector<std::tuple<int, int, QString, int>> endings;
    QObject::connect(f.list, &CCtrlList::EndLabelEdit, [&](int item, int column, const QString& text, int key) {
        endings.emplace_back(item, column, text, key);
    });
    QPointer<CCtrlListEdit> editor = f.list->EditCell(2, 1, QStringLiteral("01:15.50"), QStringLiteral("##:##.##"));
    ASSERT_NE(editor, nullptr);
    QRect bounds;
    f.list->GetItemRect(2, bounds);
    // Column 1 begins at 120, after the first column. The editor starts 4 pixels further in, is 3
    // pixels narrower than the column, and reaches 2 pixels above and below the row.
    EXPECT_EQ(editor->geometry(), QRect(120 + 4, bounds.top() - 2, 80 - 3, bounds.height() + 4));
    EXPECT_EQ(editor->text(), QStringLiteral("01:15.50"));
    // Puts the caret in front of the first digit. Under the mask the typed "02" overwrites "01"
    // instead of pushing it along, which gives "02:15.50".
    editor->SetSel(0, 0);
    QTest::keyClicks(editor, QStringLiteral("02"));
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
    ASSERT_EQ(endings.size(), 1u);
    // The list passes on the ending of its editor together with row and column, so callers can
    // listen to the list alone.
    EXPECT_EQ(endings[0], std::make_tuple(2, 1, QStringLiteral("02:15.50"), 13));
}

TEST(CtrlListEdit, DropDownOverACellReportsTheChoice)
{
    Fixture f;
    std::vector<std::tuple<int, int, QString, int>> endings;
    QObject::connect(f.list, &CCtrlList::EndLabelEdit, [&](int item, int column, const QString& text, int key) {
        endings.emplace_back(item, column, text, key);
    });
    const QStringList effects{QStringLiteral("Fade"), QStringLiteral("Wipe"), QStringLiteral("Zoom")};
    EXPECT_EQ(f.list->EditCellWithComboArray(0, 2, effects, 1, 10), nullptr); // 9 pixels wide
    // The fourth argument is the index selected at the start: 1 shows "Wipe".
    QPointer<CCtrlComboInList> combo = f.list->EditCellWithComboArray(3, 1, effects, 1, 10);
    ASSERT_NE(combo, nullptr);
    QRect cell;
    f.list->GetSubItemRect(3, 1, cell);
    EXPECT_EQ(combo->geometry().left(), cell.left() + 4);
    EXPECT_EQ(combo->geometry().top(), cell.top());
    EXPECT_EQ(combo->currentText(), QStringLiteral("Wipe"));
    combo->setCurrentIndex(2);
    QTest::keyClick(combo, Qt::Key_Return);
    Settle();
    // The first drop-down has to be gone before the same pointer is used for the next one.
    EXPECT_TRUE(combo.isNull());
    combo = f.list->EditCellWithComboArray(2, 1, effects, 0, 10);
    ASSERT_NE(combo, nullptr);
    QTest::keyClick(combo, Qt::Key_Escape);
    Settle();
    ASSERT_EQ(endings.size(), 2u);
    // A choice confirmed with Enter is reported with key 0 here, whereas the text editor reports
    // 13 for Enter.
    EXPECT_EQ(endings[0], std::make_tuple(3, 1, QStringLiteral("Zoom"), 0));
    // A cancelled drop-down reports an empty text with key 27. The text editor differs in giving
    // back the original cell text on Escape.
    EXPECT_EQ(std::get<2>(endings[1]), QString());
    EXPECT_EQ(std::get<3>(endings[1]), 27);
}
