/*
 * Shows a picture with objects on top that the mouse can select, move and resize, and reports
 * changes to an owner by message. The canvas owns the objects, while the selection holds bare
 * pointers to them. Mouse events choose a tool by number and hand it the point; the select tool
 * then calls back into the canvas to move, drag or select. Objects keep unscaled page coordinates,
 * and the two scale factors convert between these and client pixels for drawing and hit tests.
 */
#include "controls/CtrlCanvas.h"

#include "controls/CtrlCommand.h"
#include "controls/CtrlImgList.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3, so negative coordinates mirror
// positive ones.
int RoundToInt(double value)
{
    return static_cast<int>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

namespace {

bool HasShiftOrCtrl(Qt::KeyboardModifiers keys)
{
    return (keys & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
}

// The band spanned by two points, the far edges exclusive.
QRect Normalised(QPoint a, QPoint b)
{
    // A drag from (30, 40) back to (10, 15) gives x 10, y 15, width 20 and height 25.
    const int left = std::min(a.x(), b.x());
    const int top = std::min(a.y(), b.y());
    return QRect(left, top, std::max(a.x(), b.x()) - left, std::max(a.y(), b.y()) - top);
}

CanvasRect BandRect(const QRect& band)
{
    // QRect::right() is x + width - 1, so the exclusive edge is computed from the width instead.
    return {band.x(), band.y(), band.x() + band.width(), band.y() + band.height()};
}

QRect ToClientRect(const CanvasRect& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

std::vector<CCtrlCanvasTool*>& Registry()
{
    // A function-local static exists from the first call on, so tools that are static objects can
    // register in any initialisation order. It is also destroyed after them, which their
    // destructors need.
    static std::vector<CCtrlCanvasTool*> tools;
    return tools;
}

} // namespace

// ---- CCtrlCanvasObj ------------------------------------------------------------------

CCtrlCanvasObj::CCtrlCanvasObj(CCtrlCanvas* canvas) : m_canvas(canvas) {}

// Paints a plain red body, with a black frame when selected. The result tells the canvas whether
// the object was ready to draw; false makes DrawContent start the refresh timer.
bool CCtrlCanvasObj::Draw(QPainter& painter, bool selected, double scaleX, double scaleY)
{
    const QRect r = ToClientRect(GetScaledRect(scaleX, scaleY));
    painter.fillRect(r, QColor(255, 0, 0));
    if (selected) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom lines just outside the given rectangle, so it
        // is shrunk to keep the frame on the body.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    return true;
}

// Rounds each edge instead of the width, so objects that touch on the page also touch on screen:
// at scale 0.5 a shared edge at 15 lands on 8 for both.
CanvasRect CCtrlCanvasObj::GetScaledRect(double scaleX, double scaleY) const
{
    return {RoundToInt(m_rect.left * scaleX), RoundToInt(m_rect.top * scaleY), RoundToInt(m_rect.right * scaleX),
            RoundToInt(m_rect.bottom * scaleY)};
}

int CCtrlCanvasObj::GetToolId(Qt::KeyboardModifiers, QPoint, bool)
{
    return CCtrlCanvasToolSelect::kId;
}

void CCtrlCanvasObj::MoveBy(QPoint delta, bool)
{
    m_rect.left += delta.x();
    m_rect.right += delta.x();
    m_rect.top += delta.y();
    m_rect.bottom += delta.y();
    OnRectChanged();
}

// Handles are numbered clockwise from the top left corner: odd numbers are corners, even ones the
// middles of the sides. GetHandleCursor and DragHandle depend on the same numbering.
bool CCtrlCanvasObj::GetHandlePoint(int handle, QPoint& point) const
{
    // Half the extent is added to the near edge: for 10 to 25 the middle is 10 + 7 = 17.
    const int mx = m_rect.left + (m_rect.right - m_rect.left) / 2;
    const int my = m_rect.top + (m_rect.bottom - m_rect.top) / 2;
    switch (handle) {
    case 1: point = {m_rect.left, m_rect.top}; return true;
    case 2: point = {mx, m_rect.top}; return true;
    case 3: point = {m_rect.right, m_rect.top}; return true;
    case 4: point = {m_rect.right, my}; return true;
    case 5: point = {m_rect.right, m_rect.bottom}; return true;
    case 6: point = {mx, m_rect.bottom}; return true;
    case 7: point = {m_rect.left, m_rect.bottom}; return true;
    case 8: point = {m_rect.left, my}; return true;
    default: return false;
    }
}

bool CCtrlCanvasObj::GetHandleRect(int handle, CanvasRect& rect) const
{
    QPoint p;
    if (!GetHandlePoint(handle, p))
        return false;
    // The size is in page units, so the area that reacts to the mouse grows with the scale on
    // screen.
    rect = {p.x() - 3, p.y() - 3, p.x() + 3, p.y() + 3};
    return true;
}

Qt::CursorShape CCtrlCanvasObj::GetHandleCursor(int handle) const
{
    switch (handle) {
    case 1:
    case 5: return Qt::SizeFDiagCursor;
    case 2:
    case 6: return Qt::SizeVerCursor;
    case 3:
    case 7: return Qt::SizeBDiagCursor;
    case 4:
    case 8: return Qt::SizeHorCursor;
    default: return Qt::ArrowCursor;
    }
}

// A corner handle moves two edges, a side handle one. A dragged edge stops one unit before the
// opposite one, so the rectangle neither flips nor becomes empty: with the right edge at 50,
// dragging the left one to 70 leaves it at 49.
void CCtrlCanvasObj::DragHandle(int handle, int x, int y)
{
    const bool left = handle == 1 || handle == 7 || handle == 8;
    const bool right = handle == 3 || handle == 4 || handle == 5;
    const bool top = handle == 1 || handle == 2 || handle == 3;
    const bool bottom = handle == 5 || handle == 6 || handle == 7;
    if (left)
        m_rect.left = x < m_rect.right ? x : m_rect.right - 1;
    if (right)
        m_rect.right = x > m_rect.left ? x : m_rect.left + 1;
    if (top)
        m_rect.top = y < m_rect.bottom ? y : m_rect.bottom - 1;
    if (bottom)
        m_rect.bottom = y > m_rect.top ? y : m_rect.top + 1;
    OnRectChanged();
}

// Takes client pixels and divides by the scale to compare in page units. The result is 1 or 0 for
// the body, or a handle's number with 0 for none; where handles overlap, as on a tiny object, the
// lowest number wins.
int CCtrlCanvasObj::HitTest(int x, int y, bool handles, double scaleX, double scaleY) const
{
    const int px = RoundToInt(x / scaleX);
    const int py = RoundToInt(y / scaleY);
    if (!handles)
        return m_rect.Contains(px, py) ? 1 : 0;
    for (int h = 1; h <= GetHandleCount(); ++h) {
        CanvasRect r;
        if (GetHandleRect(h, r) && r.Contains(px, py))
            return h;
    }
    return 0;
}

void CCtrlCanvasObj::InvalidateCanvas()
{
    if (m_canvas)
        m_canvas->update();
}

// ---- CCtrlCanvasTool -----------------------------------------------------------------

CCtrlCanvasTool::CCtrlCanvasTool(int id) : m_id(id)
{
    // The registry keeps the bare address, so a tool must stay alive as long as canvases may look
    // it up; the destructor takes it out again.
    Registry().push_back(this);
}

CCtrlCanvasTool::~CCtrlCanvasTool()
{
    auto& tools = Registry();
    tools.erase(std::remove(tools.begin(), tools.end(), this), tools.end());
}

CCtrlCanvasTool* CCtrlCanvasTool::Find(int id)
{
    // The first lookup creates the select tool, which registers itself before the loop below
    // searches the list.
    static CCtrlCanvasToolSelect selectTool;
    for (CCtrlCanvasTool* tool : Registry())
        if (tool->Id() == id)
            return tool;
    return nullptr;
}

// ---- CCtrlCanvas ---------------------------------------------------------------------

CCtrlCanvas::CCtrlCanvas(QWidget* parent) : QWidget(parent)
{
    // Qt no longer erases the background, so DrawContent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    // The timer fires once and is started again by the next paint that meets an unready object, so
    // it stops by itself when all visible ones are ready.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshPeriodMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] { OnRefreshTimer(); });
}

CCtrlCanvas::~CCtrlCanvas()
{
    // The selection goes first, so that it holds no dangling pointers while the objects are
    // destroyed.
    m_selection.clear();
    m_objects.clear();
}

bool CCtrlCanvas::Create(const QRect& rect, QWidget* parent, const QString& text, unsigned notificationMessage)
{
    m_message = notificationMessage;
    m_text = text;
    // setParent hides the widget, so show() has to follow it.
    setParent(parent);
    setGeometry(rect);
    show();
    return true;
}

namespace {

CCtrlCanvas::Decoder& DefaultDecoder()
{
    static CCtrlCanvas::Decoder decoder;
    return decoder;
}

} // namespace

// One decoder serves all canvases; an empty one sends LoadPicture back to the Qt reader.
void CCtrlCanvas::SetDefaultDecoder(Decoder decoder)
{
    DefaultDecoder() = std::move(decoder);
}

bool CCtrlCanvas::LoadPicture(const QString& path)
{
    // Twice the widget's size, but at least twice 720 by 576, each direction on its own: a widget
    // of 800 by 400 asks for 1600 by 1152.
    const QSize wanted = size().expandedTo(QSize(720, 576)) * 2;
    const Decoder& decode = DefaultDecoder();
    QImage picture = decode ? decode(path, wanted) : CCtrlImgList::ReadWithQt(path, wanted, false);
    // Tested before the move takes the image away. A failed read still replaces the old picture,
    // which leaves the black background and the text.
    const bool read = !picture.isNull();
    SetPicture(std::move(picture));
    return read;
}

void CCtrlCanvas::SetPicture(QImage picture)
{
    // Converted in place where it can be: no second copy of a large picture.
    m_picture = std::move(picture);
    if (!m_picture.isNull())
        m_picture.convertTo(QImage::Format_RGB32);
    // DrawContent rescales only when the fitted copy differs in size from the widget, so without
    // this reset the old picture would stay on screen.
    m_fitted = QImage();
    update();
}

void CCtrlCanvas::ClearPicture()
{
    SetPicture(QImage());
}

void CCtrlCanvas::SetText(const QString& text)
{
    m_text = text;
    update();
}

void CCtrlCanvas::ShowText(bool show)
{
    m_showText = show;
    update();
}

void CCtrlCanvas::DeleteAllObjects()
{
    m_selection.clear();
    m_objects.clear();
    update();
}

void CCtrlCanvas::ActivateObject(CCtrlCanvasObj* object)
{
    if (object && object->Activate())
        Notify(ObjectActivated, object);
}

void CCtrlCanvas::AddObject(std::unique_ptr<CCtrlCanvasObj> object)
{
    // The address is taken now because the move below empties the unique_ptr.
    CCtrlCanvasObj* added = object.get();
    m_objects.push_back(std::move(object));
    update();
    Notify(ObjectAdded, added);
}

bool CCtrlCanvas::RemoveObject(CCtrlCanvasObj* object)
{
    Notify(ObjectRemoving, object);
    m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), object), m_selection.end());
    // Searched only after the notice, since the owner's handler may change the list and invalidate
    // an earlier iterator.
    auto it = std::find_if(m_objects.begin(), m_objects.end(), [object](const auto& o) { return o.get() == object; });
    if (it == m_objects.end())
        return false;
    m_objects.erase(it);
    update();
    return true;
}

