// The real-time previews: placing the frame, loading and seeking an album, playing it in real
// time with its sound, the end of a run, stopping and destroying while the renderers work,
// pausing around modal dialogs, resizing, and the transition loop with its note.

#include "core/EffectMgr.h"
#include "editors/CtrlPreviewAlbum.h"
#include "editors/CtrlPreviewEffect.h"
#include "render/AlbumDirector.h"
#include "render/EffectDirector.h"
#include "tests/editors/PreviewTestSupport.h"
#include "util/AppContext.h"
#include "util/TaskPause.h"

#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using previewtest::kColours;
using previewtest::Near;
using previewtest::Recorder;
using previewtest::Report;
using testsupport::WaitFor;

// The ids are handed to Create and come back with each report. They must differ, since the
// Recorder sorts position and state reports by them.
constexpr unsigned kPosition = 0x8201;
constexpr unsigned kState = 0x8202;

// The colour at the centre of what the window shows now.
QColor CentreColour(QWidget& window)
{
    // grab() makes the widget paint itself into a pixmap, so the colour comes from its paint code
    // and not from the screen.
    const QImage shot = window.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

// Passes on whether the picture was saved. The tests here ignore the result, so a failed save does
// not fail them.
bool SaveReview(QWidget& window, const QString& name)
{
    return review::Save(review::Grab(window), name, QStringLiteral("bars"));
}

// Counts the frames the preview asks its renderer for.
class CountingAlbumPreview : public CCtrlPreviewAlbum {
public:
    using CCtrlPreviewAlbum::CCtrlPreviewAlbum;
    int asked = 0;

protected:
    // Counts and then forwards, so a seek that needs no new frame shows up as an unchanged count.
    CBmpView* GetFrame(bool wait) override
    {
        ++asked;
        return CCtrlPreviewAlbum::GetFrame(wait);
    }
};

class PreviewTest : public ::testing::Test {
protected:
    // Frame of the first frame of slide i's transition or display part.
    static int SlideFrame(const CAlbumDirector& director, int slide, bool transition)
    {
        // The display part of slide i is at index 2 * i + 1, so slide 1 reads entry 3. The slide
        // must exist: a negative number would turn into a huge index through the cast.
        const CAlbumSegment& display = director.GetSegments()[static_cast<size_t>(2 * slide + 1)];
        return transition ? display.slideStart : display.start;
    }

    QTemporaryDir dir;
};

TEST_F(PreviewTest, FitToAspectPlacesTheLargestFrameOfItsAspect)
{
    // Declared before the previews and so destroyed after them. A Qt parent deletes the children
    // it still has, which must not happen to objects on the stack.
    QWidget host;
    host.resize(500, 400);
    CCtrlPreviewEffect plain;
    CCtrlPreviewEffect bordered;
    plain.Create(&host, QRect(0, 0, 100, 100), 0, 1, 0, 0);
    bordered.Create(&host, QRect(0, 0, 100, 100), CCtrlPreview::kStyleBorder, 2, 0, 0);
    struct Case {
        CCtrlPreview* preview;
        PixelRect area;
        bool wide;
        PixelRect placed;
    } cases[] = {
        {&plain, {0, 0, 330, 260}, false, {5, 10, 325, 250}},
        {&bordered, {0, 0, 322, 242}, false, {-1, -1, 321, 241}},
        {&plain, {10, 20, 410, 320}, true, {10, 57, 410, 282}},
        {&plain, {0, 0, 15, 100}, false, {7, 50, 7, 50}}, // too narrow: no frame
    };
    // The first area leaves 10 and 20 pixels around 320 by 240, hence the offset 5, 10. The
    // bordered frame is 322 by 242, two more each way. The wide frame is 400 by 225, and half of
    // the 75 spare rows, cut to 37, puts its top at 20 + 37 = 57. Without a frame the rectangle
    // shrinks to a point at the middle of the area.
    for (const Case& c : cases) {
        PixelRect rect = c.area;
        c.preview->FitToAspect(rect, c.wide, true);
        EXPECT_EQ(rect, c.placed) << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    }
    EXPECT_EQ(plain.geometry(), QRect(0, 0, 100, 100)); // computed only
    PixelRect rect{0, 0, 330, 260};
    // With false as the last argument the window itself is moved. PixelRect holds right and bottom
    // edges where QRect takes a size, so 5, 10, 325, 250 becomes 320 by 240 at 5, 10.
    plain.FitToAspect(rect, false, false);
    EXPECT_EQ(plain.geometry(), QRect(5, 10, 320, 240));
}

// Its owner deletes the album once the preview lets go of it: nothing may still read it.
TEST_F(PreviewTest, ANullAlbumLetsGoOfTheAlbumShown)
{
    auto album = previewtest::ColourAlbum(dir, 3, 0.5, 1.0, false);
    CountingAlbumPreview preview(false);
    preview.Create(nullptr, QRect(0, 0, 160, 120), 0, 1, 0, 0);
    preview.SetAlbum(album.get(), nullptr);
    ASSERT_EQ(preview.GetAlbum(), album.get());
    preview.SeekFrame(60); // the next slides load ahead
    // The order matters: the preview lets go first, and only then may the album be deleted.
    preview.SetAlbum(nullptr, nullptr);
    EXPECT_EQ(preview.GetAlbum(), nullptr);
    EXPECT_EQ(preview.GetFrameCount(), 0);
    album.reset();
    // Gives work still under way in the background time to run after the album is gone; a late
    // read would show up here.
    QTest::qWait(50);
}

TEST_F(PreviewTest, AnAlbumWithoutSlidesShowsNothingOfTheAlbumBefore)
{
    // As after File > New: the new album has no slides yet.
    auto album = previewtest::ColourAlbum(dir, 3, 0.5, 1.0, false);
    CAlbum empty;
    CCtrlPreviewAlbum preview(false);
    preview.Create(nullptr, QRect(0, 0, 160, 120), 0, 1, 0, 0);
    preview.show();
    preview.SetAlbum(album.get(), nullptr);
    // Each slide takes 30 frames, 10 of transition and 20 of display, so frame 45 is in the
    // display part of slide 1, which runs from 40 to 59.
    preview.SeekFrame(45);
    ASSERT_TRUE(WaitFor([&] { return Near(CentreColour(preview), kColours[1]); }, 10000));
    preview.SetAlbum(&empty, nullptr);
    album.reset();
    QTest::qWait(20);
    EXPECT_FALSE(Near(CentreColour(preview), kColours[1]));
    EXPECT_EQ(preview.GetFrameCount(), 0);
}

TEST_F(PreviewTest, TheLongestSlideADurationBoxTakesCountsAsTheRendererCountsIt)
{
    auto album = previewtest::ColourAlbum(dir, 2, 0.5, 1.0, false);
    // At 20 frames a second this slide alone would need about 20 thousand million frames, far more
    // than an int holds. The count must still be positive and agree with the director's.
    album->GetSlide(1)->SetDisplayDuration(999999999.99);
    CountingAlbumPreview preview(false);
    preview.Create(nullptr, QRect(0, 0, 160, 120), 0, 1, 0, 0);
    preview.SetAlbum(album.get(), nullptr);
    ASSERT_NE(preview.GetDirector(), nullptr);
    EXPECT_GT(preview.GetFrameCount(), 0);
    EXPECT_EQ(preview.GetFrameCount(), preview.GetDirector()->GetTotalFrames());
    preview.SetAlbum(nullptr, nullptr);
}

TEST_F(PreviewTest, AnAlbumLoadsAtTheClientSizeAndSeeksWithinItsFrames)
{
    auto album = previewtest::ColourAlbum(dir, 3, 0.5, 1.0, false); // 5 s with the closing fade
    CountingAlbumPreview tiny(false);
    // A client area of 4 by 3 still gives a renderer of 10 by 10, the smallest size expected here.
    tiny.Create(nullptr, QRect(0, 0, 4, 3), 0, 1, 0, 0);
    tiny.SetAlbum(album.get(), nullptr);
    ASSERT_NE(tiny.GetDirector(), nullptr);
    int w = 0, h = 0;
    tiny.GetDirector()->GetFrameSize(&w, &h);
    EXPECT_EQ(QSize(w, h), QSize(10, 10));

    Recorder owner;
    CountingAlbumPreview preview(false);
    preview.SetOwner(&owner);
    preview.Create(nullptr, QRect(0, 0, 160, 120), 0, 1, kPosition, kState);
    EXPECT_EQ(preview.GetPosition(), 0.0);
    preview.SetAlbum(album.get(), nullptr);
    EXPECT_EQ(preview.GetAlbum(), album.get());
    EXPECT_DOUBLE_EQ(preview.GetDuration(), 5.0);
    const int count = preview.GetFrameCount();
    // Three slides of 0.5 + 1.0 s and the closing 0.5 s make 5 s, which is 100 frames at 20 a
    // second.
    EXPECT_EQ(count, 100);
    EXPECT_EQ(preview.GetCurrentFrame(), 0);
    EXPECT_EQ(preview.GetPosition(), 0.0);

    // Seeks clamp to the frames; the frame already shown is not asked for again.
    struct Seek {
        int to;
        int reached;
    } seeks[] = {{-5, 0}, {count + 3, count - 1}, {30, 30}};
    for (const Seek& s : seeks) {
        preview.SeekFrame(s.to);
        EXPECT_EQ(preview.GetCurrentFrame(), s.reached) << s.to;
    }
    // The position divides by the last frame number, not by the count, so frame 0 is at 0 s and
    // frame 99 at exactly 5 s. Frame 30 is at about 1.515 s. An album of one frame would divide by
    // zero, which is why its position is expected to be 0 further down.
    EXPECT_DOUBLE_EQ(preview.GetPosition(), 30 * 5.0 / 99);
    const int asked = preview.asked;
    preview.SeekFrame(30);
    EXPECT_EQ(preview.asked, asked);

    const CAlbumDirector& director = *preview.GetDirector();
    // True asks for the start of the slide's transition, false for the start of its display part,
    // 10 frames later. Numbers below zero or past the last slide lead to frame 0.
    preview.SeekToSlide(1, true);
    EXPECT_EQ(preview.GetCurrentFrame(), SlideFrame(director, 1, true));
    EXPECT_EQ(preview.GetCurrentFrame(), 30);
    preview.SeekToSlide(1, false);
    EXPECT_EQ(preview.GetCurrentFrame(), 40);
    preview.SeekToSlide(-1, false);
    EXPECT_EQ(preview.GetCurrentFrame(), 0);
    preview.SeekToSlide(2, false);
    EXPECT_EQ(preview.GetCurrentFrame(), 70);
    preview.SeekToSlide(7, false); // no such slide
    EXPECT_EQ(preview.GetCurrentFrame(), 0);

    // The window shows the frame sought: slide 1 in its display part.
    preview.SeekFrame(45);
    ASSERT_TRUE(WaitFor([&] { return Near(CentreColour(preview), kColours[1]); }, 10000));
    SaveReview(preview, QStringLiteral("preview-album-sought"));

    // A replaced picture shows at once, without loading the album again; slides or items
    // that do not exist are refused.
    QImage yellow(160, 120, QImage::Format_RGB32);
    yellow.fill(QColor(230, 220, 20));
    const QString replaced = dir.filePath(QStringLiteral("replaced.png"));
    ASSERT_TRUE(yellow.save(replaced));
    const CAlbumDirector* before = preview.GetDirector();
    // The album has slides 0 to 2, so slide 3 is just past the end; slide 1 exists but has no item
    // 3.
    const struct Replace {
        int slide;
        int item;
        bool accepted;
    } replaces[] = {{1, 0, true}, {1, 3, false}, {3, 0, false}, {-1, 0, false}};
    for (const Replace& r : replaces)
        EXPECT_EQ(preview.SetItemPath(r.slide, r.item, replaced), r.accepted) << r.slide << "," << r.item;
    // The same director and the same frame show that the picture was exchanged in place. A reload
    // would have built another renderer.
    EXPECT_EQ(preview.GetDirector(), before);
    EXPECT_EQ(preview.GetCurrentFrame(), 45);
    ASSERT_TRUE(WaitFor([&] { return Near(CentreColour(preview), yellow.pixelColor(0, 0)); }, 10000));
    EXPECT_FALSE(preview.SetSlideBackground(5, replaced));
    // Seeks and loads report no position: only a playing preview does.
    QTest::qWait(50);
    EXPECT_TRUE(owner.Of(kPosition).empty());
    EXPECT_TRUE(owner.Of(kState).empty());

    // An album of a single frame has no position to report.
    auto flash = previewtest::ColourAlbum(dir, 1, 0.0, 0.05, false);
    preview.SetAlbum(flash.get(), nullptr);
    EXPECT_LT(preview.GetFrameCount(), 2);
    preview.SeekFrame(5);
    EXPECT_EQ(preview.GetPosition(), 0.0);
}

TEST_F(PreviewTest, AnAlbumPlaysInRealTimeWithItsSound)
{
    // Being declared first, the watchdog is destroyed last and still covers the preview's
    // destructor.
    previewtest::Watchdog dog(180);
    auto album = previewtest::ColourAlbum(dir, 3, 0.5, 1.0, true);
    Recorder owner;
    CCtrlPreviewAlbum preview(false);
    preview.SetOwner(&owner);
    preview.Create(nullptr, QRect(0, 0, 160, 120), 0, 1, kPosition, kState);
    preview.SetAlbum(album.get(), nullptr);
    const int count = preview.GetFrameCount();

    // Taken from the recorder's own clock, because the report times are compared with it below.
    const qint64 start = owner.clock.elapsed();
    ASSERT_TRUE(preview.Play());
    EXPECT_TRUE(preview.IsPlaying());
    EXPECT_TRUE(preview.GetPlayer().IsPlaying()) << "the album's sound plays and the clock follows it";
    // Two seconds of the album: 40 frames at 20 a second.
    ASSERT_TRUE(WaitFor([&] { return preview.GetCurrentFrame() >= 40; }, 120000));
    const qint64 reached = owner.clock.elapsed() - start;
    QTest::qWait(100);
    EXPECT_FALSE(Near(CentreColour(preview), Qt::black, 20)) << "the frames are shown while it plays";
    SaveReview(preview, QStringLiteral("preview-album-playing"));
    // The first argument asks for a state report and the second comes back in its lParam, so the 5
    // identifies this stop.
    preview.Stop(true, 5);
    EXPECT_FALSE(preview.IsPlaying());
    EXPECT_FALSE(preview.GetPlayer().IsPlaying());
    QTest::qWait(50);

    // Never faster than real time.
    EXPECT_GE(reached, 1900);
    const std::vector<Report> positions = owner.Of(kPosition);
    // Far fewer than the 40 frames played, so a slow machine may skip some. Repeated positions
    // pass as well, since each one only has to be no lower than the one before.
    ASSERT_GE(positions.size(), 10u);
    qint64 last = 0;
    for (const Report& r : positions) {
        EXPECT_EQ(r.lParam, count);
        EXPECT_GE(r.wParam, last) << "positions only advance";
        last = r.wParam;
        // Each position was reached no earlier than the wall clock allows.
        EXPECT_LE(r.wParam * 50, r.ms - start + 150) << r.wParam;
    }
    EXPECT_GE(last, 39);
    const std::vector<Report> states = owner.Of(kState);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].wParam, 0);
    EXPECT_EQ(states[0].lParam, 5);
    // Nothing arrives once it stopped; a second stop says nothing.
    const size_t reports = owner.reports.size();
    preview.Stop(true, 6);
    QTest::qWait(200);
    EXPECT_EQ(owner.reports.size(), reports);
}

