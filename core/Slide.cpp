/*
 * Implements a slide: its pictures and clips, captions, sound, timing and effects, with their
 * storage in an archive. A new slide takes its durations, background colour and transition from
 * the settings, or from the innermost defaults scope of the thread, which spares reading the
 * settings for each slide. Items are held as clones linked back to the slide, so their changes
 * reach the slide's own listener. Audio, file path and video queries go through one main item,
 * which for a slide of several items is the video rendered from them. Position and neighbours are
 * looked up in the container that holds the slide. Storing and loading walk the same fields in the
 * same order, and loading also relocates or reports effect libraries.
 */
#include "core/Slide.h"

#include "Effects/IEffect.h"
#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/EffectMgr.h"
#include "core/ProjPath.h"
#include "media/AnyDecoder.h"
#include "platform/Random.h"
#include "util/AppContext.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

const CRuntimeClass CSlide::classCSlide = {"CSlide", kModelClassSchema, &CreateObjectOf<CSlide>, nullptr};

namespace {

// Registration happens as a side effect of initialising this constant at program start; its value
// is not read, hence the attribute.
[[maybe_unused]] const bool registered = CClassRegistry::Instance().Register(CSlide::classCSlide);

// Placeholders of the information text (UI texts).
constexpr unsigned kTokenFileName = 32952;
constexpr unsigned kTokenDate = 32953;
constexpr unsigned kTokenDimensions = 32954;
constexpr unsigned kTokenPercent = 32955;
constexpr unsigned kTokenFileSize = 32959;
constexpr unsigned kTokenSlideNumber = 32960;
constexpr unsigned kTokenSlideCount = 32961;
constexpr unsigned kTokenDescription = 33062;

constexpr std::uint32_t kSubtitleSize = 24;

// The values a transition plays with under these slide settings: each record's default,
// then the slide's value of the same key, or the stored custom value when the slide keeps
// none. Without the effect, the slide's own keys and values.
std::vector<std::pair<std::string, std::int32_t>> AppliedValues(CEffect* effect, const CEffectMgr* manager,
                                                                const CEffectSettingList& slideSettings)
{
    // Filled in a fixed order, so two results for the same effect can be compared as whole lists.
    std::vector<std::pair<std::string, std::int32_t>> values;
    int count = 0;
    const CEffectSetting* records = effect ? effect->GetSettings(&count) : nullptr;
    if (!records) {
        for (const CEffectSetting& setting : slideSettings)
            values.emplace_back(std::string(setting.KeyName()), setting.m_value);
        return values;
    }
    std::shared_ptr<const CEffectSettingList> custom;
    // Points either at the slide's own list or into custom, which keeps the shared list alive
    // until the loop below is done.
    const CEffectSettingList* stored = &slideSettings;
    if (slideSettings.empty()) {
        custom = manager->GetCustomSettings(effect->GetName());
        if (custom)
            stored = custom.get();
    }
    for (int i = 0; i < count; ++i) {
        CEffectSetting record(records[i]);
        // Starting from the default makes the result independent of the value the effect's own
        // record holds at the moment. Stored keys without a record are ignored, and of a repeated
        // key the last value counts.
        record.SetValue(record.m_default);
        for (const CEffectSetting& setting : *stored)
            if (setting.KeyName() == record.KeyName())
                record.SetValue(setting.m_value);
        values.emplace_back(std::string(record.KeyName()), record.m_value);
    }
    return values;
}
constexpr std::uint32_t kSubtitleStyle = 546;
// Smallest stored item or caption (the null object's tag) and settings pair.
constexpr std::int64_t kMinObjectBytes = 2;
// Four bytes for the value and at least one for the key string.
constexpr std::int64_t kMinSettingBytes = 5;

// Shared by all subtitles and not owned: whoever registers a source must unset it before the
// source is destroyed.
ISubtitleColors* g_subtitleColors = nullptr;

// The innermost live defaults scope of this thread.
thread_local const CSlide::DefaultsScope::Values* t_slideDefaults = nullptr;

CSlide::DefaultsScope::Values ReadSlideDefaults()
{
    CSlide::DefaultsScope::Values values;
    values.display = GetSettingInt(QStringLiteral("PicDelay"), 2);
    values.transition = GetSettingInt(QStringLiteral("EffDelay"), 2);
    values.bkColor = static_cast<std::uint32_t>(GetSettingInt(QStringLiteral("ImgBkColor"), 0));
    values.effect = GetSettingString(QStringLiteral("Effect"), QStringLiteral("Fade Plugin"));
    return values;
}

// The result refers either to the thread's scope or to the caller's fresh, so fresh must live as
// long as the reference is used.
const CSlide::DefaultsScope::Values& SlideDefaults(CSlide::DefaultsScope::Values& fresh)
{
    if (t_slideDefaults)
        return *t_slideDefaults;
    fresh = ReadSlideDefaults();
    return fresh;
}

// The per-slide random number: a counter started from the clock seeds the program's
// generator for each new slide.
std::int32_t DrawRandomSeed()
{
    // Guards the counter and keeps seeding and drawing together, so that two threads creating
    // slides cannot draw from each other's seed.
    static std::mutex lock;
    static bool started = false;
    static unsigned counter = 0;
    std::lock_guard<std::mutex> guard(lock);
    if (!started) {
        // The clock is read once; after that the counter steps by one, so slides made within the
        // same second still get different seeds. Started at 1000, three slides seed with 1000,
        // 1001 and 1002.
        counter = static_cast<unsigned>(std::time(nullptr));
        started = true;
    }
    platform::SeedRand(counter++);
    return platform::Rand();
}

QString LibraryPart(const QString& name)
{
    // The last colon separates library and effect, so a drive letter stays in the path:
    // "C:/fx/a.dll:Wipe" gives "C:/fx/a.dll". A name without a colon has no library and gives an
    // empty string.
    const int colon = name.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : name.left(colon);
}

bool ClimbsUp(const QString& relative)
{
    // Compares whole path parts: "a/../b" climbs, while "a..b/c" does not.
    return ToSlashes(relative).split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

} // namespace

// ---------------------------------------------------------------------------------------
// CSlide::CSubtitle

CSlide::CSubtitle::CSubtitle()
{
    SetSize(kSubtitleSize);
    SetStyle(kSubtitleStyle);
}

// While a colour source is set, its colour counts for every subtitle; the string's own colour
// stays stored but is not used.
std::uint32_t CSlide::CSubtitle::GetColor() const
{
    return g_subtitleColors ? g_subtitleColors->GetSubtitleColor() : CStyledString::GetColor();
}

void CSlide::CSubtitle::SetColor(std::uint32_t color)
{
    // With a source set this changes the shared colour, and with it the colour of all other
    // subtitles, not just this one.
    if (g_subtitleColors)
        g_subtitleColors->SetSubtitleColor(color);
    else
        CStyledString::SetColor(color);
}

bool CSlide::CSubtitle::GetOutline(std::uint32_t* color, int* width) const
{
    // Whether there is an outline and how wide it is remain matters of the single subtitle; the
    // source replaces the colour alone.
    const bool on = CStyledString::GetOutline(color, width);
    if (color && g_subtitleColors)
        *color = g_subtitleColors->GetSubtitleOutlineColor();
    return on;
}

void CSlide::CSubtitle::SetOutlineColor(std::uint32_t color)
{
    if (g_subtitleColors)
        g_subtitleColors->SetSubtitleOutlineColor(color);
    else
        CStyledString::SetOutlineColor(color);
}

void CSlide::CSubtitle::SetColorSource(ISubtitleColors* source)
{
    // Null takes the subtitles back to their own stored colours.
    g_subtitleColors = source;
}

// ---------------------------------------------------------------------------------------
// CSlide

CSlide::DefaultsScope::DefaultsScope() : m_values(ReadSlideDefaults()), m_outer(t_slideDefaults)
{
    // The thread now points into this object; slides created or loaded on the thread use these
    // values until the scope ends, even if the settings change meanwhile.
    t_slideDefaults = &m_values;
}

CSlide::DefaultsScope::~DefaultsScope()
{
    // Restores the enclosing scope, or null for the outermost. Scopes must therefore end in
    // reverse order and on the thread that opened them.
    t_slideDefaults = m_outer;
}

CSlide::CSlide() : m_randomSeed(DrawRandomSeed())
{
    // Filled just when no scope is open on this thread; otherwise defaults refers to the scope and
    // this stays untouched.
    DefaultsScope::Values fresh;
    const DefaultsScope::Values& defaults = SlideDefaults(fresh);
    m_displayDuration = defaults.display;
    m_transitionDuration = defaults.transition;
    m_bkColor = defaults.bkColor;
    m_effect = defaults.effect;
}

// The base classes start afresh instead of being copied. The zeros are placeholders until CopyFrom
// sets every value, which avoids reading the settings and drawing a random number for a copy.
CSlide::CSlide(const CSlide& other)
    : CProjItem(), IProjItemListener(), m_displayDuration(0.0), m_transitionDuration(0.0), m_bkColor(0)
{
    CopyFrom(other);
}

CSlide::~CSlide() = default;

std::unique_ptr<CSlide> CSlide::Clone() const
{
    return std::make_unique<CSlide>(*this);
}

// Makes a deep copy: video, items and captions are duplicated, and the duplicated video and items
// are linked to this slide rather than to the source.
void CSlide::CopyFrom(const CSlide& other)
{
    // Without this check a self-copy would drop the video and empty the lists before reading them.
    if (&other == this)
        return;
    m_pRenderedVideo.reset();
    if (other.m_pRenderedVideo) {
        auto video = std::make_unique<CVideo>();
        video->CopyFrom(*other.m_pRenderedVideo);
        AdoptItem(*video);
        m_pRenderedVideo = std::move(video);
    }
    m_effect = other.m_effect;
    m_displayDuration = other.m_displayDuration;
    m_transitionDuration = other.m_transitionDuration;
    m_bkMode = other.m_bkMode;
    m_bkColor = other.m_bkColor;
    m_bkPicture = other.m_bkPicture;
    m_soundVolume = other.m_soundVolume;
    m_soundFadeIn = other.m_soundFadeIn;
    m_soundFadeOut = other.m_soundFadeOut;
    m_audioOffset = other.m_audioOffset;
    m_musicLevel = other.m_musicLevel;
    m_musicFadeUp = other.m_musicFadeUp;
    m_musicFadeDown = other.m_musicFadeDown;
    m_bAudioToEnd = other.m_bAudioToEnd;
    m_sound.CopyFrom(other.m_sound);
    m_subtitle.CopyFrom(other.m_subtitle);
    // The copy names the source's container without being entered in its list. As long as the
    // container does not list it, GetIndexInContainer gives 0 and the neighbour queries give null.
    m_pContainer = other.m_pContainer;
    m_thumb = other.m_thumb;
    m_bActivated = other.m_bActivated;
    m_items.clear();
    for (const auto& item : other.m_items)
        AddItem(*item);
    m_captions.clear();
    for (const auto& caption : other.m_captions)
        m_captions.push_back(std::make_unique<CTextCaption>(*caption));
    // The copy keeps the source's number instead of drawing its own, so both slides carry the same
    // seed.
    m_randomSeed = other.m_randomSeed;
    m_multiEffect = other.m_multiEffect;
    m_effectSettings = other.m_effectSettings;
    m_multiEffectSettings = other.m_multiEffectSettings;
}

// Turns a change of an item into a change of the slide; which item it was is not passed on.
void CSlide::OnItemChanged(CProjItem*)
{
    NotifyChanged();
}

// Must be called for every item the slide stores. Without the listener link a change of the item
// would not reach OnItemChanged.
void CSlide::AdoptItem(CAlbumItem& item)
{
    item.SetSlide(this);
    item.SetListener(this);
}

void CSlide::GetDurations(double* display, double* transition, double* next) const
{
    if (display)
        *display = m_displayDuration;
    if (transition)
        *transition = m_transitionDuration;
    // The third part belongs to the following slide's transition and is known to the container
    // alone; a slide outside any container has none.
    if (next)
        *next = m_pContainer ? m_pContainer->GetNextTransition(this) : 0.0;
}

double CSlide::GetTotalDuration() const
{
    double display = 0.0;
    double transition = 0.0;
    double next = 0.0;
    GetDurations(&display, &transition, &next);
    // With 2 seconds display, a transition of 2 and a following transition of 3, the slide lasts 7
    // seconds.
    return display + transition + next;
}

bool CSlide::SetEffect(const QString& name)
{
    // The same name keeps the settings made for it. A different name drops them, as their keys
    // belong to the old effect.
    if (name == m_effect)
        return false;
    m_effect = name;
    RemoveAllEffectSettings();
    return true;
}

// Draws one of the manager's transitions and returns whether the slide will play differently from
// before. It returns false with the slide unchanged when there is no manager or no transition.
bool CSlide::SetRandomEffect(CEffectMgr* manager)
{
    if (!manager)
        manager = GetAppContext().GetEffectMgr();
    if (!manager)
        return false;
    QStringList names;
    manager->GetTransitionNames(names);
    // Also keeps the modulo below from dividing by zero.
    if (names.isEmpty())
        return false;
    // Kept for the comparison at the end, since the steps between overwrite both.
    const QString oldName = m_effect;
    const CEffectSettingList oldSettings = m_effectSettings;
    const QString name = names.at(platform::Rand() % names.size());
    SetEffect(name);
    CEffect* effect = nullptr;
    if (GetSettingInt(QStringLiteral("RndEffConf"), 1) != 0) {
        // Needed when the draw hits the present effect: SetEffect then returns early and keeps the
        // old settings, and the random ones would be appended behind them.
        RemoveAllEffectSettings();
        effect = manager->FindEffect(kEffectTransition, name, true);
        int count = 0;
        const CEffectSetting* records = effect ? effect->GetSettings(&count) : nullptr;
        for (int i = 0; records && i < count; ++i) {
            CEffectSetting setting(records[i]);
            // Works on a copy, so the effect's own record keeps its value.
            setting.Randomize();
            m_effectSettings.push_back(std::move(setting));
        }
    }
    // A different name always counts as a change. For the same name, the values decide.
    if (name != oldName)
        return true;
    if (!effect)
        effect = manager->FindEffect(kEffectTransition, name, false);
    // Compares the values as played, not the stored lists. If the slide kept no settings, the
    // manager has no custom ones and a record's default is 5, then a random 5 is no change
    // although the slide's list is no longer empty.
    return AppliedValues(effect, manager, oldSettings) != AppliedValues(effect, manager, m_effectSettings);
}

void CSlide::SetMultiEffect(const QString& name)
{
    m_multiEffect = name;
    // Unlike SetEffect, this drops the settings even when the name stays the same.
    RemoveAllMultiEffectSettings();
}

QString CSlide::GetEffectLibraryPath() const
{
    return LibraryPart(m_multiEffect);
}

void CSlide::SetEffectLibraryPath(const QString& path)
{
    CEffectMgr::ReplaceLibraryPath(m_multiEffect, path);
}

// Stores a clone and returns a pointer to it; the caller's item stays independent and the slide
// owns the clone.
CAlbumItem* CSlide::AddItem(const CAlbumItem& item, int index)
{
    std::unique_ptr<CAlbumItem> copy = item.Clone();
    AdoptItem(*copy);
    // An index outside the list appends: with three items, 1 inserts before the second, while -1
    // and 3 both append.
    const auto at = index < 0 || index >= static_cast<int>(m_items.size()) ? m_items.end() : m_items.begin() + index;
    return m_items.insert(at, std::move(copy))->get();
}

CAlbumItem* CSlide::GetItem(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
}

// A negative kind counts all items.
int CSlide::CountItems(int kind) const
{
    if (kind < 0)
        return static_cast<int>(m_items.size());
    return static_cast<int>(
        std::count_if(m_items.begin(), m_items.end(), [kind](const auto& item) { return item->GetKind() == kind; }));
}

void CSlide::RemoveItem(int index)
{
    if (index >= 0 && index < static_cast<int>(m_items.size()))
        m_items.erase(m_items.begin() + index);
}

// A walk starts with pos 0 and ends when pos no longer advances. An empty result alone does not
// mark the end, since an item may have an empty path.
QString CSlide::GetNextItemPath(int& pos) const
{
    const CAlbumItem* item = GetItem(pos);
    if (!item)
        return QString();
    ++pos;
    return item->GetPath();
}

// Gives the item that stands for the whole slide: the single item, or with several items the video
// rendered from them. It is null for an empty slide and for several items without a rendered
// video, so callers must check it.
CAlbumItem* CSlide::GetMainItem() const
{
    if (m_items.size() > 1)
        return m_pRenderedVideo.get();
    return m_items.empty() ? nullptr : m_items.front().get();
}

bool CSlide::IsVideo() const
{
    const CAlbumItem* main = GetMainItem();
    return main && main->GetKind() == CAlbumItem::kindVideo;
}

// Looks at the items themselves: a slide of a clip and a picture without a rendered video has a
// video item, yet IsVideo is false for it.
bool CSlide::HasVideoItem() const
{
    return CountItems(CAlbumItem::kindVideo) > 0;
}

QString CSlide::GetFilePath() const
{
    const CAlbumItem* main = GetMainItem();
    return main ? main->GetPath() : QString();
}

QString CSlide::GetRenderedVideoPath() const
{
    return m_pRenderedVideo ? m_pRenderedVideo->GetPath() : QString();
}

// An empty path removes the video. Otherwise an existing video object is kept and just given the
// new path, so pointers to it stay valid.
void CSlide::SetRenderedVideo(const QString& path)
{
    if (path.isEmpty()) {
        m_pRenderedVideo.reset();
        return;
    }
    if (!m_pRenderedVideo) {
        m_pRenderedVideo = std::make_unique<CVideo>(path);
        AdoptItem(*m_pRenderedVideo);
    } else {
        m_pRenderedVideo->SetPath(path);
    }
}

// Gives each new placeholder the lowest number no sample on the slide uses yet: with 1 and 3
// taken, two more get 2 and 4.
void CSlide::AddSamplePlaceholders(int count, int value)
{
    std::vector<std::int32_t> used;
    for (const auto& item : m_items) {
        // The cast relies on kindSample being reported by CImageSamp objects and nothing else.
        if (item->GetKind() == CAlbumItem::kindSample)
            used.push_back(static_cast<const CImageSamp&>(*item).m_number);
    }
    std::int32_t candidate = 1;
    for (int i = 0; i < count; ++i) {
        while (std::find(used.begin(), used.end(), candidate) != used.end())
            ++candidate;
        AddItem(CImageSamp(candidate, value));
        used.push_back(candidate);
        ++candidate;
    }
}

void CSlide::ApplyPanZoomPreset(CAlbumItem* item, int mode)
{
    auto apply = [mode](CAlbumItem& target) {
        switch (mode) {
        case 0: target.ResetKeyframes(); break;
        case 1: target.MakeRandomPanZoom(true, false, false, false); break;
        case 2: target.MakeRandomPanZoom(false, true, false, false); break;
        case 3: target.MakeRandomPanZoom(false, false, true, false); break;
        case 4: target.MakeRandomPanZoom(true, true, true, false); break;
        case 5: target.MakeRandomPanZoom(true, true, true, true); break;
        // Any other mode still calls the generator with every flag off, which is not the reset of
        // mode 0.
        default: target.MakeRandomPanZoom(false, false, false, false); break;
        }
    };
    // A null item applies the mode to every item of the slide, each with its own call and so its
    // own random draw.
    if (item) {
        apply(*item);
        return;
    }
    for (const auto& each : m_items)
        apply(*each);
}

// Returns the main item's audio, or the slide's own sound when there is no main item. Volume and
// fades choose the same way, so adding a second item to a slide without a rendered video switches
// all of them to the slide's own values.
CMusicFile& CSlide::GetAudio(int* separate)
{
    if (CAlbumItem* main = GetMainItem())
        return main->GetAudio(separate);
    if (separate)
        *separate = 1;
    return m_sound;
}

double CSlide::GetAudioVolume() const
{
    const CAlbumItem* main = GetMainItem();
    return main ? main->GetVolume() : m_soundVolume;
}

void CSlide::SetAudioVolume(double factor)
{
    if (CAlbumItem* main = GetMainItem())
        main->SetVolume(factor);
    else
        m_soundVolume = factor;
}

double CSlide::GetAudioFade(bool fadeIn) const
{
    if (const CAlbumItem* main = GetMainItem())
        return main->GetFade(fadeIn);
    return fadeIn ? m_soundFadeIn : m_soundFadeOut;
}

void CSlide::SetAudioFade(bool fadeIn, double seconds)
{
    if (CAlbumItem* main = GetMainItem())
        main->SetFade(fadeIn, seconds);
    else
        (fadeIn ? m_soundFadeIn : m_soundFadeOut) = seconds;
}

void CSlide::EnableAudioFade(bool on)
{
    // Both fades get the length from the settings, 4 seconds unless set otherwise; switching off
    // is a length of 0.
    const double seconds = on ? GetSettingFloat(QStringLiteral("AudioFade"), 4.0f) : 0.0;
    SetAudioFade(true, seconds);
    SetAudioFade(false, seconds);
}

void CSlide::EnableMusicFade(bool on)
{
    const double seconds = on ? GetSettingFloat(QStringLiteral("AudioFade"), 4.0f) : 0.0;
    // These lengths belong to the slide itself, so no main item is consulted, unlike in
    // EnableAudioFade.
    m_musicFadeUp = m_musicFadeDown = seconds;
}

bool CSlide::FitDurationToVideo(double transition)
{
    // A negative value keeps the present transition. A new one is stored even when the slide is no
    // video and the method returns false.
    if (transition >= 0.0)
        m_transitionDuration = transition;
    if (!IsVideo())
        return false;
    double length = GetMainItem()->GetPlayLength(true);
    // For an unknown length the present total is used. It already includes the transition set
    // above, so the subtraction below leaves the display time as it is.
    if (length <= 0.0)
        length = GetTotalDuration();
    double next = 0.0;
    GetDurations(nullptr, nullptr, &next);
    // Display is what the two transitions leave of the clip: 10 seconds with 2 and 1.5 give 6.5. A
    // 3-second clip with 2 and 2 gives 0 instead of a negative time.
    m_displayDuration = std::max(0.0, length - m_transitionDuration - next);
    return true;
}

CSlide* CSlide::GetNextSlide() const
{
    if (!m_pContainer)
        return nullptr;
    std::vector<CSlide*> slides;
    m_pContainer->GetSlides(slides, false);
    const auto it = std::find(slides.begin(), slides.end(), this);
    // Covers both a slide its container does not list and the last slide, which has no successor.
    if (it == slides.end() || it + 1 == slides.end())
        return nullptr;
    return *(it + 1);
}

CSlide* CSlide::GetPrevSlide() const
{
    if (!m_pContainer)
        return nullptr;
    std::vector<CSlide*> slides;
    m_pContainer->GetSlides(slides, false);
    const auto it = std::find(slides.begin(), slides.end(), this);
    if (it == slides.end() || it == slides.begin())
        return nullptr;
    return *(it - 1);
}

int CSlide::GetIndexInContainer(int* count) const
{
    if (count)
        *count = 0;
    if (!m_pContainer)
        return 0;
    std::vector<CSlide*> slides;
    m_pContainer->GetSlides(slides, false);
    if (count)
        *count = static_cast<int>(slides.size());
    const auto it = std::find(slides.begin(), slides.end(), this);
    // Zero-based, and 0 also stands for a slide that is not listed or has no container; in the
    // latter case count is 0 as well.
    return it == slides.end() ? 0 : static_cast<int>(it - slides.begin());
}

CTextCaption* CSlide::GetCaption(int index) const
{
    if (index < 0 || index >= GetCaptionCount())
        return nullptr;
    return m_captions[static_cast<std::size_t>(index)].get();
}

// Like GetNextItemPath, pos moves just when something was found, so a loop can run until the
// result is null.
CTextCaption* CSlide::GetNextCaption(int& pos) const
{
    CTextCaption* caption = GetCaption(pos);
    if (caption)
        ++pos;
    return caption;
}

// The copy needs no link to the slide, unlike an item. Running out of memory gives null; other
// exceptions pass through.
CTextCaption* CSlide::AddCaption(const CTextCaption& caption, int index)
{
    try {
        auto copy = std::make_unique<CTextCaption>(caption);
        const auto at = index < 0 || index >= GetCaptionCount() ? m_captions.end() : m_captions.begin() + index;
        return m_captions.insert(at, std::move(copy))->get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool CSlide::RemoveCaption(int index)
{
    if (index < 0 || index >= GetCaptionCount())
        return false;
    m_captions.erase(m_captions.begin() + index);
    return true;
}

// Puts the named captions in front in the given order and keeps the rest in their old order: A B C
// D with indices 2, 0 becomes C A B D.
void CSlide::MoveCaptionsFirst(const int* indices, int count)
{
    const int total = GetCaptionCount();
    std::vector<bool> taken(static_cast<std::size_t>(total), false);
    // The whole list is checked before any caption moves, so a bad index throws with the order
    // unchanged. A repeated one would otherwise move an already emptied pointer.
    for (int i = 0; i < count; ++i) {
        const int index = indices[i];
        if (index < 0 || index >= total || taken[static_cast<std::size_t>(index)])
            throw std::invalid_argument("caption index out of range or repeated");
        taken[static_cast<std::size_t>(index)] = true;
    }
    CaptionList reordered;
    reordered.reserve(m_captions.size());
    for (int i = 0; i < count; ++i)
        reordered.push_back(std::move(m_captions[static_cast<std::size_t>(indices[i])]));
    for (int i = 0; i < total; ++i) {
        if (!taken[static_cast<std::size_t>(i)])
            reordered.push_back(std::move(m_captions[static_cast<std::size_t>(i)]));
    }
    m_captions = std::move(reordered);
}

// Expands the placeholders in the text in place. Values that cannot be found stay empty but are
// still entered, so their placeholders are handed over with empty text.
void CSlide::GetInfoText(CStyledString& text) const
{
    QString fileName;
    QString date;
    QString size;
    QString dimensions;
    QString description;
    if (const CAlbumItem* main = GetMainItem()) {
        const QString path = main->GetPath();
        fileName = GetFileNamePart(path);
        const QFileInfo status(path);
        if (!path.isEmpty() && status.exists()) {
            std::int64_t time = 0;
            // The date comes from the Exif data alone; a picture without it shows no date rather
            // than that of the file.
            if (GetExifDate(path, &time))
                date = QLocale().toString(QDateTime::fromSecsSinceEpoch(time).date(), QLocale::ShortFormat);
            size = FormatFileSize(status.size());
            if (const auto info = PLAnyDecoder::GetInfo(path))
                dimensions = QString::asprintf("%d x %d", info->GetWidth(), info->GetHeight());
            description = GetExifTag(path, QStringLiteral("Main.Desc"));
        }
    }
    QString number;
    QString count;
    if (m_pContainer) {
        int total = 0;
        const int index = GetIndexInContainer(&total);
        // The index counts from 0, the shown number from 1.
        number = QString::number(index + 1);
        count = QString::number(total);
    }
    QMap<QString, QString> tokens;
    auto add = [&tokens](unsigned id, const QString& value) {
        // Placeholder names are themselves UI texts; one that has no text is left out instead of
        // entering an empty name.
        const QString name = LoadUiText(id);
        if (!name.isEmpty())
            tokens.insert(name, value);
    };
    add(kTokenFileName, fileName);
    add(kTokenDate, date);
    add(kTokenFileSize, size);
    add(kTokenDimensions, dimensions);
    add(kTokenDescription, description);
    add(kTokenSlideNumber, number);
    add(kTokenSlideCount, count);
    add(kTokenPercent, QStringLiteral("%"));
    text.AssignText(text.ExpandTokens(tokens));
}

void CSlide::CollectPaths(CPathMap& paths) const
{
    // Paths are keys, so a file used twice appears once; inserting also sets the value of a path
    // already in the map to 0.
    for (const auto& item : m_items)
        item->CollectPaths(paths);
    if (m_pRenderedVideo)
        m_pRenderedVideo->CollectPaths(paths);
    if (!m_sound.IsEmpty())
        paths.insert(m_sound.GetPath(), 0);
    if (!m_bkPicture.isEmpty())
        paths.insert(m_bkPicture, 0);
    const QString library = GetEffectLibraryPath();
    if (!library.isEmpty())
        paths.insert(library, 0);
}

void CSlide::ListPaths(QStringList& list, CPathMap* seen) const
{
    CPathMap local;
    // A map handed in by the caller carries the marks from slide to slide, so a shared file is
    // listed once over all of them. Without it, duplicates are dropped within this slide alone.
    CPathMap& marks = seen ? *seen : local;
    auto add = [&](const QString& path) {
        if (path.isEmpty() || marks.contains(path))
            return;
        list.append(path);
        marks.insert(path, 1);
    };
    for (const auto& item : m_items)
        item->ListPaths(list, marks);
    if (m_pRenderedVideo)
        m_pRenderedVideo->ListPaths(list, marks);
    if (!m_sound.IsEmpty())
        add(m_sound.GetPath());
    add(m_bkPicture);
    add(GetEffectLibraryPath());
}

void CSlide::ReplacePaths(const CPathReplaceMap& replacements)
{
    for (const auto& item : m_items)
        item->ReplacePaths(replacements);
    if (m_pRenderedVideo)
        m_pRenderedVideo->ReplacePaths(replacements);
    if (!m_sound.IsEmpty())
        m_sound.ApplyReplacement(replacements);
    if (!m_bkPicture.isEmpty()) {
        // The stored path must equal the key exactly; one that differs in case or slashes is not
        // replaced.
        const auto it = replacements.constFind(m_bkPicture);
        if (it != replacements.constEnd())
            m_bkPicture = *it;
    }
    const QString library = GetEffectLibraryPath();
    if (!library.isEmpty()) {
        const auto it = replacements.constFind(library);
        if (it != replacements.constEnd())
            SetEffectLibraryPath(*it);
    }
}

void CSlide::WriteEffectName(CArchive& ar, const QString& name) const
{
    IArchiveDocument* document = ar.GetDocument();
    const QString library = LibraryPart(name);
    if (document && document->IsPackaged() && !library.isEmpty()) {
        // The packaged path goes into a copy, so saving a package leaves the slide's own effect
        // name as it was.
        QString packaged = name;
        CEffectMgr::ReplaceLibraryPath(packaged, document->GetPackagedPath(library));
        ar.WriteString(packaged);
    } else {
        ar.WriteString(name);
    }
}

// Reads the name and settles where its library is now: moved along with a package, at its stored
// place, or at a known replacement. If none applies the name is returned as stored and the library
// is reported as missing.
QString CSlide::ReadEffectName(CArchive& ar) const
{
    QString name = ar.ReadString();
    const QString library = LibraryPart(name);
    IArchiveDocument* document = ar.GetDocument();
    if (library.isEmpty() || !document)
        return name;
    const QString filePath = ar.GetFile().GetFilePath();
    if (document->IsPackaged() && !filePath.isEmpty()) {
        const QString current = GetFolderPart(filePath);
        // The package still lies where it was saved, so the stored path holds and is returned
        // without trying to open it.
        if (ToSlashes(current) == ToSlashes(document->GetSavedFolder()))
            return name;
        // Carries the library's place within the saved folder over to the present one: saved in
        // D:/show with D:/show/fx/a.dll and opened from E:/copy, it becomes E:/copy/fx/a.dll.
        const QString relative = MakeRelativePath(document->GetSavedFolder(), library);
        // A library outside the saved folder did not travel with the package, so it goes through
        // the ordinary checks below.
        if (!relative.isEmpty() && !ClimbsUp(relative)) {
            const QString absolute = MakeAbsolutePath(current, relative);
            if (!absolute.isEmpty()) {
                CEffectMgr::ReplaceLibraryPath(name, absolute);
                return name;
            }
        }
    }
    if (ar.CanOpenMedia(library))
        return name;
    QString replacement;
    // A replacement counts just when it can be opened too; otherwise the original path is the one
    // reported.
    if (document->LookupReplacement(library, replacement) && ar.CanOpenMedia(replacement))
        CEffectMgr::ReplaceLibraryPath(name, replacement);
    else
        document->AddMissingMedia(library);
    return name;
}

// Writes the count, then key and value of each setting. Type and default are not stored, so
// ReadSettings has to fill them in.
void CSlide::WriteSettings(CArchive& ar, const CEffectSettingList& list)
{
    ar.WriteInt32(static_cast<std::int32_t>(list.size()));
    for (const CEffectSetting& setting : list) {
        const std::string_view key = setting.KeyName();
        ar.WriteString(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
        ar.WriteInt32(setting.m_value);
    }
}

// Appends to the list, so callers must clear it first when it may hold settings.
void CSlide::ReadSettings(CArchive& ar, CEffectSettingList& list)
{
    const std::int32_t count = ar.ReadCount(kMinSettingBytes);
    list.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // The record takes what fits of the key, cut at a whole character.
        const QByteArray key = ar.ReadString().toUtf8();
        CEffectSetting setting;
        setting.SetNames({}, std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
        setting.m_type = CEffectSetting::kStored;
        setting.m_value = ar.ReadInt32();
        // The true default is not in the archive; AppliedValues takes it from the effect's record
        // of the same key.
        setting.m_default = -1;
        list.push_back(std::move(setting));
    }
}

// The order of fields is the file format: any change to the storing half needs the same change in
// the loading half. The thumbnail, the activated flag and the container are not stored.
void CSlide::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteString(m_effect);
        ar.WriteDouble(m_transitionDuration);
        ar.WriteDouble(m_displayDuration);
        ar.WriteInt32(m_bkMode);
        ar.WriteUInt32(m_bkColor);
        WriteProjPath(ar, m_bkPicture);
        ar.WriteDouble(m_soundVolume);
        ar.WriteDouble(m_soundFadeIn);
        ar.WriteDouble(m_soundFadeOut);
        ar.WriteDouble(m_audioOffset);
        ar.WriteInt32(m_bAudioToEnd);
        ar.WriteDouble(m_musicLevel);
        ar.WriteDouble(m_musicFadeUp);
        ar.WriteDouble(m_musicFadeDown);
        ar.WriteObject(m_pRenderedVideo.get());
        m_subtitle.Serialize(ar);
        m_sound.Serialize(ar);
        ar.WriteInt32(static_cast<std::int32_t>(m_items.size()));
        for (const auto& item : m_items)
            ar.WriteObject(item.get());
        ar.WriteInt32(static_cast<std::int32_t>(m_captions.size()));
        for (const auto& caption : m_captions)
            ar.WriteObject(caption.get());
        WriteEffectName(ar, m_multiEffect);
        ar.WriteInt32(m_randomSeed);
        WriteSettings(ar, m_multiEffectSettings);
        WriteSettings(ar, m_effectSettings);
        return;
    }

    CheckLoadingVersion(ar);
    const double version = GetLoadingVersion(ar);
    m_effect = ar.ReadString();
    // The slide defaults serve as fallback for the two durations. Under a DefaultsScope they come
    // from memory; without one the settings are read again for each slide.
    DefaultsScope::Values fresh;
    const DefaultsScope::Values& defaults = SlideDefaults(fresh);
    m_transitionDuration = ar.ReadDoubleIn(kSecondsRange, defaults.transition);
    m_displayDuration = ar.ReadDoubleIn(kSecondsRange, defaults.display);
    m_bkMode = ar.ReadInt32();
    m_bkColor = ar.ReadUInt32();
    m_bkPicture = ReadProjPath(ar);
    m_soundVolume = ar.ReadDouble();
    m_soundFadeIn = ar.ReadDouble();
    m_soundFadeOut = ar.ReadDouble();
    m_audioOffset = ar.ReadDouble();
    m_bAudioToEnd = ar.ReadInt32();
    m_musicLevel = ar.ReadDouble();
    m_musicFadeUp = ar.ReadDouble();
    m_musicFadeDown = ar.ReadDouble();
    // Containers are not stored, so the slide belongs to none until it is given one.
    m_pContainer = nullptr;

    // A rendered video that is missing stays, with the slide's pictures: its path has gone
    // to the missing-media handling like any other media path.
    m_pRenderedVideo = ar.ReadObjectAs<CVideo>(&CVideo::classCVideo);
    if (m_pRenderedVideo)
        AdoptItem(*m_pRenderedVideo);

    m_subtitle.Serialize(ar);
    // Older files hold no slide sound at this place; reading one would shift every field after it.
    // The other branch clears any sound the slide had before loading.
    if (version >= 16)
        m_sound.Serialize(ar);
    else
        m_sound.CopyFrom(CMusicFile());

    m_items.clear();
    const std::int32_t items = ar.ReadCount(kMinObjectBytes);
    for (std::int32_t i = 0; i < items; ++i) {
        std::unique_ptr<CAlbumItem> item = ar.ReadObjectAs<CAlbumItem>(&CAlbumItem::classCAlbumItem);
        // A stored null object is skipped, so the list can end up shorter than the stored count.
        if (!item)
            continue;
        AdoptItem(*item);
        m_items.push_back(std::move(item));
    }

    m_captions.clear();
    const std::int32_t captions = ar.ReadCount(kMinObjectBytes);
    for (std::int32_t i = 0; i < captions; ++i) {
        std::unique_ptr<CTextCaption> caption = ar.ReadObjectAs<CTextCaption>(&CTextCaption::classCTextCaption);
        if (caption)
            m_captions.push_back(std::move(caption));
    }

    m_multiEffect = ReadEffectName(ar);
    m_randomSeed = ar.ReadInt32();
    // ReadSettings appends, so without clearing, loading into a used slide would mix old and new
    // settings.
    m_multiEffectSettings.clear();
    m_effectSettings.clear();
    // The multi-effect settings come first, as written. Both lists have the same layout, so
    // swapping the two calls would exchange them without any error.
    ReadSettings(ar, m_multiEffectSettings);
    ReadSettings(ar, m_effectSettings);
}

// Replaces whatever slide the pointer held, which is deleted.
CArchive& operator>>(CArchive& ar, std::unique_ptr<CSlide>& slide)
{
    slide = ar.ReadObjectAs<CSlide>(&CSlide::classCSlide);
    return ar;
}

// Picks the unit by size and rounds up to whole units, so a file that is not empty never shows as
// 0.
QString FormatFileSize(std::int64_t bytes)
{
    constexpr std::int64_t kKiB = 1024;
    constexpr std::int64_t kMiB = kKiB * 1024;
    constexpr std::int64_t kGiB = kMiB * 1024;
    // Adding unit - 1 before dividing rounds up: 1025 bytes give 2 KB, 1024 give 1 KB. Negative
    // sizes count as 0.
    auto roundedUp = [bytes](std::int64_t unit) { return static_cast<int>((std::max<std::int64_t>(bytes, 0) + unit - 1) / unit); };
    // The unit is chosen before rounding, so 1048575 bytes show as 1024 KB, and one byte more as 1
    // MB.
    if (bytes < kMiB)
        return QString::asprintf("%d KB", roundedUp(kKiB));
    if (bytes < kGiB)
        return QString::asprintf("%d MB", roundedUp(kMiB));
    return QString::asprintf("%d GB", roundedUp(kGiB));
}
