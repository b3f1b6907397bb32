/*
 * Turns decoded frames into still pictures and scaled blocks, and keeps the registry from which
 * decoders are created. Frames arrive as a lowest-addressed pointer with a signed stride, so each
 * copy or scale has to settle the row order first. Scaling takes its rectangle from PLFitArea,
 * gets pixels through CopyFrameAtTime and copies only colours into the target. The registry is
 * shared behind one mutex, and a back end must be registered before CreateVidDecoder can make its
 * decoder.
 */
#include "media/VidDecoder.h"

#include "media/Vexa.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct Registry {
    std::mutex lock;
    std::map<PLVidBackend, PLVidDecoderFactory> factories;
    QStringList dshowFilters;
};

Registry& TheRegistry()
{
    // Built on first call, so registration works even from another file's static initialisation.
    static Registry registry;
    return registry;
}

} // namespace

void PLVidDecoder::GetImage(PLBmp& bmp)
{
    int stride = 0;
    const uint8_t* frame = GetStillFrame(&stride);
    if (!frame)
        throw PLTextException(PL_ERRDECODER, "GetVideoFrameAtTime failed.");
    CheckTarget(bmp);
    const int height = GetHeight();
    for (int y = 0; y < height; ++y) {
        // With bottom-up rows the top row has the highest address: for height 3 and stride -8, y =
        // 0 reads at offset 16 and y = 2 at 0.
        const ptrdiff_t row = stride < 0 ? ptrdiff_t(height - 1 - y) * -stride : ptrdiff_t(y) * stride;
        std::memcpy(bmp.GetLine(y), frame + row, size_t(GetWidth()) * 4);
    }
}

namespace {

// Decodes straight into the target when the depth matches, else through a temporary bitmap.
void DecodeSameSize(PLVidDecoder& dec, PLBmp& target)
{
    if (target.GetBitsPerPixel() == dec.GetBitsPerPixel()) {
        dec.GetImage(target);
        return;
    }
    // Asking for the target's own depth makes the row lengths match, so whole rows can be copied.
    PLAnyBmp tmp;
    dec.MakeBmp(tmp, target.GetBitsPerPixel());
    for (int y = 0; y < target.GetHeight(); ++y)
        std::memcpy(target.GetLine(y), tmp.GetLine(y), size_t(target.GetBytesPerLine()));
}

} // namespace

const uint8_t* PLVidDecoder::GetStillFrame(int* stride)
{
    // A null at time zero is final; only a failed request at one second is worth a second try.
    const double still = GetDuration() >= 1.0 ? 1.0 : 0.0;
    const uint8_t* frame = GetFrameAtTime(still, stride);
    // A video whose later frames cannot be decoded shows its first one.
    return frame || still == 0.0 ? frame : GetFrameAtTime(0.0, stride);
}

bool PLVidDecoder::OpenFile2(const QString& path)
{
    try {
        // The source is a local and ends with this call, so Open must not keep a reference to it.
        // Exceptions other than PLTextException pass through to the caller.
        PLFakeDataSrc src(path);
        Open(src);
        return true;
    } catch (const PLTextException&) {
        return false;
    }
}

// All sizes must be at least 1, for the divisions and for the clamp bounds. Fitting 640x480 into
// 320x320 takes the smaller scale 0.5, giving 320x240 at left 0, top 40.
PLScaledArea PLFitArea(int width, int height, int targetWidth, int targetHeight, bool keepAspect)
{
    const double sx = double(targetWidth) / width, sy = double(targetHeight) / height;
    int w, h;
    if (keepAspect) {
        const double s = std::min(sx, sy);
        w = int(width * s);
        h = int(height * s);
    } else {
        w = int(width * sx);
        h = int(height * sy);
    }
    // Truncation can bring a very thin picture to 0, hence the lower bound of 1.
    w = std::clamp(w, 1, targetWidth);
    h = std::clamp(h, 1, targetHeight);
    return {(targetWidth - w) / 2, (targetHeight - h) / 2, w, h};
}

void PLReducedSize(int width, int height, int rw, int rh, int* w, int* h)
{
    // The products are formed in 64 bits. For 1920x1080 asked to fit 640x640, the height gives
    // 1137x640, which is too wide, so the width decides and the result is 640x360.
    long long tw = width, th = height;
    if (rw > 0 && rh > 0 && (rw < width || rh < height)) {
        th = rh;
        tw = static_cast<long long>(width) * rh / height;
        if (rw < tw) {
            tw = rw;
            th = static_cast<long long>(height) * rw / width;
        }
    }
    *w = static_cast<int>(std::clamp<long long>(tw, 1, width));
    *h = static_cast<int>(std::clamp<long long>(th, 1, height));
}

