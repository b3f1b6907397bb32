#pragma once
// Media items: one picture or video file placed on a slide, with its trim, extra time,
// sound settings, orientation, fit, picture adjustments, crop and pan-and-zoom keyframes.
// CAlbumItem (kind 0) is the base of CImage (1), CImageSamp (2, a numbered placeholder of
// a multi-picture slide) and CVideo (3).
#include "Effects/PZKeyframe.h"
#include "core/MusicFile.h"
#include "core/ProjItem.h"

#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CSlide;

// Media paths of a part of the project as keys (values unused, 0).
using CPathMap = QMap<QString, int>;
// Old path -> new path.
using CPathReplaceMap = QMap<QString, QString>;

using CKeyframeList = std::vector<std::unique_ptr<CPZKeyframe>>;

class CAlbumItem : public CProjItem {
public:
    static const CRuntimeClass classCAlbumItem;

    enum Kind { kindItem = 0, kindImage = 1, kindSample = 2, kindVideo = 3 };

    explicit CAlbumItem(const QString& path = QString());
    CAlbumItem(const CAlbumItem&) = delete;
    CAlbumItem& operator=(const CAlbumItem&) = delete;
    ~CAlbumItem() override;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCAlbumItem; }
    void Serialize(CArchive& ar) override;

    // A new copy of the same class (detached: no listener).
    virtual std::unique_ptr<CAlbumItem> Clone() const;
    // Copies the item part; subclasses also their own part when other is of the same kind.
    virtual void CopyFrom(const CAlbumItem& other);
    virtual int GetKind() const { return kindItem; }
    // The path is set and the file opens for reading.
    virtual bool FileExists() const;
    // Seconds of the media; 0 for pictures.
    virtual double GetMediaDuration() const { return 0.0; }
    // The item's sound; separate gets 1 when it is not the media file's own sound track.
    virtual CMusicFile& GetAudio(int* separate);

    const QString& GetPath() const { return m_path; }
    void SetPath(const QString& path) { m_path = path; }

    void GetCrop(double* left, double* top, double* right, double* bottom) const;
    void SetCrop(double left, double top, double right, double bottom);
    void GetTrim(double* start, double* length) const;
    // False (nothing changed) when the range does not lie inside the media.
    bool SetTrim(double start, double length);
    double GetExtraTime() const { return m_extraTime; }
    // A negative value is ignored.
    void SetExtraTime(double seconds);
    // The trimmed length (to the end of the media when no length is set), plus the extra
    // time when asked.
    double GetPlayLength(bool withExtra) const;
    double GetVolume() const { return m_volume; }
    void SetVolume(double factor) { m_volume = factor; }
    double GetFade(bool fadeIn) const { return fadeIn ? m_fadeIn : m_fadeOut; }
    void SetFade(bool fadeIn, double seconds) { (fadeIn ? m_fadeIn : m_fadeOut) = seconds; }
    CSlide* GetSlide() const { return m_pSlide; }
    void SetSlide(CSlide* slide) { m_pSlide = slide; }

    // Mirroring as the picture shows, turned by m_rotation. The item keeps the mirroring of
    // the picture before it is turned (m_flipH, m_flipV): on a picture turned by a quarter,
    // left to right as it shows is top to bottom as kept.
    void GetShownMirror(bool* leftRight, bool* topBottom) const;
    void SetShownMirror(bool leftRight, bool topBottom);

    // Keyframes, sorted by time.
    const CKeyframeList& GetKeyframes() const { return m_keyframes; }
    int GetKeyframeCount() const { return static_cast<int>(m_keyframes.size()); }
    CPZKeyframe* GetKeyframe(int index) const;
    int IndexOfKeyframe(const CPZKeyframe* keyframe) const;
    CPZKeyframe* AddKeyframe(double time, double x, double y, double zoom, double rotation, double opacity,
                             std::int32_t curve = 0, std::int32_t reserved = 0);
    // A copy of all fields of the record, inserted in time order.
    CPZKeyframe* AddKeyframeCopy(const CPZKeyframe& keyframe);
    // Inserts before the first keyframe with a greater time (equal times go after).
    CPZKeyframe* InsertKeyframeSorted(std::unique_ptr<CPZKeyframe> keyframe);
    // Moves a keyframe of the list to its place after its time changed.
    void ResortKeyframe(CPZKeyframe* keyframe);
    // Replaces all keyframes by copies of the given ones, in time order.
    void SetKeyframes(const CKeyframeList& keyframes);
    // Deletes all keyframes; adds the two default ones unless noDefaults.
    void ResetKeyframes(bool noDefaults = false);
    void RemoveKeyframesFrom(int index);
    // Drops keyframes closer than the gap to the previous kept one (the last always
    // stays); true when any was dropped.
    bool RemoveCloseKeyframes(double minGap);
    // Replaces the keyframes by a random movement of one of the enabled kinds.
    void MakeRandomPanZoom(bool pan, bool zoomIn, bool zoomOut, bool rotate);

    void CollectPaths(CPathMap& paths) const;
    // Appends each path not yet in seen (then marked).
    void ListPaths(QStringList& list, CPathMap& seen) const;
    void ReplacePaths(const CPathReplaceMap& replacements);

    // Stored fields.
    CMusicFile m_audio;
    double m_reservedA = 1.0;
    double m_reservedB = 0.0;
    double m_volume = 1.0;
    double m_fadeIn = 0.0;
    double m_fadeOut = 0.0;
    double m_length = 0.0;
    double m_start = 0.0;
    double m_extraTime = 0.0;
    std::int32_t m_fitMode = 0;
    std::int32_t m_rotation = 0;
    std::int32_t m_flipH = 0;
    std::int32_t m_flipV = 0;
    double m_brightness = 0.0;
    double m_contrast = 0.0;
    std::int32_t m_bAutoLevels = 0;
    double m_cropLeft = 0.0;
    double m_cropTop = 0.0;
    double m_cropRight = 1.0;
    double m_cropBottom = 1.0;

    // Slide settings of files before version 15; never copied or written.
    std::int32_t m_bLegacySlide = 0;
    QString m_legacyEffect;
    double m_legacyDisplay = -1.0;
    double m_legacyTransition = -1.0;
    std::int32_t m_legacyMusicLevel = 100;
    double m_legacyMusicFadeUp = 0.0;
    double m_legacyMusicFadeDown = 0.0;

