/*
 * Implements an album: an ordered list of owned slides with music, a default transition and menu
 * settings. Slides enter through InsertSlide or CopyFrom, and both call Adopt so that the slide
 * has this album as container and listener. Serialize writes a single layout but reads many, with
 * the loading version deciding which fields are there. Albums from before version 15 hold pictures
 * or items instead of slides; these are turned into slides by AddItemSlide, and for versions from
 * 2 on captions and video lengths are converted as well.
 */
#include "core/Album.h"

#include "core/AlbumItem.h"
#include "core/Archive.h"
#include "core/OldReaders.h"
#include "core/ProjPath.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "media/AnyDecoder.h"
#include "util/PathUtil.h"
#include "util/Settings.h"

#include <algorithm>
#include <atomic>
#include <iterator>

const CRuntimeClass CAlbum::classCAlbum = {"CAlbum", kModelClassSchema, &CreateObjectOf<CAlbum>, nullptr};

namespace {

std::uint64_t NextSerial()
{
    // Gives every caller a distinct number, even across threads. Nothing else is synchronised
    // through it, so relaxed order is enough.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Wanted for the side effect of its initialiser, which registers the class during static
// initialisation; the value itself is not read.
[[maybe_unused]] const bool registered = CClassRegistry::Instance().Register(CAlbum::classCAlbum);

QString DefaultEffect()
{
    return GetSettingString(QStringLiteral("Effect"), QStringLiteral("Fade Plugin"));
}

double DefaultEffectDuration()
{
    return GetSettingInt(QStringLiteral("EffDelay"), 2);
}

int DefaultMusicFadeOut()
{
    // The cast drops the fraction, so a setting of 4.7 gives 4.
    return static_cast<int>(GetSettingFloat(QStringLiteral("AudioFade"), 4.0f));
}

// Place of an old picture caption: the picture centred in a 4:3 reference frame.
struct CaptionFrame {
    // These values stay when the picture cannot be measured, so the caption conversion has a
    // non-zero size to divide by.
    int width = 800;
    int height = 600;
    int dx = 0;
    int dy = 0;
};

CaptionFrame FrameOfPicture(const QString& path)
{
    CaptionFrame frame;
    if (path.isEmpty() || !CanOpenFile(path))
        return frame;
    const std::shared_ptr<const PLVidInfo> info = PLAnyDecoder::GetInfo(path);
    if (!info || info->GetWidth() <= 0 || info->GetHeight() <= 0)
        return frame;
    const int w = info->GetWidth();
    const int h = info->GetHeight();
    // Widens or heightens the picture to 4:3. A 600 x 600 picture has d = 800 and gets an 800 x
    // 600 frame with dx 100; a 1600 x 900 one has d = 1200 and gets a 1600 x 1200 frame with dy
    // 150.
    const int d = h * 4 / 3;
    if (d >= w) {
        frame = {d, h, (d - w) / 2, 0};
    } else {
        const int fh = w * 3 / 4;
        frame = {w, fh, 0, (fh - h) / 2};
    }
    return frame;
}

} // namespace

CAlbum::CAlbum()
    : m_serial(NextSerial()),
      m_effect(DefaultEffect()),
      m_effectDuration(DefaultEffectDuration()),
      m_musicFadeOut(DefaultMusicFadeOut())
{
}

// Delegates to the default constructor so that the copy gets a serial of its own; CopyFrom leaves
// the serial alone.
CAlbum::CAlbum(const CAlbum& other) : CAlbum()
{
    CopyFrom(other);
}

CAlbum::~CAlbum()
{
    // The slides refer to this album as container and listener, so they go while its other members
    // still exist.
    m_slides.clear();
    m_pGroup = nullptr;
}

void CAlbum::CopyFrom(const CAlbum& other)
{
    // Without this check, clearing the music below would empty the source as well.
    if (&other == this)
        return;
    m_name = other.m_name;
    m_shortName = other.m_shortName;
    m_bSingleFile = other.m_bSingleFile;
    m_effect = other.m_effect;
    m_effectDuration = other.m_effectDuration;
    m_pGroup = other.m_pGroup;
    m_musicFlags = other.m_musicFlags;
    m_musicFadeIn = other.m_musicFadeIn;
    m_musicFadeOut = other.m_musicFadeOut;
    m_musicVolume = other.m_musicVolume;
    m_menuPicture = other.m_menuPicture;
    m_menuTitle = other.m_menuTitle;
    m_bMenuTitle = other.m_bMenuTitle;
    m_music.clear();
    for (const CMusicFile& music : other.m_music)
        m_music.emplace_back(music);
    // Clones are gathered aside and moved in at the end, so the old slides stay in place if
    // cloning throws. The clones have to be adopted anew to refer to this album.
    SlideList slides;
    slides.reserve(other.m_slides.size());
    for (const auto& slide : other.m_slides) {
        slides.push_back(slide->Clone());
        Adopt(*slides.back());
    }
    m_slides = std::move(slides);
}

QString CAlbum::GetName(bool shortForm) const
{
    if (!shortForm)
        return m_name;
    // Worked out again on each call, so a changed m_name cannot leave an outdated short form.
    m_shortName = ShortenFileName(m_name, 8);
    return m_shortName;
}

QString CAlbum::GetDisplayName(bool brackets) const
{
    QString text;
    // With a group "Trip" of several albums, the album "Day 1" shows as "Trip:Day 1"; if it is the
    // group's only album, just "Trip" is shown.
    if (!m_pGroup)
        text = m_name;
    else if (m_pGroup->GetAlbumCount() < 2)
        text = m_pGroup->GetName(false);
    else
        text = m_pGroup->GetName(false) + QLatin1Char(':') + m_name;
    return brackets ? QLatin1Char('[') + text + QLatin1Char(']') : text;
}

QString CAlbum::GetMenuTitle(int* own) const
{
    if (own)
        *own = m_bMenuTitle;
    // The flag decides, not the text, so an own title may be empty. A null pointer to SetMenuTitle
    // brings the album name back.
    return m_bMenuTitle ? m_menuTitle : m_name;
}

void CAlbum::SetMenuTitle(const QString* title)
{
    m_bMenuTitle = title ? 1 : 0;
    m_menuTitle = title ? *title : QString();
}

QString CAlbum::GetMenuPicture(int* own) const
{
    // Here emptiness decides: without an own picture the first slide's file stands in, and an
    // album without slides gives an empty path.
    if (!m_menuPicture.isEmpty()) {
        if (own)
            *own = 1;
        return m_menuPicture;
    }
    if (own)
        *own = 0;
    return m_slides.empty() ? QString() : m_slides.front()->GetFilePath();
}

CMenuPictureView CAlbum::GetMenuPictureView() const
{
    return FindSlideView(GetMenuPicture()).value_or(CMenuPictureView());
}

std::optional<CMenuPictureView> CAlbum::FindSlideView(const QString& path) const
{
    if (path.isEmpty())
        return std::nullopt;
    // If several slides show the same file, the first one supplies the crop and turns.
    const auto slide = std::find_if(m_slides.begin(), m_slides.end(),
                                    [&path](const auto& s) { return s->GetFilePath() == path; });
    const CAlbumItem* item = slide == m_slides.end() ? nullptr : (*slide)->GetMainItem();
    if (!item)
        return std::nullopt;
    CMenuPictureView view;
    item->GetCrop(&view.cropX, &view.cropY, &view.cropWidth, &view.cropHeight);
    view.mirrorLeftRight = item->m_flipH != 0;
    view.mirrorTopBottom = item->m_flipV != 0;
    // Turns the slides do not know show the picture unturned, as they play.
    view.quarterTurns = item->m_rotation >= 0 && item->m_rotation <= 3 ? item->m_rotation : 0;
    return view;
}

void CAlbum::GetTransition(QString* name, double* duration) const
{
    if (name)
        *name = m_effect;
    if (duration)
        *duration = m_effectDuration;
}

void CAlbum::SetTransition(const QString* name, const double* duration)
{
    // A null argument leaves that setting unchanged, so either one can be set alone.
    if (name)
        m_effect = *name;
    if (duration)
        m_effectDuration = *duration;
}

void CAlbum::OnItemChanged(CProjItem*)
{
    // Reached through the listener link that Adopt sets; which slide changed is not passed on.
    NotifyChanged();
}

void CAlbum::Adopt(CSlide& slide)
{
    slide.SetContainer(this);
    slide.SetListener(this);
}

CSlide* CAlbum::InsertSlide(std::unique_ptr<CSlide> slide, int index)
{
    Adopt(*slide);
    // Taken before the move, which empties the unique_ptr. The slide must not be null, as it has
    // already been dereferenced.
    CSlide* inserted = slide.get();
    // Any index outside the existing slides appends, including -1 and the size itself.
    if (index < 0 || index >= static_cast<int>(m_slides.size()))
        m_slides.push_back(std::move(slide));
    else
        m_slides.insert(m_slides.begin() + index, std::move(slide));
    return inserted;
}

CSlide* CAlbum::AddSlide(const CSlide& slide, int index)
{
    return InsertSlide(slide.Clone(), index);
}

CSlide* CAlbum::AddItemSlide(const CAlbumItem& item, int index)
{
    auto slide = std::make_unique<CSlide>();
    // An item without a path still yields a slide, only with no item in it, and the old settings
    // below still apply.
    if (!item.GetPath().isEmpty())
        slide->AddItem(item);
    if (item.m_bLegacySlide) {
        // A negative time or an empty effect name means the old file gave none, so the slide keeps
        // its default. The music level is a percentage: 80 becomes 0.8.
        if (item.m_legacyDisplay >= 0.0)
            slide->SetDisplayDuration(item.m_legacyDisplay);
        if (item.m_legacyTransition >= 0.0)
            slide->SetTransitionDuration(item.m_legacyTransition);
        if (!item.m_legacyEffect.isEmpty())
            slide->SetEffect(item.m_legacyEffect);
        slide->SetMusicLevel(item.m_legacyMusicLevel / 100.0);
        slide->SetMusicFade(true, item.m_legacyMusicFadeUp);
        slide->SetMusicFade(false, item.m_legacyMusicFadeDown);
        if (item.GetKind() == CAlbumItem::kindImage)
            slide->m_bkColor = static_cast<const CImage&>(item).GetLegacyBkColor();
    }
    return InsertSlide(std::move(slide), index);
}

CSlide* CAlbum::GetSlide(int index) const
{
    // Null past either end is what GetNextSlide and GetSlideAfter use as their end mark.
    if (index < 0 || index >= static_cast<int>(m_slides.size()))
        return nullptr;
    return m_slides[std::size_t(index)].get();
}

CSlide* CAlbum::GetNextSlide(int& pos) const
{
    // The position moves on only when a slide was found, so a caller can start at 0 and loop until
    // null.
    CSlide* slide = GetSlide(pos);
    if (slide)
        ++pos;
    return slide;
}

CSlide* CAlbum::GetSlideAfter(const CSlide* slide) const
{
    const int index = const_cast<CAlbum*>(this)->IndexOf(slide);
    // An unknown slide has to be caught here: its index of -1 plus one would name the first slide.
    return index < 0 ? nullptr : GetSlide(index + 1);
}

void CAlbum::RemoveAllSlides()
{
    m_slides.clear();
}

void CAlbum::InsertMusic(const CMusicFile& music, int index)
{
    auto where = m_music.end();
    if (index >= 0 && index < static_cast<int>(m_music.size()))
        where = std::next(m_music.begin(), index);
    m_music.emplace(where, music);
}

void CAlbum::SetMusicFlags(int setMask, int clearMask)
{
    // Only the low three bits can be set, and clearing comes last, so a bit named in both masks
    // ends up clear.
    m_musicFlags = (m_musicFlags | (setMask & 7)) & ~clearMask;
}

double CAlbum::GetDuration() const
{
    if (m_slides.empty())
        return 0.0;
    // Slides count their own leading transition, so the album's transition is added once for the
    // close. With 2 for the album and slides of 1 + 5 and 2 + 4 the total is 14.
    double total = m_effectDuration;
    for (const auto& slide : m_slides) {
        double display = 0.0;
        double transition = 0.0;
        slide->GetDurations(&display, &transition, nullptr);
        total += display + transition;
    }
    return total;
}

double CAlbum::GetMusicDuration() const
{
    double total = 0.0;
    for (const CMusicFile& music : m_music)
        total += music.GetLength();
    return total;
}

void CAlbum::CollectPaths(QMap<QString, int>& paths) const
{
    for (const auto& slide : m_slides)
        slide->CollectPaths(paths);
    for (const CMusicFile& music : m_music) {
        if (!music.IsEmpty())
            paths.insert(music.GetPath(), 0);
    }
    if (!m_menuPicture.isEmpty())
        paths.insert(m_menuPicture, 0);
}

void CAlbum::ListPaths(QStringList& list, QMap<QString, int>* seen) const
{
    QMap<QString, int> local;
    // A caller that passes the same map for several albums gets each path listed once across them;
    // with null, duplicates are dropped within this album only.
    QMap<QString, int>& marks = seen ? *seen : local;
    for (const auto& slide : m_slides)
        slide->ListPaths(list, &marks);
    auto add = [&](const QString& path) {
        if (!marks.contains(path)) {
            list.append(path);
            marks.insert(path, 1);
        }
    };
    for (const CMusicFile& music : m_music) {
        if (!music.IsEmpty())
            add(music.GetPath());
    }
    if (!m_menuPicture.isEmpty())
        add(m_menuPicture);
}

void CAlbum::ReplacePaths(const QMap<QString, QString>& replacements)
{
    for (const auto& slide : m_slides)
        slide->ReplacePaths(replacements);
    for (CMusicFile& music : m_music) {
        const auto it = replacements.constFind(music.GetPath());
        if (it == replacements.constEnd())
            continue;
        double start = 0.0;
        double length = 0.0;
        // Read before the path changes and set again afterwards, so the replacement plays the same
        // section of its file.
        music.GetTrim(&start, &length);
        music.SetPath(it.value(), false);
        music.SetTrim(start, length);
    }
    const auto it = replacements.constFind(m_menuPicture);
    // The test for emptiness keeps an empty key in the map from giving the album a menu picture it
    // never had.
    if (!m_menuPicture.isEmpty() && it != replacements.constEnd())
        m_menuPicture = it.value();
}

double CAlbum::GetNextTransition(const CSlide* slide)
{
    const CSlide* next = GetSlideAfter(slide);
    // After the last slide the album's closing transition follows. A slide that is not in the
    // album gets the same answer.
    if (!next)
        return m_effectDuration;
    double transition = 0.0;
    next->GetDurations(nullptr, &transition, nullptr);
    return transition;
}

void CAlbum::GetSlides(std::vector<CSlide*>& slides, bool selectedOnly)
{
    if (selectedOnly)
        return; // an album has no selection
    // Appends without emptying the vector first; the album keeps ownership of the slides.
    for (const auto& slide : m_slides)
        slides.push_back(slide.get());
}

int CAlbum::IndexOf(const CSlide* slide)
{
    for (std::size_t i = 0; i < m_slides.size(); ++i) {
        if (m_slides[i].get() == slide)
            return static_cast<int>(i);
    }
    return -1;
}

void CAlbum::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The order of these writes is the file format. The reading branch has to take the newest
        // version's fields in the same order.
        ar.WriteString(m_name);
        ar.WriteString(m_effect);
        ar.WriteDouble(m_effectDuration);
        ar.WriteInt32(static_cast<std::int32_t>(m_music.size()));
        for (const CMusicFile& music : m_music) {
            // Storing works on a copy, so the album's own entry stays as it is.
            CMusicFile copy(music);
            copy.Serialize(ar);
        }
        ar.WriteInt32(static_cast<std::int32_t>(m_slides.size()));
        for (const auto& slide : m_slides)
            ar.WriteObject(slide.get());
        ar.WriteInt32(m_musicFlags);
        ar.WriteInt32(m_musicFadeIn);
        ar.WriteInt32(m_musicFadeOut);
        ar.WriteInt32(m_musicVolume);
        WriteProjPath(ar, m_menuPicture);
        ar.WriteInt32(m_bMenuTitle);
        ar.WriteString(m_menuTitle);
        return;
    }

    CheckLoadingVersion(ar);
    const double v = GetLoadingVersion(ar);

    m_name = ar.ReadString();

    QString droppedEffect;
    if (v < 12.0) {
        // Fields no longer used still have to be read, or everything after them would be taken
        // from the wrong place. The effect name is kept only for the test further down.
        droppedEffect = ar.ReadString();
        ar.ReadInt32();
        ar.ReadInt32();
        m_effectDuration = DefaultEffectDuration();
    } else {
        if (v < 15.0) {
            droppedEffect = ar.ReadString();
            ar.ReadDouble();
            ar.ReadDouble();
        }
        m_effect = ar.ReadString();
        // A negative length asks for the default.
        m_effectDuration = ar.ReadDoubleIn({-kSecondsRange.high, kSecondsRange.high}, -1.0);
        if (m_effect.isEmpty())
            m_effect = DefaultEffect();
        if (m_effectDuration < 0.0)
            m_effectDuration = DefaultEffectDuration();
    }

    if (v >= 10.0 && v < 15.0) {
        // The old random-effect data is always there from version 14 on, but before that only if
        // the dropped effect name was empty. A version 13 file with a name has just the integer
        // here.
        if (v >= 14.0 || droppedEffect.isEmpty())
            CCustomizeRandom().Serialize(ar);
        ar.ReadInt32();
    }

    // Every music entry is kept, also one whose file does not open now: it keeps its path
    // (and its error) so that saving again does not lose it.
    const std::int32_t musicCount = ar.ReadCount(1);
    m_music.clear();
    for (std::int32_t i = 0; i < musicCount; ++i) {
        m_music.emplace_back();
        m_music.back().Serialize(ar);
    }

    // Has to follow the reading of the album's transition length, which the conversion of old
    // videos both uses and may set to zero.
    ReadSlides(ar, v);

    // Set first for versions below 10, which store no fades; later ones overwrite both.
    m_musicFadeIn = 0;
    m_musicFadeOut = DefaultMusicFadeOut();
    if (v > 1.0)
        m_musicFlags = ar.ReadInt32() & ~1;
    else
        m_musicFlags = kMusicLoop;

    if (v >= 4.0 && v < 10.0) {
        // In these versions the loop setting sits in the album but applies to its group. It is
        // read even without a group, to keep the position in the archive.
        const std::int32_t loop = ar.ReadInt32();
        if (m_pGroup)
            m_pGroup->SetLoop(loop);
    } else if (v >= 10.0) {
        m_musicFadeIn = ar.ReadInt32();
        m_musicFadeOut = ar.ReadInt32();
        m_musicVolume = std::clamp(ar.ReadInt32(), 0, 100);
        m_menuPicture = v >= 15.0 ? ReadProjPath(ar) : QString();
        if (v >= 17.0) {
            m_bMenuTitle = ar.ReadInt32();
            m_menuTitle = ar.ReadString();
        } else {
            // Clears what an album that is loaded over might still hold, since these versions
            // store no title.
            m_bMenuTitle = 0;
            m_menuTitle.clear();
        }
    }

    // A trailing field of these versions, read so that the archive stands at the start of whatever
    // follows.
    if (v >= 13.0 && v < 15.0)
        ar.ReadInt32();
}