void CCtrlCanvas::OnObjectChanged(CCtrlCanvasObj* object)
{
    update();
    Notify(ObjectChanged, object);
}

void CCtrlCanvas::DragHandle(CCtrlCanvasObj* object, int handle, int x, int y)
{
    const QPoint page = ToPage({x, y});
    object->DragHandle(handle, page.x(), page.y());
    OnObjectChanged(object);
}

// Takes client pixels and moves the objects in page units: at scale 2, a delta of 10 moves them by
// 5. The notice names only the first selected object, however many moved.
QPoint CCtrlCanvas::MoveSelection(QPoint delta, bool final)
{
    const QPoint page = ToPage(delta);
    for (CCtrlCanvasObj* object : m_selection)
        object->MoveBy(page, final);
    update();
    if (!m_selection.empty())
        Notify(ObjectChanged, m_selection.front());
    return delta;
}

void CCtrlCanvas::OnSelectionChanged()
{
    if (!m_selection.empty())
        Notify(SelectionChanged, m_selection.front());
}

void CCtrlCanvas::SetScale(double scaleX, double scaleY)
{
    // The negated comparison rejects NaN as well as zero and negative values; the scale is a
    // divisor in ToPage and HitTest.
    if (!(scaleX > 0))
        return;
    m_scaleX = scaleX;
    m_scaleY = scaleY > 0 ? scaleY : scaleX;
    update();
}

