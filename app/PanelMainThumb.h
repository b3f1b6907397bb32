#pragma once
// The thumbnail and report view of the current album's slides: in the icon views each slide
// is a 96 x 96 thumbnail with its name; in the report view a row of six columns (name,
// size, type, date, transition effect, duration) in which the effect and the duration are
// edited in place. Slides are reordered by drag, dropped on the overview tree, dropped from
// the desktop as files and folders, copied, cut and pasted.
//
// The view is the list control and the command target of its Edit commands; the slides it
// shows belong to its slide list (Slides()), the slide list base working this control
// through its item operations. The control draws the thumbnails straight from the list's
// worker.
#include "app/CmdTarget.h"
#include "app/PanelMainList.h"
#include "controls/CtrlListFile.h"
#include "controls/ImageList.h"

#include <QHash>
#include <QStringList>

#include <memory>

class CCtrlListHeader;

class CPanelMainThumb : public CCtrlListFile, public CCmdTarget {
    Q_OBJECT
public:
    static constexpr int kId = 4144;
    // Report columns.
    enum Column { ColName, ColSize, ColType, ColDate, ColEffect, ColDuration, ColCount };

    explicit CPanelMainThumb(QWidget* panel);
    ~CPanelMainThumb() override;

    // The slides shown, as the panel and the other windows reach them.
    CPanelMainList& Slides();

    // Icon, small icon or report view; the report view's first column fills the rest.
    void SetListView(View view);

    // The file-list base's edit commands, on the slides.
    void CopyToClipboard() override;
    void Paste() override;
    bool OnUpdatePaste() const override;
    void DeleteSelected() override;
    bool GetItemPath(int item, QString& path) const override;
    void AddFiles(const QStringList& paths) override;

    // Copy, cut and paste, posted by the panel or the main view.
    bool OnCmdMsg(int id, CCmdUI* ui) override;

    // Sorts by a report column (0 to 3; others do nothing): ascending for a new column,
    // the other way for the sorted one; the album takes the order.
    void SortByColumn(int column);
    // The end of an in-place edit of the effect or duration cell.
    void OnEndLabelEdit(int item, int column, const QString& text, int endingKey);
    // Opens the in-place editor of a cell (effect or duration), as a click on the focused
    // row does; false when the cell cannot be edited.
    bool EditCellAt(int item, int column);
    // Files and folders dropped from the desktop, in drop order.
    void DropFiles(const QStringList& paths);

    const QStringList& GetEffectDisplayNames() const { return m_effectDisplayNames; }

protected:
    bool event(QEvent* event) override;
    void OnItemPostPaint(QPainter& p, int item) override;
    void OnItemsMoved() override;
    void OnDropOnTree(CTreeCtrl* tree, QTreeWidgetItem* item) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class CSlides;
    class CWorkerImages;

    CSlide* SlideAt(int index) const;
    void FitFirstColumn();
    // Sizes the report columns to their content now, or once the events at hand are done.
    void FitColumns();
    void ScheduleColumnFit();
    // No column shows a sort arrow.
    void ClearSortMark();
    void FillColumns(int index, const CSlide& slide);
    void FillFileColumns(int index, const QString& path);
    QString EffectText(const CSlide& slide) const;
    int SmallIconFor(const QString& path);
    void OnClicked(int item);
    void OnRightClicked(int item, const QPoint& point);

    CCtrlListHeader* m_header;
    QStringList m_effectNames;
    QStringList m_effectDisplayNames;
    std::unique_ptr<CWorkerImages> m_thumbImages;
    CImageList m_smallImages;
    QHash<QString, int> m_smallIconByType;
    int m_emptyIcon = -1;
    bool m_fitPending = false;
    QHash<const CSlide*, QString> m_keys; // the media path each item was made for
    std::unique_ptr<CSlides> m_slides;
};
