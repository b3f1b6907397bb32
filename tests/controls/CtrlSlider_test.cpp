// The marker slider.
#include "controls/CtrlSlider.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/controls/ReviewPictures.h"

using listtest::MessageWindow;
using listtest::MoveHeld;
using listtest::Press;
using listtest::Release;

namespace {

// A slider over 0..100 with the given markers, in a window that records its messages. The window
// deletes the slider.
struct Fixture {
    MessageWindow window;
    CCtrlSlider* slider;
    explicit Fixture(std::initializer_list<int> markers = {})
    {
        window.resize(340, 60);
        slider = new CCtrlSlider(&window);
        slider->setGeometry(10, 10, 300, 32);
        slider->setRange(0, 100);
        for (int m : markers)
            slider->AddMarker(m);
        listtest::ShowActive(window);
    }
    // Goes from index to marker value to rectangle, so the point follows the marker's current
    // place and is fit for a mouse press.
    QPoint MarkerAt(int index) const { return slider->MarkerRect(slider->GetMarker(index)).center(); }
    // Delivers the messages still in the queue before copying the list, as the slider's messages
    // do not reach the window at once.
    std::vector<MessageWindow::Message> Messages()
    {
        QCoreApplication::sendPostedEvents(&window);
        return window.messages;
    }
};

} // namespace

TEST(CtrlSlider, MarkersStaySortedAndUnique)
{
    Fixture f;
    // The result tells whether the marker was added, 1 or 0 for a duplicate. It is no count: the
    // second and third marker also return 1.
    EXPECT_EQ(f.slider->AddMarker(30), 1);
    EXPECT_EQ(f.slider->AddMarker(10), 1);
    EXPECT_EQ(f.slider->AddMarker(20), 1);
    EXPECT_EQ(f.slider->AddMarker(20), 0);
    ASSERT_EQ(f.slider->GetMarkerCount(), 3);
    EXPECT_EQ(f.slider->GetMarker(0), 10);
    EXPECT_EQ(f.slider->GetMarker(1), 20);
    EXPECT_EQ(f.slider->GetMarker(2), 30);
    // The nearest marker; a tie goes to the higher index.
    EXPECT_EQ(f.slider->FindNearestMarker(14), 0);
    // 15 is 5 away from both 10 and 20 and takes the higher index; 14 is 4 and 6 away and takes
    // the lower one.
    EXPECT_EQ(f.slider->FindNearestMarker(15), 1);
    EXPECT_EQ(f.slider->FindNearestMarker(99), 2);
    f.slider->RemoveAllMarkers();
    // Without markers there is no index to give, hence -1.
    EXPECT_EQ(f.slider->FindNearestMarker(5), -1);
    EXPECT_EQ(f.slider->FractionToPos(0.254), 25);
    // Rounded to the nearest position: 25.4 gives 25 and 25.5 gives 26.
    EXPECT_EQ(f.slider->FractionToPos(0.255), 26);
    EXPECT_DOUBLE_EQ(f.slider->PosToFraction(25), 0.25);
}

TEST(CtrlSlider, DraggingAMarkerStaysBetweenItsNeighbours)
{
    // The markers stand at 10, 20 and 30 and the middle one is pulled past both ends of the
    // slider. It stops one short of its neighbours, at 11 or 29, which keeps the list sorted and
    // free of duplicates.
    for (const auto& [toX, expected] : {std::pair{0, 11}, std::pair{400, 29}}) {
        Fixture f({10, 20, 30});
        const QPoint from = f.MarkerAt(1);
        Press(f.slider, from);
        MoveHeld(f.slider, QPoint(toX, from.y()));
        MoveHeld(f.slider, QPoint(toX + 1, from.y())); // past the bound: no further message
        Release(f.slider, QPoint(toX + 1, from.y()));
        EXPECT_EQ(f.slider->GetMarker(1), expected);
        EXPECT_EQ(f.slider->GetSelectedMarker(), 1);
        // Click, one move and the drop, each with the marker's index; the last two also carry its
        // position. The second held move changes no position and so adds no entry.
        const std::vector<MessageWindow::Message> expectedMessages{
            {CCtrlSlider::kMarkerClicked, 1, 0}, {CCtrlSlider::kMarkerMoving, 1, expected},
            {CCtrlSlider::kMarkerDropped, 1, expected}};
        EXPECT_EQ(f.Messages(), expectedMessages) << toX;
    }
}

