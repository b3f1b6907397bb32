/*
 * Holds one picture or video of a slide with its trim, look, sound and pan-and-zoom keyframes, and
 * stores it in project archives. The shared state sits in CAlbumItem; the other kinds add a few
 * fields, and each Clone builds an object of its own kind and lets that kind's CopyFrom fill it.
 * Keyframes enter the list through a sorted insert or through TakeKeyframes, so code that edits a
 * keyframe's time has to call ResortKeyframe afterwards. Loading first resets part of the state,
 * then either hands over to the old-format reader or reads the fields in exactly the order in
 * which they were stored.
 */
#include "core/AlbumItem.h"

#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/OldItemFormats.h"
#include "core/ProjPath.h"
#include "core/Slide.h"
#include "media/AnyDecoder.h"
#include "platform/Random.h"
#include "util/PathUtil.h"
#include "util/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

// The last member of each record points to the record of the base class, so the chain runs
// CImageSamp, CImage, CAlbumItem. The factory member lets an archive create the object from its
// stored class name.
const CRuntimeClass CAlbumItem::classCAlbumItem = {"CAlbumItem", kModelClassSchema, &CreateObjectOf<CAlbumItem>,
                                                   nullptr};
const CRuntimeClass CImage::classCImage = {"CImage", kModelClassSchema, &CreateObjectOf<CImage>,
                                           &CAlbumItem::classCAlbumItem};
const CRuntimeClass CImageSamp::classCImageSamp = {"CImageSamp", kModelClassSchema, &CreateObjectOf<CImageSamp>,
                                                   &CImage::classCImage};
const CRuntimeClass CVideo::classCVideo = {"CVideo", kModelClassSchema, &CreateObjectOf<CVideo>,
                                           &CAlbumItem::classCAlbumItem};

namespace {

// The variable exists only for its initializer, which registers the classes during static
// initialization. The && chain stops at the first registration that returns false.
[[maybe_unused]] const bool registered = CClassRegistry::Instance().Register(CAlbumItem::classCAlbumItem)
    && CClassRegistry::Instance().Register(CImage::classCImage)
    && CClassRegistry::Instance().Register(CImageSamp::classCImageSamp)
    && CClassRegistry::Instance().Register(CVideo::classCVideo);

// Bytes of one stored keyframe: six doubles and two int32.
constexpr std::int64_t kStoredKeyframeBytes = 56;

// These tags follow the MFC archive layout: a 16-bit tag is null, a class tag when its top bit is
// set, or else an object index. The value 0x7FFF announces a 32-bit tag after it, with its own
// class bit.
constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint16_t kClassTagBit = 0x8000;
constexpr std::uint32_t kBigClassTagBit = 0x80000000u;

// A value in [-a, a] from the program's generator.
double RandomSpread(double a)
{
    // A draw of 0 gives a, a draw of kRandMax gives -a, and half of kRandMax gives 0.
    return a - platform::Rand() * 2.0 * a / platform::kRandMax;
}

// 0, 1/7 or -1/7.
double RandomStep()
{
    static constexpr double steps[] = {0.0, 1.0 / 7.0, -1.0 / 7.0};
    return steps[platform::Rand() % 3];
}

// The item's slide link. Normally a back reference to the slide being read, which the
// slide sets again when it takes the item; a whole slide stored behind a lone item is
// read and dropped (the container that takes the item links it).
void SkipSlideReference(CArchive& ar)
{
    CArchiveFile& file = ar.GetFile();
    // The start is remembered because the tag can only be judged by consuming it. A null tag or a
    // short back reference is then done after 2 bytes, a big back reference after 6.
    const std::int64_t start = file.GetPosition();
    const std::uint16_t tag = ar.ReadUInt16();
    if (tag == kNullTag)
        return;
    if (tag == kBigObjectTag) {
        if (!(ar.ReadUInt32() & kBigClassTagBit))
            return; // back reference
    } else if (!(tag & kClassTagBit)) {
        return; // back reference
    }
    // A class tag means that a whole object follows. ReadObject has to see that tag itself, so the
    // position goes back to before it.
    if (!file.Seek(start))
        throw CArchiveException(CArchiveException::genericError);
    // The slide must be read in full even though it is dropped on return, because the item's next
    // fields start right behind it.
    const std::unique_ptr<CObject> slide = ar.ReadObject(nullptr);
    if (slide && std::strcmp(slide->GetRuntimeClass()->m_name, "CSlide") != 0)
        throw CArchiveException(CArchiveException::badClass);
}

} // namespace