int CCtrlCanvas::GetToolId(Qt::KeyboardModifiers, bool)
{
    return m_defaultTool;
}

void CCtrlCanvas::Select(CCtrlCanvasObj* object, bool add)
{
    // A null object with add false just empties the selection, which is how the select tool
    // handles a press on empty canvas.
    if (!add)
        m_selection.clear();
    if (object && !IsSelected(object))
        m_selection.push_back(object);
    update();
}

void CCtrlCanvas::Deselect(CCtrlCanvasObj* object)
{
    auto it = std::find(m_selection.begin(), m_selection.end(), object);
    if (it == m_selection.end())
        return;
    m_selection.erase(it);
    RedrawObject(object);
}

void CCtrlCanvas::ClearSelection()
{
    while (!m_selection.empty()) {
        CCtrlCanvasObj* object = m_selection.front();
        m_selection.erase(m_selection.begin());
        RedrawObject(object);
    }
}

bool CCtrlCanvas::IsSelected(const CCtrlCanvasObj* object) const
{
    return std::find(m_selection.begin(), m_selection.end(), object) != m_selection.end();
}

std::vector<CCtrlCanvasObj*> CCtrlCanvas::Objects() const
{
    std::vector<CCtrlCanvasObj*> objects;
    objects.reserve(m_objects.size());
    for (const auto& o : m_objects)
        objects.push_back(o.get());
    return objects;
}

