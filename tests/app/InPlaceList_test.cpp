/*
 * Lays an in-place chooser over a plain widget and checks what it reports when it ends: the key
 * code, the column and the text. The fixture shows an active grid window, Open puts a chooser on
 * it and ties its EditEnded signal to a record, and the tests then send keys, move the focus or
 * close the list and read that record. The record belongs to the fixture, so a test that opens
 * several choosers must reset it or count on from the earlier ends.
 */
#include "app/InPlaceList.h"

#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The counter grows with every report while the other fields keep just the last one, so a second
// report shows up in calls alone.
struct Ended {
    int calls = 0;
    int column = -1;
    QString text;
    int key = -1;
};

// A grid stand-in with one chooser over it; the chooser's end is recorded.
class InPlaceListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.resize(300, 200);
        grid.setFocusPolicy(Qt::StrongFocus);
        grid.show();
        grid.activateWindow();
        // Focus can move between the grid and the chooser only in an active window; a failed
        // ASSERT here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    }
    CInPlaceList* Open(const QString& initial, CInPlaceList::Options options = {})
    {
        auto* list = new CInPlaceList(&grid, QRect(10, 10, 120, 24), 0, 3, items, initial, options);
        // Connected after construction, so a report sent from within the constructor would not be
        // counted.
        QObject::connect(list, &CInPlaceList::EditEnded, [this](int, int column, const QString& text, int key) {
            ++ended.calls;
            ended.column = column;
            ended.text = text;
            ended.key = key;
        });
        return list;
    }

    QWidget grid;
    QStringList items{QStringLiteral("1.00"), QStringLiteral("2.00"), QStringLiteral("3.00"), QStringLiteral("4.50")};
    Ended ended;
};

} // namespace

TEST(InPlaceListRules, PrefixSearchStartsAtSecondItemAndWraps)
{
    // Two items begin with "al", so the answer 2 instead of 0 shows that index 0 is looked at
    // last.
    const QStringList items{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Alps")};
    EXPECT_EQ(CInPlaceList::FindPrefix(items, QStringLiteral("al")), 2); // from the second item on
    EXPECT_EQ(CInPlaceList::FindPrefix(items, QStringLiteral("ALPH")), 0); // wraps to the first
    EXPECT_EQ(CInPlaceList::FindPrefix(items, QStringLiteral("B")), 1);
    EXPECT_EQ(CInPlaceList::FindPrefix(items, QStringLiteral("zeta")), -1);
}

TEST_F(InPlaceListTest, EndingKeysReportTheirCodeOnce)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int code;
        QString text;
    };
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, kKeyEscape, QStringLiteral("2.00")}, // typed text taken back
        {Qt::Key_Tab, Qt::NoModifier, kKeyTab, QStringLiteral("7")},
        {Qt::Key_Return, Qt::NoModifier, kKeyEnter, QStringLiteral("7")},
        {Qt::Key_Down, Qt::ControlModifier, kKeyDown, QStringLiteral("7")},
        {Qt::Key_PageUp, Qt::ControlModifier, kKeyPageUp, QStringLiteral("7")},
    };
    for (const Case& c : cases) {
        ended = {};
        CInPlaceList::Options options;
        // With the text selected, typing 7 turns "2.00" into "7"; with the caret at the end it
        // would give "2.007".
        options.firstKey = kKeyPageDown; // the whole text selected
        // The chooser goes away by itself after its end, so a guarded pointer is needed to see
        // that happen.
        QPointer<CInPlaceList> list = Open(QStringLiteral("2.00"), options);
        ASSERT_TRUE(list->lineEdit());
        QTest::keyClick(list->lineEdit(), Qt::Key_7); // replaces the selected text
        QTest::keyClick(list->lineEdit(), c.key, c.modifiers);
        EXPECT_EQ(ended.calls, 1) << c.code;
        EXPECT_EQ(ended.key, c.code);
        EXPECT_EQ(ended.column, 3);
        EXPECT_EQ(ended.text, c.text) << c.code;
        ASSERT_TRUE(testsupport::WaitFor([&] { return list.isNull(); }));
        // Checked again after destruction, since losing the focus on the way out must not report a
        // second time.
        EXPECT_EQ(ended.calls, 1);
    }
}

TEST_F(InPlaceListTest, DownAloneMovesInTheListAndFocusLossEndsWithNoKey)
{
    CInPlaceList* list = Open(QStringLiteral("2.00"));
    EXPECT_EQ(list->currentIndex(), 1);
    // Without Ctrl the key stays in the chooser and steps from index 1 to index 2.
    QTest::keyClick(list->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(ended.calls, 0);
    EXPECT_EQ(list->currentText(), QStringLiteral("3.00"));
    grid.setFocus();
    ASSERT_TRUE(testsupport::WaitFor([&] { return ended.calls == 1; }));
    EXPECT_EQ(ended.key, kKeyNone);
    EXPECT_EQ(ended.text, QStringLiteral("3.00"));
}

TEST_F(InPlaceListTest, UnmatchedTextShowsAndFirstKeysStartTheEdit)
{
    CInPlaceList* list = Open(QStringLiteral("12.25"));
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->lineEdit()->text(), QStringLiteral("12.25"));
    EXPECT_FALSE(list->lineEdit()->hasSelectedText()); // a click puts the caret at the end
    list->EndEdit(); // untouched: nothing to report
    EXPECT_EQ(ended.calls, 0);

    CInPlaceList::Options typed;
    typed.firstKey = '5';
    list = Open(QStringLiteral("2.00"), typed);
    EXPECT_EQ(list->lineEdit()->text(), QStringLiteral("5"));
    list->EndEdit();

    CInPlaceList::Options backspace;
    backspace.firstKey = kKeyBackspace;
    list = Open(QStringLiteral("2.00"), backspace);
    EXPECT_EQ(list->lineEdit()->text(), QStringLiteral("2.0"));
    list->EndEdit();
    // The record was not reset: the untouched edit added nothing, the typed one and the backspace
    // one added one each.
    EXPECT_EQ(ended.calls, 2);
}

TEST_F(InPlaceListTest, DropListEndsWhenItsListCloses)
{
    CInPlaceList::Options options;
    options.dropList = true;
    CInPlaceList* list = Open(QStringLiteral("3"), options);
    EXPECT_EQ(list->lineEdit(), nullptr);
    EXPECT_TRUE(list->view()->isVisible());
    EXPECT_LE(list->view()->minimumWidth(), CInPlaceList::kMaxDroppedWidth);
    list->setCurrentIndex(3);
    // Closing the list is what ends this kind of chooser, as it has no edit field to take keys.
    list->hidePopup();
    ASSERT_TRUE(testsupport::WaitFor([&] { return ended.calls == 1; }));
    EXPECT_EQ(ended.text, QStringLiteral("4.50"));
    EXPECT_EQ(ended.key, kKeyNone);
}