// ---------------------------------------------------------------------------------------
// CAlbumItem

CAlbumItem::CAlbumItem(const QString& path) : m_path(path)
{
    ResetKeyframes();
}

CAlbumItem::~CAlbumItem() = default;

// Each kind overrides this to create its own type; without an override a copy would shrink to a
// plain CAlbumItem.
std::unique_ptr<CAlbumItem> CAlbumItem::Clone() const
{
    auto copy = std::make_unique<CAlbumItem>();
    copy->CopyFrom(*this);
    return copy;
}

void CAlbumItem::CopyFrom(const CAlbumItem& other)
{
    CopyItemPart(other);
}

// Copies the state that all kinds share, so the CopyFrom of each kind can start with it whatever
// kind the source is. The keyframes are duplicated, not shared.
void CAlbumItem::CopyItemPart(const CAlbumItem& other)
{
    if (&other == this)
        return;
    m_path = other.m_path;
    m_audio.CopyFrom(other.m_audio);
    m_reservedA = other.m_reservedA;
    m_reservedB = other.m_reservedB;
    // Only the link is copied: the copy names the source's slide until a container links it anew.
    m_pSlide = other.m_pSlide;
    m_volume = other.m_volume;
    m_fadeIn = other.m_fadeIn;
    m_fadeOut = other.m_fadeOut;
    m_length = other.m_length;
    m_start = other.m_start;
    m_extraTime = other.m_extraTime;
    m_fitMode = other.m_fitMode;
    m_rotation = other.m_rotation;
    m_flipH = other.m_flipH;
    m_flipV = other.m_flipV;
    m_brightness = other.m_brightness;
    m_contrast = other.m_contrast;
    m_bAutoLevels = other.m_bAutoLevels;
    m_cropLeft = other.m_cropLeft;
    m_cropTop = other.m_cropTop;
    m_cropRight = other.m_cropRight;
    m_cropBottom = other.m_cropBottom;
    SetKeyframes(other.m_keyframes);
}

bool CAlbumItem::FileExists() const
{
    return !m_path.isEmpty() && CanOpenFile(m_path);
}

// Here the sound is always reported as separate from the item's file; CVideo overrides this
// because a video can bring its own sound.
CMusicFile& CAlbumItem::GetAudio(int* separate)
{
    if (separate)
        *separate = 1;
    return m_audio;
}

namespace {

bool TurnedByAQuarter(int rotation)
{
    return rotation == 1 || rotation == 3;
}

} // namespace

// The flips are stored along the picture's own axes, while callers think in screen axes. A quarter
// turn (rotation 1 or 3) swaps the two: with rotation 1 and only m_flipV set, the picture shows
// mirrored left to right.
void CAlbumItem::GetShownMirror(bool* leftRight, bool* topBottom) const
{
    const bool turned = TurnedByAQuarter(m_rotation);
    if (leftRight)
        *leftRight = (turned ? m_flipV : m_flipH) != 0;
    if (topBottom)
        *topBottom = (turned ? m_flipH : m_flipV) != 0;
}

// Exact inverse of GetShownMirror for the current rotation. The rotation must be set first, since
// a later change between even and odd turns makes the same stored flips mean the other screen
// axis.
void CAlbumItem::SetShownMirror(bool leftRight, bool topBottom)
{
    const bool turned = TurnedByAQuarter(m_rotation);
    m_flipH = (turned ? topBottom : leftRight) ? 1 : 0;
    m_flipV = (turned ? leftRight : topBottom) ? 1 : 0;
}

void CAlbumItem::GetCrop(double* left, double* top, double* right, double* bottom) const
{
    if (left)
        *left = m_cropLeft;
    if (top)
        *top = m_cropTop;
    if (right)
        *right = m_cropRight;
    if (bottom)
        *bottom = m_cropBottom;
}

