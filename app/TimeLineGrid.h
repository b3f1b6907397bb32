#pragma once
// The timeline grid: the current album as one row of cells of one width, one per slide plus
// the end cell for the album's end transition; time runs through each cell from its
// transition to its picture, whatever its length. Under the row run a position slider whose
// marks sit on the slide boundaries (a column's left edge, where its transition starts, and
// the start of its picture) and the music strip. The grid maps album time to pixels and
// back, moves slides by drag and drop, scrolls while dragging, opens the choosers for
// durations and effects and applies a choice to every selected cell. It never writes the
// album: everything that changes it is reported to its owner, the timeline panel.
#include "app/CmdTarget.h"
#include "app/GridCellImage.h"
#include "app/InPlaceList.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class CCtrlSliderMac;
class CMusicTimeline;
class CThumbImageList;

// What the grid reports to the window that shows it.
class ITimeLineGridOwner {
public:
    virtual ~ITimeLineGridOwner() = default;
    // The slides changed (order, durations, effects); effectOnly when only an effect did;
    // column: the edited column, -1 none.
    virtual void OnGridSlidesChanged(bool effectOnly, int column) = 0;
    virtual void OnGridDeleteSelected() = 0;
    virtual void OnGridCopy() = 0;
    virtual void OnGridPaste() = 0;
    virtual bool OnGridCanPaste() = 0;
    // A position chosen on the slider (posted): the column (-1: the album's start) and the
    // part (0 its transition, 1 its picture).
    virtual void OnGridPositionChosen(int column, int part) = 0;
    virtual void OnGridRightClick(int column, const QPoint& globalPos) = 0;
    virtual void OnGridDoubleClick(int column) = 0;
    // Files dropped from outside at an insertion index.
    virtual void OnGridFilesDropped(const QStringList& paths, int index) = 0;
};

class CTimeLineGrid : public QAbstractScrollArea, public CCmdTarget {
    Q_OBJECT
public:
    static constexpr int kId = 8192;
    static constexpr int kSliderHeight = 15;
    static constexpr int kMusicHeight = 30;
    static constexpr int kBandHeight = kSliderHeight + kMusicHeight;
    static constexpr int kAutoScrollMs = 100;
    // The private drag format of the grid's own cells.
    static const char* const kCellsMime;

    // Slider scroll codes.
    enum ScrollCode { LineLeft, LineRight, PageLeft, PageRight, ThumbPosition, ThumbTrack, Top, Bottom };

    explicit CTimeLineGrid(QWidget* parent, ITimeLineGridOwner* owner);
    ~CTimeLineGrid() override;

    // ---- Cells ----
    const CellMetrics& Metrics() const { return m_metrics; }
    void SetMetrics(const CellMetrics& metrics);
    int CellHeight() const;
    int GetColumnCount() const { return int(m_cells.size()); }
    CGridCellImage* Cell(int column) const;
    // Inserts a slide cell of no length, for the caller to fill in; the end cell is added with
    // the first one.
    CGridCellImage* InsertCell(int column);
    void AddEndCell();
    void DeleteColumn(int column);
    void DeleteAllColumns();
    int GetSelectedCount() const;
    std::vector<int> SelectedColumns() const;
    void SetSelected(int column, bool selected);
    void SelectOnly(int column);
    int FocusColumn() const { return m_focus; }
    void SetFocusColumn(int column) { m_focus = column; }
    void SetThumbImages(const CThumbImageList* images) { m_thumbs = images; viewport()->update(); }
    void SetSlotTile(const QImage& tile) { m_slotTile = tile; }

    // ---- Scrolling and geometry ----
    int FirstVisibleColumn() const;
    void ScrollToColumn(int first);
    void EnsureColumnVisible(int column);
    QRect CellRect(int column) const;
    // The column under a viewport x (-1: none).
    int ColumnAt(int x) const;

    // ---- Time mapping ----
    double TotalTime(int upTo) const;
    struct TimeRange {
        double t0 = 0.0;
        double t1 = 0.0;
        int width = 0;
        bool edge = false;
    };
    TimeRange GetVisibleTimeRange() const;
    // -2 before and -1 after the visible range unless clamped.
    int TimeToX(double t, bool clamp) const;

    // ---- Slider ----
    CCtrlSliderMac* Slider() const { return m_slider; }
    CMusicTimeline* MusicStrip() const { return m_music; }
    const std::vector<int>& Marks() const { return m_marks; }
    int MarkIndex() const { return m_mark; }
    int ThumbPos() const;
    void OnSliderScroll(int code, int position);
    // 0 snaps to the nearest mark; below 0 to the start, above 0 to the end; wait pauses
    // half a second first.
    void Step(int direction, bool wait);
    void FollowTime(double seconds);
    // The column and part under the slider's mark (-1 column: none).
    void MarkPosition(int* column, int* part) const;

    // ---- Editing ----
    void SetLocked(bool locked);
    bool IsLocked() const { return m_locked; }
    // Opens the chooser of a cell part (0 display, 1 transition, 2 effect); false when none.
    bool EditCellPart(int column, int part, int firstKey = 1);
    CInPlaceList* Chooser() const { return m_chooser; }
    // Closes an open chooser (its end is reported as a focus change).
    void EndEditing();
    // Closes an open chooser without its result (the cells it was opened over are gone).
    void DropEditing();
    // The refit of video cells to their videos' lengths.
    void RefitVideoCells();
    // The drop mark: column and side (-1 left, 1 right, 0 none).
    int DropMarkColumn() const { return m_dropColumn; }
    int DropSide() const { return m_dropSide; }
    void ClearDropMark();
    // Moves the selected cells to the mark (as a drop does); false when nothing moved.
    bool MoveSelectedTo(int column, int side);
    // Sets the drop mark for a point as a drag over it does; whether a drop may happen.
    bool UpdateDropMark(const QPoint& point);

    const QStringList& EffectNames() const { return m_effectNames; }
    const QStringList& EffectDisplayNames() const { return m_effectDisplayNames; }

    bool OnCmdMsg(int id, CCmdUI* ui) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void UpdateScrollRange();
    void RebuildMarks();
    void ShowMark();
    void SetThumb(int position);
    void PostPosition(int x, bool moved);
    void OnSliderAction(int action);
    void OnCellClicked(int column, Qt::KeyboardModifiers modifiers);
    void StartDrag();
    void AutoScroll();
    void OnChooserEnded(int row, int column, const QString& text, int lastKey);
    void SetMark(int column, int side);
    bool CanEdit() const;

    ITimeLineGridOwner* m_owner;
    std::vector<std::unique_ptr<CGridCellImage>> m_cells;
    CellMetrics m_metrics;
    CellPaint m_paint;
    const CThumbImageList* m_thumbs = nullptr;
    QImage m_slotTile;
    CCtrlSliderMac* m_slider = nullptr;
    CMusicTimeline* m_music = nullptr;
    std::vector<int> m_marks;
    int m_mark = 0;
    int m_focus = -1;
    int m_anchor = -1;
    int m_dropColumn = -1;
    int m_dropSide = 0;
    int m_editPart = 0;
    bool m_locked = false;
    QPointer<CInPlaceList> m_chooser;
    QStringList m_effectNames;
    QStringList m_effectDisplayNames;
    QTimer m_autoScroll;
    QPoint m_pressPoint;
    int m_pressColumn = -1;
    bool m_pressWasFocused = false;
    bool m_dragging = false;
};
