// The slide preview: the TV-safe frame, loading a slide and showing edits at once, seeking
// with its state report, the drag protocol, a missing picture, and stopping and destroying
// while it plays.

#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "editors/CtrlSlidePreview.h"
#include "render/RenderModelBuilder.h"
#include "tests/editors/PreviewTestSupport.h"
#include "util/Settings.h"

#include <QTest>

#include <bit>

#include <gtest/gtest.h>

namespace {

using previewtest::Near;
using previewtest::Recorder;
using testsupport::WaitFor;

// Checks the slide preview as its owner and its user meet it: by the pixels of a grabbed frame and
// by the messages it posts. The fixture writes a red picture to a temporary folder, builds a slide
// on it and creates the preview as a child of a plain widget, with a recorder as the message
// target. A test then loads the slide, makes a change and either grabs a frame or reads the
// recorder. Messages are posted, not sent, so the event queue has to be drained before the
// recorder is read, and old reports cleared before a new step is counted.
constexpr unsigned kPosition = 0x8301;
constexpr unsigned kState = 0x8302;
constexpr unsigned kDrag = 0x8303;

// The previews are locals of the test bodies, so they are destroyed before these members: the
// parent widget and the recorder they point to outlive them.
class SlidePreviewTest : public ::testing::Test {
protected:
    SlidePreviewTest()
    {
        owner.resize(500, 300);
        // 160 x 120 has the same 4:3 shape as the 360 x 270 preview, so the unzoomed picture
        // leaves no bars and a corner pixel is picture too.
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor(220, 30, 30));
        picture.save(dir.filePath(QStringLiteral("red.png")));
    }

    std::unique_ptr<CSlide> RedSlide(double seconds = 2.0)
    {
        auto slide = std::make_unique<CSlide>();
        slide->SetDisplayDuration(seconds);
        // With no transition the display time alone gives the length, and no fade mixes into the
        // colours sampled at the first frame.
        slide->SetTransitionDuration(0.0);
        slide->m_bkColor = 0x00FF0000; // blue background
        slide->AddItem(CImage(dir.filePath(QStringLiteral("red.png"))));
        return slide;
    }

    // The default width gives a 4:3 frame and 480 a 16:9 one, as the height stays 270. Creation is
    // checked with EXPECT_TRUE because a fatal ASSERT cannot be used in a function that returns a
    // value.
    std::unique_ptr<CCtrlSlidePreview> MakePreview(int width = 360)
    {
        auto preview = std::make_unique<CCtrlSlidePreview>(width, 270);
        preview->SetOwner(&recorder);
        EXPECT_TRUE(preview->Create(&owner, QPoint(0, 0), -1, kPosition, kState, kDrag));
        return preview;
    }

    // Delivers what is still queued before it clears. A message left in the queue would otherwise
    // arrive later and be counted for the next step.
    void ClearReports()
    {
        QCoreApplication::sendPostedEvents();
        recorder.reports.clear();
    }

    // The state codes in the order they arrived, without their lParam. Draining the queue first
    // makes it correct to call right after the action under test.
    std::vector<qint64> States()
    {
        QCoreApplication::sendPostedEvents();
        std::vector<qint64> codes;
        for (const auto& r : recorder.Of(kState))
            codes.push_back(r.wParam);
        return codes;
    }

    QTemporaryDir dir;
    QWidget owner;
    Recorder recorder;
};

TEST(SlidePreviewBands, FollowTheSetting)
{
    // The band on one side is half of what the percentage leaves out. For 360 x 270 at 90 that is
    // 36 / 2 = 18 across and 27 / 2 = 13 down, the half pixel dropped; at 100 there is no band.
    struct Row {
        int width, height, percent, mx, my;
    } rows[] = {{360, 270, 90, 18, 13}, {480, 270, 80, 48, 27}, {360, 270, 100, 0, 0}, {480, 270, 90, 24, 13}};
    for (const Row& r : rows) {
        const QSize bands = CCtrlSlidePreview::TVSafeBands(r.width, r.height, r.percent);
        EXPECT_EQ(bands, QSize(r.mx, r.my)) << r.width << "x" << r.height << " at " << r.percent;
    }
}