void CAlbumItem::SetCrop(double left, double top, double right, double bottom)
{
    m_cropLeft = left;
    m_cropTop = top;
    m_cropRight = right;
    m_cropBottom = bottom;
}

void CAlbumItem::GetTrim(double* start, double* length) const
{
    if (start)
        *start = m_start;
    if (length)
        *length = m_length;
}

// Refuses a range outside the media and then leaves the old trim untouched. The range is checked
// against the current duration of the file, so a media duration of 0 admits only start 0 with
// length 0.
bool CAlbumItem::SetTrim(double start, double length)
{
    const double media = GetMediaDuration();
    if (start < 0.0 || length < 0.0 || start > media || start + length > media)
        return false;
    m_start = start;
    // A stored length of 0 means "to the end". With 10 s of media, start 4 and length 6 are stored
    // as 4 and 0, and GetPlayLength works out 10 - 4 = 6 again.
    m_length = start + length == media ? 0.0 : length;
    return true;
}

// A negative value is ignored and the previous extra time stays.
void CAlbumItem::SetExtraTime(double seconds)
{
    if (seconds >= 0.0)
        m_extraTime = seconds;
}

// With 10 s of media, start 4, stored length 0 and extra time 2, the result is 6, or 8 with
// withExtra.
double CAlbumItem::GetPlayLength(bool withExtra) const
{
    double length = m_length > 0.0 ? m_length : GetMediaDuration() - m_start;
    if (withExtra)
        length += m_extraTime;
    return length;
}

// The item keeps ownership. The pointer stays valid while other keyframes are inserted or this one
// is resorted, because only the owning pointers move in the list, but not after the keyframe is
// removed or the list replaced.
CPZKeyframe* CAlbumItem::GetKeyframe(int index) const
{
    if (index < 0 || index >= GetKeyframeCount())
        return nullptr;
    return m_keyframes[static_cast<std::size_t>(index)].get();
}

// Compares addresses, not values, so an equal copy of a keyframe is not found and gives -1.
int CAlbumItem::IndexOfKeyframe(const CPZKeyframe* keyframe) const
{
    for (std::size_t i = 0; i < m_keyframes.size(); ++i) {
        if (m_keyframes[i].get() == keyframe)
            return static_cast<int>(i);
    }
    return -1;
}

CPZKeyframe* CAlbumItem::AddKeyframe(double time, double x, double y, double zoom, double rotation,
                                     double opacity, std::int32_t curve, std::int32_t reserved)
{
    return InsertKeyframeSorted(std::make_unique<CPZKeyframe>(time, x, y, zoom, rotation, opacity, curve, reserved));
}

CPZKeyframe* CAlbumItem::AddKeyframeCopy(const CPZKeyframe& keyframe)
{
    return InsertKeyframeSorted(std::make_unique<CPZKeyframe>(keyframe));
}

CPZKeyframe* CAlbumItem::InsertKeyframeSorted(std::unique_ptr<CPZKeyframe> keyframe)
{
    const double time = keyframe->time;
    // Searching for a strictly greater time puts a new keyframe behind those of equal time: adding
    // 0.5 to 0, 0.5, 1 places it at index 2. A time that is not a number compares false everywhere
    // and goes to the end.
    const auto at = std::find_if(m_keyframes.begin(), m_keyframes.end(),
                                 [time](const auto& existing) { return existing->time > time; });
    return m_keyframes.insert(at, std::move(keyframe))->get();
}

// To be called after the time of a keyframe in the list was changed. A keyframe that is not in the
// list is ignored.
void CAlbumItem::ResortKeyframe(CPZKeyframe* keyframe)
{
    const int index = IndexOfKeyframe(keyframe);
    if (index < 0)
        return;
    // Ownership is taken out before the erase, so the erase removes just an empty slot and the
    // caller's pointer remains good.
    std::unique_ptr<CPZKeyframe> taken = std::move(m_keyframes[static_cast<std::size_t>(index)]);
    m_keyframes.erase(m_keyframes.begin() + index);
    InsertKeyframeSorted(std::move(taken));
}

