/*
 * Adds alignment snapping to the object canvas by mirroring each object's scaled rectangle as
 * three guides per axis, owned by one manager per axis. BeginMove splits the guides into moving
 * ones and candidates; MoveSelection then lets the managers adjust the delta, has the base canvas
 * move the objects and copies the resulting rectangles back into the guides. The maps hold plain
 * pointers into the managers, so both must be emptied together. A selection change clears the
 * move's arrays, so BeginMove has to come after it.
 */
#include "controls/CtrlCanvasWithGuide.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

bool ByPosition(const CCtrlCanvasGuide* a, const CCtrlCanvasGuide* b)
{
    return a->position < b->position;
}

// The high edge is exclusive, so an object ending at 100 lines up with one starting at 100. The
// centre is an integer: 10 and 15 give 10, 12, 15.
std::array<int, 3> Positions(int low, int high)
{
    return {low, (low + high) / 2, high};
}

} // namespace

// ---- CCtrlCanvasGuideMgr -------------------------------------------------------------

CCtrlCanvasGuide* CCtrlCanvasGuideMgr::AddGuide(int position)
{
    // Each guide is allocated on its own so that the pointer handed out stays valid when the
    // vector grows.
    m_guides.push_back(std::make_unique<CCtrlCanvasGuide>(CCtrlCanvasGuide{position}));
    return m_guides.back().get();
}

void CCtrlCanvasGuideMgr::RemoveGuide(CCtrlCanvasGuide* guide)
{
    // A guide of the move in progress must not be left behind in its arrays.
    const auto inList = [guide](const std::vector<CCtrlCanvasGuide*>& list) {
        return std::find(list.begin(), list.end(), guide) != list.end();
    };
    // m_aligned and m_unaligned hold only guides from m_moving, so testing these two lists is
    // enough. The reset ends snapping on this axis until the next BeginMove.
    if (inList(m_candidates) || inList(m_moving))
        ResetArrays();
    m_guides.erase(std::remove_if(m_guides.begin(), m_guides.end(), [guide](const auto& g) { return g.get() == guide; }),
                   m_guides.end());
}

void CCtrlCanvasGuideMgr::RemoveAll()
{
    ResetArrays();
    m_guides.clear();
}

void CCtrlCanvasGuideMgr::ResetArrays()
{
    m_candidates.clear();
    m_moving.clear();
    m_offsets.clear();
    m_unaligned.clear();
    m_aligned.clear();
}

void CCtrlCanvasGuideMgr::BeginMove(const std::vector<CCtrlCanvasGuide*>& moving)
{
    ResetArrays();
    for (const auto& g : m_guides)
        if (std::find(moving.begin(), moving.end(), g.get()) == moving.end())
            m_candidates.push_back(g.get());
    // FindNearestOffset walks both lists with one forward cursor, which needs them in ascending
    // order.
    std::stable_sort(m_candidates.begin(), m_candidates.end(), ByPosition);
    m_moving = moving;
    std::stable_sort(m_moving.begin(), m_moving.end(), ByPosition);
}

// Returns the smallest signed distance from a moved guide to a candidate, and records in m_offsets
// the full delta that would put each moving guide on its own nearest candidate. With candidates
// 100 and 200, a guide at 90 and delta 7, v is 97: nothing lies below, the one above is 3 away, so
// 10 is recorded and 3 returned.
int CCtrlCanvasGuideMgr::FindNearestOffset(int delta)
{
    m_offsets.clear();
    int best = kNoOffset;
    if (m_candidates.empty() || m_moving.empty())
        return best;
    m_offsets.reserve(m_moving.size());
    std::size_t cursor = 0; // first candidate beyond v
    for (const CCtrlCanvasGuide* guide : m_moving) {
        const int v = guide->position + delta;
        while (cursor < m_candidates.size() && m_candidates[cursor]->position <= v)
            ++cursor;
        const int below = cursor > 0 ? m_candidates[cursor - 1]->position - v : kNoOffset;
        const int above = cursor < m_candidates.size() ? m_candidates[cursor]->position - v : kNoOffset;
        // A candidate exactly at v counts as below with distance 0; a tie takes the one above.
        const int d = std::abs(below) < std::abs(above) ? below : above;
        m_offsets.push_back(delta + d);
        if (std::abs(d) < std::abs(best))
            best = d;
    }
    return best;
}

