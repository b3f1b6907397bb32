/*
 * Drives a strip of tabs through direct calls and simulated mouse and keyboard input, and checks
 * tab order, selection, geometry and the notifications its parent receives. The parent records
 * each notification and can refuse a rename through its return value, so a test compares the list
 * of code and index pairs with the expected sequence. Timed behaviour is stepped by hand: the
 * repeat of the arrow buttons with a replaced clock, the start of a drag with an explicit step.
 * Expected widths are computed from the strip's own bold font and so do not depend on the
 * machine's fonts.
 */
#include "controls/CtrlTabBtm.h"
#include "tests/controls/QStringPrint.h"
#include "tests/controls/ReviewPictures.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// The strip's parent: records every notification and answers code 7 with veto.
class Owner : public QWidget, public ICtrlTabBtmOwner {
public:
    // Copies of the records in order of arrival. Tests clear the list before the part they want to
    // look at.
    std::vector<CCtrlTabBtmNotify> records;
    // A value other than 0 refuses the rename; the other codes are answered with 0 whatever is set
    // here.
    int veto = 0;
    int OnTabBtmNotify(const CCtrlTabBtmNotify& record) override
    {
        records.push_back(record);
        return record.code == CCtrlTabBtm::NotifyRename ? veto : 0;
    }
    // Reduces the records to pairs of code and index, the form in which a whole sequence is
    // compared at once. For a click beside the tabs the index is a hit code.
    std::vector<std::pair<int, int>> Codes() const
    {
        std::vector<std::pair<int, int>> codes;
        for (const auto& r : records)
            codes.emplace_back(r.code, r.index);
        return codes;
    }
};

using Codes = std::vector<std::pair<int, int>>;

// A mouse move with the left button held and the given keys.
void Move(QWidget* w, QPoint at, Qt::KeyboardModifiers keys)
{
    // No button changes during a move, hence NoButton, but the left one is listed as held. The
    // strip would otherwise not see the move as part of a drag.
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, keys);
    QApplication::sendEvent(w, &e);
}

// A parent window with one strip of the given style and width, filled with \"Tab 1\", \"Tab 2\"
// and so on. It is not shown yet, because the tests on geometry and order need no window on
// screen. The owner deletes the strip.
struct Fixture {
    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    CCtrlTabBtm* strip;
    explicit Fixture(unsigned style, int width = 400, int tabs = 0)
    {
        owner->resize(width + 20, 60);
        strip = new CCtrlTabBtm(style, owner.get());
        strip->setGeometry(10, 20, width, 20);
        for (int i = 0; i < tabs; ++i)
            strip->InsertItem(i, QStringLiteral("Tab %1").arg(i + 1), nullptr);
    }
    void Show()
    {
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }
    // The middle of the tab's text, clear of the slanted sides where neighbours overlap. It is
    // read at the time of the call, so it follows scrolling and changed titles.
    QPoint Inside(int tab) const { return strip->GetItem(tab)->textRect.ToQRect().center(); }
    // Measured in bold, the font that the strip's tab widths are based on.
    int TitleWidth(const QString& title) const { return QFontMetrics(strip->BoldFont()).horizontalAdvance(title); }
};

} // namespace

