#pragma once
// A canvas of rectangular objects over a stretched background picture: objects are kept in
// page units and shown at one scale per axis; the user selects, moves, resizes, activates
// and deletes them with the mouse and the Delete key. Every change is told to the owner
// (the window set as owner, else the parent) with the notification message chosen at
// creation: wParam the code (CCtrlCanvas::Notification), lParam the object pointer.
#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CCtrlCanvas;
class QPainter;

// Rounds halves away from zero: 2.5 gives 3, -2.5 gives -3, -0.4 gives 0.
int RoundToInt(double value);

// A rectangle in page units: right and bottom exclusive.
struct CanvasRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

class CCtrlCanvasObj {
public:
    CCtrlCanvasObj(CCtrlCanvas* canvas);
    virtual ~CCtrlCanvasObj() = default;
    CCtrlCanvasObj(const CCtrlCanvasObj&) = delete;
    CCtrlCanvasObj& operator=(const CCtrlCanvasObj&) = delete;

    // False while the object cannot draw yet; the canvas then polls Refresh every 100 ms.
    virtual bool Draw(QPainter& painter, bool selected, double scaleX, double scaleY);
    virtual void OnRectChanged() {}
    // True when the activation is to be told to the owner.
    virtual bool Activate() { return false; }
    virtual void OnContextMenu(int /*x*/, int /*y*/) {}
    virtual void Refresh() {}
    virtual CanvasRect GetScaledRect(double scaleX, double scaleY) const;
    virtual void SetRect(const CanvasRect& rect) { m_rect = rect; }
    virtual int GetToolId(Qt::KeyboardModifiers keys, QPoint point, bool selected);
    virtual void MoveBy(QPoint delta, bool final);
    virtual int GetHandleCount() const { return 8; }
    // Handles 1 to 8 clockwise from the top-left corner, in page units.
    virtual bool GetHandlePoint(int handle, QPoint& point) const;
    virtual bool GetHandleRect(int handle, CanvasRect& rect) const;
    virtual Qt::CursorShape GetHandleCursor(int handle) const;
    // Moves the handle's edges to the page point, keeping at least 1 unit each way.
    virtual void DragHandle(int handle, int x, int y);
    virtual bool CanResize(int /*toolId*/) const { return true; }
    // Client point: 1 when it lies in the body (without handles), else the handle number
    // under it (with handles), else 0.
    virtual int HitTest(int x, int y, bool handles, double scaleX, double scaleY) const;
    virtual bool IsVisible() const { return true; }

    const CanvasRect& GetRect() const { return m_rect; }
    CCtrlCanvas* GetCanvas() const { return m_canvas; }
    // Repaints the whole owning canvas.
    void InvalidateCanvas();

protected:
    CanvasRect m_rect;

private:
    CCtrlCanvas* m_canvas; // not owned
};

class CCtrlCanvas : public QWidget {
    Q_OBJECT
public:
    enum Notification {
        ObjectChanged = 1,
        SelectionChanged = 2,
        ObjectActivated = 3,
        ObjectAdded = 4,
        ObjectRemoving = 5,
    };
    static constexpr int kRefreshPeriodMs = 100;

    explicit CCtrlCanvas(QWidget* parent = nullptr);
    ~CCtrlCanvas() override;

    // Places the canvas in the parent; message 0 sends no notifications.
    bool Create(const QRect& rect, QWidget* parent, const QString& text, unsigned notificationMessage);
    void SetOwner(QObject* owner) { m_owner = owner; }

    // Reads a picture file at about the size asked (or larger); a null image when it cannot.
    using Decoder = std::function<QImage(const QString& path, QSize size)>;
    // How every canvas reads its background (the program installs the media engine's
    // decoders at start-up); none: Qt's reader (CCtrlImgList::ReadWithQt).
    static void SetDefaultDecoder(Decoder decoder);

    // The background picture, stretched over the whole canvas, read at twice the canvas's
    // size (at least twice a 720 x 576 frame). A file that is missing or cannot be read leaves
    // the canvas without a picture, showing its text.
    bool LoadPicture(const QString& path);
    void SetPicture(QImage picture);
    void ClearPicture();
    bool HasPicture() const { return !m_picture.isNull(); }
    QSize GetPictureSize() const { return m_picture.size(); }
    void SetText(const QString& text);
    const QString& GetText() const { return m_text; }
    void ShowText(bool show);
    bool IsTextShown() const { return m_showText; }

    virtual void DeleteAllObjects();
    virtual void ActivateObject(CCtrlCanvasObj* object);
    virtual void AddObject(std::unique_ptr<CCtrlCanvasObj> object);
    virtual bool RemoveObject(CCtrlCanvasObj* object);
    virtual void OnObjectChanged(CCtrlCanvasObj* object);
    // Client point.
    virtual void DragHandle(CCtrlCanvasObj* object, int handle, int x, int y);
    virtual void BeginMove() {}
    // Client delta; returns the client delta really applied.
    virtual QPoint MoveSelection(QPoint delta, bool final);
    virtual void OnSelectionChanged();
    // Scales that are not above 0 are ignored (y 0 or less takes x).
    virtual void SetScale(double scaleX, double scaleY);
    virtual int GetToolId(Qt::KeyboardModifiers keys, bool doubleClick);

