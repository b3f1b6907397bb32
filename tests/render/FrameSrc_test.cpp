// Picture and video frame sources and the clip that draws them.

#include "RenderFixtures.h"

#include "media/VideoBackends.h"
#include "render/ClipPipeline.h"
#include "render/FrameSrc.h"
#include "media/PictureShare.h"
#include "tests/media/PictureFixtures.h"
#include "tests/media/VideoFixtures.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using renderfix::Channel;
using renderfix::Pixel;

// Checks how a frame source turns encoded bytes or a file into a decoded picture (GetView), a work
// view with a clear margin that takes the crop and adjustments (GetWorkView), and an optional
// border mask. Picture tests open a source and then change it; the later ones hand it to a clip
// pipeline, whose placement they update before converting and drawing transforms. Sources opening
// the same file at the same size share one decoded block, so several tests compare pixel addresses
// as well as colours. This helper opens a picture from memory, by default at its own size and
// unadjusted.
bool OpenBytes(CFrameSrcImage& src, const renderfix::Bytes& bytes, int rw = 0, int rh = 0, bool autoLevels = false,
               double brightness = 0.0, double contrast = 0.0)
{
    return src.OpenData(bytes.data(), bytes.size(), rw, rh, autoLevels, brightness, contrast);
}

// The requested size is a box the picture must fit with its aspect kept, so the smaller ratio
// decides. For 4000 x 3000 in 1440 x 1152 the ratios are 0.36 and 0.384, and 0.36 gives 1440 x
// 1080. A side that would shrink to nothing is held at one pixel: 4 x 0.025 is 0.1, which becomes
// 1.
TEST(FrameSrcImage, ReducesToTheRequestedSizeOnly)
{
    struct {
        int w0, h0, rw, rh, w, h;
    } const table[] = {
        {4000, 3000, 1440, 1152, 1440, 1080}, // JPEG decoded at half size, then averaged down
        {4000, 3000, 8000, 8000, 4000, 3000}, // never enlarged
        {4000, 3000, 0, 0, 4000, 3000},       // no request
        {4000, 4, 100, 100, 100, 1},          // an extreme aspect keeps a side of at least one pixel
        {3, 3000, 300, 300, 1, 300},
    };
    for (const auto& row : table) {
        const auto jpeg = fixtures::EncodeJpeg(fixtures::Grey(row.w0, row.h0, 200), 90);
        CFrameSrcImage src;
        ASSERT_TRUE(src.OpenData(jpeg.data(), jpeg.size(), row.rw, row.rh, false, 0, 0)) << row.w0 << "x" << row.h0;
        EXPECT_EQ(src.GetView().width, row.w) << row.w0 << "x" << row.h0 << " at " << row.rw;
        EXPECT_EQ(src.GetView().height, row.h) << row.w0 << "x" << row.h0 << " at " << row.rw;
        // Grey 200 is 0xC8 in each colour channel; JPEG is lossy, so the match is approximate.
        EXPECT_TRUE(renderfix::Near(Pixel(src.GetView(), row.w / 2, row.h / 2), 0xFFC8C8C8u));
    }
}

TEST(FrameSrcImage, OpensFilesAndRefusesBrokenOnes)
{
    CFrameSrcImage src;
    const QString path = renderfix::Save(renderfix::Solid(64, 32, QColor(10, 20, 30)), "solid.png");
    ASSERT_TRUE(src.OpenFile(path, 32, 32, false, 0, 0));
    EXPECT_EQ(src.GetView().width, 32);
    EXPECT_EQ(src.GetView().height, 16);
    EXPECT_EQ(Pixel(src.GetView(), 3, 3), 0xFF0A141Eu);

    const renderfix::Bytes junk = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    // The source still holds the 32 x 16 picture here, so a failed open has to drop it instead of
    // leaving the old one in place.
    EXPECT_FALSE(OpenBytes(src, junk));
    EXPECT_FALSE(src.HasPicture());
    EXPECT_FALSE(src.OpenFile(renderfix::Dir() + "/missing.png", 0, 0, false, 0, 0));
    EXPECT_FALSE(src.HasPicture());
}

