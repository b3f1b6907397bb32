/*
 * Reads records that only old project files contain, and upgrades old crops once the project is
 * loaded. Some records are read and dropped, just to bring the archive to the next one; old
 * pictures are read into a CImage000 and converted to today's item. The region list collects
 * framings with their times and keeps a running total and minimum zoom. UpgradePanZoom runs last,
 * since it needs the durations of neighbouring slides as well as the size of each picture.
 */
#include "core/OldReaders.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/Archive.h"
#include "core/OldItemFormats.h"
#include "core/ProjPath.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "media/AnyDecoder.h"
#include "media/VidInfo.h"
#include "util/Settings.h"

#include <algorithm>
#include <climits>

const CRuntimeClass CImage000::classCImage000 = {"CImage000", kModelClassSchema, &CreateObjectOf<CImage000>,
                                                 nullptr};
const CRuntimeClass CCustomizeRandom::classCCustomizeRandom = {
    "CCustomizeRandom", kModelClassSchema, &CreateObjectOf<CCustomizeRandom>, nullptr};
const CRuntimeClass CMenuTmpl::classCMenuTmpl = {"CMenuTmpl", kModelClassSchema, &CreateObjectOf<CMenuTmpl>,
                                                 nullptr};

namespace {

// The chain stops at the first registration that returns false, leaving the later classes
// unregistered.
[[maybe_unused]] const bool registered = CClassRegistry::Instance().Register(CImage000::classCImage000)
    && CClassRegistry::Instance().Register(CCustomizeRandom::classCCustomizeRandom)
    && CClassRegistry::Instance().Register(CMenuTmpl::classCMenuTmpl);

// Smallest stored sizes, for checking counts against the rest of the stream.
constexpr std::int64_t kStringBytes = 1;
constexpr std::int64_t kTextPairBytes = kStringBytes + 4;          // string, int32
constexpr std::int64_t kTextPointBytes = kStringBytes + 4 + 4;     // string, int32, int32
// Also the exact size used to skip these blocks, so it must match the stored layout and not just
// be a lower bound.
constexpr std::int64_t kMenuBlockBytes = 8 + 16 + 16;

// Picture size when an old picture has no file.
constexpr int kWideWidth = 1072;
constexpr int kWideHeight = 603;
constexpr int kPlainWidth = 800;
constexpr int kPlainHeight = 600;

// The corner conversions below step by one in 64 bits and come back through here, so a damaged
// coordinate at the limit of int stays there and does not overflow.
int ClampToInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// Reads through a small buffer, so a large skip needs no memory of its own: 100 bytes go as 64 and
// 36.
void SkipRaw(CArchive& ar, std::size_t bytes)
{
    char buffer[64];
    while (bytes > 0) {
        const std::size_t chunk = std::min(bytes, sizeof buffer);
        ar.ReadRaw(buffer, chunk);
        bytes -= chunk;
    }
}

void SkipTextPoint(CArchive& ar)
{
    ar.ReadString();
    ar.ReadInt32();
    ar.ReadInt32();
}

} // namespace

// ---------------------------------------------------------------------------------------
// COldRect

COldRect COldRect::Read(CArchive& ar)
{
    // A raw block of four little-endian int32.
    COldRect rect;
    // The order of these reads is the file layout and must match Write. They stay separate
    // statements, since the evaluation order of function arguments is not fixed.
    rect.left = ar.ReadInt32();
    rect.top = ar.ReadInt32();
    rect.right = ar.ReadInt32();
    rect.bottom = ar.ReadInt32();
    return rect;
}

void COldRect::Write(CArchive& ar) const
{
    ar.WriteInt32(left);
    ar.WriteInt32(top);
    ar.WriteInt32(right);
    ar.WriteInt32(bottom);
}

// The old right and bottom lie just outside the rectangle, while the corners of a QRect lie inside
// it. Left 0 and right 400 become corners 0 and 399, which QRect reports as width 400; FromQRect
// adds the one back.
QRect COldRect::ToQRect() const
{
    return QRect(QPoint(left, top),
                 QPoint(ClampToInt(std::int64_t(right) - 1), ClampToInt(std::int64_t(bottom) - 1)));
}

