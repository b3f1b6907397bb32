// The selection slider.
#include "controls/CtrlSliderMac.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/controls/ReviewPictures.h"

using listtest::MessageWindow;
using listtest::MoveHeld;
using listtest::Press;
using listtest::Release;
using Colours = CCtrlSliderMac::Colours;

namespace {

// A slider over 0..100 with its selection handles enabled, inside a window that records the
// messages it gets. The parent window deletes the slider.
struct Fixture {
    MessageWindow window;
    CCtrlSliderMac* slider;
    Fixture()
    {
        window.resize(360, 60);
        slider = new CCtrlSliderMac(&window);
        slider->SetSelectionRangeEnabled(true);
        QPalette white = slider->palette();
        white.setColor(QPalette::Window, Qt::white); // so that the thumb's face stands out
        slider->setPalette(white);
        slider->setGeometry(10, 10, 300, 30);
        slider->setRange(0, 100);
        listtest::ShowActive(window);
    }
    // Runs one paint and drops the image. The drag tests do this after changing the selection and
    // before reading the handle rectangles.
    void Paint() { review::Grab(*slider); }
    // The slider's messages wait in the event queue, so they are delivered here before the list is
    // copied. Reading window.messages directly could miss the latest ones.
    std::vector<MessageWindow::Message> Messages()
    {
        QCoreApplication::sendPostedEvents(&window);
        return window.messages;
    }
};

// The first argument is the face colour and the next two are the shadow colours that get mixed.
// The face is chosen so that some channels run into a limit and others do not.
Colours TestColours()
{
    return CCtrlSliderMac::DeriveColours(QColor(200, 100, 250), QColor(128, 128, 128), QColor(0, 0, 0),
                                         QColor(255, 255, 255), QColor(0, 0, 200), QColor(255, 255, 255),
                                         QColor(0, 0, 0));
}

} // namespace

TEST(CtrlSliderMac, ColoursKeepAChannelThatWouldLeaveItsRange)
{
    // Shades move by 51 from the previous shade, and a channel that would pass 0 or 255 keeps its
    // value. Red goes from 200 to 251 and stays there for light2; green falls from 100 to 49 and
    // stays there for dark2.
    const Colours c = TestColours();
    EXPECT_EQ(c.light1, QColor(251, 151, 250));
    EXPECT_EQ(c.light2, QColor(251, 202, 250));
    EXPECT_EQ(c.dark1, QColor(149, 49, 199));
    EXPECT_EQ(c.dark2, QColor(98, 49, 148));
    // Halfway between 128 and 0.
    EXPECT_EQ(c.middleShadow, QColor(64, 64, 64));
    // Halfway between face and shadow per channel: (200 + 128) / 2 = 164, (100 + 128) / 2 = 114,
    // (250 + 128) / 2 = 189.
    EXPECT_EQ(c.faceShadow, QColor(164, 114, 189));
}

