/*
 * Turns pictures and video frames into premultiplied 32-bit pixels and hands them to a clip
 * animator, skipping the draw while nothing has changed. Opening a source sets m_view and m_crop;
 * Prepare derives the pixels to draw from these two, and DrawOutput records the transform and
 * marker that NeedsDraw compares next time. Stills are decoded into a block with a clear margin,
 * and adjustments go into a separate work buffer because that block may be shared. Video frames
 * are borrowed from the reader and attached again before a draw. SetCrop measures in pixels of
 * m_view, so a source has to be open first.
 */
#include "render/FrameSrc.h"

#include "media/AnyDecoder.h"
#include "media/ImageFilters.h"
#include "platform/LangPack.h"
#include "media/PictureShare.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Pixels from a fraction, bounded so that far-off or broken values cannot overflow.
long long ToPixels(double v)
{
    // NaN would pass through std::clamp unchanged, and converting it to an integer is undefined,
    // so non-finite input becomes 0. Truncation goes towards zero: -2.7 gives -2.
    if (!std::isfinite(v))
        return 0;
    return static_cast<long long>(std::clamp(std::trunc(v), -1e9, 1e9));
}

bool HasTranslucency(const Ipp8u* lowest, int step, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        // All alpha bytes of a row and-ed together: 255 only when the row is opaque.
        const Ipp8u* row = lowest + static_cast<std::ptrdiff_t>(y) * step;
        std::uint32_t all = 0xFFFFFFFFu;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            // memcpy reads the four bytes without alignment or aliasing trouble. In little-endian
            // memory alpha, the fourth byte, lands in the top eight bits, which the shift by 24
            // below relies on.
            std::memcpy(&pixel, row + 4 * x, 4);
            all &= pixel;
        }
        if ((all >> 24) != 0xFF)
            return true;
    }
    return false;
}

// Keeps adjusted colours inside their alpha, so the pixels stay valid premultiplied ones.
void ClampToAlpha(Ipp8u* lowest, int step, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        Ipp8u* p = lowest + static_cast<std::ptrdiff_t>(y) * step;
        for (int x = 0; x < width; ++x, p += 4) {
            // With alpha 100, a colour byte of 130 becomes 100. An opaque pixel cannot exceed its
            // alpha, so it is skipped.
            const Ipp8u a = p[3];
            if (a == 255)
                continue;
            p[0] = std::min(p[0], a);
            p[1] = std::min(p[1], a);
            p[2] = std::min(p[2], a);
        }
    }
}

// A block for a picture of width x height inside a clear margin of kMargin pixels: the
// pointer addresses the picture's lowest-addressed pixel and keeps the whole block alive.
std::shared_ptr<Ipp8u> MakeMarginBlock(int width, int height, int* step)
{
    constexpr int m = CFrameSrcImage::kMargin;
    // Tested by subtraction, because adding the two margins to a width near the int limit would
    // itself overflow.
    if (width < 1 || height < 1 || width > std::numeric_limits<int>::max() - 2 * m ||
        height > std::numeric_limits<int>::max() - 2 * m)
        return nullptr;
    const int W = width + 2 * m, H = height + 2 * m;
    CVexaBlock block(CVexa::ippiMalloc_8u_C4(W, H, step));
    if (!block)
        return nullptr;
    CBmpView all;
    all.Attach(block.get(), W, H, *step);
    // Just the four margin strips are cleared; the picture area stays uninitialised until the
    // caller fills it. A 100 x 50 picture gets a 180 x 130 block, cleared outside columns 40..139
    // and rows 40..89.
    const PixelRect bands[4] = {{0, 0, W, m}, {0, H - m, W, H}, {0, m, m, H - m}, {W - m, m, W, H - m}};
    for (const PixelRect& band : bands)
        all.Fill(0, &band);
    // The returned pointer shares ownership with this one but points 40 rows and 160 bytes further
    // in. The deleter therefore still receives the address that the allocator returned.
    const std::shared_ptr<Ipp8u> owner(block.release(), CVexaFree());
    return std::shared_ptr<Ipp8u>(owner, owner.get() + static_cast<std::ptrdiff_t>(m) * *step + 4 * m);
}

} // namespace