void CAlbumItem::SetKeyframes(const CKeyframeList& keyframes)
{
    // Setting the list to itself would replace every keyframe by a copy and leave pointers held by
    // callers dangling.
    if (&keyframes == &m_keyframes)
        return;
    CKeyframeList copies;
    copies.reserve(keyframes.size());
    for (const auto& keyframe : keyframes)
        copies.push_back(std::make_unique<CPZKeyframe>(*keyframe));
    TakeKeyframes(std::move(copies));
}

// Takes ownership of a whole list and gives the same order as inserting its keyframes one by one,
// without searching the list for each.
void CAlbumItem::TakeKeyframes(CKeyframeList keyframes)
{
    // Inserting each before the first greater time keeps the list sorted by a key: the time,
    // and for a time that is not a number (placed last) the greatest time before it. The
    // order of equal keys is the order given.
    std::vector<double> keys;
    keys.reserve(keyframes.size());
    double greatest = -std::numeric_limits<double>::infinity();
    for (const auto& keyframe : keyframes) {
        const double time = keyframe->time;
        // For the times 0.5, NaN, 0.2 the keys become 0.5, 0.5, 0.2, and the final order is 0.2,
        // 0.5, NaN. A leading NaN gets minus infinity and stays in front.
        keys.push_back(std::isnan(time) ? greatest : time);
        if (time > greatest)
            greatest = time;
    }
    m_keyframes.clear();
    if (std::is_sorted(keys.begin(), keys.end())) {
        m_keyframes = std::move(keyframes);
        return;
    }
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Indexes are sorted instead of keyframes because the keys live in a parallel array. The sort
    // must be stable, or keyframes with equal keys could change places.
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    m_keyframes.reserve(order.size());
    for (std::size_t i : order)
        m_keyframes.push_back(std::move(keyframes[i]));
}

// Leaves an empty list with noDefaults, otherwise two default keyframes, the second with time 1,
// so the picture rests without movement.
void CAlbumItem::ResetKeyframes(bool noDefaults)
{
    m_keyframes.clear();
    if (noDefaults)
        return;
    AddKeyframeCopy(CPZKeyframe());
    CPZKeyframe last;
    last.time = 1.0;
    AddKeyframeCopy(last);
}

// Drops the keyframe at index and all after it; an index outside the list changes nothing.
void CAlbumItem::RemoveKeyframesFrom(int index)
{
    if (index >= 0 && index < GetKeyframeCount())
        m_keyframes.erase(m_keyframes.begin() + index, m_keyframes.end());
}

// Thins the list in two passes while keeping the last keyframe. With minGap 0.1, the times 0,
// 0.05, 0.5, 0.95, 1 first lose 0.05; then 0.95 goes because it is too close to 1, leaving 0, 0.5,
// 1.
bool CAlbumItem::RemoveCloseKeyframes(double minGap)
{
    const std::size_t before = m_keyframes.size();
    // Starting at -1 keeps a first keyframe at time 0 for any gap up to 1.
    double previous = -1.0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < before; ++i) {
        const double time = m_keyframes[i]->time;
        // Gaps are measured from the last kept keyframe, not from the direct neighbour, so a run
        // of close keyframes does not vanish as a whole. The final keyframe is exempt.
        if (i + 1 < before && time - previous < minGap)
            continue;
        previous = time;
        if (kept != i)
            m_keyframes[kept] = std::move(m_keyframes[i]);
        ++kept;
    }
    m_keyframes.resize(kept);
    bool removed = kept < before;
    const std::size_t count = m_keyframes.size();
    // The last keyframe skipped the gap test above, so its predecessor gives way here. With only
    // two left, both stay however close they are, which preserves the start and the end.
    if (count > 2 && m_keyframes[count - 1]->time - m_keyframes[count - 2]->time < minGap) {
        m_keyframes.erase(m_keyframes.end() - 2);
        removed = true;
    }
    return removed;
}