// The edits build on each other: the half-size keyframe stays in force, so the corner pixel goes
// on showing the background in the later steps. There is no seek or wait between an edit and its
// grab, so the edit itself has to reach the next frame.
TEST_F(SlidePreviewTest, ShowsTheSlideAndEveryEditAtOnce)
{
    auto preview = MakePreview();
    auto slide = RedSlide();
    ASSERT_TRUE(preview->LoadSlide(slide.get(), false));
    EXPECT_EQ(preview->GetFrameCount(), 40); // 2 s at 20 frames a second
    QImage frame = preview->GrabFrame();
    // The 4:3 picture fills the 4:3 frame.
    EXPECT_TRUE(Near(frame.pixelColor(180, 135), QColor(220, 30, 30))) << frame.pixelColor(180, 135).name().toStdString();
    EXPECT_TRUE(Near(frame.pixelColor(5, 5), QColor(220, 30, 30)));

    // A keyframe at half size uncovers the background round the picture.
    CPZKeyframe half(0.0, 0.0, 0.0, 0.5, 0.0, 1.0);
    // At half size the picture covers about x 90 to 270 and y 67 to 202, which leaves (5, 5) on
    // the background and (180, 135) on the picture.
    ASSERT_TRUE(preview->SetKeyframe(0, half));
    frame = preview->GrabFrame();
    EXPECT_TRUE(Near(frame.pixelColor(5, 5), QColor(0, 0, 255))) << frame.pixelColor(5, 5).name().toStdString();
    EXPECT_TRUE(Near(frame.pixelColor(180, 135), QColor(220, 30, 30)));

    // The TV-safe frame greys the border and leaves the inside alone.
    preview->SetTVSafe(true);
    frame = preview->GrabFrame();
    review::Save(frame, QStringLiteral("slide_preview_tvsafe"), QStringLiteral("bars"));
    // Sampled at half height but left of the shrunken picture, so the grey lies over plain
    // background here. Blue 255 stays 255, while red and green go from 0 to 128.
    const QColor border = frame.pixelColor(3, 135);
    // Grey 128 at half opacity over the blue background: 128 + c x 127 / 255.
    EXPECT_TRUE(Near(border, QColor(128, 128, 255))) << border.name().toStdString();
    EXPECT_TRUE(Near(frame.pixelColor(180, 135), QColor(220, 30, 30)));
    // Switched off again so that the next corner sample is the bare background colour and not its
    // greyed form.
    preview->SetTVSafe(false);

    // A new background colour.
    preview->SetBackgroundColor(0x0000FF00); // green
    frame = preview->GrabFrame();
    EXPECT_TRUE(Near(frame.pixelColor(5, 5), QColor(0, 255, 0))) << frame.pixelColor(5, 5).name().toStdString();

    // No slide: black.
    ASSERT_TRUE(preview->LoadSlide(nullptr, false));
    frame = preview->GrabFrame();
    EXPECT_EQ(frame.pixelColor(180, 135), QColor(0, 0, 0));
    EXPECT_EQ(preview->GetFrameCount(), 0);
}

TEST_F(SlidePreviewTest, SeekReportsTheFractionAndStopAlwaysReports)
{
    auto preview = MakePreview();
    auto slide = RedSlide();
    ASSERT_TRUE(preview->LoadSlide(slide.get(), false));
    // 5.05 s x 20 = 101 frames puts the last index at 100, so the fraction 0.5 falls exactly on
    // frame 50 and no rounding rule is involved.
    preview->SetDuration(5.05); // 101 frames
    ASSERT_EQ(preview->GetFrameCount(), 101);
    ClearReports();
    preview->Seek(0.5, true);
    EXPECT_EQ(preview->GetCurrentFrame(), 50);
    // The end of the range is the last frame, 100, not the frame count. The false flag keeps this
    // seek silent, which is why one report is expected below.
    preview->Seek(1.0, false);
    EXPECT_EQ(preview->GetCurrentFrame(), 100);
    QCoreApplication::sendPostedEvents();
    const auto seeks = recorder.Of(kState);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].wParam, CCtrlSlidePreview::kStateSeek);
    // The fraction travels as the bit pattern of a float in lParam. It is narrowed to 32 bits
    // first because bit_cast needs both types to have the same size.
    EXPECT_EQ(std::bit_cast<float>(static_cast<std::uint32_t>(seeks[0].lParam)), 0.5f);

    // Stopping a preview that stands still reports the stop all the same.
    ClearReports();
    EXPECT_TRUE(preview->Stop(true));
    EXPECT_EQ(States(), std::vector<qint64>{CCtrlSlidePreview::kStateStopped});

    // Without a slide a seek lands nowhere and reports nothing.
    preview->LoadSlide(nullptr, false);
    // Cleared after the unload, so that a report made by loading is not taken for one of the seek.
    ClearReports();
    preview->Seek(0.5, true);
    EXPECT_TRUE(States().empty());
}