TEST_F(PreviewTest, ARunWithoutLoopEndsOnceAndALoopingOneNever)
{
    previewtest::Watchdog dog(180);
    auto album = previewtest::ColourAlbum(dir, 1, 0.25, 0.5, true); // 1 s
    {
        Recorder owner;
        CCtrlPreviewAlbum preview(false);
        preview.SetOwner(&owner);
        preview.Create(nullptr, QRect(0, 0, 80, 60), 0, 1, kPosition, kState);
        preview.SetAlbum(album.get(), nullptr);
        ASSERT_TRUE(preview.Play());
        ASSERT_TRUE(WaitFor([&] { return !owner.Of(kState).empty(); }, 120000));
        // Waits well past the end, so that a second end report would be caught.
        QTest::qWait(400);
        const std::vector<Report> states = owner.Of(kState);
        ASSERT_EQ(states.size(), 1u);
        // A run that ends by itself reports 1, while a requested stop reports 0. The last frame
        // then stays current instead of going back to the first.
        EXPECT_EQ(states[0].wParam, 1);
        EXPECT_EQ(states[0].lParam, 0);
        EXPECT_FALSE(preview.IsPlaying());
        EXPECT_EQ(preview.GetCurrentFrame(), preview.GetFrameCount() - 1);
    }
    {
        Recorder owner;
        // True makes the album loop. Such a run reports no end when it wraps, and Stop(false, 0)
        // is silent too, so no state report may exist at the end.
        CCtrlPreviewAlbum preview(true);
        preview.SetOwner(&owner);
        preview.Create(nullptr, QRect(0, 0, 80, 60), 0, 1, kPosition, kState);
        preview.SetAlbum(album.get(), nullptr);
        ASSERT_TRUE(preview.Play());
        // Round again: a position lower than the one before.
        ASSERT_TRUE(WaitFor([&] { return owner.Wrapped(kPosition); }, 120000));
        EXPECT_TRUE(preview.IsPlaying());
        preview.Stop(false, 0);
        EXPECT_TRUE(owner.Of(kState).empty());
    }
}

