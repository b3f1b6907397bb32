#pragma once
// The strip of trapezoid tabs along the bottom of a tab panel. Tabs overlap by half the
// strip's height and scroll sideways behind two or four navigation buttons; a click
// selects a tab, and style bits add equal widths, Ctrl-click marking, renaming in place,
// and moving or copying tabs by dragging.
//
// Everything the user does is reported to the parent widget, when it implements
// ICtrlTabBtmOwner, with a CCtrlTabBtmNotify record (codes 1 to 8); the answer to code 7
// can veto a rename.
#include <QBasicTimer>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QPolygon>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class CCtrlTabBtm;

// A rectangle by its edges, right and bottom exclusive.
struct CtrlRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
    bool operator==(const CtrlRect&) const = default;
};

// The notification record; the tab fields are filled only for a tab index.
struct CCtrlTabBtmNotify {
    CCtrlTabBtm* strip = nullptr;
    int id = 0;
    int code = 0;
    int index = 0; // tab index, or hit code -1 to -5 for codes 1 and 2
    QString title;
    QWidget* window = nullptr;
    CtrlRect textRect;
    int x = 0; // mouse in client coordinates, 0 for codes 5 to 8
    int y = 0;
    int selected = 0;
    int marked = 0;
};

// Implemented by the strip's parent to receive its notifications.
class ICtrlTabBtmOwner {
public:
    virtual ~ICtrlTabBtmOwner() = default;
    // The answer matters for code 7 only: non-zero keeps the rename open.
    virtual int OnTabBtmNotify(const CCtrlTabBtmNotify& record) = 0;
};

class CCtrlTabBtm : public QWidget {
    Q_OBJECT
public:
    // Style bits.
    enum Style : unsigned {
        TbsEqualWidths = 0x01,
        TbsFourButtons = 0x02,
        TbsAutoHideButtons = 0x04,
        TbsToolTips = 0x08,
        TbsMultiSelect = 0x10,
        TbsRename = 0x20,
        TbsDragMove = 0x40,
        TbsDragCopy = 0x80,
    };
    // Notification codes.
    enum Code {
        NotifyPress = 1,
        NotifyRightPress = 2,
        NotifySelected = 3,
        NotifyMarked = 4,
        NotifyMoved = 5,
        NotifyCopied = 6,
        NotifyRename = 7,
        NotifyNoMemory = 8,
    };
    // Error results.
    enum Error {
        ErrNoMemory = -1,
        ErrRange = -2,
        ErrNoRename = -3,
        ErrNoMultiSelect = -4,
        ErrNotSelected = -5,
        ErrRenaming = -6,
        ErrTitleLength = -7,
    };
    // Hit codes besides tab indexes.
    enum Hit { HitFirst = -1, HitPrevious = -2, HitNext = -3, HitLast = -4, HitNothing = -5 };
    // Recalc modes.
    enum Mode {
        RecalcPrevious = 0,
        RecalcNext = 1,
        RecalcSelected = 2,
        RecalcChanged = 3,
        RecalcFirst = 4,
        RecalcLast = 5,
        RecalcRename = 6,
    };
    static constexpr int kMaxTitle = 29;
    static constexpr int kMaxRenameTitle = 30;
    static constexpr int kRepeatTickMs = 100;
    static constexpr int kRepeatMinMs = 250;

    struct Item {
        QString title;
        QPointer<QWidget> window;
        CtrlRect tabRect;
        CtrlRect textRect;
        QPolygon region; // empty for shape 0
        int shape = 0;   // 0 scrolled out, 1/2 sliver at the left, 3 full, 4 full cut at the right
        bool selected = false;
        bool marked = false;
        bool markChanged = false;
        QString toolTip;
    };

    explicit CCtrlTabBtm(unsigned style = 0, QWidget* parent = nullptr);
    ~CCtrlTabBtm() override;

    void SetDlgCtrlID(int id) { m_id = id; }
    int GetDlgCtrlID() const { return m_id; }
    unsigned GetStyle() const { return m_style; }
    void SetStyle(unsigned style);