TEST(CtrlSliderMac, GripLinesFollowTheThumbWidth)
{
    const Colours c = TestColours();
    // Paints a thumb that fills the image and turns its columns into letters, which makes the grip
    // pattern readable in a failure message. The outermost columns are left out: width 9 gives
    // columns 1 to 7, width 5 only 1 to 3, hence the shorter string.
    auto columns = [&](int width) {
        QImage image(width, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        CCtrlSliderMac::PaintThumb(p, QRect(0, 0, width, 30), CCtrlSliderMac::ThumbBoth, c, true);
        p.end();
        QString kinds; // per column at mid-height: L light, D middle shadow, . other
        for (int x = 1; x <= 7 && x < width - 1; ++x) {
            const QColor pixel(image.pixel(x, 15));
            kinds += pixel == c.light1 ? QLatin1Char('L') : pixel == c.middleShadow ? QLatin1Char('D') : QLatin1Char('.');
        }
        return kinds;
    };
    EXPECT_EQ(columns(9), QStringLiteral("LDLD..."));
    EXPECT_EQ(columns(10), QStringLiteral("LDLDLDL"));
    EXPECT_EQ(columns(5), QStringLiteral("L.."));  // the edge only: no grip
}

TEST(CtrlSliderMac, ThumbHidesOutsideTheRangeAndDarkensWhilePressed)
{
    // A face whose lighter shades differ from it in every channel.
    const QPalette saved = QApplication::palette();
    QPalette pal = saved;
    pal.setColor(QPalette::Button, QColor(150, 120, 200));
    // The palette belongs to the whole application. It is changed before the fixture builds its
    // slider and has to be put back at the end for the tests that follow.
    QApplication::setPalette(pal);
    Fixture f;
    // One past the maximum of 100. SetPos takes such a value and hides the thumb.
    f.slider->SetPos(101);
    EXPECT_TRUE(f.slider->IsThumbHidden());
    const QImage hidden = review::Grab(*f.slider);
    f.slider->SetPos(50);
    EXPECT_FALSE(f.slider->IsThumbHidden());
    const QImage shown = review::Grab(*f.slider);
    const QPoint centre = f.slider->ThumbRect().center();
    EXPECT_NE(hidden.pixel(centre), shown.pixel(centre));
    // Puts the slider into its pressed state without a mouse event, so the thumb stays where it
    // was and both images can be compared pixel by pixel.
    f.slider->setSliderDown(true);
    const QImage pressed = review::Grab(*f.slider);
    const QColor face = f.slider->GetColours().face;
    // With a face of (150, 120, 200) no channel hits the lower limit, so this is (99, 69, 149).
    const QColor darker = CCtrlSliderMac::Shift(face, -51);
    // Somewhere on the thumb the face shows; pressed, the same places are 51 darker.
    int faces = 0;
    const QRect thumb = f.slider->ThumbRect();
    for (int y = thumb.top(); y <= thumb.bottom(); ++y)
        for (int x = thumb.left(); x <= thumb.right(); ++x)
            if (QColor(shown.pixel(x, y)) == face) {
                ++faces;
                EXPECT_EQ(QColor(pressed.pixel(x, y)), darker);
            }
    // Makes sure the loop compared something; without any face pixel it would pass unnoticed.
    EXPECT_GT(faces, 10);
    f.slider->setSliderDown(false);
    // The checks above are EXPECTs, which do not leave the test, so this line is reached even when
    // one fails. An ASSERT in between would skip it and leave the changed palette to later tests.
    QApplication::setPalette(saved);
}

TEST(CtrlSliderMac, HandlesDragWithinTheBounds)
{
    Fixture f;
    f.slider->SetSelectableRange(20, 80);
    f.slider->SetSelection(40, 60);
    f.Paint();
    ASSERT_FALSE(f.slider->EndHandleRect().isEmpty());
    ASSERT_GT(f.slider->SelectableSpan(), 0);
    const QPoint end = f.slider->EndHandleRect().center();
    Press(f.slider, end);
    // Far left of the start handle. The end may not reach the start, because equal ends mean no
    // selection and the handles would vanish.
    MoveHeld(f.slider, QPoint(0, end.y()));
    Release(f.slider, QPoint(0, end.y()));
    // 60 units over more pixels: the end stops one unit after the start, and the
    // selection stays open.
    EXPECT_GT(f.slider->SelectableSpan(), 60);
    EXPECT_EQ(f.slider->GetSelStart(), 40);
    EXPECT_EQ(f.slider->GetSelEnd(), 41);
    ASSERT_FALSE(f.Messages().empty());
    // The first number after the message names the handle, 1 for the end and 0 for the start.
    EXPECT_EQ(f.Messages().back(), (MessageWindow::Message{CCtrlSliderMac::kSelectionMoved, 1, 0}));

    // The call to Messages() above has emptied the queue, so no message of the first drag can turn
    // up among those of the second.
    f.window.messages.clear();
    f.Paint();
    const QPoint start = f.slider->StartHandleRect().center();
    Press(f.slider, start);
    MoveHeld(f.slider, QPoint(start.x() - 25, start.y()));
    MoveHeld(f.slider, QPoint(0, start.y()));
    Release(f.slider, QPoint(0, start.y()));
    // Stopped by the selectable range 20..80, not by the slider's own minimum of 0.
    EXPECT_EQ(f.slider->GetSelStart(), 20);
    const auto messages = f.Messages();
    ASSERT_FALSE(messages.empty());
    for (const auto& m : messages)
        EXPECT_EQ(m, (MessageWindow::Message{CCtrlSliderMac::kSelectionMoved, 0, 0}));
    review::Save(review::Grab(*f.slider).scaled(QSize(1200, 120)), QStringLiteral("slider-selection-x4"));
}

TEST(CtrlSliderMac, WithoutASelectionPressesGoToTheSlider)
{
    Fixture f;
    f.slider->SetSelectableRange(20, 80);
    // Equal ends count as no selection, so both handle rectangles are empty and cannot catch the
    // press.
    f.slider->SetSelection(30, 30);
    f.Paint();
    EXPECT_TRUE(f.slider->StartHandleRect().isEmpty());
    EXPECT_TRUE(f.slider->EndHandleRect().isEmpty());
    f.slider->setValue(0);
    Press(f.slider, QPoint(280, 15));
    Release(f.slider, QPoint(280, 15));
    // The press fell through to the slider itself, whose value leaves the 0 set just before.
    EXPECT_GT(f.slider->value(), 0);
    EXPECT_TRUE(f.Messages().empty());
}

TEST(CtrlSliderMac, ResizeWidensTheRangeForTheHandles)
{
    Fixture f;
    f.slider->SetSelectableRange(0, 100);
    f.slider->resize(300, 30);
    // The fixture already made the slider 300 wide, so the call above changes nothing and this is
    // the first real resize. It adds 5 units on each side of the selectable 0..100.
    f.slider->resize(400, 30);
    EXPECT_EQ(f.slider->minimum(), -5);
    EXPECT_EQ(f.slider->maximum(), 105);
    f.slider->resize(0, 30); // no width: no division
    EXPECT_EQ(f.slider->minimum(), -5);
    // An empty slider range combined with a selection that lies partly outside it; resizing and
    // painting must cope with both.
    f.slider->setRange(0, 0);
    f.slider->SetSelectableRange(-1, -1);
    f.slider->SetSelection(0, 5);
    f.slider->resize(300, 30);
    f.Paint();
    for (auto shape : {CCtrlSliderMac::ThumbTop, CCtrlSliderMac::ThumbBottom, CCtrlSliderMac::ThumbBoth}) {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        // Each shape is painted upright and lying, 11 by 21 and 21 by 11, next to each other in
        // one image.
        CCtrlSliderMac::PaintThumb(p, QRect(5, 5, 11, 21), shape, f.slider->GetColours(), true);
        CCtrlSliderMac::PaintThumb(p, QRect(25, 10, 21, 11), shape, f.slider->GetColours(), true);
        p.end();
        review::Save(image.scaled(image.size() * 4), QStringLiteral("slider-thumb-shape%1-x4").arg(int(shape)));
    }
}