TEST_F(SlidePreviewTest, DragsReportSignedDeltasOnlyWhileStanding)
{
    auto preview = MakePreview();
    auto slide = RedSlide();
    ASSERT_TRUE(preview->LoadSlide(slide.get(), false));
    owner.show();
    // Unpacks a drag report: the horizontal delta is in the low 16 bits of lParam, the vertical
    // one in the high 16. The cast to int16 brings the sign back, so 0xFFF6 reads as -10 and not
    // as 65526.
    auto drags = [&] {
        QCoreApplication::sendPostedEvents();
        std::vector<std::pair<int, int>> out;
        for (const auto& r : recorder.Of(kDrag))
            out.emplace_back(static_cast<std::int16_t>(r.lParam & 0xFFFF),
                             static_cast<std::int16_t>((r.lParam >> 16) & 0xFFFF));
        return out;
    };
    // Drag mode off: nothing.
    QTest::mousePress(preview.get(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(preview.get(), QPoint(90, 95));
    QTest::mouseRelease(preview.get(), Qt::LeftButton, {}, QPoint(90, 95));
    EXPECT_TRUE(drags().empty());

    preview->SetDragMode(1);
    QTest::mousePress(preview.get(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(preview.get(), QPoint(100, 95)); // 5 up
    QTest::mouseRelease(preview.get(), Qt::LeftButton, {}, QPoint(90, 99)); // 10 left, 4 down
    // Deltas run from the previous mouse point, not from the press, and up is positive. From (100,
    // 95) the release at (90, 99) gives -10 and -4; measured from the press it would be -10 and 1.
    // The press itself reports nothing, the release reports the last stretch.
    EXPECT_EQ(drags(), (std::vector<std::pair<int, int>>{{0, 5}, {-10, -4}}));

    ClearReports();
    // Drag mode is still on here, so it is the playing alone that silences the drag. The state
    // list below also shows that the mouse does not stop the playback.
    ASSERT_TRUE(preview->Play(true));
    QTest::mousePress(preview.get(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(preview.get(), QPoint(100, 90));
    QTest::mouseRelease(preview.get(), Qt::LeftButton, {}, QPoint(100, 90));
    preview->Stop(true);
    EXPECT_TRUE(drags().empty());
    EXPECT_EQ(States(), (std::vector<qint64>{CCtrlSlidePreview::kStatePlaying, CCtrlSlidePreview::kStateStopped}));
}

TEST_F(SlidePreviewTest, MissingPictureShowsItsPlaceholderAndStaysEditable)
{
    auto preview = MakePreview();
    CSlide slide;
    slide.SetDisplayDuration(2.0);
    slide.SetTransitionDuration(0.0);
    slide.AddItem(CImage(dir.filePath(QStringLiteral("gone.jpg"))));
    // False tells the owner that a picture is missing, but the slide is loaded all the same and
    // the calls below work on it.
    EXPECT_FALSE(preview->LoadSlide(&slide, false));
    QImage frame = preview->GrabFrame();
    // Not black: the placeholder picture stands in.
    EXPECT_NE(frame.pixelColor(180, 135), QColor(0, 0, 0));
    review::Save(frame, QStringLiteral("slide_preview_missing"), QStringLiteral("bars"));
    // Turning, zooming and seeking act on the placeholder as on a real picture; the grab after
    // them must still have the full frame size.
    preview->SetOrientation(1, true, false);
    preview->SetKeyframe(0, CPZKeyframe(0.0, 0.1, 0.0, 1.5, 0.0, 1.0));
    preview->Seek(0.5, false);
    EXPECT_EQ(preview->GrabFrame().size(), QSize(360, 270));
    // The slide loads again once the file is there.
    auto good = RedSlide();
    EXPECT_TRUE(preview->LoadSlide(good.get(), false));
}

// Brightness and contrast go to the clip the owner selected (the multi-picture wizard's
// second picture), which stays selected.
TEST_F(SlidePreviewTest, AdjustmentsGoToTheSelectedClip)
{
    QImage grey(160, 120, QImage::Format_RGB32);
    grey.fill(QColor(100, 100, 100));
    const QString path = dir.filePath(QStringLiteral("grey.png"));
    ASSERT_TRUE(grey.save(path));
    CSlide slide;
    slide.SetDisplayDuration(2.0);
    slide.SetTransitionDuration(0.0);
    // Its lightness is (128 + 0) / 2 = 64, far enough from the grey's 100 that a sample which
    // missed the picture would fail the first checks.
    slide.m_bkColor = 0x00803000; // dark blue
    // Half-size pictures shifted by a quarter of the frame have their centres at 0.25 x 360 = 90
    // and 0.75 x 360 = 270, the two columns sampled below.
    for (const double x : {-0.25, 0.25}) { // side by side, each half the frame
        CImage picture(path);
        // All keyframes get the same place and zoom, so the picture does not move whichever frame
        // is grabbed.
        for (int k = 0; k < picture.GetKeyframeCount(); ++k) {
            picture.GetKeyframe(k)->x = x;
            picture.GetKeyframe(k)->zoom = 0.5;
        }
        slide.AddItem(picture);
    }
    auto preview = MakePreview();
    ASSERT_TRUE(preview->LoadSlide(&slide, true));
    const auto lightness = [&](int x) { return preview->GrabFrame().pixelColor(x, 135).lightness(); };
    const int left = lightness(90);
    const int right = lightness(270);
    EXPECT_NEAR(left, 100, 4);
    EXPECT_NEAR(right, 100, 4);

    ASSERT_TRUE(preview->SelectClip(1));
    preview->SetAdjust(false, 0.5, 0.0);
    // Exact equality: brightening the second clip must not touch the first by a single step.
    EXPECT_EQ(lightness(90), left);
    EXPECT_GT(lightness(270), right + 40);
    EXPECT_EQ(preview->GetPictureBuilder().GetPanZoomClips().GetSelectedIndex(), 1);

    ASSERT_TRUE(preview->SelectClip(0));
    preview->SetAdjust(false, -0.5, 0.0);
    EXPECT_LT(lightness(90), left - 40);
    // The second clip keeps its brightness while the first is darkened, so the adjustment belongs
    // to the clip and does not follow the selection.
    EXPECT_GT(lightness(270), right + 40);
    review::Save(preview->GrabFrame(), QStringLiteral("slide_preview_adjusted_clips"), QStringLiteral("bars"));
}

TEST_F(SlidePreviewTest, PlaysWithSoundAndDiesCleanlyWhilePlaying)
{
    // Declared first and so destroyed last, which keeps the destruction of the preview inside the
    // time limit as well.
    previewtest::Watchdog watchdog(60);
    auto preview = MakePreview(480);
    auto slide = RedSlide(1.0);
    // A tone as the slide's own sound.
    std::vector<int> tone(8000);
    // 8000 samples at 8000 a second last one second, as long as the slide. The peak of 4000 fits
    // the 16-bit samples.
    for (size_t f = 0; f < tone.size(); ++f)
        tone[f] = static_cast<int>(4000.0 * std::sin(double(f) * 0.3));
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    audiotest::WriteWav(wav, 8000, 1, 16, tone);
    // The sound is set before the slide is loaded, since the preview is asked for it right after
    // the load.
    slide->GetMainItem()->m_audio.SetPath(wav, true);
    ASSERT_TRUE(preview->LoadSlide(slide.get(), false));
    EXPECT_TRUE(preview->HasSound());
    ASSERT_TRUE(preview->Play(false));
    // The position clock loops the one-second slide.
    EXPECT_TRUE(WaitFor([&] { return recorder.Wrapped(kPosition); }, 20000));
    // Edits while playing: live and paused ones.
    preview->SetKeyframe(1, CPZKeyframe(1.0, 0.0, 0.0, 2.0, 0.0, 1.0));
    preview->SetBackgroundColor(0x000000FF);
    EXPECT_TRUE(preview->IsPlaying());
    // Reset by hand while the slide, the parent and the recorder are still alive; the playback has
    // to end within this call.
    preview.reset(); // destroyed while playing
}

} // namespace