    // The normal font (the bold one follows it); with redraw the tabs are laid out again.
    void SetFont(const QFont& font, bool redraw);
    const QFont& NormalFont() const { return m_font; }
    const QFont& BoldFont() const { return m_boldFont; }
    void SetFaceColor(const QColor& colour);
    QColor FaceColor() const { return m_face; }
    // Cursors shown while dragging to move or copy; without one that drag is off.
    void SetMoveCursor(const QCursor& cursor) { m_moveCursor = cursor; }
    void SetCopyCursor(const QCursor& cursor) { m_copyCursor = cursor; }
    // Tooltips of a tab and of a navigation button (hit code -1 to -4).
    void SetTabToolTip(int index, const QString& text);
    void SetNavToolTip(int hit, const QString& text);
    // The millisecond tick count the auto-repeat reads (tests give their own).
    void SetClock(std::function<quint32()> clock) { m_clock = std::move(clock); }

    int InsertItem(int index, const QString& title, QWidget* window);
    int DeleteItem(int index);
    int MoveItem(int from, int to, bool notify);
    int CopyItem(int source, int to, bool notify);
    int SetCurSel(int index, bool byUser, Qt::KeyboardModifiers keys = Qt::NoModifier);
    int GetCurSel() const { return m_selected; }
    int MarkItem(int index, bool report, bool toggle);
    int BeginRename(int index, bool fromMouse);
    bool IsRenaming() const { return m_renameEdit != nullptr; }
    QLineEdit* RenameEdit() const { return m_renameEdit; }
    int HitTest(int x, int y) const;

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const Item* GetItem(int index) const;
    int FirstVisible() const { return m_firstVisible; }
    int DropIndex() const { return m_dropIndex; }
    int Captured() const { return m_captured; }
    // Navigation button state by hit code: 0 hidden, 1 normal, 2 hot, 3 pressed.
    int NavState(int hit) const;
    int NavWidth() const;
    // Hit rectangle of a navigation button by hit code.
    CtrlRect NavRect(int hit) const;

    // Lays the tabs out again (mode and the tab it concerns).
    void Recalc(int mode, int tab);
    // One step of the navigation buttons' auto-repeat and of the drag timer.
    void AutoRepeatStep();
    void DragStep();

    // The title a copy of the source gets: "Slide" -> "Slide (2)", "Slide (3)" -> "Slide (2)",
    // "Page(12)" -> "Page(2)", the first free number counting from 2. Empty when it would be
    // longer than kMaxTitle.
    static QString CopyTitle(const QString& source, const std::function<bool(const QString&)>& taken);
    // The six points of a tab's region for its shape (empty for shape 0).
    static QPolygon ShapePoints(const CtrlRect& tab, int shape);
    // The 8 x 7 glyph of a navigation button (ink black on transparent).
    static QImage ArrowGlyph(int hit);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class DragCursor { None, Move, Copy };

    int MeasureTabs();
    void LayoutTabs(int offset);
    void Press(int hit, Qt::KeyboardModifiers keys);
    int Notify(int code, int index, int x = 0, int y = 0);
    void SetAllNavStates(int state);
    int& NavStateRef(int hit);
    bool ButtonsShown() const { return NavState(HitPrevious) != 0 || NavState(HitNext) != 0; }
    void DrawNavButton(QPainter& p, int hit, const CtrlRect& r, int glyphLeft) const;
    void DrawItem(QPainter& p, const Item& item) const;
    void DrawDropMarker(QPainter& p) const;
    void PlaceRenameEdit();
    void EndRename(bool commit, bool byKey);
    bool AskCommitRename();
    quint32 Now() const;

    int m_id = 0;
    unsigned m_style;
    std::optional<QCursor> m_moveCursor;
    std::optional<QCursor> m_copyCursor;
    DragCursor m_dragCursor = DragCursor::None;
    Qt::KeyboardModifiers m_keys; // at the last mouse event
    QFont m_font;
    QFont m_boldFont;
    int m_selected = -1;
    int m_firstVisible = 0;
    int m_dropIndex = 0;
    int m_navFirst = 0;
    int m_navPrevious = 0;
    int m_navNext = 0;
    int m_navLast = 0;
    int m_captured = HitNothing;
    quint32 m_stepTime = 0;
    QBasicTimer m_repeatTimer;
    QBasicTimer m_dragTimer;
    QString m_navToolTips[4];
    QLineEdit* m_renameEdit = nullptr; // child while a rename runs
    QString m_renamePrevious;
    std::vector<std::unique_ptr<Item>> m_items;
    QColor m_face;
    std::function<quint32()> m_clock;
};