TEST(FrameSrcImage, PremultipliesStraightAlphaOnce)
{
    // Half-transparent red: premultiplied it is (0, 0, 128, 128), whatever the size asked for.
    const auto png = renderfix::Encode(renderfix::Solid(64, 64, QColor(255, 0, 0, 128)), "PNG");
    // Zero keeps the picture's own size and 16 averages it down; both paths must multiply by alpha
    // exactly once. 255 x 128 / 255 is 128 (0x80), while a second pass would leave about 64.
    for (int request : {0, 16}) {
        CFrameSrcImage src;
        ASSERT_TRUE(OpenBytes(src, png, request, request));
        EXPECT_TRUE(renderfix::Near(Pixel(src.GetView(), 5, 5), 0x80800000u, 1)) << std::hex << Pixel(src.GetView(), 5, 5);
    }
    // Averaged down across an edge between opaque white and fully transparent black, the
    // colour stays that of white at the edge's alpha (no dark fringe).
    const auto edge = renderfix::Encode(renderfix::Halves(64, 8, QColor(255, 255, 255), QColor(0, 0, 0, 0)), "PNG");
    CFrameSrcImage src;
    ASSERT_TRUE(OpenBytes(src, edge, 21, 21));
    for (int x = 0; x < src.GetView().width; ++x) {
        const std::uint32_t p = Pixel(src.GetView(), x, 1);
        // Premultiplied white has every colour equal to its alpha, for instance 128 and 128 at
        // half coverage. Averaging the straight colours first and multiplying afterwards would
        // give about 64 with alpha 128.
        EXPECT_NEAR(Channel(p, 0), Channel(p, 3), 1) << x;
    }
}