// --- CFrameSrc ---

CFrameSrc::~CFrameSrc() = default;

void CFrameSrc::SetCrop(double x, double y, double fw, double fh)
{
    const int W = m_view.width, H = m_view.height;
    const long long rw = ToPixels(W * fw), rh = ToPixels(H * fh);
    const long long cx = W / 2 + ToPixels(W * x), cy = H / 2 + ToPixels(H * y);
    // For a width of 1920, x 0.25 and fw 0.5: rw is 960, cx is 960 + 480 = 1440, so the crop runs
    // from 960 to 1920. The bounds of 2^30 keep the casts to int below in range.
    const long long left = std::clamp(cx - rw / 2, -(1LL << 30), 1LL << 30);
    const long long top = std::clamp(cy - rh / 2, -(1LL << 30), 1LL << 30);
    const long long right = std::clamp(left + rw, -(1LL << 30), 1LL << 30);
    const long long bottom = std::clamp(top + rh, -(1LL << 30), 1LL << 30);
    const PixelRect r{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                      static_cast<int>(bottom)};
    // m_crop has to be set before Prepare runs, since the image source's override reads the member
    // and not its argument.
    m_crop = r.Intersect(m_view.Bounds());
    m_changed = true;
    Prepare(m_crop);
    BuildBorderMask();
}

void CFrameSrc::SetOrientation(int code)
{
    m_orientation = code;
    m_changed = true;
}

void CFrameSrc::SetBorder(bool on)
{
    m_border = on;
    BuildBorderMask();
}

void CFrameSrc::Prepare(const PixelRect& crop)
{
    // An empty crop has to leave an empty view, which DrawOutput turns into a cleared layer,
    // rather than the view of the previous crop.
    if (crop.IsEmpty() || !m_view.pixels)
        m_cropView = CBmpView();
    else
        m_cropView.Attach(m_view.GetRectStart(crop), crop.Width(), crop.Height(), m_view.SignedStride());
}

void CFrameSrc::BuildBorderMask()
{
    // The view goes first because it points into m_maskPixels. Returning early below then leaves
    // no mask, which DrawBorder treats as nothing to draw.
    m_maskView.reset();
    m_maskPixels.reset();
    if (!m_border || m_crop.IsEmpty())
        return;
    const int w = m_crop.Width(), h = m_crop.Height();
    if (w < 3 || h < 3)
        return;
    // Five percent of the shorter side, rounded up so that a band is at least one pixel: a 200 x
    // 90 crop gives 4.5, hence 5.
    const int b = static_cast<int>(std::ceil(std::min(w, h) * 0.05));
    int step = 0;
    m_maskPixels.reset(CVexa::ippiMalloc_8u_C4(w, h, &step));
    if (!m_maskPixels)
        return;
    m_maskView = std::make_unique<CBmpView>();
    // The mask takes the row order of the picture, so that the same transform places both alike.
    m_maskView->Attach(m_maskPixels.get(), w, h, m_view.bottomUp ? -step : step);
    m_maskView->Fill(0);
    const PixelRect bands[4] = {{0, 0, w, b}, {0, h - b, w, h}, {0, 0, b, h}, {w - b, 0, w, h}};
    for (const PixelRect& band : bands)
        m_maskView->Fill(kBorderColour, &band);
}

bool CFrameSrc::DrawIfChanged(CClipAnimator& animator, int, const CClipTransform& t)
{
    if (NeedsDraw(t, 0)) {
        const CBmpView* output = GetOutputView();
        DrawOutput(animator, output ? *output : CBmpView(), t, 0);
    }
    return true;
}

bool CFrameSrc::NeedsDraw(const CClipTransform& t, long long marker) const
{
    // m_drawn covers the first call, whose transform may equal the default m_last. The comparison
    // is exact, so even a tiny change of the transform draws again.
    return m_changed || !m_drawn || !(t == m_last) || marker != m_lastMarker;
}