CCtrlCanvasObj* CCtrlCanvas::ObjectFromPoint(QPoint point) const
{
    // Goes backwards through the drawing order, so that the topmost of overlapping objects is
    // found.
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
        if ((*it)->IsVisible() && (*it)->HitTest(point.x(), point.y(), false, m_scaleX, m_scaleY))
            return it->get();
    return nullptr;
}

void CCtrlCanvas::SelectInRect(const QRect& band, bool add)
{
    if (!add)
        m_selection.clear();
    const CanvasRect b = BandRect(band);
    for (const auto& o : m_objects) {
        const CanvasRect r = o->GetScaledRect(m_scaleX, m_scaleY);
        // Only objects wholly inside count: with a band from 10 to 50, an object that ends at 50
        // is taken and one that ends at 51 is not. The last test avoids duplicates when adding.
        if (r.left >= b.left && r.top >= b.top && r.right <= b.right && r.bottom <= b.bottom && !IsSelected(o.get()))
            m_selection.push_back(o.get());
    }
    update();
}

void CCtrlCanvas::RedrawObject(CCtrlCanvasObj* object)
{
    // The handles reach a few units beyond the body.
    const int margin = static_cast<int>(std::ceil(4 * std::max(m_scaleX, m_scaleY))) + 2;
    // At scale 2 the margin is 10 pixels while a handle reaches 6, which leaves room for rounding.
    update(ToClientRect(object->GetScaledRect(m_scaleX, m_scaleY)).adjusted(-margin, -margin, margin, margin));
}

void CCtrlCanvas::DrawRubberBand(const QRect& band)
{
    const QRect old = m_rubberBand;
    m_rubberBand = band.width() > 0 && band.height() > 0 ? band : QRect();
    // The old area is repainted together with the new one; otherwise the previous outline would
    // stay behind as the band shrinks.
    update(old.united(m_rubberBand).adjusted(-1, -1, 1, 1));
}

void CCtrlCanvas::Notify(int code, CCtrlCanvasObj* object)
{
    // Message number 0 switches the notices off.
    if (m_message == 0)
        return;
    QObject* target = m_owner ? m_owner.data() : parent();
    // The object's address travels as an integer that the receiver has to cast back; it is valid
    // only while the canvas still owns the object.
    controls::SendCtrlMessage(target, m_message, code, reinterpret_cast<qint64>(object));
}

QPoint CCtrlCanvas::ToPage(QPoint client) const
{
    return {RoundToInt(client.x() / m_scaleX), RoundToInt(client.y() / m_scaleY)};
}

void CCtrlCanvas::DrawContent(QPainter& painter)
{
    if (!m_picture.isNull()) {
        if (m_fitted.size() != size())
            m_fitted = m_picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Stretched to the full widget without keeping proportions, the picture leaves no border
        // unpainted.
        painter.drawImage(0, 0, m_fitted);
    } else {
        painter.fillRect(rect(), Qt::black);
        if (m_showText && !m_text.isEmpty()) {
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_text);
        }
    }
    bool ready = true;
    // The loop goes on after an unready object, so one slow object does not hold back the others.
    for (const auto& o : m_objects)
        if (o->IsVisible() && !o->Draw(painter, IsSelected(o.get()), m_scaleX, m_scaleY))
            ready = false;
    // Starting a running timer would begin its period anew, and frequent repaints could then put
    // the refresh off again and again.
    if (!ready && !m_refresh.isActive())
        m_refresh.start();
}

void CCtrlCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawContent(painter);
    if (!m_rubberBand.isEmpty()) {
        // Inverting what is already painted shows the outline on both black and white content.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_rubberBand.adjusted(0, 0, -1, -1));
    }
}

void CCtrlCanvas::OnRefreshTimer()
{
    // Hidden objects are refreshed as well; the repaint then asks the visible ones again whether
    // they are ready.
    for (const auto& o : m_objects)
        o->Refresh();
    update();
}

CCtrlCanvasTool* CCtrlCanvas::Tool(int id) const
{
    // An unknown number falls back to the select tool, so the event handlers can use the result
    // without a null check.
    if (CCtrlCanvasTool* tool = CCtrlCanvasTool::Find(id))
        return tool;
    return CCtrlCanvasTool::Find(CCtrlCanvasToolSelect::kId);
}

void CCtrlCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const Qt::KeyboardModifiers keys = event->modifiers();
    // The object under the mouse chooses the tool first. Handles stick out beyond the body, so a
    // point that hits no body may still hit a handle of the single selected object; otherwise the
    // canvas decides.
    if (CCtrlCanvasObj* object = ObjectFromPoint(point))
        m_currentTool = object->GetToolId(keys, point, IsSelected(object));
    else if (m_selection.size() == 1 && m_selection.front()->HitTest(point.x(), point.y(), true, m_scaleX, m_scaleY))
        m_currentTool = m_selection.front()->GetToolId(keys, point, true);
    else
        m_currentTool = GetToolId(keys, false);
    Tool(m_currentTool)->OnLButtonDown(*this, keys, point);
}

void CCtrlCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // With mouse tracking on, this also runs while no button is held, which lets the select tool
    // update the cursor over handles.
    Tool(m_currentTool)->OnMouseMove(*this, event->modifiers(), event->position().toPoint());
}

void CCtrlCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Tool(m_currentTool)->OnLButtonUp(*this, event->modifiers(), event->position().toPoint());
        // Changed only after the tool has finished its drag, so that the release reaches the tool
        // that got the press.
        m_currentTool = GetToolId(event->modifiers(), false);
    } else if (event->button() == Qt::RightButton) {
        const QPoint point = event->position().toPoint();
        if (CCtrlCanvasObj* object = ObjectFromPoint(point)) {
            Select(object, false);
            object->OnContextMenu(point.x(), point.y());
        }
    }
}

void CCtrlCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const Qt::KeyboardModifiers keys = event->modifiers();
    if (CCtrlCanvasObj* object = ObjectFromPoint(point))
        m_currentTool = object->GetToolId(keys, point, IsSelected(object));
    else
        m_currentTool = GetToolId(keys, true);
    Tool(m_currentTool)->OnLButtonDblClk(*this, keys, point);
}

void CCtrlCanvas::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Delete) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The owner may change the selection while it hears of each removal.
    const std::vector<CCtrlCanvasObj*> selected = m_selection;
    for (CCtrlCanvasObj* object : selected) {
        // An earlier notice may have deleted the object, so its pointer is only compared, not
        // followed, until it is found in the list.
        const bool present =
            std::any_of(m_objects.begin(), m_objects.end(), [object](const auto& o) { return o.get() == object; });
        if (present)
            RemoveObject(object);
    }
}

// ---- CCtrlCanvasToolSelect -----------------------------------------------------------

int CCtrlCanvasToolSelect::HitSelectedHandle(CCtrlCanvas& canvas, QPoint point) const
{
    // Handles react only for a single selection, which gives a resize one clear target.
    if (canvas.GetSelectedCount() != 1)
        return 0;
    CCtrlCanvasObj* object = canvas.GetFirstSelected();
    if (!object->CanResize(Id()))
        return 0;
    return object->HitTest(point.x(), point.y(), true, canvas.GetScale(true), canvas.GetScale(false));
}

