// The frame window: black without a frame, a bound bottom-up frame shown upright at its own
// size after a worker asks for it, and mouse actions posted to the owner with their codes.

#include "LayerReview.h"

#include "render/FrameWindow.h"
#include "platform/PostMessage.h"
#include "tests/support/TestSupport.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Drives a frame window through its public calls and reads it back by grabbing it to an image. A
// test creates the window, binds a view over pixel memory that the test itself owns, and then asks
// for a draw. For mouse actions a message sink is set as owner, and its callback copies each
// message into a Posted record. The tests run the event loop before they look at those records.
struct Posted {
    unsigned message;
    qint64 code;
    qint64 point;
};

TEST(FrameWindowTest, BlackWithoutAFrameAndTheFrameAfterDrawNow)
{
    CWndBmpBuffer window;
    window.Create(QStringLiteral("preview"), nullptr, QRect(0, 0, 80, 60), 0, 1);
    QImage shot = window.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(79, 59), QColor(Qt::black));

    // A 40 x 30 bottom-up frame with a padded stride: red top half, blue bottom half.
    int step = 0;
    CVexaBlock block(CVexa::ippiMalloc_8u_C4(40, 30, &step));
    CBmpView frame;
    // The negative stride makes the view's top row the last one in memory, so a window that
    // ignored the sign would show blue above red.
    frame.Attach(block.get(), 40, 30, -step);
    frame.Fill(0xFF0000FFu);
    const PixelRect top{0, 0, 40, 15};
    frame.Fill(0xFFFF0000u, &top);
    ASSERT_TRUE(window.SetFrame(frame));
    std::thread worker([&] { window.DrawNow(); }); // a clock worker after its frame
    worker.join();
    // Polled because the worker's request may take effect only after the join, once this thread
    // handles events.
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.grab().toImage().pixelColor(20, 5) == QColor(Qt::red); }));
    shot = window.grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 25), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(60, 10), QColor(Qt::black)); // beside the frame
    EXPECT_EQ(shot.pixelColor(20, 45), QColor(Qt::black)); // below it
    renderfix::SaveImageReview(shot, QStringLiteral("frame_window"));

    window.ClearFrame();
    EXPECT_EQ(window.grab().toImage().pixelColor(20, 5), QColor(Qt::black));
    CBmpView none;
    EXPECT_FALSE(window.SetFrame(none));
}

TEST(FrameWindowTest, ABorderKeepsTheFrameInsideAndPointsInClientCoordinates)
{
    // Declared before the sink, and the sink before the window, so that destruction runs in
    // reverse and the callback never outlives its list.
    std::vector<Posted> posted;
    platform::MessageSink owner([&](const platform::MessageEvent& m) {
        posted.push_back({m.Message(), m.WParam(), m.LParam()});
    });
    CWndBmpBuffer window;
    window.Create(QStringLiteral("bordered"), nullptr, QRect(0, 0, 22, 12), 0x8102, 1);
    window.SetOwner(&owner);
    window.SetBorder(true);
    EXPECT_EQ(window.ClientRect(), QRect(1, 1, 20, 10));
    int step = 0;
    CVexaBlock block(CVexa::ippiMalloc_8u_C4(20, 10, &step));
    CBmpView frame;
    frame.Attach(block.get(), 20, 10, step);
    frame.Fill(0xFFFFFFFFu);
    ASSERT_TRUE(window.SetFrame(frame));
    window.DrawNow();
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(20, 10), QColor(Qt::white));
    // One point on each side of the border plus two corners; the frame is all white, so a spill
    // would show.
    for (const QPoint p : {QPoint(0, 0), QPoint(21, 5), QPoint(10, 11), QPoint(0, 11)})
        EXPECT_EQ(shot.pixelColor(p), QColor(Qt::black)) << p.x() << "," << p.y();

    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(5, 6));
    QCoreApplication::processEvents();
    ASSERT_FALSE(posted.empty());
    // The one pixel border is taken off, so (5, 6) becomes (4, 5), packed with x in the low 16
    // bits and y above them.
    EXPECT_EQ(posted[0].point, 4 | (5 << 16));
}

TEST(FrameWindowTest, MouseActionsArePostedToTheOwner)
{
    std::vector<Posted> posted;
    platform::MessageSink owner([&](const platform::MessageEvent& m) {
        posted.push_back({m.Message(), m.WParam(), m.LParam()});
    });
    CWndBmpBuffer window;
    window.Create(QStringLiteral("preview"), nullptr, QRect(0, 0, 80, 60), 0x8101, 2);
    window.SetOwner(&owner);

    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::mousePress(&window, Qt::LeftButton, both, QPoint(12, 34));
    QTest::mouseRelease(&window, Qt::LeftButton, both, QPoint(12, 34));
    // Built by hand and sent directly, so the move arrives at an exact point with no button held.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 7), window.mapToGlobal(QPointF(20, 7)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    QTest::mousePress(&window, Qt::RightButton, {}, QPoint(5, 5)); // not reported
    QCoreApplication::processEvents();
    ASSERT_GE(posted.size(), 3u);
    EXPECT_EQ(posted[0].message, 0x8101u);
    EXPECT_EQ(posted[0].code, 0x1901);
    EXPECT_EQ(posted[0].point, 12 | (34 << 16));
    EXPECT_EQ(posted[1].code, 0x1902);
    bool moved = false;
    // Searched instead of indexed, since further moves may be posted besides this one.
    for (const Posted& p : posted) {
        // The mask drops everything above the low twelve bits, so the code is caught whatever
        // those hold.
        EXPECT_NE(p.code & 0xFFF, 0x201); // no right button
        moved = moved || (p.code == 0x004 && p.point == (20 | (7 << 16)));
    }
    EXPECT_TRUE(moved);

    // Without a message nothing is posted.
    posted.clear();
    CWndBmpBuffer quiet;
    quiet.Create(QStringLiteral("quiet"), nullptr, QRect(0, 0, 40, 40), 0, 3);
    quiet.SetOwner(&owner);
    QTest::mouseClick(&quiet, Qt::LeftButton, {}, QPoint(3, 3));
    // Gives a wrongly posted message the chance to arrive; without this the empty list would prove
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted.empty());
}

} // namespace
