// Posters of media files: a video frame at a position, a picture placed by reference scale
// into a frame corner (the album logo's way), and the small media view that shows them.

#include "LayerReview.h"

#include "media/VideoBackends.h"
#include "render/MediaView.h"
#include "render/PosterLoader.h"
#include "tests/media/VideoFixtures.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using renderfix::Channel;
using renderfix::Pixel;

TEST(PosterLoaderTest, VideoPosterAtAPosition)
{
    RegisterVideoBackends();
    vidfix::Shape shape;
    shape.seconds = 10.0; // 250 frames
    const QString path = vidfix::Make(QStringLiteral("poster.avi"), shape, vidfix::Avi());
    ASSERT_FALSE(path.isEmpty());
    CPosterLoader loader(160, 120, 1.0);
    ASSERT_EQ(loader.Load(path, 0, 0, 0, 0, 0, 1, 0, 0), 1);
    EXPECT_EQ(loader.GetFrameCount(), 250);
    for (const auto& [position, frame] : {std::pair{0.0, 0}, std::pair{0.5, 125}, std::pair{1.0, 249}}) {
        const auto poster = loader.GetPoster(position);
        ASSERT_NE(poster, nullptr) << position;
        EXPECT_EQ(poster->GetWidth(), 160);
        EXPECT_EQ(vidfix::FrameNumber(poster->GetLine(0), poster->GetBytesPerLine(), 160, 120), frame) << position;
    }

    // Nothing to load.
    EXPECT_EQ(loader.Load(QString(), 0, 0, 0, 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(loader.Load(renderfix::Dir() + QStringLiteral("/notes.txt"), 0, 0, 0, 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(loader.Load(renderfix::Dir() + QStringLiteral("/missing.png"), 0, 0, 0, 0, 0, 1, 0, 0), 0);
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_EQ(loader.GetPoster(0.0), nullptr);
    EXPECT_EQ(loader.SetFitMode(2), 0);
}

// Video frames come at the loader's size, or at the reference scale at the video's own size
// up to twice what the frame shows of it.
TEST(PosterLoaderTest, VideoFramesAtTheLoadersSize)
{
    RegisterVideoBackends();
    const vidfix::Shape vga{640, 480, 1.0};
    const QString path = vidfix::Make(QStringLiteral("vga640.avi"), vga, vidfix::Avi());
    ASSERT_FALSE(path.isEmpty());
    const struct {
        int fit, reference, width;
    } table[] = {{1, 0, 96}, {4, 576, 640}, {4, 72, 192}};
    for (const auto& row : table) {
        CPosterLoader loader(96, 72, 1.0);
        ASSERT_EQ(loader.Load(path, 0, 0, 0, 0, 0, row.fit, row.reference, 0), 1) << row.fit;
        const CBmpView& frame = loader.GetSource()->GetView();
        EXPECT_EQ(frame.width, row.width) << row.fit << " " << row.reference;
        EXPECT_EQ(frame.height, row.width * 3 / 4);
        EXPECT_EQ(vidfix::FrameNumber(frame.pixels, frame.SignedStride(), frame.width, frame.height), 0);
    }
}

TEST(PosterLoaderTest, ReferenceScaleIntoACorner)
{
    // A 40 x 30 logo drawn as for a 576-line frame into a 720 x 576 view: its own size,
    // flush with the bottom right corner.
    const QString path = renderfix::Save(renderfix::Solid(40, 30, QColor(255, 0, 0)), QStringLiteral("logo.png"));
    CPosterLoader loader(720, 576, 1.0);
    ASSERT_EQ(loader.Load(path, 0, 0, 1, 1, 0, 4, 576, 1), 1);
    renderfix::Frames target(720, 576);
    CBmpView* view = target.target.GetBack();
    ASSERT_EQ(loader.RenderInto(*view, 0.0, 0.5, -0.5, 1.0, 1.0, 0.0, 1.0), 1);
    EXPECT_TRUE(renderfix::Near(Pixel(*view, 700, 560), 0xFFFF0000u));
    EXPECT_TRUE(renderfix::Near(Pixel(*view, 719, 575), 0xFFFF0000u, 40));
    EXPECT_EQ(Channel(Pixel(*view, 675, 540), 3), 0);
    EXPECT_EQ(Channel(Pixel(*view, 360, 288), 3), 0);
    int red = 0;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x)
            red += Channel(Pixel(*view, x, y), 3) > 128;
    EXPECT_NEAR(red, 40 * 30, 80);
    renderfix::SaveLayerReview(*view, QStringLiteral("logo_bottom_right"));
}

// A logo many times the frame is not held at its own size: at most twice what the frame shows.
TEST(PosterLoaderTest, ReferenceScaleOfAPictureLargerThanTheFrame)
{
    const QString path = renderfix::Save(renderfix::Solid(4000, 1000, QColor(0, 0, 255)), QStringLiteral("wide.png"));
    for (const auto& [reference, most] : {std::pair{576, QSize(1440, 1152)}, std::pair{288, QSize(720, 576)}}) {
        CPosterLoader loader(720, 576, 1.0);
        ASSERT_EQ(loader.Load(path, 0, 0, 1, 1, 0, 4, reference, 1), 1);
        ASSERT_NE(loader.GetSource(), nullptr);
        const CBmpView& picture = loader.GetSource()->GetView();
        EXPECT_EQ(picture.width, most.width()) << reference;
        EXPECT_EQ(picture.height, most.width() / 4) << reference;
    }
}

TEST(MediaViewTest, TextWithoutMediaAndRebuildAfterResize)
{
    CWndMediaView view;
    view.Create(0x00000000, QStringLiteral("No picture"), nullptr, QRect(0, 0, 200, 150), 7);
    view.SetMedia(QString(), 0, 0, 0, 0, 0, 1);
    EXPECT_FALSE(view.HasPoster());
    QImage shot = view.grab().toImage();
    int light = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            light += qGray(shot.pixel(x, y)) > 128;
    EXPECT_GT(light, 10); // the text, white on black
    renderfix::SaveImageReview(shot, QStringLiteral("media_view_text"));

    const QString path = renderfix::Save(renderfix::Halves(64, 48, Qt::red, Qt::blue), QStringLiteral("media.png"));
    view.SetMedia(path, 0, 0, 1, 1, 0, 1);
    ASSERT_TRUE(view.HasPoster());
    EXPECT_EQ(view.GetLoaderSize(), QSize(200, 150));
    shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(50, 75).red(), 255);
    EXPECT_EQ(shot.pixelColor(150, 75).blue(), 255);

    view.resize(300, 150);
    view.grab(); // paints: the size differs from the poster's, a rebuild is due
    EXPECT_TRUE(view.IsRebuildPending());
    EXPECT_EQ(view.GetLoaderSize(), QSize(200, 150));
    ASSERT_TRUE(testsupport::WaitFor([&] { return view.GetLoaderSize() == QSize(300, 150); }));
    EXPECT_TRUE(view.HasPoster());
    renderfix::SaveImageReview(view.grab().toImage(), QStringLiteral("media_view_resized"));
}

} // namespace
