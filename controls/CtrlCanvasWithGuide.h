#pragma once
// The object canvas with alignment guides: while the selection is dragged, each dragged
// edge or centre line that comes within the snapping distance of an edge or centre line of
// another object snaps onto it, and every line a dragged object now lies on exactly is
// drawn across the canvas until the button is released.
#include "controls/CtrlCanvas.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

// One guide: a position in client pixels on its axis.
struct CCtrlCanvasGuide {
    int position = 0;
};

// The guides of one axis. Used on the UI thread only, so it takes no lock.
class CCtrlCanvasGuideMgr {
public:
    static constexpr int kNoOffset = 65535;

    CCtrlCanvasGuideMgr() = default;
    CCtrlCanvasGuideMgr(const CCtrlCanvasGuideMgr&) = delete;
    CCtrlCanvasGuideMgr& operator=(const CCtrlCanvasGuideMgr&) = delete;

    void SetSnapDistance(int pixels) { m_snapDistance = pixels; }
    int GetSnapDistance() const { return m_snapDistance; }

    CCtrlCanvasGuide* AddGuide(int position);
    void RemoveGuide(CCtrlCanvasGuide* guide);
    void RemoveAll();
    int GetGuideCount() const { return static_cast<int>(m_guides.size()); }

    // Every other guide becomes a candidate; both lists are sorted by position.
    void BeginMove(const std::vector<CCtrlCanvasGuide*>& moving);
    // The delta, moved onto the nearest candidate when that lies within the snapping distance.
    int Snap(int delta);
    void ResetArrays();
    // The positions of the moving guides that lie on a candidate; false when there are none.
    bool GetAlignedPositions(std::vector<int>& positions) const;

private:
    int FindNearestOffset(int delta);
    void ApplyOffset(int delta);

    int m_snapDistance = 0;
    std::vector<std::unique_ptr<CCtrlCanvasGuide>> m_guides;
    std::vector<CCtrlCanvasGuide*> m_candidates;
    std::vector<CCtrlCanvasGuide*> m_moving;
    std::vector<int> m_offsets;
    std::vector<CCtrlCanvasGuide*> m_unaligned;
    std::vector<CCtrlCanvasGuide*> m_aligned;
};

class CCtrlCanvasWithGuide : public CCtrlCanvas {
    Q_OBJECT
public:
    explicit CCtrlCanvasWithGuide(QWidget* parent = nullptr);
    ~CCtrlCanvasWithGuide() override;

    void SetSnapDistance(int pixels);
    int GetSnapDistance() const { return m_x.GetSnapDistance(); }

    void DeleteAllObjects() override;
    void AddObject(std::unique_ptr<CCtrlCanvasObj> object) override;
    bool RemoveObject(CCtrlCanvasObj* object) override;
    void OnObjectChanged(CCtrlCanvasObj* object) override;
    void BeginMove() override;
    QPoint MoveSelection(QPoint delta, bool final) override;
    void OnSelectionChanged() override;
    void SetScale(double scaleX, double scaleY) override;

    // The client positions of the vertical (x) and horizontal (y) lines drawn.
    const std::vector<int>& LinesX() const { return m_linesX; }
    const std::vector<int>& LinesY() const { return m_linesY; }
    // Left, centre, right (top, centre, bottom) of an object; empty when it has none.
    std::array<int, 3> GuidePositions(const CCtrlCanvasObj* object, bool xAxis) const;

protected:
    void DrawContent(QPainter& painter) override;

private:
    using Guides = std::array<CCtrlCanvasGuide*, 3>;
    void UpdateGuides(CCtrlCanvasObj* object);
    void RemoveGuides(CCtrlCanvasObj* object);
    void ShowAlignedGuides(bool show);

    CCtrlCanvasGuideMgr m_x;
    CCtrlCanvasGuideMgr m_y;
    std::vector<int> m_linesX;
    std::vector<int> m_linesY;
    std::map<const CCtrlCanvasObj*, Guides> m_guidesX;
    std::map<const CCtrlCanvasObj*, Guides> m_guidesY;
};
