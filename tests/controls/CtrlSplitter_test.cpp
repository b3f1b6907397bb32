/*
 * Drags a splitter bar between two panes of a parent window and checks where the bar and both
 * panes end up. A fixture builds the parent, the panes and the bar; a drag is a press, a held move
 * and a release, after which the bar lays out the panes and the parent counts a message. The bar
 * is 5 pixels thick and shares its outer pixel on each side with the pane there, which explains
 * the offsets of 4 and 1 in the expected numbers.
 */
#include "controls/CtrlSplitter.h"
#include "platform/PostMessage.h"
#include "tests/controls/ReviewPictures.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The parent: counts the splitter's messages.
class Parent : public platform::MessageHandler<QWidget> {
public:
    int moved = 0;

protected:
    void OnMessage(const platform::MessageEvent& m) override
    {
        if (m.Message() == CCtrlSplitter::kMovedMessage)
            ++moved;
    }
};

// The pane is owned by its parent. The background must be filled automatically, as a plain child
// widget would not show its palette colour.
QWidget* Pane(QWidget* parent, QRect rect, QColor colour)
{
    auto* pane = new QWidget(parent);
    pane->setGeometry(rect);
    pane->setAutoFillBackground(true);
    QPalette pal = pane->palette();
    pal.setColor(QPalette::Window, colour);
    pane->setPalette(pal);
    return pane;
}

// The top pane covers rows 20 to 119 and the bottom one rows 130 to 279. SetPanes places the bar
// and closes the gap between them. The parent deletes the panes and the bar.
struct Fixture {
    std::unique_ptr<Parent> parent = std::make_unique<Parent>();
    QWidget* top;
    QWidget* bottom;
    CCtrlSplitter* splitter;
    Fixture()
    {
        parent->resize(200, 300);
        top = Pane(parent.get(), QRect(10, 20, 180, 100), QColor(250, 230, 200));
        bottom = Pane(parent.get(), QRect(10, 130, 180, 150), QColor(200, 230, 250));
        splitter = new CCtrlSplitter(true, parent.get());
        splitter->SetPanes(top, bottom, true, false);
        parent->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
    }
    // A drag from the middle of the bar to a point of the parent.
    void Drag(QPoint to)
    {
        const QPoint from = splitter->rect().center();
        QTest::mousePress(splitter, Qt::LeftButton, Qt::NoModifier, from);
        Move(splitter->mapFromParent(to));
        // The target is mapped again rather than reused from the move, so the release hits the
        // same parent point even if the bar has moved meanwhile.
        QTest::mouseRelease(splitter, Qt::LeftButton, Qt::NoModifier, splitter->mapFromParent(to));
    }
    void Move(QPoint at)
    {
        // Built by hand so that the event reports the left button as held, which marks it as part
        // of a drag.
        QMouseEvent e(QEvent::MouseMove, at, splitter->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(splitter, &e);
    }
};

} // namespace

TEST(CtrlSplitter, BarSitsOnTheFirstPanesEdge)
{
    Fixture f;
    // The bar starts on the top pane's last row, 119, and covers rows 119 to 123. The bottom pane
    // starts on the bar's last row, 123, and keeps its lower end at 280, so its height grows from
    // 150 to 157.
    EXPECT_EQ(f.splitter->geometry(), QRect(10, 119, 180, 5));
    EXPECT_EQ(f.top->geometry(), QRect(10, 20, 180, 100)) << "bottom at the bar's top plus a border";
    EXPECT_EQ(f.bottom->geometry(), QRect(10, 123, 180, 157)) << "top at the bar's bottom less a border";
    EXPECT_EQ(f.splitter->LowerLimit(), 20);
    EXPECT_EQ(f.splitter->UpperLimit(), 280);
    EXPECT_EQ(f.splitter->cursor().shape(), Qt::SplitVCursor);

    // with stretch the second pane reaches the parent's edges on its three outer sides
    f.splitter->SetPanes(f.top, f.bottom, true, true);
    EXPECT_EQ(f.bottom->geometry(), QRect(0, 123, 200, 177));
    EXPECT_EQ(f.splitter->UpperLimit(), 300);
}

TEST(CtrlSplitter, DragsAreClampedToThePanes)
{
    struct Case {
        int to;
        int barTop;
    };
    // The bar's top goes to the drop point, kept between the top pane's upper edge, 20, and 276.
    // From there the bar's last row is 280, the upper limit, and the bottom pane is left with no
    // height.
    for (const Case c : {Case{5, 20}, Case{200, 200}, Case{295, 276}, Case{20, 20}}) {
        SCOPED_TRACE(c.to);
        Fixture f;
        f.Drag(QPoint(100, c.to));
        EXPECT_EQ(f.splitter->y(), c.barTop);
        EXPECT_EQ(f.top->geometry().bottom(), c.barTop);
        EXPECT_EQ(f.bottom->y(), c.barTop + 4);
        EXPECT_EQ(f.parent->moved, 1);
        EXPECT_FALSE(f.splitter->IsDragging());
        EXPECT_TRUE(f.splitter->TrackerRect().isEmpty());
    }
}

TEST(CtrlSplitter, ClickWithoutMovingStillResizesAndNotifies)
{
    Fixture f;
    // The bar stays at 119 while the pane now ends at row 79. A click has to lay the panes out by
    // the bar, not by their earlier sizes.
    f.top->resize(180, 60); // the pane changed since the bar was placed
    const QPoint at = f.splitter->rect().center();
    QTest::mousePress(f.splitter, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(f.splitter->IsDragging());
    // The middle of the bar is 2 below its top, so the mouse is at 119 + 2 = 121.
    EXPECT_EQ(f.splitter->TrackerRect(), QRect(10, 121, 180, 5)) << "the tracker's top at the mouse";
    review::Save(review::Grab(*f.parent), QStringLiteral("splitter-tracker"));
    QTest::mouseRelease(f.splitter, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(f.splitter->y(), 121);
    // From row 20 to the bar's top row 121, both included.
    EXPECT_EQ(f.top->height(), 102);
    EXPECT_EQ(f.parent->moved, 1);
}

TEST(CtrlSplitter, DragWithoutPanesOnlyMovesTheBar)
{
    Parent parent;
    parent.resize(200, 300);
    // Given false, the bar stands upright and moves sideways. It gets no panes, so its place is
    // set by hand.
    auto* splitter = new CCtrlSplitter(false, &parent);
    splitter->setGeometry(100, 0, 5, 300);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(splitter->cursor().shape(), Qt::SplitHCursor);
    QTest::mousePress(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(2, 150));
    QTest::mouseRelease(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(-40, 150));
    // The release point is relative to the bar: 100 - 40 = 60.
    EXPECT_EQ(splitter->x(), 60) << "the bar's edge goes to the release point";
    EXPECT_EQ(parent.moved, 1);
    // the limits are the parent's edges
    QTest::mousePress(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(2, 150));
    QTest::mouseRelease(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(400, 150));
    // The parent is 200 wide, and the same rule as with panes applies: 200 - 4 = 196.
    EXPECT_EQ(splitter->x(), 196);
}