COldRect COldRect::FromQRect(const QRect& rect)
{
    return {rect.left(), rect.top(), ClampToInt(std::int64_t(rect.right()) + 1),
            ClampToInt(std::int64_t(rect.bottom()) + 1)};
}

// ---------------------------------------------------------------------------------------
// CImage000

CImage000::CImage000(const QString& path, std::int32_t display, std::int32_t transition, const QString& effect,
                     const COldRect* rect)
    : m_path(path), m_rect(rect ? *rect : COldRect()), m_effect(effect), m_display(display),
      m_transition(transition)
{
}

void CImage000::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WriteProjPath(ar, m_path);
        ar.WriteString(m_effect);
        m_rect.Write(ar);
        ar.WriteInt32(m_display);
        ar.WriteInt32(m_transition);
        ar.WriteInt32(static_cast<std::int32_t>(m_captions.size()));
        for (const Caption& caption : m_captions) {
            ar.WriteString(caption.richText);
            ar.WriteInt32(caption.x);
            ar.WriteInt32(caption.y);
        }
        return;
    }
    // Loading replaces the captions, so an object that is read twice does not collect both sets.
    m_captions.clear();
    m_path = ReadProjPath(ar);
    m_effect = ar.ReadString();
    m_rect = COldRect::Read(ar);
    m_display = ar.ReadInt32();
    m_transition = ar.ReadInt32();
    // The count is checked against the smallest size of a caption before memory is reserved for
    // it, so a damaged count does not lead to a huge allocation.
    const std::int32_t count = ar.ReadCount(kTextPointBytes);
    m_captions.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        Caption caption;
        caption.richText = ar.ReadString();
        caption.x = ar.ReadInt32();
        caption.y = ar.ReadInt32();
        m_captions.push_back(std::move(caption));
    }
}

// For an empty rectangle it returns false and leaves the caller's value as it was.
bool CImage000::GetRect(COldRect& rect) const
{
    if (m_rect.IsEmpty())
        return false;
    rect = m_rect;
    return true;
}

void CImage000::GetValues(std::int32_t* display, std::int32_t* transition) const
{
    if (display)
        *display = m_display;
    if (transition)
        *transition = m_transition;
}

// The caller starts with pos 0 and passes the same variable again; it advances only when a caption
// is returned. At the end the outputs keep their last values, so the result must be tested before
// they are used.
bool CImage000::GetNextCaption(int& pos, QString& text, std::int32_t& x, std::int32_t& y) const
{
    if (pos < 0 || pos >= static_cast<int>(m_captions.size()))
        return false;
    const Caption& caption = m_captions[std::size_t(pos++)];
    text = caption.richText;
    x = caption.x;
    y = caption.y;
    return true;
}

void CImage000::AddCaption(const QString& text, std::int32_t x, std::int32_t y)
{
    m_captions.push_back({text, x, y});
}

// ---------------------------------------------------------------------------------------
// CCropRegions

CCropRegions& CCropRegions::operator=(const CCropRegions& other)
{
    // Needed because Clear below would empty the very list that is about to be copied.
    if (&other == this)
        return *this;
    Clear();
    m_regions = other.m_regions;
    m_totalTime = other.m_totalTime;
    // The other's minimum, recomputed when it is marked stale.
    std::int32_t minZoom = other.m_minZoom;
    // The source is const and cannot refresh its own minimum, so the scan is done here and the
    // copy starts with a valid value.
    if (minZoom <= 0) {
        minZoom = 100;
        for (const Region& region : other.m_regions)
            minZoom = std::min(minZoom, region.zoom);
    }
    m_minZoom = minZoom;
    return *this;
}

// A negative move time, which marks one that was not given, enters the total like the others. The
// total can therefore be zero or negative, and RegionsToKeyframes then stops dividing by it.
int CCropRegions::AddRegion(float x, float y, std::int32_t zoom, double hold, double move)
{
    m_regions.push_back({x, y, zoom, hold, move});
    m_totalTime += hold + move;
    if (zoom < m_minZoom)
        m_minZoom = zoom;
    return static_cast<int>(m_regions.size()) - 1;
}