TEST(FrameSrcImage, AFileHeldDecodedIsSharedForTheSameSize)
{
    const QString path = renderfix::Save(renderfix::Solid(200, 150, QColor(100, 100, 100)), "shared.png");
    {
        // Sources opening the file at the same time decode it once; each adjusts its own copy.
        constexpr int kSources = 4;
        // Declared inside the block so that these sources are destroyed before the share is
        // checked for held pictures below.
        CFrameSrcImage sources[kSources];
        std::vector<std::thread> openers;
        for (int i = 0; i < kSources; ++i)
            openers.emplace_back([&sources, &path, i] { sources[i].OpenFile(path, 0, 0, false, i == 1 ? 0.2 : 0.0, 0); });
        // The openers drop the result of OpenFile, so HasPicture is checked on this thread once
        // all of them have finished.
        for (std::thread& t : openers)
            t.join();
        for (const CFrameSrcImage& src : sources) {
            ASSERT_TRUE(src.HasPicture());
            // Separate decodes would give equal colours too; only the same address shows that one
            // block is shared.
            EXPECT_EQ(src.GetView().pixels, sources[0].GetView().pixels);
            EXPECT_EQ(Pixel(src.GetView(), 5, 5), 0xFF646464u);
        }
        // Work view (45, 45) is picture pixel (5, 5) beyond the 40 pixel margin. Brightness 0.2
        // adds 0.2 x 255 = 51, so source 1 reads 151 while the others keep 100.
        EXPECT_EQ(Channel(Pixel(sources[0].GetWorkView(), 45, 45), 1), 100);
        EXPECT_EQ(Channel(Pixel(sources[1].GetWorkView(), 45, 45), 1), 151);

        // Another size is another picture.
        CFrameSrcImage smaller;
        ASSERT_TRUE(smaller.OpenFile(path, 100, 100, false, 0, 0));
        EXPECT_NE(smaller.GetView().pixels, sources[0].GetView().pixels);
        EXPECT_EQ(smaller.GetView().width, 100);

        // The file changed on disk: decoded anew.
        renderfix::Save(renderfix::Solid(220, 150, QColor(0, 0, 250)), "shared.png");
        CFrameSrcImage changed;
        ASSERT_TRUE(changed.OpenFile(path, 0, 0, false, 0, 0));
        // The old block is still held by the earlier sources, so the new one cannot have reused
        // its address.
        EXPECT_NE(changed.GetView().pixels, sources[0].GetView().pixels);
        EXPECT_EQ(Pixel(changed.GetView(), 5, 5), 0xFF0000FAu);
        EXPECT_EQ(Pixel(sources[2].GetView(), 5, 5), 0xFF646464u);

        // Replaced by a picture of the same byte size and modification time (renamed over
        // it, as unzip or rsync leave it): decoded anew too.
        const QString bmp = renderfix::Save(renderfix::Solid(40, 30, QColor(100, 100, 100)), "same.bmp");
        CFrameSrcImage grey;
        ASSERT_TRUE(grey.OpenFile(bmp, 0, 0, false, 0, 0));
        const QString other = renderfix::Save(renderfix::Solid(40, 30, QColor(0, 250, 0)), "other.bmp");
        // Guards the premise of this case: if the sizes differed, a check of size alone would
        // notice the change.
        ASSERT_EQ(QFileInfo(other).size(), QFileInfo(bmp).size());
        {
            QFile f(other);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // QFile sets file times only on an open file, and the enclosing block closes it again
            // before the rename.
            ASSERT_TRUE(f.setFileTime(QFileInfo(bmp).lastModified(), QFileDevice::FileModificationTime));
        }
        // A rename keeps the modification time, so path, size and time all match the earlier
        // picture although the path now leads to another file.
        ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(bmp).constData()), 0);
        CFrameSrcImage green;
        ASSERT_TRUE(green.OpenFile(bmp, 0, 0, false, 0, 0));
        EXPECT_NE(green.GetView().pixels, grey.GetView().pixels);
        EXPECT_EQ(Pixel(green.GetView(), 5, 5), 0xFF00FA00u);
    }
    // Nothing is kept once no source holds a picture.
    EXPECT_EQ(CPictureShare::Instance().CountHeld(), 0);
    CFrameSrcImage missing;
    EXPECT_FALSE(missing.OpenFile(renderfix::Dir() + "/not-there.png", 0, 0, false, 0, 0));
    // A failed open must not leave an entry behind in the share.
    EXPECT_EQ(CPictureShare::Instance().CountHeld(), 0);
}

// x and y move the crop's centre away from the picture's centre, and w and h are its size, all as
// fractions of the picture. With x 0.25 and w 0.5 on 640 pixels, the centre is 320 + 160 = 480 and
// the width 320, giving 320 to 640. A crop wholly outside, or one with a NaN, is empty.
TEST(FrameSrc, CropFromCentreOffsetAndSize)
{
    const auto png = renderfix::Encode(renderfix::Solid(640, 480, QColor(0, 0, 255)), "PNG");
    CFrameSrcImage src;
    ASSERT_TRUE(OpenBytes(src, png));
    struct {
        double x, y, w, h;
        PixelRect crop;
    } const table[] = {
        {0, 0, 1, 1, {0, 0, 640, 480}},
        {0.25, 0, 0.5, 1, {320, 0, 640, 480}},
        {0, 0.25, 1, 0.5, {0, 240, 640, 480}}, // y runs downwards
        {0.5, 0, 1, 1, {320, 0, 640, 480}},     // cut by the picture's edge
        {2, 0, 1, 1, {}},                       // outside
        {0, 0, std::nan(""), 1, {}},
    };
    for (const auto& row : table) {
        // Each call counts from the whole picture, not from the crop left by the row before.
        src.SetCrop(row.x, row.y, row.w, row.h);
        EXPECT_EQ(src.GetCrop(), row.crop) << row.x << "," << row.y << "," << row.w << "," << row.h;
        if (!row.crop.IsEmpty()) {
            EXPECT_EQ(src.GetWorkView().width, row.crop.Width() + 80);
            EXPECT_EQ(src.GetWorkView().height, row.crop.Height() + 80);
        }
    }
}