void CAlbum::ReadSlides(CArchive& ar, double v)
{
    m_slides.clear();
    // Named so that it lives until the function returns and covers all three ways of reading; an
    // unnamed object would end at once.
    const CSlide::DefaultsScope defaults;
    if (v < 2.0) {
        // The oldest albums are a list of picture paths (the string-list form: a 16-bit count,
        // 0xFFFF escaping to a 32-bit one); pictures that no longer open are left out.
        std::int64_t count = ar.ReadUInt16();
        if (count == 0xFFFF)
            count = ar.ReadUInt32();
        // Even at one byte a path such a count could not be met, so the load stops before the
        // loop.
        if (count > ar.BytesLeft())
            throw CArchiveException(CArchiveException::endOfFile);
        for (std::int64_t i = 0; i < count; ++i) {
            const QString path = ar.ReadString();
            if (!ar.CanOpenMedia(path))
                continue;
            CImage picture;
            picture.SetPath(path);
            AddItemSlide(picture);
        }
        return;
    }
    if (v < 15.0) {
        ReadItemSlides(ar, v);
        return;
    }
    const std::int32_t count = ar.ReadCount(2);
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<CSlide> slide = ar.ReadObjectAs<CSlide>(&CSlide::classCSlide);
        if (!slide)
            throw CArchiveException(CArchiveException::badClass);
        // Appending keeps the stored order.
        InsertSlide(std::move(slide), -1);
    }
}