void CCtrlCanvasGuideMgr::ApplyOffset(int delta)
{
    m_aligned.clear();
    m_unaligned.clear();
    for (std::size_t i = 0; i < m_moving.size(); ++i) {
        m_moving[i]->position += delta;
        // An entry equal to the applied delta means that this guide has landed on a candidate.
        // m_offsets is empty when there was nothing to compare with, hence the size test.
        if (i < m_offsets.size() && m_offsets[i] == delta)
            m_aligned.push_back(m_moving[i]);
        else
            m_unaligned.push_back(m_moving[i]);
    }
}

int CCtrlCanvasGuideMgr::Snap(int delta)
{
    const int best = FindNearestOffset(delta);
    // The comparison is strict: with a distance of 5, a candidate 4 away attracts and one 5 away
    // does not. A distance of 0 turns snapping off, yet exact hits still count as aligned.
    if (std::abs(best) < m_snapDistance)
        delta += best;
    ApplyOffset(delta);
    return delta;
}

bool CCtrlCanvasGuideMgr::GetAlignedPositions(std::vector<int>& positions) const
{
    positions.clear();
    for (const CCtrlCanvasGuide* g : m_aligned)
        positions.push_back(g->position);
    return !positions.empty();
}

// ---- CCtrlCanvasWithGuide ------------------------------------------------------------

CCtrlCanvasWithGuide::CCtrlCanvasWithGuide(QWidget* parent) : CCtrlCanvas(parent) {}

CCtrlCanvasWithGuide::~CCtrlCanvasWithGuide()
{
    // Runs while the managers and maps still exist; the base destructor can no longer reach this
    // override.
    CCtrlCanvasWithGuide::DeleteAllObjects();
}

void CCtrlCanvasWithGuide::SetSnapDistance(int pixels)
{
    m_x.SetSnapDistance(pixels);
    m_y.SetSnapDistance(pixels);
}

std::array<int, 3> CCtrlCanvasWithGuide::GuidePositions(const CCtrlCanvasObj* object, bool xAxis) const
{
    const auto& map = xAxis ? m_guidesX : m_guidesY;
    auto it = map.find(object);
    if (it == map.end())
        return {};
    return {it->second[0]->position, it->second[1]->position, it->second[2]->position};
}

void CCtrlCanvasWithGuide::UpdateGuides(CCtrlCanvasObj* object)
{
    auto ix = m_guidesX.find(object);
    auto iy = m_guidesY.find(object);
    if (ix == m_guidesX.end() || iy == m_guidesY.end())
        return;
    const CanvasRect r = object->GetScaledRect(GetScale(true), GetScale(false));
    const auto xs = Positions(r.left, r.right);
    const auto ys = Positions(r.top, r.bottom);
    for (int i = 0; i < 3; ++i) {
        ix->second[i]->position = xs[i];
        iy->second[i]->position = ys[i];
    }
}

void CCtrlCanvasWithGuide::RemoveGuides(CCtrlCanvasObj* object)
{
    if (auto it = m_guidesX.find(object); it != m_guidesX.end()) {
        for (CCtrlCanvasGuide* g : it->second)
            m_x.RemoveGuide(g);
        m_guidesX.erase(it);
    }
    if (auto it = m_guidesY.find(object); it != m_guidesY.end()) {
        for (CCtrlCanvasGuide* g : it->second)
            m_y.RemoveGuide(g);
        m_guidesY.erase(it);
    }
}

void CCtrlCanvasWithGuide::AddObject(std::unique_ptr<CCtrlCanvasObj> object)
{
    // The rectangle and the map keys are read before std::move empties the pointer; object must
    // not be null.
    const CanvasRect r = object->GetScaledRect(GetScale(true), GetScale(false));
    Guides xs{};
    Guides ys{};
    const auto px = Positions(r.left, r.right);
    const auto py = Positions(r.top, r.bottom);
    for (int i = 0; i < 3; ++i) {
        xs[i] = m_x.AddGuide(px[i]);
        ys[i] = m_y.AddGuide(py[i]);
    }
    m_guidesX[object.get()] = xs;
    m_guidesY[object.get()] = ys;
    CCtrlCanvas::AddObject(std::move(object));
}