TEST(CtrlTabBtm, CopyTitles)
{
    struct Case {
        const char* source;
        std::vector<const char*> taken;
        const char* copy;
    };
    // A number in brackets at the end is replaced, and the search for a free one starts at 2, so
    // \"Slide (3)\" becomes \"Slide (2)\" and \"Page(12)\" keeps its missing space. A 1 does not
    // count as a copy number, nor does a number with nothing before it. \"A(9)\" finds 2 and 3
    // taken and gets 4. The last two have nothing taken and a number is added all the same: 24 + 4
    // characters fit, 26 + 4 = 30 do not and give an empty title.
    const Case cases[] = {
        {"Slide (3)", {"Slide (3)"}, "Slide (2)"},
        {"Slide", {"Slide"}, "Slide (2)"},
        {"Slide", {"Slide", "Slide (2)"}, "Slide (3)"},
        {"Page(12)", {"Page(12)"}, "Page(2)"},
        {"Slide (1)", {"Slide (1)"}, "Slide (1) (2)"},
        {"(5)", {"(5)"}, "(5) (2)"},
        {"A(9)", {"A(9)", "A(2)", "A(3)"}, "A(4)"},
        {"x(10)", {"x(10)"}, "x(2)"},
        {"123456789012345678901234", {}, "123456789012345678901234 (2)"},
        {"12345678901234567890123456", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The callback answers whether a title is already in use; the function itself needs no
        // strip.
        const QString copy = CCtrlTabBtm::CopyTitle(QString::fromUtf8(c.source), [&](const QString& t) {
            for (const char* taken : c.taken)
                if (t == QString::fromUtf8(taken))
                    return true;
            return false;
        });
        EXPECT_EQ(copy, QString::fromUtf8(c.copy));
    }

    Fixture f(0);
    EXPECT_EQ(f.strip->InsertItem(0, QString(29, QLatin1Char('a')), nullptr), 0);
    // The limit for inserting is 29 characters.
    EXPECT_EQ(f.strip->InsertItem(0, QString(30, QLatin1Char('a')), nullptr), CCtrlTabBtm::ErrTitleLength);
    // With one tab the valid places are 0 and 1, the latter meaning the end.
    EXPECT_EQ(f.strip->InsertItem(3, QStringLiteral("x"), nullptr), CCtrlTabBtm::ErrRange);
    EXPECT_EQ(f.strip->CopyItem(0, 1, true), CCtrlTabBtm::ErrTitleLength) << "the copy's name is too long";
    EXPECT_EQ(f.strip->InsertItem(1, QStringLiteral("Slide"), nullptr), 1);
    // The result is the index of the copy. It goes in before its source, which moves from 1 to 2.
    EXPECT_EQ(f.strip->CopyItem(1, 0, true), 0);
    EXPECT_EQ(f.strip->GetItem(0)->title, QStringLiteral("Slide (2)"));
    EXPECT_EQ(f.strip->GetCurSel(), 0) << "the copy is selected";
    EXPECT_EQ(f.owner->Codes(), (Codes{{CCtrlTabBtm::NotifyCopied, 0}}));
    EXPECT_EQ(f.strip->CopyItem(5, 0, true), CCtrlTabBtm::ErrRange);
}

TEST(CtrlTabBtm, GeometryOfTabsAndNavigationArea)
{
    Fixture two(0, 400, 3);
    EXPECT_EQ(two.strip->NavWidth(), 37);
    Fixture four(CCtrlTabBtm::TbsFourButtons, 400, 3);
    // Two more buttons add 34 pixels, 17 each.
    EXPECT_EQ(four.strip->NavWidth(), 71);
    EXPECT_EQ(four.strip->NavRect(CCtrlTabBtm::HitLast), (CtrlRect{53, 0, 71, 20}));

    // tabs 18 high with sides slanting over 9 px; neighbours overlap by 10
    const auto* first = two.strip->GetItem(0);
    const auto* second = two.strip->GetItem(1);
    const int w = two.TitleWidth(QStringLiteral("Tab 1"));
    // CtrlRect holds left, top, right and bottom edges, not a width. The text is 4 wider than the
    // title and has 10 on each side: with a title 30 wide the tab runs from 37 to 91, its text
    // from 47 to 81, and the next tab starts at 81.
    EXPECT_EQ(first->tabRect, (CtrlRect{37, 1, 37 + 20 + w + 4, 19}));
    EXPECT_EQ(first->textRect, (CtrlRect{47, 1, 47 + w + 4, 19}));
    EXPECT_EQ(second->tabRect.left, first->tabRect.right - 10);
    EXPECT_EQ(first->shape, 4);
    EXPECT_EQ(two.strip->GetItem(2)->shape, 3) << "the last tab has the full shape";
    const QPolygon region = first->region;
    ASSERT_EQ(region.size(), 6);
    // A bottom corner, set in by the 9 pixels of the slant; the other checked point is the
    // matching top corner at the right.
    EXPECT_EQ(region[2], QPoint(37 + 9, 19));
    EXPECT_EQ(region[5], QPoint(first->tabRect.right - 9, 1));

    // style 0x04: no buttons while the tabs fit, buttons once they do not
    Fixture autoHide(CCtrlTabBtm::TbsAutoHideButtons, 200, 2);
    EXPECT_EQ(autoHide.strip->NavState(CCtrlTabBtm::HitPrevious), 0);
    // Without buttons the tabs start at the strip's left edge instead of at 37.
    EXPECT_EQ(autoHide.strip->GetItem(0)->tabRect.left, 0);
    EXPECT_EQ(autoHide.strip->HitTest(3, 10), CCtrlTabBtm::HitNothing) << "no button where none is shown";
    // Adds tabs until the buttons appear, since the number needed depends on the font. The limit
    // of 20 ends the loop if they do not.
    for (int n = 2; autoHide.strip->NavState(CCtrlTabBtm::HitPrevious) == 0 && n < 20; ++n)
        autoHide.strip->InsertItem(n, QStringLiteral("Tab %1").arg(n + 1), nullptr);
    EXPECT_EQ(autoHide.strip->NavState(CCtrlTabBtm::HitNext), 1);
    EXPECT_EQ(autoHide.strip->GetItem(0)->tabRect.left, 37);
    EXPECT_EQ(autoHide.strip->HitTest(3, 10), CCtrlTabBtm::HitPrevious);
    EXPECT_EQ(autoHide.strip->HitTest(25, 10), CCtrlTabBtm::HitNext);
    EXPECT_EQ(autoHide.strip->HitTest(autoHide.Inside(1).x(), 10), 1);
    // The tabs begin at row 1, so row 0 belongs to none of them.
    EXPECT_EQ(autoHide.strip->HitTest(100, 0), CCtrlTabBtm::HitNothing) << "above the tabs";
}

TEST(CtrlTabBtm, SelectionOnDeleteAndMove)
{
    Fixture f(0, 400, 4);
    // Selects the last of four tabs. The deletions below go through the cases in turn: the
    // selected last tab, one before the selection, the selected first one and the only one left.
    ASSERT_EQ(f.strip->SetCurSel(3, false), 0);
    EXPECT_EQ(f.strip->SetCurSel(4, false), CCtrlTabBtm::ErrRange);
    EXPECT_EQ(f.strip->DeleteItem(3), 0);
    EXPECT_EQ(f.strip->GetCurSel(), 2) << "the previous tab after deleting the selected last one";
    EXPECT_TRUE(f.strip->GetItem(2)->selected);
    EXPECT_EQ(f.strip->DeleteItem(0), 0);
    // The same tab stays selected; only its index drops from 2 to 1.
    EXPECT_EQ(f.strip->GetCurSel(), 1) << "deleting before the selection moves it down";
    f.strip->SetCurSel(0, false);
    EXPECT_EQ(f.strip->DeleteItem(0), 0);
    EXPECT_EQ(f.strip->GetCurSel(), 0) << "the next tab takes over";
    EXPECT_EQ(f.strip->GetItem(0)->title, QStringLiteral("Tab 3"));
    EXPECT_EQ(f.strip->DeleteItem(0), 0);
    EXPECT_EQ(f.strip->GetCurSel(), -1) << "deleting the only tab leaves no selection";
    EXPECT_EQ(f.strip->DeleteItem(0), CCtrlTabBtm::ErrRange);
    EXPECT_TRUE(f.owner->records.empty()) << "deleting notifies nothing";

    Fixture m(0, 400, 4);
    // The second argument is a gap, not an index: gap n lies before tab n, and gap 4 is the end of
    // four tabs. For tab 1 the gaps 1 and 2 are its own two sides, so nothing moves.
    EXPECT_EQ(m.strip->MoveItem(1, 1, true), 1);
    EXPECT_EQ(m.strip->MoveItem(1, 2, true), 1);
    EXPECT_TRUE(m.owner->records.empty()) << "a move into its own gaps sends nothing";
    // Taking out tab 0 shifts the others down by one, so gap 3 becomes index 2. The moved tab is
    // selected.
    EXPECT_EQ(m.strip->MoveItem(0, 3, true), 2);
    EXPECT_EQ(m.strip->GetItem(2)->title, QStringLiteral("Tab 1"));
    EXPECT_EQ(m.strip->GetCurSel(), 2);
    EXPECT_EQ(m.strip->MoveItem(3, 0, false), 0);
    EXPECT_EQ(m.strip->GetItem(0)->title, QStringLiteral("Tab 4"));
    // Four tabs have the gaps 0 to 4.
    EXPECT_EQ(m.strip->MoveItem(0, 5, true), CCtrlTabBtm::ErrRange);
    // Only the move from 0 to gap 3 is reported: the move made with false as the last argument
    // stays silent, and so does the refused one.
    EXPECT_EQ(m.owner->Codes(), (Codes{{CCtrlTabBtm::NotifyMoved, 2}}));
}

TEST(CtrlTabBtm, ClicksNotifyThePanel)
{
    Fixture f(0, 400, 3);
    f.Show();
    QTest::mouseClick(f.strip, Qt::LeftButton, Qt::NoModifier, f.Inside(1));
    QTest::mouseClick(f.strip, Qt::LeftButton, Qt::NoModifier, f.Inside(1));
    QTest::mouseClick(f.strip, Qt::LeftButton, Qt::NoModifier, QPoint(395, 10));
    QTest::mouseClick(f.strip, Qt::RightButton, Qt::NoModifier, f.Inside(0));
    // A click is reported as 1 and, if it changes the selection, followed by 3. The second click
    // on the same tab therefore adds only a 1. A right click sends 2 and selects nothing, as the
    // check at the end shows.
    EXPECT_EQ(f.owner->Codes(), (Codes{{1, 1}, {3, 1}, {1, 1}, {1, CCtrlTabBtm::HitNothing}, {2, 0}}));
    const CCtrlTabBtmNotify& selected = f.owner->records[1];
    EXPECT_EQ(selected.title, QStringLiteral("Tab 2"));
    EXPECT_EQ(selected.selected, 1);
    EXPECT_EQ(selected.x, 0) << "codes 3 and up carry no point";
    EXPECT_EQ(f.owner->records[0].x, f.Inside(1).x());
    EXPECT_EQ(f.owner->records[3].title, QString()) << "no tab fields for a hit code";
    EXPECT_EQ(f.strip->GetCurSel(), 1);

    // Ctrl-click marks with style 0x10 and reports the change
    Fixture multi(CCtrlTabBtm::TbsMultiSelect, 400, 3);
    multi.Show();
    QTest::mouseClick(multi.strip, Qt::LeftButton, Qt::NoModifier, multi.Inside(0));
    QTest::mouseClick(multi.strip, Qt::LeftButton, Qt::ControlModifier, multi.Inside(2));
    QTest::mouseClick(multi.strip, Qt::LeftButton, Qt::ControlModifier, multi.Inside(2));
    // The plain click selects and marks: 1, 3, 4. A click with Ctrl sends 1 and 4 but no 3, so the
    // selection stays, and the second one on the same tab takes the mark off again.
    EXPECT_EQ(multi.owner->Codes(), (Codes{{1, 0}, {3, 0}, {4, 0}, {1, 2}, {4, 2}, {1, 2}, {4, 2}}));
    EXPECT_FALSE(multi.strip->GetItem(2)->marked);
    EXPECT_EQ(f.strip->MarkItem(0, true, true), CCtrlTabBtm::ErrNoMultiSelect);
}

TEST(CtrlTabBtm, NavigationButtonsRepeatEveryThreeTicks)
{
    Fixture f(0, 150, 8);
    quint32 now = 1000;
    // The strip reads this variable as its time, so the test sets the pace and does not have to
    // wait.
    f.strip->SetClock([&now] { return now; });
    f.Show();
    const QPoint next(25, 10);
    QTest::mousePress(f.strip, Qt::LeftButton, Qt::NoModifier, next);
    EXPECT_EQ(f.strip->FirstVisible(), 1) << "one tab at once";
    // 3 while the button is held down, 1 when it is merely shown, 0 when there is none.
    EXPECT_EQ(f.strip->NavState(CCtrlTabBtm::HitNext), 3);
    std::vector<int> firsts;
    for (int tick = 1; tick <= 9; ++tick) {
        now += 100;
        f.strip->AutoRepeatStep();
        firsts.push_back(f.strip->FirstVisible());
    }
    // Each tick moves the clock by 100. After the first move made by the press, the strip scrolls
    // on the third, sixth and ninth tick.
    EXPECT_EQ(firsts, (std::vector<int>{1, 1, 2, 2, 2, 3, 3, 3, 4}));
    QTest::mouseRelease(f.strip, Qt::LeftButton, Qt::NoModifier, next);
    EXPECT_EQ(f.strip->NavState(CCtrlTabBtm::HitNext), 1);
    now += 1000;
    f.strip->AutoRepeatStep();
    EXPECT_EQ(f.strip->FirstVisible(), 4) << "no repeat after the release";

    // scrolling stops once the last tab is fully shown
    for (int i = 0; i < 20; ++i)
        f.strip->Recalc(CCtrlTabBtm::RecalcNext, -1);
    EXPECT_LE(f.strip->GetItem(7)->tabRect.right, 150);
    EXPECT_GT(f.strip->FirstVisible(), 4);
    const int settled = f.strip->FirstVisible();
    f.strip->Recalc(CCtrlTabBtm::RecalcPrevious, -1);
    EXPECT_EQ(f.strip->FirstVisible(), settled - 1);
    // The first visible tab is now settled - 1, so the one before it is settled - 2.
    EXPECT_EQ(f.strip->GetItem(settled - 2)->shape, 2) << "the tab before the first visible one is a sliver";
    f.strip->Recalc(CCtrlTabBtm::RecalcFirst, -1);
    EXPECT_EQ(f.strip->FirstVisible(), 0);
    f.strip->Recalc(CCtrlTabBtm::RecalcLast, -1);
    // Jumping to the last tab ends at the same place as stepping there one by one.
    EXPECT_EQ(f.strip->FirstVisible(), settled);
}

TEST(CtrlTabBtm, RenameInPlaceAsksTheParentBeforeCommitting)
{
    Fixture f(CCtrlTabBtm::TbsRename, 400, 3);
    f.Show();
    // Qt gives keyboard focus only inside the active window, and the rename edit needs it.
    QApplication::setActiveWindow(f.owner.get());
    f.strip->SetCurSel(1, false);
    // Only the selected tab can be renamed.
    EXPECT_EQ(f.strip->BeginRename(0, false), CCtrlTabBtm::ErrNotSelected);
    Fixture plain(0, 400, 1);
    plain.strip->SetCurSel(0, false);
    EXPECT_EQ(plain.strip->BeginRename(0, false), CCtrlTabBtm::ErrNoRename);

    QTest::mouseDClick(f.strip, Qt::LeftButton, Qt::NoModifier, f.Inside(1));
    ASSERT_TRUE(f.strip->IsRenaming());
    EXPECT_EQ(f.strip->BeginRename(1, false), CCtrlTabBtm::ErrRenaming);
    QLineEdit* edit = f.strip->RenameEdit();
    // The whole title is selected when the edit opens, so typing replaces it.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Tab 2"));
    // One more than the 29 characters allowed when a tab is inserted.
    EXPECT_EQ(edit->maxLength(), 30);
    QTest::keyClicks(edit, QStringLiteral("Introduction"));
    EXPECT_EQ(f.strip->GetItem(1)->title, QStringLiteral("Introduction")) << "the tab follows the edit";

    f.owner->records.clear();
    f.owner->veto = 1;
    // The parent is asked while the edit is still open, and the record already carries the new
    // title.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(f.strip->IsRenaming()) << "a refused commit keeps the edit open";
    ASSERT_EQ(f.owner->Codes(), (Codes{{CCtrlTabBtm::NotifyRename, 1}}));
    EXPECT_EQ(f.owner->records[0].title, QStringLiteral("Introduction"));
    // a click elsewhere on the strip asks again; refused, the press is dropped
    QTest::mouseClick(f.strip, Qt::LeftButton, Qt::NoModifier, f.Inside(0));
    EXPECT_TRUE(f.strip->IsRenaming());
    // The refused press is not passed on, so tab 0 is not selected.
    EXPECT_EQ(f.strip->GetCurSel(), 1);

    f.owner->veto = 0;
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(f.strip->IsRenaming());
    EXPECT_EQ(f.strip->GetItem(1)->title, QStringLiteral("Introduction"));

    // Escape restores the title; renaming allows 30 characters
    f.strip->BeginRename(1, false);
    QTest::keyClicks(f.strip->RenameEdit(), QString(35, QLatin1Char('z')));
    // 35 characters are typed and the edit stops at 30.
    EXPECT_EQ(f.strip->GetItem(1)->title.size(), 30);
    QTest::keyClick(f.strip->RenameEdit(), Qt::Key_Escape);
    EXPECT_FALSE(f.strip->IsRenaming());
    // Typing changes the tab's title at once, so Escape has to put back the title from before the
    // edit.
    EXPECT_EQ(f.strip->GetItem(1)->title, QStringLiteral("Introduction"));

    // an accepted click on another tab commits and goes on to select it
    f.strip->BeginRename(1, false);
    QTest::keyClicks(f.strip->RenameEdit(), QStringLiteral("End"));
    f.owner->records.clear();
    // The point is worked out after typing, when the shorter title has already moved tab 2.
    QTest::mouseClick(f.strip, Qt::LeftButton, Qt::NoModifier, f.Inside(2));
    EXPECT_FALSE(f.strip->IsRenaming());
    EXPECT_EQ(f.strip->GetItem(1)->title, QStringLiteral("End"));
    EXPECT_EQ(f.strip->GetCurSel(), 2);
    // The rename comes first, then the click and the selection. The parent thus knows the new
    // title before the selection changes.
    EXPECT_EQ(f.owner->Codes(), (Codes{{7, 1}, {1, 2}, {3, 2}}));
}

TEST(CtrlTabBtm, DraggingMovesOrCopiesTabs)
{
    struct Case {
        unsigned style;
        Qt::KeyboardModifiers keys;
        int code;
        std::vector<const char*> titles;
    };
    // Both cases drag the first tab to gap 3, between \"Tab 3\" and \"Tab 4\". Moving takes it out
    // of its old place; copying needs Ctrl, leaves it there and names the new tab by the copy
    // rule.
    const Case cases[] = {
        {CCtrlTabBtm::TbsDragMove, Qt::NoModifier, CCtrlTabBtm::NotifyMoved, {"Tab 2", "Tab 3", "Tab 1", "Tab 4"}},
        {CCtrlTabBtm::TbsDragCopy, Qt::ControlModifier, CCtrlTabBtm::NotifyCopied,
         {"Tab 1", "Tab 2", "Tab 3", "Tab 1 (2)", "Tab 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Fixture f(c.style, 400, 4);
        f.strip->SetMoveCursor(QCursor(Qt::SizeHorCursor));
        f.strip->SetCopyCursor(QCursor(Qt::DragCopyCursor));
        f.Show();
        QTest::mousePress(f.strip, Qt::LeftButton, c.keys, f.Inside(0));
        EXPECT_EQ(f.strip->Captured(), 0);
        // Begins the drag. A press alone does not, as the quick case at the end shows.
        f.strip->DragStep();
        // one gap further per move
        for (int tab : {0, 1, 2})
            Move(f.strip, QPoint(f.strip->GetItem(tab)->textRect.right + 6, 10), c.keys);
        EXPECT_EQ(f.strip->DropIndex(), 3);
        review::Save(review::Grab(*f.owner), QStringLiteral("tabstrip-drag-%1").arg(c.code));
        QTest::mouseRelease(f.strip, Qt::LeftButton, c.keys, QPoint(f.strip->GetItem(2)->textRect.right + 6, 10));
        QStringList got;
        for (int i = 0; i < f.strip->GetItemCount(); ++i)
            got << f.strip->GetItem(i)->title;
        QStringList want;
        for (const char* t : c.titles)
            want << QString::fromUtf8(t);
        EXPECT_EQ(got, want);
        ASSERT_FALSE(f.owner->records.empty());
        EXPECT_EQ(f.owner->records.back().code, c.code);
        // The release gives up the captured tab.
        EXPECT_EQ(f.strip->Captured(), CCtrlTabBtm::HitNothing);
    }

    // a release before the drag started moves nothing
    Fixture quick(CCtrlTabBtm::TbsDragMove, 400, 3);
    quick.strip->SetMoveCursor(QCursor(Qt::SizeHorCursor));
    quick.Show();
    QTest::mousePress(quick.strip, Qt::LeftButton, Qt::NoModifier, quick.Inside(0));
    // The same press and move as above but without the step that begins the drag, so the release
    // must leave the order alone.
    Move(quick.strip, QPoint(quick.strip->GetItem(1)->textRect.right + 6, 10), Qt::NoModifier);
    QTest::mouseRelease(quick.strip, Qt::LeftButton, Qt::NoModifier, QPoint(quick.strip->GetItem(1)->textRect.right + 6, 10));
    EXPECT_EQ(quick.strip->GetItem(0)->title, QStringLiteral("Tab 1"));
}

TEST(CtrlTabBtm, ReviewPicture)
{
    Owner host;
    host.resize(420, 110);
    auto* plain = new CCtrlTabBtm(0, &host);
    plain->setGeometry(10, 10, 400, 20);
    auto* four = new CCtrlTabBtm(CCtrlTabBtm::TbsFourButtons | CCtrlTabBtm::TbsMultiSelect, &host);
    four->setGeometry(10, 45, 260, 20);
    auto* white = new CCtrlTabBtm(CCtrlTabBtm::TbsAutoHideButtons | CCtrlTabBtm::TbsEqualWidths, &host);
    white->setGeometry(10, 80, 400, 20);
    white->SetFaceColor(Qt::white);
    const QStringList titles{"Picture", "Text", "Sound", "Transition", "Pan and zoom", "Effects"};
    // The white strip gets only the first three titles. Its buttons are hidden as long as the tabs
    // fit.
    for (auto* s : {plain, four, white})
        for (int i = 0; i < (s == white ? 3 : titles.size()); ++i)
            s->InsertItem(i, titles[i], nullptr);
    plain->SetCurSel(1, false);
    four->SetCurSel(4, true);
    // Tab 3 is marked next to the selected tab 4, so the picture shows both looks side by side.
    four->MarkItem(3, false, true);
    white->SetCurSel(0, false);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Holds a button of the navigation area down while the picture is taken; the release follows
    // only after saving.
    QTest::mousePress(four, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
    review::Save(review::Grab(host), QStringLiteral("tabstrip-looks"));
    QTest::mouseRelease(four, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
}