void CCtrlCanvasToolSelect::OnLButtonDown(CCtrlCanvas& canvas, Qt::KeyboardModifiers keys, QPoint point)
{
    m_state = Idle;
    // Handles are tested before bodies because their inner parts overlap the object, where a press
    // would otherwise start a move.
    if (const int handle = HitSelectedHandle(canvas, point); handle > 0) {
        m_state = Resize;
        m_handle = handle;
        canvas.setCursor(canvas.GetFirstSelected()->GetHandleCursor(handle));
    } else if (CCtrlCanvasObj* object = canvas.ObjectFromPoint(point)) {
        m_state = Move;
        // A press on an unselected object replaces the selection, or adds to it with Shift or
        // Ctrl. On a selected one a plain press keeps the whole group so that it can be dragged,
        // while Shift or Ctrl takes the object out.
        if (!canvas.IsSelected(object))
            canvas.Select(object, HasShiftOrCtrl(keys));
        else if (HasShiftOrCtrl(keys))
            canvas.Deselect(object);
        canvas.BeginMove();
    } else {
        if (!HasShiftOrCtrl(keys))
            canvas.Select(nullptr, false);
        m_state = RubberBand;
    }
    m_start = m_last = point;
    // Recorded after the selection has settled, so the rectangles belong to the objects about to
    // be moved or resized.
    m_startRects.clear();
    for (const CCtrlCanvasObj* object : canvas.Selection())
        m_startRects.emplace_back(object, object->GetRect());
}

// Compares the selection with the rectangles stored at the press. A drag that returns to its
// starting place counts as no move, and so does an object without a stored rectangle.
bool CCtrlCanvasToolSelect::SelectionMoved(const CCtrlCanvas& canvas) const
{
    for (const CCtrlCanvasObj* object : canvas.Selection())
        for (const auto& [start, rect] : m_startRects)
            if (start == object && rect != object->GetRect())
                return true;
    return false;
}

void CCtrlCanvasToolSelect::OnMouseMove(CCtrlCanvas& canvas, Qt::KeyboardModifiers, QPoint point)
{
    QPoint delta = point - m_last;
    // Moved is a flag on top of the mode, so the release can tell a click from a drag; the switch
    // masks it off.
    if (!delta.isNull())
        m_state |= Moved;
    switch (m_state & ~Moved) {
    case Idle: {
        const int handle = HitSelectedHandle(canvas, point);
        canvas.setCursor(handle > 0 ? canvas.GetFirstSelected()->GetHandleCursor(handle) : Qt::ArrowCursor);
        break;
    }
    case RubberBand:
        canvas.setCursor(Qt::ArrowCursor);
        canvas.DrawRubberBand(Normalised(m_start, point));
        break;
    case Resize:
        if (m_handle > 0 && canvas.GetFirstSelected())
            canvas.DragHandle(canvas.GetFirstSelected(), m_handle, point.x(), point.y());
        break;
    case Move:
        delta = canvas.MoveSelection(delta, false);
        canvas.setCursor(Qt::ArrowCursor);
        break;
    default: break;
    }
    // Advances by the distance MoveSelection returned, not straight to the pointer, so any part it
    // did not take would be offered again at the next move.
    m_last += delta;
}

void CCtrlCanvasToolSelect::OnLButtonUp(CCtrlCanvas& canvas, Qt::KeyboardModifiers keys, QPoint point)
{
    const int state = m_state;
    if (state == (RubberBand | Moved)) {
        // An empty band removes the outline from the screen.
        canvas.DrawRubberBand(QRect());
        canvas.SelectInRect(Normalised(m_start, m_last), false);
    } else if (state == (Move | Moved)) {
        // Covers the distance since the last move event and, with the final flag set, tells the
        // objects that the drag has ended.
        canvas.MoveSelection(point - m_last, true);
        // A move or resize is told once, when it ends, and only when something moved.
        if (SelectionMoved(canvas))
            canvas.OnSelectionChanged();
    } else if (state == Move) {
        // A plain click on one of several selected objects narrows the selection to it. This waits
        // for the release, because narrowing at the press would make dragging the group
        // impossible.
        if (!HasShiftOrCtrl(keys))
            if (CCtrlCanvasObj* object = canvas.ObjectFromPoint(point))
                canvas.Select(object, false);
    } else if ((state & ~Moved) == Resize) {
        if (SelectionMoved(canvas))
            canvas.OnSelectionChanged();
    }
    m_state = Idle;
    m_handle = 0;
    // The stored object pointers go too, since the objects may be deleted before the next press.
    m_startRects.clear();
}

void CCtrlCanvasToolSelect::OnLButtonDblClk(CCtrlCanvas& canvas, Qt::KeyboardModifiers keys, QPoint point)
{
    CCtrlCanvasObj* object = canvas.ObjectFromPoint(point);
    if (!object)
        return;
    // The first click of the pair normally leaves the object as the sole selection, which
    // activation asks for; with Shift or Ctrl the object is deselected instead.
    if (HasShiftOrCtrl(keys))
        canvas.Deselect(object);
    else if (canvas.GetSelectedCount() == 1 && canvas.GetFirstSelected() == object)
        canvas.ActivateObject(object);
}
