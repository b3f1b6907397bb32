/*
 * Reads the part of an item that old project files stored inside it, and turns old crop data into
 * keyframes. Reading and converting are separate steps: rectangles are in picture pixels and wait
 * in the item, flagged as not converted, until ConvertLegacyCrop is given the picture's size. Crop
 * regions carry relative offsets and zooms, so they become keyframes while being read. Both ways
 * meet in RegionsToKeyframes, which maps hold and move times onto a scale where 1 stands for the
 * total time.
 */
#include "core/OldItemFormats.h"

#include "core/AlbumItem.h"
#include "core/Archive.h"
#include "core/OldReaders.h"
#include "media/AnyDecoder.h"
#include "media/VidInfo.h"
#include "util/Settings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

namespace {

// Smallest stored sizes, for checking counts against the rest of the stream.
constexpr std::int64_t kRegionBytes = 4 + 4 + 4 + 8 + 8;
constexpr std::int64_t kCaptionBytes = 1 + 4 + 4;

// Furthest offset of a region made from a rectangle, in the region's own units.
constexpr double kMaxRectOffset = 0.9;
constexpr std::int32_t kMinRectZoom = 10;
constexpr double kCloseKeyframeGap = 0.01;

// The old captions of a picture, for emptying them before they are read or copied.
struct LegacyCaptionAccess : CImage {
    // Naming the member through the derived struct gives access to a protected member, and the
    // resulting pointer has the type of a CImage member. It therefore works on a plain CImage, and
    // no object of this struct is needed.
    static std::vector<CLegacyCaption>& Of(CImage& image) { return image.*(&LegacyCaptionAccess::m_legacyCaptions); }
};

// Old files stored 0 for "use the default" and -1 for "none"; the model has it reversed.
double SwapDefaultMark(double value)
{
    if (value == 0.0)
        return -1.0;
    // Tests the value as it came in, so a 0 turned into -1 above is not turned back. Other values,
    // such as 3.5, pass unchanged.
    if (value == -1.0)
        return 0.0;
    return value;
}

// A negative legacy duration asks for the default, and so does one out of the range.
double HeldLegacyDuration(CArchive& ar, double value)
{
    if (value < 0.0 || kSecondsRange.Contains(value))
        return value;
    // Reached only by a value that is neither negative nor within the range. The archive is told
    // of the replacement, and the item falls back to the default mark.
    ar.ReportReplacedValue();
    return -1.0;
}

float ReadFloat(CArchive& ar)
{
    // Reinterprets the 32 stored bits as a float and does not convert the number: the bits
    // 0x3F800000 read as 1.0.
    return std::bit_cast<float>(ar.ReadUInt32());
}

// Zoom factor of a region; a zoom that is not positive shows the whole picture.
double RegionScale(std::int32_t zoom)
{
    // Callers divide by this value, so it must not be 0.
    return zoom > 0 ? double(zoom) : 100.0;
}

// Versions below 12 hold rectangles, later ones regions; the captions follow in both. Values that
// are not used are still read, since the fields have no markers and a skipped one would shift the
// rest.
void ReadOldPicturePart(CArchive& ar, CImage& image, double v)
{
    if (v >= 11.0)
        ar.ReadInt32();
    if (v < 12.0) {
        const COldRect first = COldRect::Read(ar);
        // Before version 10 there is one rectangle, and using it twice makes a fixed framing
        // without movement.
        const COldRect second = v >= 10.0 ? COldRect::Read(ar) : first;
        image.m_legacyRect1 = first.ToQRect();
        image.m_legacyRect2 = second.ToQRect();
        // With both rectangles empty there is no crop to convert, so the picture counts as done
        // and the later upgrade passes it by.
        image.m_bConverted = first.IsEmpty() && second.IsEmpty() ? 1 : 0;
    }
    if (v >= 12.0) {
        const std::int32_t count = ar.ReadCount(kRegionBytes);
        CCropRegions regions;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t zoom = ar.ReadInt32();
            const float x = ReadFloat(ar);
            const float y = ReadFloat(ar);
            const double hold = ar.ReadDouble();
            const double move = ar.ReadDouble();
            regions.AddRegion(x, y, zoom, hold, move);
        }
        if (count > 0)
            RegionsToKeyframes(image, regions);
    }
    const std::int32_t captions = ar.ReadCount(kCaptionBytes);
    LegacyCaptionAccess::Of(image).clear();
    for (std::int32_t i = 0; i < captions; ++i) {
        const QString text = ar.ReadString();
        const std::int32_t x = ar.ReadInt32();
        const std::int32_t y = ar.ReadInt32();
        image.AddLegacyCaption(text, x, y);
    }
    if (v >= 10.0) {
        std::int32_t color = ar.ReadInt32();
        if (color < 0)
            color = GetSettingInt(QStringLiteral("ImgBkColor"), 0);
        image.m_legacyBkColor = static_cast<std::uint32_t>(color);
    } else {
        image.m_legacyBkColor = 0;
    }
}