TEST(FrameSrc, BorderBandsAroundTheCrop)
{
    const auto png = renderfix::Encode(renderfix::Solid(200, 200, QColor(0, 0, 255)), "PNG");
    CFrameSrcImage src;
    ASSERT_TRUE(OpenBytes(src, png));
    src.SetBorder(true);
    src.SetCrop(0, 0, 0.5, 0.2); // 100 x 40: bands of 2 pixels
    const CBmpView* mask = src.GetBorderView();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->width, 100);
    EXPECT_EQ(mask->height, 40);
    EXPECT_EQ(Pixel(*mask, 1, 20), CFrameSrc::kBorderColour);
    EXPECT_EQ(Pixel(*mask, 2, 20), 0u);
    EXPECT_EQ(Pixel(*mask, 50, 1), CFrameSrc::kBorderColour);
    EXPECT_EQ(Pixel(*mask, 50, 38), CFrameSrc::kBorderColour);
    EXPECT_EQ(Pixel(*mask, 97, 20), 0u);
    EXPECT_EQ(Pixel(*mask, 98, 20), CFrameSrc::kBorderColour);

    src.SetCrop(0, 0, 0.01, 0.5); // 2 x 100: too narrow for a mask
    EXPECT_EQ(src.GetBorderView(), nullptr);
    // The whole picture is wide enough for a mask, so the null that follows comes from switching
    // the border off and not from the narrow crop.
    src.SetCrop(0, 0, 1, 1);
    src.SetBorder(false);
    EXPECT_EQ(src.GetBorderView(), nullptr);
}

TEST(FrameSrc, AdjustmentsIntoTheWorkCopy)
{
    const auto png = renderfix::Encode(renderfix::Solid(16, 16, QColor(160, 160, 160)), "PNG");
    // Brightness adds 255 times its value and contrast scales the distance from 128: 160 is 32
    // above, so doubling gives 192 and halving gives 144. Results are limited to the channel
    // range, as brightness -1 shows: 160 - 255 ends at 0.
    struct {
        double brightness, contrast;
        int value;
    } const table[] = {
        {0.000005, 0, 160}, // below the threshold: copied unchanged
        {0, 1, 192},        // factor 2 about 128
        {0, -1, 144},       // factor 0.5
        {0.2, 0, 211},      // + 51
        {-1, 0, 0},
    };
    for (const auto& row : table) {
        CFrameSrcImage src;
        ASSERT_TRUE(OpenBytes(src, png, 0, 0, false, row.brightness, row.contrast));
        const std::uint32_t p = Pixel(src.GetWorkView(), 45, 45);
        EXPECT_NEAR(Channel(p, 1), row.value, 1) << row.brightness << " " << row.contrast;
        EXPECT_EQ(Channel(p, 3), 255);
        EXPECT_EQ(Pixel(src.GetWorkView(), 39, 45), 0u); // the margin stays clear
        EXPECT_EQ(Pixel(src.GetView(), 5, 5), 0xFFA0A0A0u); // the decoded picture is never changed
    }
    // Brightening a translucent picture keeps its colours within their alpha.
    const auto glass = renderfix::Encode(renderfix::Solid(16, 16, QColor(200, 200, 200, 100)), "PNG");
    CFrameSrcImage src;
    // Premultiplied, this grey is 200 x 100 / 255, about 78, under an alpha of 100. Brightness 0.8
    // alone would add 204, so without a limit at alpha the colours would exceed it and no longer
    // be valid premultiplied values.
    ASSERT_TRUE(OpenBytes(src, glass, 0, 0, false, 0.8, 0.5));
    const std::uint32_t p = Pixel(src.GetWorkView(), 45, 45);
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(Channel(p, c), Channel(p, 3));
}