// Each value has a range that means leave as is: offsets below -100, a zoom of 0 or less, times
// below -1. A time of -1 is itself stored, as the mark for not given.
void CCropRegions::SetRegion(int index, float x, float y, std::int32_t zoom, double hold, double move)
{
    if (index < 0 || index >= GetCount())
        return;
    Region& region = m_regions[std::size_t(index)];
    if (x >= -100.0f)
        region.x = x;
    if (y >= -100.0f)
        region.y = y;
    if (zoom > 0) {
        // A lower zoom becomes the minimum at once. If the region holding the minimum gets another
        // zoom, the new minimum is unknown and 0 marks it stale: with zooms 40 and 70, raising the
        // 40 to 90 makes GetMinZoom search again and find 70.
        if (zoom < m_minZoom)
            m_minZoom = zoom;
        else if (region.zoom == m_minZoom)
            m_minZoom = 0;
        region.zoom = zoom;
    }
    if (hold >= -1.0) {
        // The total moves by the difference, so it stays the sum of the times without adding them
        // all up again.
        m_totalTime += hold - region.hold;
        region.hold = hold;
    }
    if (move >= -1.0) {
        m_totalTime += move - region.move;
        region.move = move;
    }
}

std::int32_t CCropRegions::GetRegion(int index, float* x, float* y) const
{
    // An index out of range answers with offset 0 and zoom 100, the whole picture, so callers need
    // no check of their own.
    const bool inRange = index >= 0 && index < GetCount();
    const Region none;
    const Region& region = inRange ? m_regions[std::size_t(index)] : none;
    if (x)
        *x = inRange ? region.x : 0.0f;
    if (y)
        *y = inRange ? region.y : 0.0f;
    return inRange ? region.zoom : 100;
}

double CCropRegions::GetHoldTime(int index) const
{
    return index >= 0 && index < GetCount() ? m_regions[std::size_t(index)].hold : 0.0;
}

double CCropRegions::GetMoveTime(int index) const
{
    return index >= 0 && index < GetCount() ? m_regions[std::size_t(index)].move : 0.0;
}

std::int32_t CCropRegions::GetMinZoom()
{
    if (m_minZoom > 0)
        return m_minZoom;
    // The search starts from 100, so the result is never above that, even when the regions all
    // have larger zooms. The result is cached, which is why this getter is not const.
    m_minZoom = 100;
    for (const Region& region : m_regions)
        m_minZoom = std::min(m_minZoom, region.zoom);
    return m_minZoom;
}

void CCropRegions::Clear()
{
    m_regions.clear();
    m_totalTime = 0.0;
    m_minZoom = 100;
}

// ---------------------------------------------------------------------------------------
// CCustomizeRandom, CMenuTmpl

void CCustomizeRandom::Serialize(CArchive& ar)
{
    // Nothing is written when storing. Loading walks through the record and drops its contents,
    // because the archive must stand right behind it for the next read.
    if (ar.IsStoring())
        return;
    ar.ReadInt32();
    const std::int32_t entries = ar.ReadCount(kTextPairBytes);
    for (std::int32_t i = 0; i < entries; ++i) {
        ar.ReadString();
        // Each entry carries its own list of pairs, whose count is checked against the rest of the
        // stream separately.
        const std::int32_t values = ar.ReadCount(kTextPairBytes);
        for (std::int32_t j = 0; j < values; ++j) {
            ar.ReadString();
            ar.ReadInt32();
        }
    }
    const std::int32_t names = ar.ReadCount(kStringBytes);
    for (std::int32_t i = 0; i < names; ++i)
        ar.ReadString();
}