protected:
    void CopyItemPart(const CAlbumItem& other);
    // Replaces the keyframes by the records, placed as inserting each in turn places them.
    void TakeKeyframes(CKeyframeList keyframes);
    void ResetOrientation();

    QString m_path;
    CSlide* m_pSlide = nullptr;
    CKeyframeList m_keyframes;
};

// An old caption of a picture: rich text at a position in picture pixels.
struct CLegacyCaption {
    QString richText;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class CImage : public CAlbumItem {
public:
    static const CRuntimeClass classCImage;

    explicit CImage(const QString& path = QString());

    const CRuntimeClass* GetRuntimeClass() const override { return &classCImage; }
    std::unique_ptr<CAlbumItem> Clone() const override;
    void CopyFrom(const CAlbumItem& other) override;
    int GetKind() const override { return kindImage; }

    std::uint32_t GetLegacyBkColor() const { return m_legacyBkColor; }
    void AddLegacyCaption(const QString& richText, std::int32_t x, std::int32_t y);
    const std::vector<CLegacyCaption>& GetLegacyCaptions() const { return m_legacyCaptions; }

    std::int32_t m_bConverted = 1;
    std::uint32_t m_legacyBkColor = 0;
    QRect m_legacyRect1;
    QRect m_legacyRect2;

protected:
    void CopyImagePart(const CImage& other);

    std::vector<CLegacyCaption> m_legacyCaptions;
};

// A numbered placeholder picture of a multi-picture slide. Number and value are not
// stored: one read from a file has number 1 and value -1.
class CImageSamp : public CImage {
public:
    static const CRuntimeClass classCImageSamp;

    CImageSamp() : CImageSamp(1, -1) {}
    CImageSamp(std::int32_t number, std::int32_t value);

    const CRuntimeClass* GetRuntimeClass() const override { return &classCImageSamp; }
    std::unique_ptr<CAlbumItem> Clone() const override;
    void CopyFrom(const CAlbumItem& other) override;
    int GetKind() const override { return kindSample; }

    std::int32_t m_number;
    std::int32_t m_value;
};

class CVideo : public CAlbumItem {
public:
    static const CRuntimeClass classCVideo;

    explicit CVideo(const QString& path = QString());

    const CRuntimeClass* GetRuntimeClass() const override { return &classCVideo; }
    std::unique_ptr<CAlbumItem> Clone() const override;
    void CopyFrom(const CAlbumItem& other) override;
    int GetKind() const override { return kindVideo; }
    // From the media information cache; 0 when the file gives none.
    double GetMediaDuration() const override;
    // The video's own sound track, trimmed like the video, unless a separate sound (or
    // silence) replaced it; a video without usable sound is remembered as silent.
    CMusicFile& GetAudio(int* separate) override;

    std::int32_t m_bNoAudio = 0; // not stored
};