void CAlbum::ReadItemSlides(CArchive& ar, double v)
{
    const std::int32_t count = ar.ReadCount(2);
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<CAlbumItem> item = ReadOldAlbumItem(ar, v);
        if (!item)
            throw CArchiveException(CArchiveException::badClass);
        CSlide* slide = AddItemSlide(*item, -1);
        if (item->GetKind() != CAlbumItem::kindImage)
            continue;
        const auto& captions = static_cast<const CImage&>(*item).GetLegacyCaptions();
        if (captions.empty())
            continue;
        const CaptionFrame frame = FrameOfPicture(item->GetPath());
        double display = 0.0;
        double transition = 0.0;
        slide->GetDurations(&display, &transition, nullptr);
        for (const CLegacyCaption& old : captions) {
            // Turns pixels from the top left corner into fractions from the centre, with y
            // pointing up. In a 600 x 600 picture, whose frame is 800 x 600 with dx 100, a caption
            // at (300, 150) lands at x = 400 / 800 - 0.5 = 0 and y = 0.5 - 150 / 600 = 0.25.
            const double x = double(old.x + frame.dx) / frame.width - 0.5;
            const double y = 0.5 - double(old.y + frame.dy) / frame.height;
            CTextCaption caption(old.richText, x, y);
            caption.SetTimes(transition, display);
            slide->AddCaption(caption);
        }
    }
    // Done once all slides are in, because a video's display time depends on the transition of the
    // slide after it.
    ConvertVideoDurations();
}