// Every pixel of the margin around the work view's picture is clear.
bool MarginClear(const CBmpView& work)
{
    // The literal 40, 45 and 80 used with work views in these tests rely on this margin being 40.
    constexpr int m = CFrameSrcImage::kMargin;
    for (int y = 0; y < work.height; ++y) {
        for (int x = 0; x < work.width; ++x) {
            // The picture covers m up to but not including width - m, and likewise for rows.
            // Outside it all four channels must be zero, alpha included.
            const bool inside = x >= m && x < work.width - m && y >= m && y < work.height - m;
            if (!inside && Pixel(work, x, y) != 0u)
                return false;
        }
    }
    return true;
}

TEST(FrameSrcImage, TheWholeUnadjustedPictureIsDrawnFromItsOwnBlock)
{
    // However it was decoded (reduced, at its own size, from a file another source holds), a
    // picture shown whole and unadjusted is drawn from its decoded block: no second copy of
    // it is held, the sources sharing it share that too, and the margin is clear.
    const QString path = renderfix::Save(renderfix::Solid(300, 200, QColor(30, 60, 90)), "whole.png");
    const auto jpeg = fixtures::EncodeJpeg(fixtures::Grey(400, 300, 120), 90);
    const auto png = renderfix::Encode(renderfix::Solid(64, 48, QColor(250, 0, 0, 128)), "PNG");
    // One source per way of decoding: reduced from JPEG, at its own size from memory, and two
    // sharing one file.
    CFrameSrcImage sources[4];
    ASSERT_TRUE(sources[0].OpenData(jpeg.data(), jpeg.size(), 100, 100, false, 0, 0));
    ASSERT_TRUE(OpenBytes(sources[1], png));
    ASSERT_TRUE(sources[2].OpenFile(path, 0, 0, false, 0, 0));
    ASSERT_TRUE(sources[3].OpenFile(path, 0, 0, false, 0, 0));
    EXPECT_EQ(sources[2].GetWorkView().pixels, sources[3].GetWorkView().pixels);
    for (int i = 0; i < 4; ++i) {
        const CFrameSrcImage& src = sources[i];
        const CBmpView& view = src.GetView();
        const CBmpView& work = src.GetWorkView();
        ASSERT_EQ(work.width, view.width + 80) << i;
        ASSERT_EQ(work.height, view.height + 80) << i;
        EXPECT_EQ(work.stride, view.stride) << i;
        // The picture starts 40 rows down and 40 pixels of 4 bytes along, inside the same block as
        // the margin. The stride is widened to a signed type so that the offset also works for a
        // negative stride.
        EXPECT_EQ(work.pixels + 40 * static_cast<std::ptrdiff_t>(work.stride) + 4 * 40, view.pixels) << i;
        // A separate work copy would add at least a block of this size to the decoded pixels, so
        // the limit fails if one is kept.
        EXPECT_LE(src.GetPictureBytes(), std::size_t(work.stride) * std::size_t(work.height)) << i;
        EXPECT_EQ(Pixel(work, 45, 45), Pixel(view, 5, 5)) << i;
        EXPECT_EQ(Pixel(work, 40 + view.width - 1, 40 + view.height - 1), Pixel(view, view.width - 1, view.height - 1));
        EXPECT_TRUE(MarginClear(work)) << i;
    }

    // An adjustment or a crop draws from a copy of its own, the decoded picture unchanged;
    // back to whole and unadjusted, the copy goes.
    CFrameSrcImage& src = sources[2];
    const Ipp8u* decoded = src.GetView().pixels;
    src.ApplyAdjust(false, 0.2, 0.0);
    // The 160 is 40 pixels of 4 bytes. An adjusted work view has to lie elsewhere, because writing
    // into the shared block would also change what sources[3] shows.
    EXPECT_NE(src.GetWorkView().pixels + 40 * static_cast<std::ptrdiff_t>(src.GetWorkView().stride) + 160, decoded);
    EXPECT_EQ(Channel(Pixel(src.GetWorkView(), 45, 45), 1), 111);
    EXPECT_EQ(Pixel(src.GetView(), 5, 5), 0xFF1E3C5Au);
    EXPECT_EQ(Pixel(sources[3].GetWorkView(), 45, 45), 0xFF1E3C5Au);
    EXPECT_TRUE(MarginClear(src.GetWorkView()));
    src.ApplyAdjust(false, 0.0, 0.0);
    EXPECT_EQ(src.GetWorkView().pixels, sources[3].GetWorkView().pixels);
    // The centre moves to 150 + 75 = 225 and the width is 150, so columns 150 to 300 remain. Real
    // picture pixels lie left of that edge, and the margin must be clear instead of showing them.
    src.SetCrop(0.25, 0.0, 0.5, 1.0);
    EXPECT_EQ(src.GetWorkView().width, 150 + 80);
    EXPECT_TRUE(MarginClear(src.GetWorkView()));
    EXPECT_EQ(Pixel(src.GetWorkView(), 45, 45), 0xFF1E3C5Au);
    src.SetCrop(0.0, 0.0, 1.0, 1.0);
    EXPECT_EQ(src.GetWorkView().pixels, sources[3].GetWorkView().pixels);
}

