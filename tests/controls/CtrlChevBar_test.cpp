/*
 * Checks a bar that holds tool bars and offers the buttons it has no room for in a pop-up behind a
 * chevron. Fixture puts one tool bar into such a bar inside a Frame, whose command list shows what
 * a click delivers. The command id stored in a QAction's data links the two: it names the hidden
 * buttons and comes back in the message. Tests set the width first and then push the chevron,
 * since the width decides which buttons are copied.
 */
#include "controls/CtrlChevBar.h"
#include "controls/CtrlCommand.h"
#include "platform/PostMessage.h"
#include "tests/controls/ReviewPictures.h"

#include <QAction>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The bar's parent: records the commands.
class Frame : public platform::MessageHandler<QWidget> {
public:
    std::vector<int> commands;

protected:
    void OnMessage(const platform::MessageEvent& m) override
    {
        if (m.Message() == controls::kWmCommand)
            commands.push_back(int(m.WParam()));
    }
};

// A tool bar of buttons with commands 100, 101, ... and separators after the given ones.
QToolBar* MakeToolBar(int buttons, std::vector<int> separatorsAfter = {})
{
    auto* bar = new QToolBar;
    bar->setIconSize(QSize(16, 16));
    for (int i = 0; i < buttons; ++i) {
        QPixmap icon(16, 16);
        icon.fill(QColor::fromHsv(i * 37 % 360, 180, 220));
        QAction* action = bar->addAction(QIcon(icon), QStringLiteral("Button %1").arg(i + 1));
        action->setData(100 + i);
        // The separator is an action of its own and shifts the later indexes: with {3}, index 4 is
        // the separator and command 104 sits at index 5.
        if (std::find(separatorsAfter.begin(), separatorsAfter.end(), i) != separatorsAfter.end())
            bar->addSeparator();
    }
    return bar;
}

struct Fixture {
    std::unique_ptr<Frame> frame = std::make_unique<Frame>();
    CCtrlChevBar* rebar = new CCtrlChevBar(frame.get());
    QToolBar* toolBar;
    Fixture(int buttons, int width, std::vector<int> separatorsAfter = {})
    {
        frame->resize(width + 20, 80);
        toolBar = MakeToolBar(buttons, separatorsAfter);
        EXPECT_EQ(rebar->AddBar(toolBar, 7), 1);
        rebar->setGeometry(10, 10, width, rebar->sizeHint().height());
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    std::vector<int> Commands(const std::vector<QAction*>& actions) const
    {
        std::vector<int> commands;
        for (QAction* a : actions)
            commands.push_back(a->data().toInt());
        return commands;
    }
};

} // namespace

TEST(CtrlChevBar, OnlyTheButtonsThatDoNotFitAreCopied)
{
    Fixture f(6, 1000, {3});
    EXPECT_TRUE(f.rebar->BandStyle(0) & CCtrlChevBar::RBBS_USECHEVRON);
    EXPECT_FALSE(f.rebar->IsChevronShown(0));
    EXPECT_FALSE(f.rebar->OnChevronPushed(0)) << "everything fits: nothing opens";
    EXPECT_EQ(f.rebar->Drop(), nullptr);

    // narrow the band so that the separator and the last two buttons fall outside
    const QRect third = f.toolBar->actionGeometry(f.toolBar->actions().at(2));
    // right() is the last pixel inside the button, so + 1 gives the width up to its end. The 6
    // pixels beyond are too few for the fourth button, and the chevron's own width comes on top;
    // commands 103 to 105 are therefore hidden.
    f.rebar->resize(third.right() + 1 + 6 + CCtrlChevBar::kChevronWidth, f.rebar->height());
    EXPECT_TRUE(f.rebar->IsChevronShown(0));
    const auto hidden = CCtrlChevBar::HiddenButtons(*f.toolBar, f.rebar->VisiblePart(0));
    EXPECT_EQ(f.Commands(hidden), (std::vector<int>{103, 104, 105})) << "separators are never copied";
    ASSERT_TRUE(f.rebar->OnChevronPushed(0));
    CCtrlChevDrop* drop = f.rebar->Drop();
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->isVisible());
    EXPECT_EQ(drop->ButtonCount(), 3);
    EXPECT_EQ(drop->Rows(), 1);
    // The pop-up is placed in screen coordinates, on the pixel row right below the chevron, since
    // bottomLeft is still inside the rectangle.
    EXPECT_EQ(drop->pos(), f.rebar->mapToGlobal(f.rebar->ChevronRect(0).bottomLeft() + QPoint(0, 1)));
    review::Save(review::Grab(*f.frame), QStringLiteral("chevron-bar"));
    review::Save(review::Grab(*drop), QStringLiteral("chevron-drop"));

    // a copy delivers the same command to the bar's parent as the band's own button, and
    // closes the pop-up
    QTest::mouseClick(drop->Button(1), Qt::LeftButton);
    EXPECT_FALSE(drop->isVisible());
    auto* own = qobject_cast<QToolButton*>(f.toolBar->widgetForAction(f.toolBar->actions().at(5)));
    ASSERT_NE(own, nullptr);
    QTest::mouseClick(own, Qt::LeftButton);
    EXPECT_EQ(f.frame->commands, (std::vector<int>{104, 104}));

    // Escape closes it; widening the band until all fits shows nothing at the next press
    ASSERT_TRUE(f.rebar->OnChevronPushed(0));
    // The pointer from the first opening is used again, so the test relies on the bar reusing its
    // pop-up rather than building a new one.
    QTest::keyClick(drop, Qt::Key_Escape);
    EXPECT_FALSE(drop->isVisible());
    f.rebar->resize(1000, f.rebar->height());
    EXPECT_FALSE(f.rebar->OnChevronPushed(0));
    EXPECT_FALSE(drop->isVisible());
}