void CAlbum::ConvertVideoDurations()
{
    for (std::size_t i = 0; i < m_slides.size(); ++i) {
        CSlide& slide = *m_slides[i];
        const CAlbumItem* item = slide.GetMainItem();
        if (!item || item->GetKind() != CAlbumItem::kindVideo)
            continue;
        double length = item->GetPlayLength(true);
        // Falls back to the file's own duration when the item gives no positive play length.
        if (length <= 0.0)
            length = item->GetMediaDuration();
        CSlide* next = i + 1 < m_slides.size() ? m_slides[i + 1].get() : nullptr;
        double own = 0.0;
        slide.GetDurations(nullptr, &own, nullptr);
        // For the last slide the album's closing transition takes the place of the next slide's.
        double after = m_effectDuration;
        if (next)
            next->GetDurations(nullptr, &after, nullptr);
        // The old length covers the transitions on both sides, so they are taken off: 10 seconds
        // with 2 before and 3 after leave 5 of display. A 4 second video cannot hold both, so it
        // keeps its 4 seconds and both transitions become 0. Going front to back, the next slide
        // then sees its transition already changed.
        if (length > own + after) {
            slide.SetDisplayDuration(length - own - after);
        } else {
            slide.SetDisplayDuration(length);
            slide.SetTransitionDuration(0.0);
            if (next)
                next->SetTransitionDuration(0.0);
            else
                m_effectDuration = 0.0;
        }
    }
}

std::unique_ptr<CAlbum> WrapFileInAlbum(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    std::unique_ptr<CAlbumItem> item;
    // Videos are tested first, so an extension found in both lists counts as a video. One found in
    // neither gives null and no album.
    if (ExtInList(path, GetExtList(ExtVideos)))
        item = std::make_unique<CVideo>(path);
    else if (ExtInList(path, GetExtList(ExtPictures)))
        item = std::make_unique<CImage>(path);
    else
        return nullptr;
    auto album = std::make_unique<CAlbum>();
    album->m_bSingleFile = 1;
    CSlide* slide = album->AddItemSlide(*item, -1);
    // Replaces the slide's defaults with fixed values, so the user's effect settings do not reach
    // this slide.
    slide->SetEffect(QString());
    slide->SetDisplayDuration(2.0);
    slide->SetTransitionDuration(3.0);
    slide->SetMultiEffect(QString());
    return album;
}