// Replaces the keyframes by one movement picked with equal weight from the allowed kinds. With no
// kind allowed the list ends up empty, not at the default pair.
void CAlbumItem::MakeRandomPanZoom(bool pan, bool zoomIn, bool zoomOut, bool rotate)
{
    enum { kindPan, kindZoomIn, kindZoomOut, kindRotate };
    m_keyframes.clear();
    std::vector<int> kinds;
    if (pan)
        kinds.push_back(kindPan);
    if (zoomIn)
        kinds.push_back(kindZoomIn);
    if (zoomOut)
        kinds.push_back(kindZoomOut);
    if (rotate)
        kinds.push_back(kindRotate);
    if (kinds.empty())
        return;

    constexpr double kZoom = 1.4;
    switch (kinds[static_cast<std::size_t>(platform::Rand()) % kinds.size()]) {
    case kindPan: {
        const double v = RandomSpread(1.0 / 7.0);
        double x = 0.0;
        double y = 0.0;
        const auto info = m_path.isEmpty() ? nullptr : PLAnyDecoder::GetInfo(m_path);
        if (info && info->GetWidth() > 0 && info->GetHeight() > 0) {
            const int w = info->GetWidth();
            const int h = info->GetHeight();
            // The width a picture of this height would have at the chosen screen shape. At 4:3 a
            // height of 1080 gives 1440, so a picture 1920 wide pans sideways, while one 1080 wide
            // and 1920 high (d is 2560) pans up or down.
            const int d = GetSettingInt(QStringLiteral("AspRatio"), 0) == 1 ? h * 16 / 9 : h * 4 / 3;
            if (w < d) {
                y = v;
            } else {
                x = v;
                // Reached only with w >= d, so this holds just for an exact match of shapes; the
                // pan then runs diagonally.
                if (d >= w)
                    y = RandomSpread(1.0 / 7.0);
            }
            // Offsets grow with the zoom: at most 1/7 * 1.4 = 0.2 in either direction. Without
            // picture information both stay 0 and the picture just stands enlarged.
            x *= kZoom;
            y *= kZoom;
        }
        // Start and end are mirror images, so the movement passes through the centre halfway
        // along.
        AddKeyframe(0.0, x, y, kZoom, 0.0, 1.0);
        AddKeyframe(1.0, -x, -y, kZoom, 0.0, 1.0);
        break;
    }
    case kindZoomIn: {
        // Each axis ends at 0, 0.2 or -0.2, drawn independently, which gives nine possible targets
        // including the centre.
        const double x = -kZoom * RandomStep();
        const double y = -kZoom * RandomStep();
        AddKeyframeCopy(CPZKeyframe());
        AddKeyframe(1.0, x, y, kZoom, 0.0, 1.0);
        break;
    }
    case kindZoomOut: {
        // The zoom-in played backwards: it starts enlarged at one of the same nine places and ends
        // at the default view.
        const double x = -kZoom * RandomStep();
        const double y = -kZoom * RandomStep();
        AddKeyframe(0.0, x, y, kZoom, 0.0, 1.0);
        CPZKeyframe last;
        last.time = 1.0;
        AddKeyframeCopy(last);
        break;
    }
    case kindRotate: {
        // Swings from r to -r at constant zoom, with r at most 1/18 either way.
        const double r = RandomSpread(1.0 / 18.0);
        AddKeyframe(0.0, 0.0, 0.0, kZoom, r, 1.0);
        AddKeyframe(1.0, 0.0, 0.0, kZoom, -r, 1.0);
        break;
    }
    }
}

void CAlbumItem::CollectPaths(CPathMap& paths) const
{
    if (!m_path.isEmpty())
        paths.insert(m_path, 0);
    if (!m_audio.IsEmpty())
        paths.insert(m_audio.GetPath(), 0);
}

// The caller passes the same seen map for several items to get a list without repeats. A video
// whose sound comes from its own file is therefore listed once.
void CAlbumItem::ListPaths(QStringList& list, CPathMap& seen) const
{
    auto add = [&](const QString& path) {
        if (path.isEmpty() || seen.contains(path))
            return;
        list.append(path);
        seen.insert(path, 1);
    };
    add(m_path);
    if (!m_audio.IsEmpty())
        add(m_audio.GetPath());
}

void CAlbumItem::ReplacePaths(const CPathReplaceMap& replacements)
{
    if (!m_path.isEmpty()) {
        // One lookup per path: the new path is not looked up again, so a map that swaps two files
        // works.
        const auto it = replacements.constFind(m_path);
        if (it != replacements.constEnd())
            m_path = *it;
    }
    if (!m_audio.IsEmpty())
        m_audio.ApplyReplacement(replacements);
}