int PLFrameAtTime(double seconds, int frameCount, double duration)
{
    if (duration <= 0.0)
        return -1;
    // Adding 0.5 makes the cast round to the nearest frame: 250 frames over 10 s at 1.03 s give
    // 26.25, so frame 26. The range is tested before the cast because an out-of-range conversion
    // is undefined.
    const double frame = seconds * frameCount / duration + 0.5;
    return frame < 0.0 || frame > double(INT32_MAX) ? -1 : int(frame);
}

void PLDeliveredSize(int width, int height, int rw, int rh, int* w, int* h)
{
    PLReducedSize(width, height, rw, rh, w, h);
    const double pixels = double(*w) * *h;
    if (pixels <= double(kMaxFramePixels))
        return;
    // The limit is on area, so each side shrinks by the square root: 8192x4608 has four times the
    // allowed pixels, s is 0.5 and the result is 4096x2304.
    const double s = std::sqrt(double(kMaxFramePixels) / pixels);
    PLReducedSize(*w, *h, std::max(1, int(*w * s)), std::max(1, int(*h * s)), w, h);
}

void PLScaleFrameInto(const uint8_t* frame, int stride, int width, int height, PLBmp& area)
{
    // Rows are taken in memory order on both sides, then the area is mirrored when the orders differ.
    const int w = area.GetWidth(), h = area.GetHeight();
    // Both pointers are lowest addresses, so positive strides keep the resize inside the two
    // blocks whatever their row order.
    const int srcStride = stride < 0 ? -stride : stride;
    const int dstStride = area.IsBottomUp() ? -area.GetStride() : area.GetStride();
    PLResizeBgr(frame, srcStride, width, height, area.GetLowestRow(), dstStride, w, h);
    if ((stride < 0) != area.IsBottomUp())
        CVexa::ippiMirror_8u_AC4IR(area.GetLowestRow(), dstStride, IppiSize{w, h}, ippAxsHorizontal);
}

bool PLVidDecoder::GetScaledImage(PLBmp& target, bool keepAspect)
{
    const int W = GetWidth(), H = GetHeight();
    const int TW = target.GetWidth(), TH = target.GetHeight();
    if (W <= 0 || H <= 0 || TW <= 0 || TH <= 0)
        return false;
    if (W == TW && H == TH) {
        DecodeSameSize(*this, target);
        return true;
    }
    const PLScaledArea fit = PLFitArea(W, H, TW, TH, keepAspect);
    PLSubBmp area(target, fit.left, fit.top, fit.width, fit.height);
    // The fit can equal the video's size inside a larger target, such as 640x480 in 800x480, and
    // then needs no scaling.
    if (fit.width == W && fit.height == H) {
        DecodeSameSize(*this, area);
        return true;
    }
    // Converted at the area's size, then its colours copied in (the area's alpha stays).
    const int w = fit.width, h = fit.height;
    const int rowBytes = w * 4;
    std::vector<uint8_t> scaled(size_t(rowBytes) * size_t(h));
    // Taking the area's row order here lets the final copy run in plain memory order without a
    // flip.
    const int stride = area.IsBottomUp() ? -rowBytes : rowBytes;
    const double still = GetDuration() < 1.0 ? 0.0 : 1.0;
    // A video whose later frames cannot be decoded shows its first one.
    if (!CopyFrameAtTime(still, scaled.data(), stride, w, h)
        && (still == 0.0 || !CopyFrameAtTime(0.0, scaled.data(), stride, w, h)))
        return false;
    CVexa::ippiCopy_8u_AC4R(scaled.data(), rowBytes, area.GetLowestRow(), std::abs(area.GetStride()), IppiSize{w, h});
    return true;
}

bool PLVidDecoder::CopyFrameAtTime(double seconds, uint8_t* lowestRow, int stride, int width, int height)
{
    int frameStride = 0;
    const uint8_t* frame = GetFrameAtTime(seconds, &frameStride);
    if (!frame || !lowestRow || width <= 0 || height <= 0)
        return false;
    PLWrapBmp target(lowestRow, 32, width, height, stride);
    PLScaleFrameInto(frame, frameStride, GetWidth(), GetHeight(), target);
    // Scaling leaves alpha untouched, so it is filled here; the offset of 3 selects the fourth
    // byte of each pixel.
    CVexa::ippiSet_8u_C4CR(255, lowestRow + 3, std::abs(stride), IppiSize{width, height});
    return true;
}

void RegisterVidDecoderFactory(PLVidBackend backend, PLVidDecoderFactory factory)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (factory)
        r.factories[backend] = std::move(factory);
    else
        r.factories.erase(backend);
}

std::unique_ptr<PLVidDecoder> CreateVidDecoder(PLVidBackend backend)
{
    PLVidDecoderFactory factory;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        const auto it = r.factories.find(backend);
        if (it == r.factories.end())
            return nullptr;
        // The factory is copied out and run after the lock is released, so it may itself use the
        // registry without deadlock.
        factory = it->second;
    }
    return factory();
}

void SetDShowFilters(const QStringList& filters)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.dshowFilters = filters;
}

QStringList GetDShowFilters()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.dshowFilters;
}