void CMenuTmpl::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        return;
    CheckLoadingVersion(ar);
    const double v = GetLoadingVersion(ar);
    for (int i = 0; i < 3; ++i)
        ar.ReadString();
    // The oldest records end after the three strings; reading on would eat into whatever follows.
    if (v < 3.0)
        return;
    ar.ReadInt32();
    if (v >= 10.0)
        ar.ReadInt32();
    for (int i = 0; i < 3; ++i)
        ar.ReadInt32();
    SkipTextPoint(ar);
    SkipTextPoint(ar);
    // From version 12 the record holds three values of 8 bytes here instead of two, so 24 bytes
    // are skipped instead of 16.
    SkipRaw(ar, v >= 12.0 ? 3 * 8 : 2 * 8);
    const std::int32_t blocks = ar.ReadCount(kMenuBlockBytes);
    // The blocks have a fixed size and can be skipped in one go, 3 blocks being 120 bytes. The
    // entries after them contain strings and must be read one by one.
    SkipRaw(ar, std::size_t(blocks) * kMenuBlockBytes);
    const std::int32_t entries = ar.ReadCount(kTextPointBytes);
    for (std::int32_t i = 0; i < entries; ++i)
        SkipTextPoint(ar);
}

// ---------------------------------------------------------------------------------------
// Readers called by the model classes

void ReadOldProjectRecords(CArchive& ar, double version)
{
    if (version >= 3.0)
        ar.ReadInt32();
    // A temporary object takes the data and is gone at the end of the statement; only the
    // archive's position matters.
    if (version >= 10.0)
        CCustomizeRandom().Serialize(ar);
    CMenuTmpl().Serialize(ar);
}

std::unique_ptr<CAlbumItem> ReadOldAlbumItem(CArchive& ar, double version)
{
    // From version 10 the archive holds the item itself. Older files hold a picture record, which
    // is read, converted into a new CImage and then released; without a record the result is null.
    if (version >= 10.0)
        return ar.ReadObjectAs<CAlbumItem>(&CAlbumItem::classCAlbumItem);
    const std::unique_ptr<CImage000> record = ar.ReadObjectAs<CImage000>(&CImage000::classCImage000);
    if (!record)
        return nullptr;
    auto image = std::make_unique<CImage>();
    ConvertFromOldPicture(*image, *record);
    return image;
}

// Walks through the slides of each album and converts pictures whose crop still waits as
// rectangles. The flag set by ConvertLegacyCrop makes a second run pass over those already done.
void UpgradePanZoom(CProject& project)
{
    const bool rule = GetSettingInt(QStringLiteral("OldPanZoom"), 0) == 0;
    const bool wide = GetSettingInt(QStringLiteral("AspRatio"), 0) == 1;
    for (int g = 0; g < project.GetGroupCount(); ++g) {
        const CAlbumGrp* group = project.GetGroup(g);
        for (int a = 0; a < group->GetAlbumCount(); ++a) {
            CAlbum* album = group->GetAlbum(a);
            const int slideCount = album->GetSlideCount();
            for (int i = 0; i < slideCount; ++i) {
                const CSlide* slide = album->GetSlide(i);
                CAlbumItem* item = slide->GetMainItem();
                if (!item || item->GetKind() != CAlbumItem::kindImage)
                    continue;
                auto& image = static_cast<CImage&>(*item);
                if (image.m_bConverted)
                    continue;

                // A picture without a file has no size of its own, so a nominal one for the chosen
                // aspect ratio stands in. With a file, the size comes from the file alone.
                int width = wide ? kWideWidth : kPlainWidth;
                int height = wide ? kWideHeight : kPlainHeight;
                if (!image.GetPath().isEmpty()) {
                    const std::shared_ptr<const PLVidInfo> info = PLAnyDecoder::GetInfo(image.GetPath());
                    width = info ? info->GetWidth() : 0;
                    height = info ? info->GetHeight() : 0;
                }
                if (width <= 0 || height <= 0)
                    continue; // not decodable: stays as read

                double display = 0.0;
                double transition = 0.0;
                slide->GetDurations(&display, &transition, nullptr);
                // The transition out of a slide is the transition into the next one; after the
                // last slide the album's own transition is used.
                double next = 0.0;
                if (i + 1 < slideCount)
                    album->GetSlide(i + 1)->GetDurations(nullptr, &next, nullptr);
                else
                    album->GetTransition(nullptr, &next);
                // With both transitions at 0 the display fills the whole time, the shares in
                // MoveRegionsToDisplay become 0 and 1, and the two framings stay where they were.
                if (!rule)
                    transition = next = 0.0;
                ConvertLegacyCrop(image, width, height, transition, display, next);
            }
        }
    }
}