void CFrameSrc::DrawOutput(CClipAnimator& animator, const CBmpView& output, const CClipTransform& t, long long marker)
{
    // A source without pixels (or a failed warp) leaves an empty layer, not a failed frame.
    if (output.pixels && output.width > 0 && output.height > 0)
        animator.Draw(output, t.x, t.y, t.scaleX, t.scaleY, t.rotation, t.opacity);
    else
        animator.Clear();
    // Recorded after a Clear as well, so an empty source does not clear its layer again for each
    // unchanged frame.
    m_last = t;
    m_lastMarker = marker;
    m_drawn = true;
    m_changed = false;
}

bool CFrameSrc::DrawBorder(CClipAnimator& animator, const CClipTransform& t)
{
    if (!m_maskView)
        return true;
    animator.Draw(*m_maskView, t.x, t.y, t.scaleX, t.scaleY, t.rotation, 255.0);
    // The animator was just given the mask while m_last still describes the picture. Without this
    // flag, DrawIfChanged with the same transform would skip the picture.
    m_changed = true;
    return true;
}

// --- CFrameSrcImage ---

CFrameSrcImage::~CFrameSrcImage() = default;

void CFrameSrcImage::Reset()
{
    // Views are emptied along with the memory they point into. Releasing m_decodedPixels drops
    // this source's reference alone, so another holder of a shared picture keeps its pixels.
    // Adjustment values, orientation and the border switch survive.
    m_view = CBmpView();
    m_cropView = CBmpView();
    m_workView = CBmpView();
    m_decodedPixels.reset();
    m_margin = 0;
    m_workPixels.reset();
    m_crop.SetEmpty();
    m_maskView.reset();
    m_maskPixels.reset();
    m_changed = true;
}

bool CFrameSrcImage::SetPicture(int width, int height, bool bottomUp)
{
    int step = 0;
    m_decodedPixels = MakeMarginBlock(width, height, &step);
    if (!m_decodedPixels)
        return false;
    m_margin = kMargin;
    // The pointer is the lowest address in either row order; a negative stride is what marks the
    // picture as bottom-up.
    m_view.Attach(m_decodedPixels.get(), width, height, bottomUp ? -step : step);
    m_crop = m_view.Bounds();
    m_changed = true;
    return true;
}

bool CFrameSrcImage::OpenWith(PLAnyDecoder& decoder, int rw, int rh)
{
    const int w0 = decoder.GetWidth(), h0 = decoder.GetHeight();
    if (w0 <= 0 || h0 <= 0)
        return false;
    // The whole picture decoded once into a block of our own, rows in memory order, inside the
    // clear margin that drawing it needs.
    int step = 0;
    std::shared_ptr<Ipp8u> whole = MakeMarginBlock(w0, h0, &step);
    if (!whole)
        return false;
    bool bottomUp = false;
    try {
        if (decoder.IsVideo()) {
            int stride = 0;
            const uint8_t* frame = decoder.GetFrame(0, &stride);
            // Copying with the absolute stride keeps the rows in memory order, so a bottom-up
            // frame stays bottom-up and only the sign of its stride is carried on in bottomUp.
            if (!frame || CVexa::ippiCopy_8u_C4R(frame, std::abs(stride), whole.get(), step, {w0, h0}) != ippStsNoErr)
                return false;
            bottomUp = stride < 0;
        } else {
            PLWrapBmp target(whole.get(), 32, w0, h0, step);
            decoder.GetImage(target);
        }
    } catch (const PLTextException&) {
        return false;
    }
    // Straight alpha is premultiplied before the picture is averaged down, so transparent
    // pixels lend no colour to the edges.
    if (decoder.HasAlpha() && HasTranslucency(whole.get(), step, w0, h0) &&
        CVexa::ippiAlphaPremul_8u_AC4IR(whole.get(), step, {w0, h0}) != ippStsNoErr)
        return false;

    int w = 0, h = 0;
    PLReducedSize(w0, h0, rw, rh, &w, &h);
    if (w == w0 && h == h0) {
        m_decodedPixels = std::move(whole);
        m_margin = kMargin;
        m_view.Attach(m_decodedPixels.get(), w0, h0, bottomUp ? -step : step);
        m_crop = m_view.Bounds();
        m_changed = true;
        return true;
    }
    // Reduced by the area each target pixel covers (Qt's smooth scaling averages it).
    const QImage from(whole.get(), w0, h0, step, QImage::Format_ARGB32_Premultiplied);
    const QImage reduced = from.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A failed scaling yields a null image of width 0, which the size test catches. The scaled
    // rows are still in memory order, so bottomUp applies to them unchanged.
    if (reduced.width() != w || reduced.height() != h || !SetPicture(w, h, bottomUp))
        return false;
    return CVexa::ippiCopy_8u_C4R(reduced.constBits(), static_cast<int>(reduced.bytesPerLine()), m_view.pixels,
                                  m_view.stride, {w, h}) == ippStsNoErr;
}

