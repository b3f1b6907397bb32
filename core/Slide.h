#pragma once
// Slides: one step of an album. A slide shows one media item or, as a multi-picture slide,
// several pictures pre-rendered into one video; it is entered through a transition effect,
// held for a display duration, and carries captions, a DVD subtitle, a background, its own
// sound and how the album's background music yields to that sound.
//
// A slide is the listener of its items: a change of an item climbs through the slide (as
// the changed item) to the slide's own parent listener.
#include "core/AlbumItem.h"
#include "core/EffectConf.h"
#include "core/MusicFile.h"
#include "core/ProjItem.h"
#include "core/SlideContainer.h"
#include "core/StyledString.h"
#include "core/TextCaption.h"

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CEffectMgr;

// The colours every DVD subtitle of the current project shares.
class ISubtitleColors {
public:
    virtual ~ISubtitleColors() = default;
    virtual std::uint32_t GetSubtitleColor() const = 0;
    virtual void SetSubtitleColor(std::uint32_t color) = 0;
    virtual std::uint32_t GetSubtitleOutlineColor() const = 0;
    virtual void SetSubtitleOutlineColor(std::uint32_t color) = 0;
};

class CSlide : public CProjItem, public IProjItemListener {
public:
    static const CRuntimeClass classCSlide;

    // The DVD subtitle: its colours are the current project's (see SetColorSource); its
    // outline width is its own.
    class CSubtitle : public CStyledString {
    public:
        CSubtitle();
        CSubtitle(const CSubtitle& other) = default;
        CSubtitle& operator=(const CSubtitle& other) = default;

        std::uint32_t GetColor() const override;
        void SetColor(std::uint32_t color) override;
        bool GetOutline(std::uint32_t* color, int* width) const override;
        void SetOutlineColor(std::uint32_t color) override;

        // The project installs its colours (not owned); null: each subtitle keeps its own.
        static void SetColorSource(ISubtitleColors* source);
    };

    using ItemList = std::vector<std::unique_ptr<CAlbumItem>>;
    using CaptionList = std::vector<std::unique_ptr<CTextCaption>>;

    // While a scope lives, the slides made on its thread start from the one reading of the
    // settings the scope made (reading an album's slides asks the profile once, not per slide).
    class DefaultsScope {
    public:
        DefaultsScope();
        ~DefaultsScope();
        DefaultsScope(const DefaultsScope&) = delete;
        DefaultsScope& operator=(const DefaultsScope&) = delete;

        struct Values {
            double display = 0.0;
            double transition = 0.0;
            std::uint32_t bkColor = 0;
            QString effect;
        };

    private:
        Values m_values;
        const Values* m_outer;
    };