void ReadOldVideoPart(CArchive& ar, CAlbumItem& video, double v)
{
    video.m_volume = ar.ReadInt32() / 100.0;
    const std::int32_t first = ar.ReadInt32();
    const std::int32_t last = ar.ReadInt32();
    if ((first > 0 || last > 0) && !video.GetPath().isEmpty()) {
        const std::shared_ptr<const PLVidInfo> info = PLAnyDecoder::GetInfo(video.GetPath());
        const int frames = info ? info->m_frameCount : 0;
        // Frame numbers become seconds through the file's own duration and frame count: for 10 s
        // and 250 frames, first 50 and last 149 give start 2.0 and length 3.96. Without that
        // information the start and length stay 0, as the caller set them.
        if (frames > 0) {
            const double duration = info->m_duration;
            // A damaged range (negative or reversed frames) plays from the start or to the end.
            const double start = std::clamp(duration * first / frames, 0.0, duration);
            // The conversion to double comes before the subtraction, so extreme frame numbers from
            // a damaged file cannot overflow.
            double length = last < frames - 1 ? duration * (double(last) - first) / frames : 0.0;
            if (length < 0.0 || start + length > duration)
                length = 0.0;
            video.m_start = start;
            video.m_length = length;
        }
    }
    if (v >= 13.0) {
        video.m_legacyMusicLevel = ar.ReadInt32();
        video.m_fadeIn = ar.ReadDouble();
        video.m_fadeOut = ar.ReadDouble();
        video.m_legacyMusicFadeUp = ar.ReadDouble();
        video.m_legacyMusicFadeDown = ar.ReadDouble();
        ar.ReadInt32();
        video.m_fitMode = 0;
    }
}

} // namespace

void ReadOldItemFormat(CArchive& ar, CAlbumItem& item, double v)
{
    // The fields of the old format are set to defaults before the picture or video part is read,
    // since that part overwrites only what its version stores. A video from version 12, for
    // instance, keeps the music level of 100 set here.
    item.ResetKeyframes(false);
    item.m_bLegacySlide = 1;
    item.m_legacyEffect = ar.ReadString();
    double display = 0.0;
    double transition = 0.0;
    if (v >= 4.0) {
        display = ar.ReadDouble();
        transition = ar.ReadDouble();
    } else {
        display = ar.ReadInt32();
        transition = ar.ReadInt32();
    }
    // The marks are swapped before the range check. In the other order, a duration replaced by -1
    // would be swapped to 0 and change from default to none.
    if (v < 12.0) {
        display = SwapDefaultMark(display);
        transition = SwapDefaultMark(transition);
    }
    item.m_legacyDisplay = HeldLegacyDuration(ar, display);
    item.m_legacyTransition = HeldLegacyDuration(ar, transition);

    item.m_reservedB = 0.0;
    item.SetSlide(nullptr);
    item.m_legacyMusicLevel = 100;
    item.m_reservedA = 1.0;
    item.m_volume = 1.0;
    item.m_start = item.m_length = item.m_extraTime = 0.0;
    item.m_fadeIn = item.m_fadeOut = 0.0;
    item.m_legacyMusicFadeUp = item.m_legacyMusicFadeDown = 0.0;

    if (auto* image = dynamic_cast<CImage*>(&item))
        ReadOldPicturePart(ar, *image, v);
    else if (item.GetKind() == CAlbumItem::kindVideo)
        ReadOldVideoPart(ar, item, v);
}