bool CFrameSrcImage::OpenFile(const QString& path, int rw, int rh, bool autoLevels, double brightness,
                              double contrast)
{
    Reset();
    // What is shared is the decoded picture before adjustment. Brightness, contrast and auto
    // levels are applied afterwards, into this source's own work buffer, so holders of one picture
    // can differ in them.
    const CPictureShare::Picture picture = CPictureShare::Instance().Get(path, rw, rh, [&] {
        CPictureShare::Picture decoded;
        PLAnyDecoder decoder;
        if (rw > 0 && rh > 0)
            decoder.SetRequestedSize(rw, rh);
        if (decoder.OpenFile2(path) && OpenWith(decoder, rw, rh))
            decoded = {m_decodedPixels, m_view.width, m_view.height, m_view.SignedStride(), m_margin};
        decoder.Close();
        return decoded;
    });
    // The lambda decodes through this object's own members, and a failed decode can leave a block
    // behind in them. Resetting again gives the same starting state whether the lambda ran, failed
    // or was not needed.
    Reset();
    if (!picture.pixels)
        return false;
    m_decodedPixels = picture.pixels;
    m_margin = picture.margin;
    m_view.Attach(m_decodedPixels.get(), picture.width, picture.height, picture.stride);
    m_crop = m_view.Bounds();
    m_changed = true;
    ApplyAdjust(autoLevels, brightness, contrast);
    BuildBorderMask();
    return true;
}

bool CFrameSrcImage::OpenData(const std::uint8_t* bytes, std::size_t size, int rw, int rh, bool autoLevels,
                              double brightness, double contrast)
{
    Reset();
    if (!bytes || size == 0)
        return false;
    PLAnyDecoder decoder;
    if (rw > 0 && rh > 0)
        decoder.SetRequestedSize(rw, rh);
    PLMemSource source(bytes, size);
    bool ok = false;
    try {
        decoder.Open(source);
        ok = OpenWith(decoder, rw, rh);
    } catch (const PLTextException&) {
        ok = false;
    }
    // Closed here, while the memory source still exists: source is declared after decoder and is
    // therefore destroyed before it.
    decoder.Close();
    // OpenWith may already have installed a block through SetPicture when its last copy fails, so
    // the members are cleared again.
    if (!ok) {
        Reset();
        return false;
    }
    ApplyAdjust(autoLevels, brightness, contrast);
    BuildBorderMask();
    return true;
}

bool CFrameSrcImage::OpenBitmap(int id)
{
    Reset();
    const QImage picture = platform::LangPack::Instance().Picture(id);
    if (picture.isNull())
        return false;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    if (!SetPicture(argb.width(), argb.height(), false))
        return false;
    // The AC4 copy below writes the three colour channels and leaves alpha alone, so the 255
    // filled in here is what makes the picture opaque.
    m_view.Fill(0xFF000000u);
    CVexa::ippiCopy_8u_AC4R(argb.constBits(), static_cast<int>(argb.bytesPerLine()), m_view.pixels, m_view.stride,
                            {argb.width(), argb.height()});
    ApplyAdjust(false, 0.0, 0.0);
    BuildBorderMask();
    return true;
}

bool CFrameSrcImage::EnsureWorkBuffer()
{
    // An empty crop still gets an 80 x 80 buffer, all margin, which draws as nothing.
    const int w = std::max(m_crop.Width(), 0) + 2 * kMargin;
    const int h = std::max(m_crop.Height(), 0) + 2 * kMargin;
    // m_workPixels is tested because the work view may be showing the decoded block at the very
    // same size. Reusing it then would write adjustments into a picture that other sources may
    // share.
    if (m_workPixels && m_workView.width == w && m_workView.height == h && m_workView.bottomUp == m_view.bottomUp)
        return true;
    int step = 0;
    m_workPixels.reset(CVexa::ippiMalloc_8u_C4(w, h, &step));
    if (!m_workPixels) {
        m_workView = CBmpView();
        return false;
    }
    m_workView.Attach(m_workPixels.get(), w, h, m_view.bottomUp ? -step : step);
    // The margin stays clear: adjustments only ever write the crop inside it.
    m_workView.Fill(0);
    return true;
}