    void SetTool(int id) { m_currentTool = m_defaultTool = id; }
    int GetCurrentTool() const { return m_currentTool; }
    double GetScale(bool xAxis) const { return xAxis ? m_scaleX : m_scaleY; }
    void Select(CCtrlCanvasObj* object, bool add);
    void Deselect(CCtrlCanvasObj* object);
    void ClearSelection();
    bool IsSelected(const CCtrlCanvasObj* object) const;
    int GetSelectedCount() const { return static_cast<int>(m_selection.size()); }
    CCtrlCanvasObj* GetFirstSelected() const { return m_selection.empty() ? nullptr : m_selection.front(); }
    // Bottom-most first.
    std::vector<CCtrlCanvasObj*> Objects() const;
    // In the order of selection.
    const std::vector<CCtrlCanvasObj*>& Selection() const { return m_selection; }
    CCtrlCanvasObj* ObjectFromPoint(QPoint point) const;
    void SelectInRect(const QRect& band, bool add);
    void RedrawObject(CCtrlCanvasObj* object);
    // Client rectangle; an empty one removes the outline.
    void DrawRubberBand(const QRect& band);
    const QRect& RubberBand() const { return m_rubberBand; }
    void Notify(int code, CCtrlCanvasObj* object);

    QPoint ToPage(QPoint client) const;

protected:
    // Background, then the visible objects bottom-most first.
    virtual void DrawContent(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnRefreshTimer();
    class CCtrlCanvasTool* Tool(int id) const;

    std::vector<std::unique_ptr<CCtrlCanvasObj>> m_objects;
    std::vector<CCtrlCanvasObj*> m_selection;
    int m_currentTool = 0;
    int m_defaultTool = 0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    QRect m_rubberBand;
    unsigned m_message = 0;
    QPointer<QObject> m_owner;
    QImage m_picture;
    QImage m_fitted; // the picture at the canvas size
    QString m_text;
    bool m_showText = true;
    QTimer m_refresh;
};

// A mouse tool, found by its id in a registry that lives as long as the program.
class CCtrlCanvasTool {
public:
    explicit CCtrlCanvasTool(int id);
    virtual ~CCtrlCanvasTool();
    CCtrlCanvasTool(const CCtrlCanvasTool&) = delete;
    CCtrlCanvasTool& operator=(const CCtrlCanvasTool&) = delete;

    int Id() const { return m_id; }
    // The first registered tool with that id, or null. The select tool (id 0) is always there.
    static CCtrlCanvasTool* Find(int id);

    virtual void OnLButtonDown(CCtrlCanvas&, Qt::KeyboardModifiers, QPoint) {}
    virtual void OnLButtonDblClk(CCtrlCanvas&, Qt::KeyboardModifiers, QPoint) {}
    virtual void OnLButtonUp(CCtrlCanvas&, Qt::KeyboardModifiers, QPoint) {}
    virtual void OnMouseMove(CCtrlCanvas& canvas, Qt::KeyboardModifiers, QPoint) { canvas.setCursor(Qt::ArrowCursor); }

private:
    int m_id;
};

// Select, move, resize and rubber band (id 0).
class CCtrlCanvasToolSelect : public CCtrlCanvasTool {
public:
    enum State { Idle = 1, RubberBand = 2, Move = 4, Resize = 8, Moved = 1024 };
    static constexpr int kId = 0;

    CCtrlCanvasToolSelect() : CCtrlCanvasTool(kId) {}

    void OnLButtonDown(CCtrlCanvas& canvas, Qt::KeyboardModifiers keys, QPoint point) override;
    void OnLButtonDblClk(CCtrlCanvas& canvas, Qt::KeyboardModifiers keys, QPoint point) override;
    void OnLButtonUp(CCtrlCanvas& canvas, Qt::KeyboardModifiers keys, QPoint point) override;
    void OnMouseMove(CCtrlCanvas& canvas, Qt::KeyboardModifiers keys, QPoint point) override;

    // The handle of the only selected object under the client point, else 0.
    int HitSelectedHandle(CCtrlCanvas& canvas, QPoint point) const;

private:
    // Whether a selected object lies elsewhere than when the button went down.
    bool SelectionMoved(const CCtrlCanvas& canvas) const;

    int m_state = Idle;
    // The selected objects' rectangles when the button went down (objects compared by address
    // only: a reload of the canvas may have deleted them).
    std::vector<std::pair<const CCtrlCanvasObj*, CanvasRect>> m_startRects;
    int m_handle = 0;
    QPoint m_start;
    QPoint m_last;
};