void ConvertFromOldPicture(CImage& image, const CImage000& record)
{
    image.SetPath(record.GetPath());
    const COldRect rect = record.GetStoredRect();
    image.m_legacyRect1 = rect.ToQRect();
    // The record's framing is kept as a fixed one: the pan-and-zoom upgrade of old files
    // turns it into keyframes like the rectangles of later pictures.
    if (!rect.IsEmpty()) {
        // Two equal rectangles make ConvertLegacyCrop build a single region, hence a framing that
        // does not move.
        image.m_legacyRect2 = image.m_legacyRect1;
        image.m_bConverted = 0;
    }
    std::int32_t display = 0;
    std::int32_t transition = 0;
    record.GetValues(&display, &transition);
    // The marks are swapped without asking for a version, because ReadOldAlbumItem reads these
    // records only below version 10, where the reversed marks apply.
    image.m_legacyDisplay = SwapDefaultMark(display);
    image.m_legacyTransition = SwapDefaultMark(transition);
    image.m_legacyEffect = record.GetEffect();
    LegacyCaptionAccess::Of(image).clear();
    int pos = 0;
    QString text;
    std::int32_t x = 0;
    std::int32_t y = 0;
    while (record.GetNextCaption(pos, text, x, y))
        image.AddLegacyCaption(text, x, y);
    image.m_bLegacySlide = 1;
}

void RegionFromRect(CCropRegions& regions, const COldRect& rect, int width, int height, double move)
{
    float x = 0.0f;
    float y = 0.0f;
    std::int32_t zoom = 100;
    if (!rect.IsNull() && width > 0 && height > 0) {
        const std::int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
        const std::int64_t w = width, h = height;
        // Takes the smaller of the rectangle's shares of the picture's width and height, in
        // percent. In an 800 x 600 picture, a 600 x 300 rectangle covers 75 and 50, giving 50; one
        // of 200 x 300 gives 25. The 64-bit operands keep the products from overflowing.
        const std::int64_t z = (r - l) < w * (b - t) / h ? (r - l) * 100 / w : (b - t) * 100 / h;
        // A share above 100 keeps the whole-picture defaults, and a very small one is raised to
        // the minimum, so 4 becomes 10. A region is appended in any case, so each call adds
        // exactly one.
        if (z <= 100) {
            x = static_cast<float>(double(r + l - w) * 100.0 / double(w));
            y = static_cast<float>(double(b + t - h) * 100.0 / double(h));
            zoom = static_cast<std::int32_t>(std::max<std::int64_t>(z, kMinRectZoom));
        }
        x = std::clamp<float>(x, -kMaxRectOffset, kMaxRectOffset);
        y = std::clamp<float>(y, -kMaxRectOffset, kMaxRectOffset);
    }
    regions.AddRegion(x, y, zoom, 0.0, move);
}

void MoveRegionsToDisplay(CCropRegions& regions, double a, double b, double c)
{
    // The framings are interpolated at the phase borders. With phases 2, 6 and 2 the shares are
    // 0.2 and 0.8, so zooms 50 and 100 become 60 and 90.
    const double total = a + b + c;
    if (regions.GetCount() < 2 || !(total > 0.0))
        return; // no phases to place them in
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    const std::int32_t z0 = regions.GetRegion(0, &x0, &y0);
    const std::int32_t z1 = regions.GetRegion(1, &x1, &y1);
    // Works from the values read above, because placing region 0 overwrites one end of the
    // interpolation. The times of -2 lie below the limit of SetRegion, which then keeps the stored
    // ones.
    const auto place = [&](int index, double s) {
        const auto x = static_cast<float>(x0 + (x1 - x0) * s);
        const auto y = static_cast<float>(y0 + (y1 - y0) * s);
        const auto zoom = static_cast<std::int32_t>(std::lround(z0 + (z1 - z0) * s));
        regions.SetRegion(index, x, y, zoom, -2.0, -2.0);
    };
    place(0, a / total);
    place(1, (a + b) / total);
}