void CFrameSrcImage::Prepare(const PixelRect&)
{
    // Repeats the stored adjustment for the new crop, which ApplyAdjust takes from m_crop.
    ApplyAdjust(m_autoLevels, m_brightness, m_contrast);
}

int CFrameSrcImage::ApplyAdjust(bool autoLevels, double brightness, double contrast)
{
    m_autoLevels = autoLevels;
    m_brightness = brightness;
    m_contrast = contrast;
    m_changed = true;
    const bool plain = std::fabs(brightness) < 0.00001 && std::fabs(contrast) < 0.00001;
    if (HasPicture() && !autoLevels && plain && m_margin >= kMargin && m_crop == m_view.Bounds()) {
        // The whole picture unchanged: drawn from its own block, whose margin is clear.
        m_workPixels.reset();
        // Undoes the offset added by MakeMarginBlock, stepping back 40 rows and 160 bytes to the
        // start of the block. A 1920 x 1080 picture is shown as a view of 2000 x 1160.
        m_workView.Attach(m_view.pixels - static_cast<std::ptrdiff_t>(kMargin) * m_view.stride - 4 * kMargin,
                          m_view.width + 2 * kMargin, m_view.height + 2 * kMargin, m_view.SignedStride());
        return 1;
    }
    // The buffer is ensured before the crop is tested, so that an empty crop swaps the previous
    // work view for a clear one instead of leaving the old pixels on show.
    if (!HasPicture() || !EnsureWorkBuffer() || m_crop.IsEmpty())
        return 1;

    const int w = m_crop.Width(), h = m_crop.Height();
    const Ipp8u* src = m_view.GetRectStart(m_crop);
    const PixelRect inner{kMargin, kMargin, kMargin + w, kMargin + h};
    Ipp8u* dst = m_workView.GetRectStart(inner);
    const int signedStep = m_workView.SignedStride();
    // Auto levels take precedence: brightness and contrast are then stored but not applied. A
    // plain picture arrives here when it is cropped, and is just copied into the margin.
    if (autoLevels || plain) {
        CVexa::ippiCopy_8u_C4R(src, m_view.stride, dst, m_workView.stride, {w, h});
        if (autoLevels) {
            PLWrapBmp bmp(dst, 32, w, h, signedStep);
            PLFilterAutoLev().ApplyInPlace(bmp);
            ClampToAlpha(dst, m_workView.stride, w, h);
        }
        return 1;
    }
    // Both branches meet at 1 for contrast 0, and opposite values cancel out: 0.5 gives 1.5 and
    // -0.5 gives 1 / 1.5. The divisor stays above 1, so it cannot reach zero.
    const double factor = contrast >= 0.0 ? 1.0 + contrast : 1.0 / (1.0 - contrast);
    // Brightness 0.2 gives 51, and values beyond 1 stop at 255.
    const int amount = static_cast<int>(std::lround(std::clamp(brightness, -1.0, 1.0) * 255.0));
    PLWrapBmp from(const_cast<Ipp8u*>(src), 32, w, h, m_view.SignedStride());
    PLWrapBmp to(dst, 32, w, h, signedStep);
    PLFilterContLight(factor, 128, amount).Apply(from, to);
    ClampToAlpha(dst, m_workView.stride, w, h);
    return 1;
}

std::size_t CFrameSrcImage::GetPictureBytes() const
{
    auto bytes = [](const CBmpView& v, const auto& block, int margin) {
        return block ? static_cast<std::size_t>(v.stride) * static_cast<std::size_t>(v.height + 2 * margin)
                     : std::size_t(0);
    };
    // The work view's height already includes its margins, hence the 0. While that view shows the
    // decoded block, m_workPixels is null and the block is counted once. A shared picture is
    // counted in full by each source holding it.
    return bytes(m_view, m_decodedPixels, m_margin) + bytes(m_workView, m_workPixels, 0);
}