// Back to the unturned, unmirrored, uncorrected picture; the crop edges 0, 0, 1, 1 keep all of it.
void CAlbumItem::ResetOrientation()
{
    m_rotation = m_flipH = m_flipV = m_fitMode = 0;
    m_brightness = m_contrast = 0.0;
    m_bAutoLevels = 0;
    SetCrop(0.0, 0.0, 1.0, 1.0);
}

// Storing and loading must list the same fields in the same order, since the archive holds bare
// values without names. A field added to one half has to be added to the other, under a version
// test for older files.
void CAlbumItem::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WriteProjPath(ar, m_path);
        ar.WriteObject(m_pSlide);
        m_audio.Serialize(ar);
        ar.WriteDouble(m_reservedB);
        ar.WriteDouble(m_reservedA);
        ar.WriteDouble(m_start);
        ar.WriteDouble(m_length);
        ar.WriteDouble(m_extraTime);
        ar.WriteDouble(m_volume);
        ar.WriteDouble(m_fadeIn);
        ar.WriteDouble(m_fadeOut);
        ar.WriteInt32(m_fitMode);
        ar.WriteInt32(m_rotation);
        ar.WriteInt32(m_flipH);
        ar.WriteInt32(m_flipV);
        ar.WriteInt32(m_bAutoLevels);
        ar.WriteDouble(m_brightness);
        ar.WriteDouble(m_contrast);
        ar.WriteDouble(m_cropLeft);
        ar.WriteDouble(m_cropTop);
        ar.WriteDouble(m_cropRight);
        ar.WriteDouble(m_cropBottom);
        ar.WriteInt32(static_cast<std::int32_t>(m_keyframes.size()));
        for (const auto& key : m_keyframes) {
            // Opacity is stored before rotation, the reverse of the argument order of AddKeyframe.
            // One record is 6 * 8 + 2 * 4 = 56 bytes, so kStoredKeyframeBytes must change along
            // with it.
            ar.WriteDouble(key->time);
            ar.WriteDouble(key->x);
            ar.WriteDouble(key->y);
            ar.WriteDouble(key->zoom);
            ar.WriteDouble(key->opacity);
            ar.WriteDouble(key->rotation);
            ar.WriteInt32(key->curve);
            ar.WriteInt32(key->reserved);
        }
        return;
    }

    CheckLoadingVersion(ar);
    m_path = ReadProjPath(ar);
    // Sound and look are reset before the version branch, so both readers start from the same
    // state even when the object was used before.
    m_audio.CopyFrom(CMusicFile());
    ResetOrientation();
    // Items of files before version 15 carry the old slide settings.
    if (GetLoadingVersion(ar) < 15.0) {
        ReadOldItemFormat(ar, *this, GetLoadingVersion(ar));
        return;
    }
    m_keyframes.clear();
    // Moves past the stored slide link without setting m_pSlide.
    SkipSlideReference(ar);
    m_audio.Serialize(ar);
    m_reservedB = ar.ReadDouble();
    m_reservedA = ar.ReadDouble();
    m_start = ar.ReadDouble();
    m_length = ar.ReadDouble();
    m_extraTime = ar.ReadDouble();
    m_volume = ar.ReadDouble();
    m_fadeIn = ar.ReadDouble();
    m_fadeOut = ar.ReadDouble();
    m_fitMode = ar.ReadInt32();
    m_rotation = ar.ReadInt32();
    m_flipH = ar.ReadInt32();
    m_flipV = ar.ReadInt32();
    m_bAutoLevels = ar.ReadInt32();
    m_brightness = ar.ReadDouble();
    m_contrast = ar.ReadDouble();
    m_cropLeft = ar.ReadDouble();
    m_cropTop = ar.ReadDouble();
    m_cropRight = ar.ReadDouble();
    m_cropBottom = ar.ReadDouble();
    const std::int32_t count = ar.ReadCount(kStoredKeyframeBytes);
    CKeyframeList keyframes;
    keyframes.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        auto key = std::make_unique<CPZKeyframe>();
        key->time = ar.ReadDouble();
        key->x = ar.ReadDouble();
        key->y = ar.ReadDouble();
        key->zoom = ar.ReadDouble();
        key->opacity = ar.ReadDouble();
        key->rotation = ar.ReadDouble();
        key->curve = ar.ReadInt32();
        key->reserved = ar.ReadInt32();
        keyframes.push_back(std::move(key));
    }
    // Sorts on the way in, so keyframes stored out of order still meet the order the other methods
    // rely on.
    TakeKeyframes(std::move(keyframes));
}