void RegionsToKeyframes(CAlbumItem& item, CCropRegions& regions)
{
    const int count = regions.GetCount();
    if (count == 0)
        return;
    item.ResetKeyframes(true);
    if (count == 1) {
        float x = 0.0f, y = 0.0f;
        const double scale = RegionScale(regions.GetRegion(0, &x, &y));
        // A single region is a still framing, so the same one is set at both ends of the time
        // scale.
        item.AddKeyframe(0.0, x / 100.0, y / 100.0, 100.0 / scale, 0.0, 1.0);
        item.AddKeyframe(1.0, x / 100.0, y / 100.0, 100.0 / scale, 0.0, 1.0);
        return;
    }
    const double total = regions.GetTotalTime();
    // Without a positive total time the times are counted in steps, as for a region
    // whose move time is not given.
    const bool byTotal = total > 0.0;
    // At least two regions remain here, so the divisor is not 0. Three regions without times and
    // holds fall at 0, 0.5 and 1.
    const double step = 1.0 / (count - 1);
    double accumulated = 0.0;
    bool stepped = false;
    for (int i = 0; i < count; ++i) {
        float x = 0.0f, y = 0.0f;
        const double scale = RegionScale(regions.GetRegion(i, &x, &y));
        const double hold = regions.GetHoldTime(i);
        if (i > 0) {
            double t = regions.GetMoveTime(i);
            if (t < 0.0) {
                // The flag stays set for the regions that follow. A picture with two rectangles
                // and the default display time of -1 comes this way and gets its keyframes at 0
                // and 1.
                stepped = true;
                t = step;
            }
            accumulated += t;
        }
        const double time = i == 0 || stepped || !byTotal ? accumulated : accumulated / total;
        const double kx = x / (-2.0 * scale);
        const double ky = y / (2.0 * scale);
        const double kzoom = 100.0 / scale;
        item.AddKeyframe(time, kx, ky, kzoom, 0.0, 1.0);
        // A hold repeats the framing at its end, so nothing moves in between. With hold 1, then
        // move 3 and hold 1, the total is 5 and the keyframes lie at 0, 0.2, 0.8 and 1.
        if (hold > 0.0) {
            accumulated += hold;
            item.AddKeyframe(byTotal ? accumulated / total : accumulated, kx, ky, kzoom, 0.0, 1.0);
        }
    }
    item.RemoveCloseKeyframes(kCloseKeyframeGap);
}

void ConvertLegacyCrop(CImage& image, int width, int height, double a, double b, double c)
{
    // Returns before the flag is set, so the picture can still be converted once its size is
    // known.
    if (width <= 0 || height <= 0)
        return;
    CCropRegions regions;
    if (!image.m_bConverted) {
        const COldRect first = COldRect::FromQRect(image.m_legacyRect1);
        const COldRect second = COldRect::FromQRect(image.m_legacyRect2);
        if (!first.IsEmpty() || !second.IsEmpty()) {
            RegionFromRect(regions, first, width, height, 0.0);
            if (!(second == first))
                RegionFromRect(regions, second, width, height, image.m_legacyDisplay);
        }
        if (regions.GetCount() == 2)
            MoveRegionsToDisplay(regions, a, b, c);
        image.m_bConverted = 1;
    }
    // For a picture converted earlier there are no regions at this point, and its keyframes stay
    // untouched.
    RegionsToKeyframes(image, regions);
}