TEST(ClipPipeline, DrawsOnlyWhenSomethingChanged)
{
    const auto png = renderfix::Encode(renderfix::Solid(40, 30, QColor(0, 200, 0)), "PNG");
    CFrameSrcImage src;
    ASSERT_TRUE(OpenBytes(src, png));
    CClipPipeline clip(80, 60, true, 1.0, &src, 1, 0, 0);
    EXPECT_FALSE(clip.InRange(0)); // a fresh clip spans nothing
    EXPECT_FALSE(clip.InRange(-1));
    clip.GetPlacement().Update();
    EXPECT_DOUBLE_EQ(clip.GetPlacement().scaleX, 2.0);

    CBmpView* layer = nullptr;
    clip.GetBuffer().GetView(&layer);
    const CClipTransform t = clip.ToStored({});
    // Blue painted over the layer acts as a marker: a redraw replaces it with the green picture,
    // so blue that survives means the draw was skipped.
    auto mark = [&] { layer->Fill(0xFF0000FFu); };
    auto marked = [&] { return Pixel(*layer, 40, 30) == 0xFF0000FFu; };

    src.DrawIfChanged(clip.GetAnimator(), 0, t);
    EXPECT_FALSE(marked());
    EXPECT_TRUE(renderfix::Near(Pixel(*layer, 40, 30), 0xFF00C800u));
    mark();
    // Only the frame number differs here, and that alone must not cause a redraw.
    src.DrawIfChanged(clip.GetAnimator(), 5, t);
    EXPECT_TRUE(marked()); // same values: not drawn again

    CClipTransform moved = t;
    moved.x += 1.0;
    src.DrawIfChanged(clip.GetAnimator(), 5, moved);
    EXPECT_FALSE(marked());
    mark();
    // The transform stays the same from here on, so the redraw must come from a change the source
    // itself has noted.
    src.ApplyAdjust(false, 0.1, 0);
    src.DrawIfChanged(clip.GetAnimator(), 5, moved);
    EXPECT_FALSE(marked()); // the picture changed
    mark();
    src.SetOrientation(2);
    src.DrawIfChanged(clip.GetAnimator(), 5, moved);
    EXPECT_FALSE(marked());

    CClipTransform clear = moved;
    clear.opacity = 0.0;
    // The layer still holds the picture from the last draw, so zero pixels show that it was
    // cleared and not merely left alone.
    src.DrawIfChanged(clip.GetAnimator(), 5, clear);
    EXPECT_EQ(Pixel(*layer, 40, 30), 0u);
    EXPECT_TRUE(clip.GetBuffer().Dirty().IsEmpty());
}