bool CCtrlCanvasWithGuide::RemoveObject(CCtrlCanvasObj* object)
{
    RemoveGuides(object);
    return CCtrlCanvas::RemoveObject(object);
}

void CCtrlCanvasWithGuide::DeleteAllObjects()
{
    m_x.RemoveAll();
    m_y.RemoveAll();
    m_guidesX.clear();
    m_guidesY.clear();
    m_linesX.clear();
    m_linesY.clear();
    CCtrlCanvas::DeleteAllObjects();
}

void CCtrlCanvasWithGuide::OnObjectChanged(CCtrlCanvasObj* object)
{
    UpdateGuides(object);
    CCtrlCanvas::OnObjectChanged(object);
}

void CCtrlCanvasWithGuide::SetScale(double scaleX, double scaleY)
{
    // UpdateGuides reads the scale back from the base, so the base must take the new one first.
    CCtrlCanvas::SetScale(scaleX, scaleY);
    for (CCtrlCanvasObj* object : Objects())
        UpdateGuides(object);
}

void CCtrlCanvasWithGuide::BeginMove()
{
    std::vector<CCtrlCanvasGuide*> movingX;
    std::vector<CCtrlCanvasGuide*> movingY;
    for (CCtrlCanvasObj* object : Selection()) {
        if (auto it = m_guidesX.find(object); it != m_guidesX.end())
            movingX.insert(movingX.end(), it->second.begin(), it->second.end());
        if (auto it = m_guidesY.find(object); it != m_guidesY.end())
            movingY.insert(movingY.end(), it->second.begin(), it->second.end());
    }
    m_x.BeginMove(movingX);
    m_y.BeginMove(movingY);
}

QPoint CCtrlCanvasWithGuide::MoveSelection(QPoint delta, bool final)
{
    if (Selection().empty())
        return delta;
    const double sx = GetScale(true);
    const double sy = GetScale(false);
    const CanvasRect before = GetFirstSelected()->GetScaledRect(sx, sy);
    // An axis without movement is not snapped and keeps the aligned list of its last step, so its
    // line stays on show.
    if (delta.x() != 0)
        delta.setX(m_x.Snap(delta.x()));
    if (delta.y() != 0)
        delta.setY(m_y.Snap(delta.y()));
    CCtrlCanvas::MoveSelection(delta, final);
    // The managers shifted the guides by the pixel delta; this replaces that with where the
    // objects really ended, and must precede ShowAlignedGuides, which reads the positions.
    for (CCtrlCanvasObj* object : Selection())
        UpdateGuides(object);
    ShowAlignedGuides(!final);
    // Measured on the first selected object rather than echoing delta, since rounding to page
    // units can make the real step differ.
    const CanvasRect after = GetFirstSelected()->GetScaledRect(sx, sy);
    return {after.left - before.left, after.top - before.top};
}

void CCtrlCanvasWithGuide::ShowAlignedGuides(bool show)
{
    m_linesX.clear();
    m_linesY.clear();
    if (show) {
        m_x.GetAlignedPositions(m_linesX);
        m_y.GetAlignedPositions(m_linesY);
    }
    update();
}

void CCtrlCanvasWithGuide::OnSelectionChanged()
{
    m_x.ResetArrays();
    m_y.ResetArrays();
    CCtrlCanvas::OnSelectionChanged();
}

void CCtrlCanvasWithGuide::DrawContent(QPainter& painter)
{
    CCtrlCanvas::DrawContent(painter);
    if (m_linesX.empty() && m_linesY.empty())
        return;
    painter.save();
    // Inverts the pixels under each line, so the pen's colour has no effect.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.setPen(QPen(Qt::white, 1));
    for (int x : m_linesX)
        painter.drawLine(x, 0, x, height() - 1);
    for (int y : m_linesY)
        painter.drawLine(0, y, width() - 1, y);
    painter.restore();
}