TEST_F(PreviewTest, StoppingStartingAndDestroyingWhileRenderingNeverHangs)
{
    previewtest::Watchdog dog(240);
    auto album = previewtest::ColourAlbum(dir, 3, 0.5, 1.0, true);
    CEffectMgr effects;
    // The clone belongs to this test and is declared outside the loop, so it outlives each preview
    // that uses it.
    EffectClone fade(effects.FindEffect(kEffectTransition, QStringLiteral("Fade Plugin"), true)->Clone());
    for (int i = 0; i < 8; ++i) {
        auto preview = std::make_unique<CCtrlPreviewAlbum>(i % 2 == 1);
        preview->Create(nullptr, QRect(0, 0, 160, 120), 0, 1, kPosition, kState);
        preview->SetAlbum(album.get(), nullptr);
        ASSERT_TRUE(preview->Play());
        // The waits grow from 20 to 125 ms over the eight rounds, so that each round interrupts
        // the renderers at a different moment.
        QTest::qWait(20 + 15 * i);
        preview->SeekFrame(11 * i); // seeks while the clocks run
        preview->SeekToSlide(i % 3, i % 2 == 0);
        QTest::qWait(30);
        preview->Stop(true, 0);
        ASSERT_TRUE(preview->Play());
        QTest::qWait(10 * i);
        // Three ways into destruction, by round: just after a reload, after a Play() on a preview
        // already playing, and in the middle of an ordinary run.
        if (i % 3 == 0) {
            preview->Reload(true);
        } else if (i % 3 == 1) {
            ASSERT_TRUE(preview->Play());
        }
        preview.reset(); // while playing (or just loaded)

        CCtrlPreviewEffect effect;
        effect.Create(nullptr, QRect(0, 0, 96, 72), 0, 2, kPosition, kState);
        effect.SetSlides(album.get(), i % 2);
        effect.SetEffect(fade.get(), i % 4);
        ASSERT_TRUE(effect.Play());
        QTest::qWait(20 + 10 * i);
        effect.SetDurations(0.5, 0.5); // changes while it plays
        // Odd rounds take the effect away during playback and even rounds set it again. The
        // preview is then destroyed without a Stop(), so its destructor has to end the work.
        effect.SetEffect(i % 2 ? nullptr : fade.get(), 0);
        QTest::qWait(30);
    }
}