TEST(CtrlChevBar, NineHiddenButtonsMakeThreeRows)
{
    Fixture f(10, 400);
    const QRect first = f.toolBar->actionGeometry(f.toolBar->actions().at(0));
    f.rebar->resize(first.right() + 2 + CCtrlChevBar::kChevronWidth, f.rebar->height());
    ASSERT_TRUE(f.rebar->OnChevronPushed(0));
    CCtrlChevDrop* drop = f.rebar->Drop();
    ASSERT_EQ(drop->ButtonCount(), 9);
    EXPECT_EQ(drop->Rows(), 3);
    const QSize cell = drop->Button(0)->size();
    EXPECT_EQ(drop->Button(3)->y(), drop->Button(0)->y());
    // Button 4 starts the second row and button 8 the third, so a row holds four: nine buttons
    // need 4 + 4 + 1.
    EXPECT_EQ(drop->Button(4)->pos(), drop->Button(0)->pos() + QPoint(0, cell.height()));
    EXPECT_EQ(drop->Button(8)->pos(), drop->Button(0)->pos() + QPoint(0, 2 * cell.height()));
    // One cell more than the four columns and three rows in each direction, plus the frame on both
    // sides.
    EXPECT_EQ(drop->size(), QSize(5 * cell.width(), 4 * cell.height()) + QSize(2, 2) * drop->frameWidth());
    review::Save(review::Grab(*drop), QStringLiteral("chevron-drop-rows"));
    drop->hide();
}

TEST(CtrlChevBar, PopupStaysOnTheScreen)
{
    const QRect screen(0, 0, 800, 600);
    struct Case {
        QRect popup;
        QPoint placed;
    };
    // A pop-up that sticks out is moved back by just the excess and keeps its size: 750 + 120 =
    // 870 is 70 past 800, so x becomes 680. The last one ends exactly at 800 and 600 and stays.
    for (const Case c : {Case{QRect(100, 100, 120, 60), QPoint(100, 100)}, Case{QRect(750, 100, 120, 60), QPoint(680, 100)},
                         Case{QRect(100, 580, 120, 60), QPoint(100, 540)}, Case{QRect(700, 590, 120, 60), QPoint(680, 540)},
                         Case{QRect(680, 540, 120, 60), QPoint(680, 540)}}) {
        const QRect placed = CCtrlChevBar::PlaceOnScreen(c.popup, screen);
        EXPECT_EQ(placed.topLeft(), c.placed) << c.popup.x() << "," << c.popup.y();
        EXPECT_EQ(placed.size(), c.popup.size());
    }
}

TEST(CtrlChevBar, OnlyToolBarsWithAnIdGetAChevron)
{
    Frame frame;
    auto* rebar = new CCtrlChevBar(&frame);
    // Asking for the chevron style is not enough: id -1 loses it here, and the label loses it
    // despite id 3. The third bar gets it without asking, and the null widget is refused without
    // leaving a band.
    EXPECT_EQ(rebar->AddBar(MakeToolBar(8), -1, QString(), CCtrlChevBar::RBBS_USECHEVRON), 1);
    EXPECT_EQ(rebar->AddBar(new QLabel(QStringLiteral("Not a tool bar")), 3, QString(), CCtrlChevBar::RBBS_USECHEVRON), 1);
    EXPECT_EQ(rebar->AddBar(MakeToolBar(8), 4, QStringLiteral("Tools")), 1);
    EXPECT_EQ(rebar->AddBar(nullptr, 5), 0);
    // 60 pixels are too narrow for eight buttons, so band 0 shows no chevron for lack of the
    // style, not because everything fits.
    rebar->resize(60, rebar->sizeHint().height());
    frame.resize(100, 200);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(rebar->BandCount(), 3);
    EXPECT_FALSE(rebar->BandStyle(0) & CCtrlChevBar::RBBS_USECHEVRON);
    EXPECT_FALSE(rebar->BandStyle(1) & CCtrlChevBar::RBBS_USECHEVRON);
    EXPECT_TRUE(rebar->BandStyle(2) & CCtrlChevBar::RBBS_USECHEVRON);
    EXPECT_FALSE(rebar->IsChevronShown(0));
    EXPECT_FALSE(rebar->IsChevronShown(1));
    EXPECT_TRUE(rebar->IsChevronShown(2));
    EXPECT_FALSE(rebar->OnChevronPushed(1));
    EXPECT_EQ(rebar->BandId(2), 4);
}