// ---------------------------------------------------------------------------------------
// CImage

CImage::CImage(const QString& path) : CAlbumItem(path)
{
}

std::unique_ptr<CAlbumItem> CImage::Clone() const
{
    auto copy = std::make_unique<CImage>();
    copy->CopyFrom(*this);
    return copy;
}

// The cast is allowed only when the kinds match. From another kind just the shared part comes over
// and the image fields keep their values.
void CImage::CopyFrom(const CAlbumItem& other)
{
    CopyItemPart(other);
    if (other.GetKind() == GetKind())
        CopyImagePart(static_cast<const CImage&>(other));
}

void CImage::CopyImagePart(const CImage& other)
{
    if (&other == this)
        return;
    m_legacyRect1 = other.m_legacyRect1;
    m_legacyRect2 = other.m_legacyRect2;
    m_bConverted = other.m_bConverted;
    m_legacyBkColor = other.m_legacyBkColor;
    m_legacyCaptions = other.m_legacyCaptions;
}

void CImage::AddLegacyCaption(const QString& richText, std::int32_t x, std::int32_t y)
{
    m_legacyCaptions.push_back({richText, x, y});
}

// ---------------------------------------------------------------------------------------
// CImageSamp

CImageSamp::CImageSamp(std::int32_t number, std::int32_t value) : m_number(number), m_value(value)
{
}

std::unique_ptr<CAlbumItem> CImageSamp::Clone() const
{
    auto copy = std::make_unique<CImageSamp>();
    copy->CopyFrom(*this);
    return copy;
}

// The base call copies the shared and image parts; the two numbers follow only from a source of
// the same kind.
void CImageSamp::CopyFrom(const CAlbumItem& other)
{
    CImage::CopyFrom(other);
    if (other.GetKind() == GetKind()) {
        const auto& sample = static_cast<const CImageSamp&>(other);
        m_number = sample.m_number;
        m_value = sample.m_value;
    }
}

// ---------------------------------------------------------------------------------------
// CVideo

CVideo::CVideo(const QString& path) : CAlbumItem(path)
{
}

std::unique_ptr<CAlbumItem> CVideo::Clone() const
{
    auto copy = std::make_unique<CVideo>();
    copy->CopyFrom(*this);
    return copy;
}

void CVideo::CopyFrom(const CAlbumItem& other)
{
    CopyItemPart(other);
    // Carrying the flag over spares the copy another look for sound in a file already known to
    // have none.
    if (other.GetKind() == GetKind())
        m_bNoAudio = static_cast<const CVideo&>(other).m_bNoAudio;
}

// Asks the decoder on each call; an empty path or an unreadable file counts as 0 seconds.
double CVideo::GetMediaDuration() const
{
    if (m_path.isEmpty())
        return 0.0;
    const auto info = PLAnyDecoder::GetInfo(m_path);
    return info ? info->m_duration : 0.0;
}

// Sets up the video's own sound on first use, so even a plain query can change m_audio and
// m_bNoAudio.
CMusicFile& CVideo::GetAudio(int* separate)
{
    int own = 0;
    if (!m_bNoAudio && m_audio.GetPath().isEmpty()) {
        m_audio.SetPath(m_path, true);
        if (m_audio.IsEmpty() || !m_audio.IsValid()) {
            // Remembers the failure, so later calls do not probe the file again, and removes the
            // path that was just tried.
            m_bNoAudio = 1;
            m_audio.CopyFrom(CMusicFile());
        }
    } else if (m_audio.GetPath().compare(m_path, Qt::CaseInsensitive) != 0) {
        own = 1;
    }
    // The video's own sound has to follow the picture's trim. It is set again on each call, so a
    // change made by SetTrim arrives with the next one; a separate sound file keeps its own trim.
    if (!own)
        m_audio.SetTrim(m_start, m_length);
    if (separate)
        *separate = own;
    return m_audio;
}