TEST_F(PreviewTest, ModalDialogsPauseThePreviewsAndOnlyATransitionLoopResumes)
{
    auto album = previewtest::ColourAlbum(dir, 2, 0.5, 1.0, false);
    CEffectMgr effects;
    EffectClone fade(effects.FindEffect(kEffectTransition, QStringLiteral("Fade Plugin"), true)->Clone());
    Recorder owner;
    // A looping album cannot reach an end by itself, so the stop found later can only come from
    // the dialog.
    CCtrlPreviewAlbum albumPreview(true);
    albumPreview.SetOwner(&owner);
    albumPreview.Create(nullptr, QRect(0, 0, 80, 60), 0, 1, kPosition, kState);
    albumPreview.SetAlbum(album.get(), nullptr);
    CCtrlPreviewEffect first;
    CCtrlPreviewEffect second;
    for (CCtrlPreviewEffect* effect : {&first, &second}) {
        effect->Create(nullptr, QRect(0, 0, 80, 60), 0, 2, 0, 0);
        effect->SetSlides(album.get(), 0);
        effect->SetEffect(fade.get(), 0);
    }
    ASSERT_TRUE(albumPreview.Play());
    // Only the second loop plays before the dialog, yet the first one plays after it: what resumes
    // is chosen by order and visibility, not by what was running.
    ASSERT_TRUE(second.Play());

    // The timer closes the dialog from within its own event loop; without it the modal call would
    // never return.
    const auto runDialog = [] {
        QDialog dialog;
        QTimer::singleShot(50, &dialog, [&] { dialog.accept(); });
        GetAppContext().RunModalPaused(dialog);
    };
    // Filled while the dialog is open. If the timer never ran it would stay empty and fail the
    // comparison with three false values.
    std::vector<bool> playingInside;
    {
        QDialog dialog;
        QTimer::singleShot(50, &dialog, [&] {
            playingInside = {albumPreview.IsPlaying(), first.IsPlaying(), second.IsPlaying()};
            dialog.accept();
        });
        GetAppContext().RunModalPaused(dialog);
    }
    EXPECT_EQ(playingInside, (std::vector<bool>{false, false, false}));
    // The pause stops the album like an ordinary Stop with a report. Later dialogs add none,
    // because the album is already stopped by then.
    const std::vector<Report> states = owner.Of(kState);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].wParam, 0);
    EXPECT_EQ(states[0].lParam, 0);
    // The album stays stopped; the first visible transition loop plays again, and only it.
    EXPECT_FALSE(albumPreview.IsPlaying());
    EXPECT_TRUE(first.IsPlaying());
    EXPECT_FALSE(second.IsPlaying());

    // A second dialog: the same; a hidden loop is passed over.
    runDialog();
    EXPECT_TRUE(first.IsPlaying());
    EXPECT_FALSE(second.IsPlaying());
    // With the first loop hidden, the next dialog hands playback to the second.
    first.hide();
    runDialog();
    EXPECT_FALSE(first.IsPlaying());
    EXPECT_TRUE(second.IsPlaying());
    EXPECT_FALSE(albumPreview.IsPlaying());
    EXPECT_EQ(owner.Of(kState).size(), 1u);
}