// --- CFrameSrcVideo ---

CFrameSrcVideo::~CFrameSrcVideo() = default;

bool CFrameSrcVideo::Open(const QString& path, const CVideoRange& range, int requestedWidth, int requestedHeight)
{
    // The arguments are kept because SetTiming opens the video again with them when loop or hold
    // changes.
    m_path = path;
    m_range = range;
    m_requestedWidth = requestedWidth;
    m_requestedHeight = requestedHeight;
    m_reader.SetRequestedSize(requestedWidth, requestedHeight);
    // The views point into frames owned by the reader, so they are dropped before the reader opens
    // another video.
    m_view = CBmpView();
    m_cropView = CBmpView();
    m_crop.SetEmpty();
    m_changed = true;
    if (!m_reader.OpenTimed(path, range.sourceStart, range.sourceEnd, range.outputStart, range.outputDuration,
                            range.loop, range.hold))
        return false;
    int w = 0, h = 0;
    double aspect = 1.0;
    m_reader.GetSize(&w, &h, &aspect);
    m_pixelAspect = aspect > 0.0 && std::isfinite(aspect) ? aspect : 1.0;
    int frame = 0;
    // A first frame is fetched at once because SetCrop needs its dimensions in m_view; a video
    // that yields none counts as not opened.
    const CBmpView* first = m_reader.GetOutputFrame(&frame);
    if (!first || !Attach(*first)) {
        m_reader.Reset();
        m_view = CBmpView();
        return false;
    }
    SetCrop(0.0, 0.0, 1.0, 1.0);
    return true;
}

bool CFrameSrcVideo::SetTiming(const CVideoRange& range)
{
    m_changed = true;
    if (!m_reader.IsOpen())
        return false;
    if (range.loop == m_range.loop && range.hold == m_range.hold) {
        m_range = range;
        m_reader.SetTiming(range.sourceStart, range.sourceEnd, range.outputStart, range.outputDuration);
        return true;
    }
    // Open resets the crop to the whole frame, so the current one is saved here and put back
    // afterwards, cut to the new frame size.
    const PixelRect crop = m_crop;
    if (!Open(m_path, range, m_requestedWidth, m_requestedHeight))
        return false;
    m_crop = crop.Intersect(m_view.Bounds());
    Prepare(m_crop);
    BuildBorderMask();
    return true;
}

void CFrameSrcVideo::SetOutputRate(double fps)
{
    m_reader.SetOutputRate(fps);
    m_changed = true;
}

bool CFrameSrcVideo::Attach(const CBmpView& frame)
{
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0)
        return false;
    m_view.Attach(frame.pixels, frame.width, frame.height, frame.SignedStride());
    // The intersection is passed on without being stored, so one smaller frame does not shrink the
    // crop for the frames after it.
    Prepare(m_crop.Intersect(m_view.Bounds()));
    return true;
}

bool CFrameSrcVideo::DrawIfChanged(CClipAnimator& animator, int relativeFrame, const CClipTransform& t)
{
    if (!m_reader.IsOpen())
        return true;
    // Passed in as the output frame and replaced by the reader with the source frame, which serves
    // as marker: output frames that map to the same source frame are drawn once.
    int source = relativeFrame;
    const CBmpView* frame = m_reader.GetOutputFrame(&source);
    if (!frame)
        return true; // the layer keeps the last frame drawn
    long long marker = source;
    // Frames on one side of the span share a marker, so a held picture is not warped again and
    // again. With a span of 0 up to 100, output frames 100, 101 and 250 all get -2.
    if (!m_range.loop && (relativeFrame < m_reader.FirstOutputFrame() || relativeFrame >= m_reader.EndOutputFrame()))
        marker = relativeFrame < m_reader.FirstOutputFrame() ? -1 : -2; // a held frame
    // Attach runs after the test, so an unchanged frame costs no rebinding. It refreshes
    // m_cropView, which is what gets drawn.
    if (NeedsDraw(t, marker) && Attach(*frame))
        DrawOutput(animator, m_cropView, t, marker);
    return true;
}