TEST(ClipPipeline, UnitsRoundTrip)
{
    const auto png = renderfix::Encode(renderfix::Solid(40, 20, QColor(0, 0, 0)), "PNG");
    CFrameSrcImage src;
    ASSERT_TRUE(OpenBytes(src, png));
    src.SetOrientation(1);
    CClipPipeline clip(100, 50, true, 1.0, &src, 1, 0, 0);
    clip.GetPlacement().Update();
    const CClipParams in{0.25, -0.1, 1.5, 2.0, 0.5, 0.4};
    // Stored positions are in output pixels: 0.25 x 100 = 25 and -0.1 x 50 = -5. Opacity becomes
    // 0.4 x 255 = 102.
    const CClipTransform stored = clip.ToStored(in);
    EXPECT_DOUBLE_EQ(stored.x, 25.0);
    EXPECT_DOUBLE_EQ(stored.y, -5.0);
    EXPECT_DOUBLE_EQ(stored.opacity, 102.0);
    // Rotation is given in half turns, and orientation 1 takes off a quarter turn, so 0.5 is
    // stored as 0. FromStored has to add it back.
    EXPECT_NEAR(stored.rotation, 0.5 * 3.141592653589793 - 3.141592653589793 / 2, 1e-12);
    const CClipParams out = clip.FromStored(stored);
    EXPECT_NEAR(out.posX, in.posX, 1e-12);
    EXPECT_NEAR(out.posY, in.posY, 1e-12);
    EXPECT_NEAR(out.scaleX, in.scaleX, 1e-12);
    EXPECT_NEAR(out.scaleY, in.scaleY, 1e-12);
    EXPECT_NEAR(out.rotation, in.rotation, 1e-12);
    EXPECT_NEAR(out.opacity, in.opacity, 1e-12);
}

// Identifies frames by the number drawn in the picture, so a wrong seek shows up even if the
// source reports success. Backends are registered once for the suite, and a failed assertion in
// SetUp keeps the test body from running.
class FrameSrcVideoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterVideoBackends(); }
    void SetUp() override
    {
        path = vidfix::SmallAvi("numbers.avi");
        ASSERT_FALSE(path.isEmpty());
    }
    // The number shown in the clip's layer.
    static int Shown(CClipPipeline& clip)
    {
        CBmpView* layer = nullptr;
        clip.GetBuffer().GetView(&layer);
        return vidfix::FrameNumber(layer->pixels, layer->SignedStride(), layer->width, layer->height);
    }
    QString path;
};

// The range from 1 to 2 seconds at 25 frames per second covers source frames 25 to 49. Relative
// frame 10 shows 25 + 10 = 35, and anything past the end holds frame 49. The last row steps back
// to 28 after the end was reached, which needs a backward seek.
TEST_F(FrameSrcVideoTest, FramesFollowTheRangeAndRate)
{
    CFrameSrcVideo src;
    src.SetOutputRate(25.0);
    ASSERT_TRUE(src.Open(path, {1.0, 2.0, 0.0, -1.0, false, true}));
    EXPECT_EQ(src.GetCrop(), (PixelRect{0, 0, 64, 48}));
    CClipPipeline clip(64, 48, true, 1.0, &src, 3, 0, 0);
    clip.GetPlacement().Update();
    const CClipTransform t = clip.ToStored({});
    struct {
        int relative, shown;
    } const table[] = {{0, 25}, {10, 35}, {24, 49}, {25, 49}, {80, 49}, {3, 28}};
    for (const auto& row : table) {
        // Rows 25 and 80 repeat frame 49, and the call must return true for them as well.
        ASSERT_TRUE(src.DrawIfChanged(clip.GetAnimator(), row.relative, t));
        EXPECT_EQ(Shown(clip), row.shown) << row.relative;
    }
    // Output at 50 frames per second: every source frame shows twice.
    src.SetOutputRate(50.0);
    // The timing is given again after the rate change and before drawing. Relative frame 10 is now
    // 0.2 seconds in, so 1.2 seconds of source, which is frame 30.
    ASSERT_TRUE(src.SetTiming({1.0, 2.0, 0.0, -1.0, false, true}));
    src.DrawIfChanged(clip.GetAnimator(), 10, t);
    EXPECT_EQ(Shown(clip), 30);
    EXPECT_FALSE(CFrameSrcVideo().Open(renderfix::Dir() + "/none.avi", {}));
}

} // namespace
