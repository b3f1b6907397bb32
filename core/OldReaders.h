#pragma once
// Records of project files written by older versions (before 15): the old picture record,
// the crop regions that described pan and zoom as a list of framings, the old
// random-effect record and the old DVD menu template. The last two are read and dropped;
// none of them is ever written. Also the pan-and-zoom upgrade run after reading a file
// older than version 12.
#include "core/ProjItem.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CAlbumItem;
class CArchive;
class CProject;

// A rectangle as old files store it: left, top, right, bottom.
struct COldRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    // No area (right <= left or bottom <= top).
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const COldRect&) const = default;

    // 16 raw bytes.
    static COldRect Read(CArchive& ar);
    void Write(CArchive& ar) const;

    // The model keeps old rectangles as QRect; right and bottom are exclusive here.
    QRect ToQRect() const;
    static COldRect FromQRect(const QRect& rect);
};

// The picture record of files before version 10.
class CImage000 : public CProjItem {
public:
    static const CRuntimeClass classCImage000;

    struct Caption {
        QString richText;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    CImage000() = default;
    // A null rectangle gives an all-zero one.
    CImage000(const QString& path, std::int32_t display, std::int32_t transition, const QString& effect,
              const COldRect* rect);

    const CRuntimeClass* GetRuntimeClass() const override { return &classCImage000; }
    // Path, effect name, rectangle, durations, captions (both directions).
    void Serialize(CArchive& ar) override;

    const QString& GetPath() const { return m_path; }
    const QString& GetEffect() const { return m_effect; }
    // False when the rectangle is empty; otherwise copies it.
    bool GetRect(COldRect& rect) const;
    // The rectangle as stored, empty or not.
    const COldRect& GetStoredRect() const { return m_rect; }
    void GetValues(std::int32_t* display, std::int32_t* transition) const;
    // Walks the captions from position 0; false at the end.
    bool GetNextCaption(int& pos, QString& text, std::int32_t& x, std::int32_t& y) const;
    void AddCaption(const QString& text, std::int32_t x, std::int32_t y);
    void ClearCaptions() { m_captions.clear(); }

private:
    QString m_path;
    COldRect m_rect;
    QString m_effect;
    std::int32_t m_display = 0;
    std::int32_t m_transition = 0;
    std::vector<Caption> m_captions;
};

// The framings of an old picture: each region an offset, a zoom in percent and the time
// it is held and the time of the move to it.
class CCropRegions {
public:
    struct Region {
        float x = 0.0f;
        float y = 0.0f;
        std::int32_t zoom = 100;
        double hold = 0.0;
        double move = 0.0;
    };

    CCropRegions() = default;
    CCropRegions(const CCropRegions& other) { *this = other; }
    virtual ~CCropRegions() = default;
    virtual CCropRegions& operator=(const CCropRegions& other);

    // Appends; returns the new region's index.
    int AddRegion(float x, float y, std::int32_t zoom, double hold, double move);
    // Nothing for an index out of range. Values below their limits (x, y < -100,
    // zoom <= 0, hold, move < -1) leave the field unchanged.
    void SetRegion(int index, float x, float y, std::int32_t zoom, double hold, double move);
    // The zoom and the offsets; 100 and 0, 0 out of range.
    std::int32_t GetRegion(int index, float* x, float* y) const;
    double GetHoldTime(int index) const;
    double GetMoveTime(int index) const;
    double GetTotalTime() const { return m_totalTime; }
    // The smallest zoom of all regions, 100 at most.
    std::int32_t GetMinZoom();
    int GetCount() const { return static_cast<int>(m_regions.size()); }
    void Clear();

private:
    std::vector<Region> m_regions;
    double m_totalTime = 0.0;
    std::int32_t m_minZoom = 100;
};

// The old random-effect record: read and dropped, never written.
class CCustomizeRandom : public CObject {
public:
    static const CRuntimeClass classCCustomizeRandom;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCCustomizeRandom; }
    void Serialize(CArchive& ar) override;
};

// The old DVD menu template: read and dropped, never written.
class CMenuTmpl : public CProjItem {
public:
    static const CRuntimeClass classCMenuTmpl;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCMenuTmpl; }
    // Fails with badSchema outside 0 < version <= 18.
    void Serialize(CArchive& ar) override;
};

// The records an old project body holds after its groups (version below 15): an int32
// from version 3, the random-effect record from version 10, the menu template.
void ReadOldProjectRecords(CArchive& ar, double version);

// One media item of an old album (2 <= version < 15): before version 10 an old picture
// record (an object) taken over by a new picture, from 10 an object of the item family
// in its old form. Null for the null object.
std::unique_ptr<CAlbumItem> ReadOldAlbumItem(CArchive& ar, double version);

// Converts the old crop rectangles of every picture that still waits for it into
// keyframes, from the picture's size and the durations around its slide (files before
// version 12). The settings "OldPanZoom" and "AspRatio" steer it.
void UpgradePanZoom(CProject& project);
