#pragma once
// Albums: the unit that plays and renders as one video. An album holds its slides in play
// order, background music with an album-wide fade and volume, an end transition after the
// last slide, and the picture and title of its DVD menu button. It is the container of its
// slides: a slide asks it how long the transition after it lasts. It is also their listener:
// every slide it holds, however it came in, reports its changes (and those of its items)
// through the album to the album's own parent listener.
#include "core/MenuSource.h"
#include "core/MusicFile.h"
#include "core/ProjItem.h"
#include "core/SlideContainer.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class CAlbumGrp;
class CAlbumItem;
class CArchive;
class CSlide;

class CAlbum : public CProjItem, public ISlideContainer, public IProjItemListener {
public:
    static const CRuntimeClass classCAlbum;

    // Music flag values.
    enum MusicFlags { kMusicLoop = 2, kMusicFade = 4 };

    using SlideList = std::vector<std::unique_ptr<CSlide>>;
    // Stable addresses: a music file is its own audio source.
    using MusicList = std::list<CMusicFile>;

    // Defaults from the settings "Effect", "EffDelay" and "AudioFade".
    CAlbum();
    CAlbum(const CAlbum& other);
    CAlbum& operator=(const CAlbum&) = delete;
    ~CAlbum() override;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCAlbum; }
    void Serialize(CArchive& ar) override;
    // A number no other album of this run has (copies get their own); not stored. Windows
    // name an album by it in messages that may arrive after the album is gone.
    std::uint64_t GetSerial() const { return m_serial; }
    // A slide changed: tells the album's parent listener, with the album as the item.
    void OnItemChanged(CProjItem* item) override;

    // Copies names, settings, the group link, and copies of the music files and slides.
    void CopyFrom(const CAlbum& other);

    // The name, or with shortForm its 8-character short form.
    QString GetName(bool shortForm = false) const;
    void SetName(const QString& name) { m_name = name; }
    // The album name; the group name when the group holds fewer than two albums; else
    // "group:album". With brackets, wrapped in '[' ']'.
    QString GetDisplayName(bool brackets) const;

    // The own menu title when set, else the name; own tells which.
    QString GetMenuTitle(int* own = nullptr) const;
    // Null: no own title.
    void SetMenuTitle(const QString* title);
    void SetMenuPicture(const QString& path) { m_menuPicture = path; }
    // The own menu picture (own 1), else the first slide's media path (own 0); empty when
    // there is neither.
    QString GetMenuPicture(int* own = nullptr) const;
    // How that picture shows: as the first slide of the album whose file it is shows that
    // file (the automatic picture, or an own picture chosen from a slide); as the file holds
    // it when no slide shows it.
    CMenuPictureView GetMenuPictureView() const;
    // How the first slide whose file the path is shows it; none when no slide shows it.
    std::optional<CMenuPictureView> FindSlideView(const QString& path) const;

    void GetTransition(QString* name, double* duration) const;
    void SetTransition(const QString* name, const double* duration);

    // Inserts a copy of the slide before index (at the end when index is negative or past
    // the end); the caller keeps its slide.
    CSlide* AddSlide(const CSlide& slide, int index = -1);
    // A new default slide around a copy of the item, with the item's old slide settings.
    CSlide* AddItemSlide(const CAlbumItem& item, int index = -1);
    CSlide* GetSlide(int index) const;
    const SlideList& GetSlides() const { return m_slides; }
    // Walks the slides: position 0 is the first; GetNextSlide advances it (null at the end).
    int GetFirstSlidePos() const { return 0; }
    CSlide* GetNextSlide(int& pos) const;
    CSlide* GetFirstSlide() const { return GetSlide(0); }
    // Null for the last slide or a slide of another album.
    CSlide* GetSlideAfter(const CSlide* slide) const;
    void RemoveAllSlides();

    CAlbumGrp* GetGroup() const { return m_pGroup; }
    void SetGroup(CAlbumGrp* group) { m_pGroup = group; }

    MusicList& GetMusicList() { return m_music; }
    const MusicList& GetMusicList() const { return m_music; }
    int GetMusicCount() const { return static_cast<int>(m_music.size()); }
    // Inserts a copy before index (at the end when negative or past the end).
    void InsertMusic(const CMusicFile& music, int index = -1);
    void RemoveAllMusic() { m_music.clear(); }
    int GetMusicFade(bool fadeIn) const { return fadeIn ? m_musicFadeIn : m_musicFadeOut; }
    void SetMusicFade(bool fadeIn, int seconds) { (fadeIn ? m_musicFadeIn : m_musicFadeOut) = seconds; }
    int GetMusicVolume() const { return m_musicVolume; }
    void SetMusicVolume(int percent) { m_musicVolume = percent; }
    int GetMusicFlags() const { return m_musicFlags; }
    void SetMusicFlags(int setMask, int clearMask);
    bool IsSingleFile() const { return m_bSingleFile != 0; }

    // Seconds: every slide's transition and display, plus the end transition when the
    // album has slides.
    double GetDuration() const;
    double GetMusicDuration() const;

    // Media paths of the slides, music files and menu picture.
    void CollectPaths(QMap<QString, int>& paths) const;
    void ListPaths(QStringList& list, QMap<QString, int>* seen = nullptr) const;
    void ReplacePaths(const QMap<QString, QString>& replacements);

    // ISlideContainer
    double GetNextTransition(const CSlide* slide) override;
    void GetSlides(std::vector<CSlide*>& slides, bool selectedOnly) override;
    int IndexOf(const CSlide* slide) override;
    int GetCount() override { return GetSlideCount(); }
    int GetSlideCount() const { return static_cast<int>(m_slides.size()); }

private:
    friend std::unique_ptr<CAlbum> WrapFileInAlbum(const QString& path);

    // Makes the album the slide's container and listener.
    void Adopt(CSlide& slide);
    CSlide* InsertSlide(std::unique_ptr<CSlide> slide, int index);
    void ReadSlides(CArchive& ar, double version);
    void ReadItemSlides(CArchive& ar, double version);
    void ConvertVideoDurations();

    std::uint64_t m_serial;
    QString m_name;
    mutable QString m_shortName;
    QString m_menuPicture;
    QString m_menuTitle;
    std::int32_t m_bMenuTitle = 0;
    std::int32_t m_bSingleFile = 0;
    SlideList m_slides;
    QString m_effect;
    double m_effectDuration;
    CAlbumGrp* m_pGroup = nullptr;
    MusicList m_music;
    std::int32_t m_musicFlags = kMusicLoop;
    std::int32_t m_musicFadeIn = 0;
    std::int32_t m_musicFadeOut;
    std::int32_t m_musicVolume = 100;
};

// A one-slide album around a picture or video file (no transition, 2 s display); null for
// an empty path or a file type that is neither.
std::unique_ptr<CAlbum> WrapFileInAlbum(const QString& path);