TEST(CtrlSlider, ClicksOnMarkers)
{
    {
        Fixture f({10, 20, 30});
        Press(f.slider, f.MarkerAt(2));
        Release(f.slider, f.MarkerAt(2));
        EXPECT_EQ(f.Messages(), (std::vector<MessageWindow::Message>{{CCtrlSlider::kMarkerClicked, 2, 0}}));
        // The marker took the press, so the slider's value did not move. A press without a move
        // also sends no drop.
        EXPECT_EQ(f.slider->value(), 0);
    }
    {
        Fixture f({40});
        // In this mode a click sets the slider to the marker's value and starts no drag: after 30
        // pixels of held movement the marker is still at 40.
        f.slider->SetMarkerClickMovesThumb(true);
        Press(f.slider, f.MarkerAt(0));
        MoveHeld(f.slider, f.MarkerAt(0) + QPoint(30, 0));
        Release(f.slider, f.MarkerAt(0) + QPoint(30, 0));
        EXPECT_EQ(f.slider->value(), 40);
        EXPECT_EQ(f.slider->GetMarker(0), 40);
        EXPECT_EQ(f.Messages(), (std::vector<MessageWindow::Message>{{CCtrlSlider::kMarkerClicked, 0, 0}}));
    }
    {
        Fixture f({50, 51}); // rectangles overlap: the higher index wins
        const QRect a = f.slider->MarkerRect(50);
        const QRect b = f.slider->MarkerRect(51);
        ASSERT_TRUE(a.intersects(b));
        // The centre of the overlap lies in both rectangles, so only the order of the search
        // decides.
        EXPECT_EQ(f.slider->HitTestMarker(a.intersected(b).center()), 1);
        f.slider->EnableMarkers(false);
        // Disabled markers catch no mouse, although they stay in the list.
        EXPECT_EQ(f.slider->HitTestMarker(a.center()), -1);
    }
}

TEST(CtrlSlider, NoRangeOrNoWidthDividesByNothing)
{
    // A range of one value has no span and a slider 0 wide has no pixels, so either would put a
    // zero below a division. Marker rectangles must come out empty and the fraction must be 0.
    Fixture f({0, 5});
    f.slider->setRange(7, 7);
    EXPECT_TRUE(f.slider->MarkerRect(7).isEmpty());
    EXPECT_EQ(f.slider->HitTestMarker(QPoint(5, 20)), -1);
    EXPECT_DOUBLE_EQ(f.slider->PosToFraction(7), 0.0);
    review::Grab(*f.slider);
    f.slider->setRange(0, 100);
    f.slider->resize(0, 32);
    EXPECT_TRUE(f.slider->MarkerRect(5).isEmpty());
    Press(f.slider, QPoint(0, 20));
    Release(f.slider, QPoint(0, 20));
    // Three pixels is narrow but not zero, so the painting code runs with hardly any room.
    f.slider->resize(3, 32);
    review::Grab(*f.slider);
}

TEST(CtrlSlider, LookEnabledAndDisabled)
{
    Fixture f({25, 60, 90});
    f.slider->setValue(40);
    f.slider->SetSelectedMarker(1, false);
    const QImage image = review::Grab(*f.slider);
    const int m = f.slider->height() / 2;
    // Two pixels above the middle of the slider's height, at both ends of the bar.
    EXPECT_EQ(QColor(image.pixel(1, m - 2)), QColor(255, 255, 255)); // the gradient starts white
    const QColor far = QColor(image.pixel(f.slider->width() - 2, m - 2));
    EXPECT_GT(far.red(), far.blue() + 100); // and ends golden
    review::Save(image.scaled(image.size() * 4), QStringLiteral("slider-markers-x4"));

    f.slider->SetColors(QColor(), QColor(0, 0, 255), QColor());
    // An invalid QColor is not taken over as a colour: the start is still white, and only the end
    // changes.
    EXPECT_EQ(f.slider->StartColour(), QColor(255, 255, 255));
    EXPECT_EQ(f.slider->EndColour(), QColor(0, 0, 255));
    f.slider->setEnabled(false);
    const QImage disabled = review::Grab(*f.slider);
    // Disabled, the gradient gives way to one flat grey, and the thumb below is checked for the
    // same grey.
    EXPECT_EQ(QColor(disabled.pixel(f.slider->width() / 4, m - 2)), QColor(212, 208, 200));
    const QRect thumb = f.slider->ThumbRect();
    EXPECT_EQ(QColor(disabled.pixel(thumb.center().x(), thumb.top() + 3)), QColor(212, 208, 200));
    review::Save(disabled.scaled(disabled.size() * 4), QStringLiteral("slider-markers-disabled-x4"));
}