    CSlide();
    CSlide(const CSlide& other);
    CSlide& operator=(const CSlide&) = delete;
    ~CSlide() override;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCSlide; }
    void Serialize(CArchive& ar) override;
    // An item (or the rendered video) changed: tells the slide's parent listener.
    void OnItemChanged(CProjItem* item) override;

    virtual std::unique_ptr<CSlide> Clone() const;
    virtual void CopyFrom(const CSlide& other);

    // Durations, seconds; any pointer may be null. next: the transition after the slide
    // (0 without a container).
    void GetDurations(double* display, double* transition, double* next) const;
    void SetDisplayDuration(double seconds) { m_displayDuration = seconds; }
    void SetTransitionDuration(double seconds) { m_transitionDuration = seconds; }
    double GetTotalDuration() const;

    // Transition effect by reference name; empty = none.
    const QString& GetEffect() const { return m_effect; }
    // False (nothing changed) for the current name; else sets it and drops its settings.
    bool SetEffect(const QString& name);
    // A random transition of the manager (the program's when null), with random settings
    // when "RndEffConf" is on. Whether the transition or the values it plays with changed.
    bool SetRandomEffect(CEffectMgr* manager = nullptr);
    const QString& GetMultiEffect() const { return m_multiEffect; }
    // Always drops the multi-picture settings.
    void SetMultiEffect(const QString& name);
    CEffectSettingList& GetEffectSettings() { return m_effectSettings; }
    CEffectSettingList& GetMultiEffectSettings() { return m_multiEffectSettings; }
    void RemoveAllEffectSettings() { m_effectSettings.clear(); }
    void RemoveAllMultiEffectSettings() { m_multiEffectSettings.clear(); }
    // Library part of the multi-picture effect's name ("" for the plug-in folder's).
    QString GetEffectLibraryPath() const;
    void SetEffectLibraryPath(const QString& path);

    // Items. AddItem inserts a copy before index (at the end when index is negative or past
    // the end) and links it to this slide; returns the copy.
    CAlbumItem* AddItem(const CAlbumItem& item, int index = -1);
    CAlbumItem* GetItem(int index) const;
    const ItemList& GetItems() const { return m_items; }
    // All items when kind is negative, else those of that kind.
    int CountItems(int kind = -1) const;
    void RemoveItem(int index);
    void RemoveAllItems() { m_items.clear(); }
    // Position 0 is the first item; the position advances. Empty at the end.
    int GetFirstItemPos() const { return 0; }
    QString GetNextItemPath(int& pos) const;

    // The rendered video with two or more items, else the only item, else null.
    CAlbumItem* GetMainItem() const;
    bool IsVideo() const;
    bool HasVideoItem() const;
    QString GetFilePath() const;
    CVideo* GetRenderedVideo() const { return m_pRenderedVideo.get(); }
    QString GetRenderedVideoPath() const;
    // Non-empty: sets (or creates) the rendered video; empty: deletes it.
    void SetRenderedVideo(const QString& path);
    // Appends count placeholders numbered by the smallest free numbers from 1.
    void AddSamplePlaceholders(int count, int value);
    // 0 default keyframes; 1 pan; 2 zoom in; 3 zoom out; 4 pan or zoom; 5 any including
    // rotation; other modes leave no keyframes. On the item, or on every item when null.
    void ApplyPanZoomPreset(CAlbumItem* item, int mode);

    // Sound: the main item's, else the slide's own (separate = 1).
    CMusicFile& GetAudio(int* separate);
    CMusicFile& GetOwnSound() { return m_sound; }
    double GetAudioVolume() const;
    void SetAudioVolume(double factor);
    double GetAudioFade(bool fadeIn) const;
    void SetAudioFade(bool fadeIn, double seconds);
    // Both fades to the "AudioFade" setting, or to 0.
    void EnableAudioFade(bool on);
    void EnableMusicFade(bool on);
    double GetAudioOffset() const { return m_audioOffset; }
    void SetAudioOffset(double seconds) { m_audioOffset = seconds; }
    bool GetAudioToEnd() const { return m_bAudioToEnd != 0; }
    void SetAudioToEnd(bool on) { m_bAudioToEnd = on ? 1 : 0; }
    double GetMusicLevel() const { return m_musicLevel; }
    void SetMusicLevel(double level) { m_musicLevel = level; }
    double GetMusicFade(bool up) const { return up ? m_musicFadeUp : m_musicFadeDown; }
    void SetMusicFade(bool up, double seconds) { (up ? m_musicFadeUp : m_musicFadeDown) = seconds; }
    // A video slide plays through its transitions: the display becomes the video's play
    // length less both transitions. transition >= 0 is set first. False for other slides.
    bool FitDurationToVideo(double transition);

    // Neighbours and place in the container's full list.
    CSlide* GetNextSlide() const;
    CSlide* GetPrevSlide() const;
    int GetIndexInContainer(int* count = nullptr) const;
    void SetContainer(ISlideContainer* container) { m_pContainer = container; }
    ISlideContainer* GetContainer() const { return m_pContainer; }
    void SetThumb(std::shared_ptr<const QImage> thumb) { m_thumb = std::move(thumb); }
    std::shared_ptr<const QImage> GetThumb() const { return m_thumb; }
    void SetActivatedFlag(bool on) { m_bActivated = on ? 1 : 0; }
    bool GetActivatedFlag() const { return m_bActivated != 0; }

    // Captions in drawing order.
    const CaptionList& GetCaptions() const { return m_captions; }
    int GetCaptionCount() const { return static_cast<int>(m_captions.size()); }
    CTextCaption* GetCaption(int index) const;
    // Walks the captions: position 0 is the first; GetNextCaption advances it (null at the end).
    int GetFirstCaptionPosition() const { return 0; }
    CTextCaption* GetNextCaption(int& pos) const;
    // Inserts a copy before index (at the end when negative or past the end).
    CTextCaption* AddCaption(const CTextCaption& caption, int index = -1);
    bool RemoveCaption(int index);
    void RemoveAllCaptions() { m_captions.clear(); }
    // Moves the captions at the indices to the front, in the order given. Throws
    // std::invalid_argument, moving nothing, for an index out of range or given twice.
    void MoveCaptionsFirst(const int* indices, int count);

    CSubtitle& GetSubtitle() { return m_subtitle; }
    const CSubtitle& GetSubtitle() const { return m_subtitle; }
    // Replaces the placeholders of the text by this slide's information.
    void GetInfoText(CStyledString& text) const;

    void CollectPaths(CPathMap& paths) const;
    void ListPaths(QStringList& list, CPathMap* seen = nullptr) const;
    void ReplacePaths(const CPathReplaceMap& replacements);

    // Stored fields.
    double m_displayDuration;
    double m_transitionDuration;
    std::int32_t m_randomSeed = 0;
    CMusicFile m_sound;
    double m_soundVolume = 1.0;
    double m_soundFadeIn = 0.0;
    double m_soundFadeOut = 0.0;
    double m_audioOffset = 0.0;
    double m_musicLevel = 1.0;
    double m_musicFadeUp = 0.0;
    double m_musicFadeDown = 0.0;
    std::int32_t m_bAudioToEnd = 0;
    std::int32_t m_bkMode = 0;
    std::uint32_t m_bkColor;
    QString m_bkPicture;

private:
    void AdoptItem(CAlbumItem& item);
    void WriteEffectName(CArchive& ar, const QString& name) const;
    QString ReadEffectName(CArchive& ar) const;
    static void ReadSettings(CArchive& ar, CEffectSettingList& list);
    static void WriteSettings(CArchive& ar, const CEffectSettingList& list);

    std::unique_ptr<CVideo> m_pRenderedVideo;
    ItemList m_items;
    QString m_effect;
    CEffectSettingList m_effectSettings;
    QString m_multiEffect;
    CEffectSettingList m_multiEffectSettings;
    CaptionList m_captions;
    CSubtitle m_subtitle;
    ISlideContainer* m_pContainer = nullptr;
    std::shared_ptr<const QImage> m_thumb;
    std::int32_t m_bActivated = 0;
};

// Reads one object that must be a slide (null for a null object): the slide clipboard's
// form. Throws the archive's bad-class exception for any other class.
CArchive& operator>>(CArchive& ar, std::unique_ptr<CSlide>& slide);

// "%d KB", "%d MB" or "%d GB" of the size, rounded up.
QString FormatFileSize(std::int64_t bytes);