TEST_F(PreviewTest, AResizeRebuildsTheRendererOnceThePreviewRests)
{
    previewtest::Watchdog dog(120);
    auto album = previewtest::ColourAlbum(dir, 2, 0.5, 1.0, false);
    CCtrlPreviewAlbum preview(false);
    preview.Create(nullptr, QRect(0, 0, 160, 120), 0, 1, 0, 0);
    preview.SetAlbum(album.get(), nullptr);
    preview.SeekFrame(20);
    const auto frameSize = [&] {
        int w = 0, h = 0;
        // The director is fetched anew on each call, since a rebuild may replace it and a kept
        // pointer could dangle.
        preview.GetDirector()->GetFrameSize(&w, &h);
        return QSize(w, h);
    };
    preview.resize(200, 150);
    EXPECT_EQ(frameSize(), QSize(160, 120)); // not at once
    ASSERT_TRUE(WaitFor([&] { return frameSize() == QSize(200, 150); }, 10000));
    EXPECT_EQ(preview.GetCurrentFrame(), 20);
    // Point (190, 140) lies outside the old 160 by 120 frame, so finding the slide's colour there
    // proves that the larger frame is drawn.
    ASSERT_TRUE(WaitFor([&] { return Near(preview.grab().toImage().pixelColor(190, 140), kColours[0]); }, 10000));

    // Not while playing, nor once it stopped: the owner asks for the new size then.
    ASSERT_TRUE(preview.Play());
    preview.resize(120, 90);
    QTest::qWait(500);
    EXPECT_EQ(frameSize(), QSize(200, 150));
    preview.Stop(false, 0);
    QTest::qWait(500);
    EXPECT_EQ(frameSize(), QSize(200, 150));
    // Returns true when it had to rebuild for the new size and false once the renderer already
    // matches, as the second call shows.
    EXPECT_TRUE(preview.UpdateSize());
    EXPECT_EQ(frameSize(), QSize(120, 90));
    EXPECT_FALSE(preview.UpdateSize());
}

TEST_F(PreviewTest, ATransitionLoopsBetweenTwoSlidesAndShowsANoteWithoutAnEffect)
{
    previewtest::Watchdog dog(180);
    CEffectMgr effects;
    EffectClone fade(effects.FindEffect(kEffectTransition, QStringLiteral("Fade Plugin"), true)->Clone());
    Recorder owner;
    CCtrlPreviewEffect preview;
    preview.SetOwner(&owner);
    preview.Create(nullptr, QRect(0, 0, 160, 120), 0, 1, kPosition, kState);
    EXPECT_TRUE(preview.IsAutoResume());
    EXPECT_EQ(preview.GetMissingSlideCount(), 0);
    EXPECT_FALSE(preview.Play());

    // Without an album both sides of the transition are placeholders, hence two missing slides. An
    // album of one slide supplies the first side only and leaves one missing.
    ASSERT_TRUE(preview.SetSlides(nullptr, -1));
    EXPECT_EQ(preview.GetMissingSlideCount(), 2);
    EXPECT_EQ(preview.GetFrameCount(), 160); // 8 s at 20 frames a second
    preview.SetEffect(nullptr, 0);
    EXPECT_FALSE(preview.Play());
    QImage note = preview.grab().toImage();
    // The note has a black edge around a white area. The scan along the middle row skips two
    // pixels at either end so that the edge is not taken for text.
    EXPECT_EQ(note.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(note.pixelColor(159, 119), QColor(Qt::black));
    EXPECT_EQ(note.pixelColor(3, 3), QColor(Qt::white));
    int dark = 0;
    for (int x = 2; x < 158; ++x)
        dark += note.pixelColor(x, 60).lightness() < 128;
    EXPECT_GT(dark, 0) << "the note's text";
    SaveReview(preview, QStringLiteral("preview-effect-note"));

    auto album = previewtest::ColourAlbum(dir, 1, 0.5, 1.0, false);
    ASSERT_TRUE(preview.SetSlides(album.get(), 0));
    EXPECT_EQ(preview.GetMissingSlideCount(), 1);
    EXPECT_TRUE(preview.SetEffect(fade.get(), 0));
    preview.SetDurations(1.0, 1.0);
    // The loop now lasts 4 s. Frames 10, 30 and 50 are the middles of its first three seconds,
    // which show the first slide, the transition and the placeholder.
    EXPECT_EQ(preview.GetFrameCount(), 80);
    // The first slide, the transition into the placeholder and the placeholder.
    preview.SeekFrame(10);
    ASSERT_TRUE(WaitFor([&] { return Near(CentreColour(preview), kColours[0]); }, 10000));
    preview.SeekFrame(30);
    // A short fixed wait is enough here, as the picture is only saved and no colour is checked.
    QTest::qWait(50);
    SaveReview(preview, QStringLiteral("preview-effect-transition"));
    preview.SeekFrame(50);
    QTest::qWait(50);
    EXPECT_FALSE(Near(CentreColour(preview), kColours[0], 30));
    SaveReview(preview, QStringLiteral("preview-effect-placeholder"));

    ASSERT_TRUE(preview.Play());
    // A position lower than the one before proves that the loop went round. Wrapping sends no
    // state report, so the one counted below belongs to the Stop.
    ASSERT_TRUE(WaitFor([&] { return owner.Wrapped(kPosition); }, 120000));
    for (const Report& r : owner.Of(kPosition))
        EXPECT_EQ(r.lParam, 80);
    preview.Stop(true, 0);
    ASSERT_EQ(owner.Of(kState).size(), 1u);
    EXPECT_EQ(owner.Of(kState)[0].wParam, 0);
}

} // namespace
