#pragma once
// The thumbnail and report view of the current album's slides: in the icon views each slide
// is a 96 x 96 thumbnail with its name; in the report view a row of six columns (name,
// size, type, date, transition effect, duration) in which the effect and the duration are
// edited in place. Slides are reordered by drag, dropped on the overview tree, dropped from
// the desktop as files and folders, copied, cut and pasted.
#include "app/CmdTarget.h"
#include "app/PanelMainList.h"
#include "controls/CtrlListFile.h"
#include "controls/ImageList.h"

#include <QHash>
#include <QStringList>

class CCtrlListHeader;

class CPanelMainThumb : public CCtrlListFile, public CPanelMainList, public CCmdTarget {
    Q_OBJECT
public:
    static constexpr int kId = 4144;
    // Posted to the overview tree when slides are dropped on one of its items.
    static constexpr unsigned kSlidesDroppedMessage = 1045;
    // Report columns.
    enum Column { ColName, ColSize, ColType, ColDate, ColEffect, ColDuration, ColCount };

    explicit CPanelMainThumb(QWidget* panel);
    ~CPanelMainThumb() override;

    // Icon, small icon or report view; the report view's first column fills the rest.
    void SetListView(View view);

    // Item operations.
    int GetCount() override { return GetItemCount(); }
    int GetSelectedCount() override { return CCtrlListFile::GetSelectedCount(); }
    bool UpdateItem(int index, bool force) override;
    QString GetItemText(int index) override { return CCtrlListFile::GetItemText(index, 0); }
    void SetItemText(int index, const QString& text) override { CCtrlListFile::SetItemText(index, 0, text); }
    void DeleteItem(int index) override;
    bool IsSelected(int index) override;
    void SetSelected(int index, bool selected) override;
    void SetImageList(const CThumbImageList* images) override;
    CSlide* GetItemSlide(int index, bool pendingOnly) override;
    void SetItemSlide(int index, CSlide* slide) override;
    void SetItemImage(int index, int image) override;
    void DeleteAllItems() override;
    QWidget* GetListWindow() override { return this; }
    int InsertItem(CSlide* slide, int index, const QString& name, const QString& type, int image) override;
    QObject* GetOwnerWindow() override { return this; }
    bool IsThumbnailView() override { return IsIconView(); }
    int GetEmptySlideImage(bool hasSound) override;
    QWidget* GetPanelWindow() override { return parentWidget(); }

    void Commit() override;
    void RefreshThumbnails(bool enable, bool rebuild) override;

    // The file-list base's edit commands, on the slides.
    void CopyToClipboard() override { CPanelMainList::CopyToClipboard(); }
    void Paste() override { CPanelMainList::Paste(); }
    bool OnUpdatePaste() const override { return CPanelMainList::CanPaste(); }
    void DeleteSelected() override { CPanelMainList::DeleteSelected(); }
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
    const CImageList& GetThumbImages() const { return m_thumbImages; }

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
    void FitFirstColumn();
    void FillColumns(int index, const CSlide& slide);
    void FillFileColumns(int index, const QString& path);
    QString EffectText(const CSlide& slide) const;
    int SmallIconFor(const QString& path);
    void SyncThumbImages(int upTo);
    void OnClicked(int item);
    void OnRightClicked(int item, const QPoint& point);

    CCtrlListHeader* m_header;
    QStringList m_effectNames;
    QStringList m_effectDisplayNames;
    const CThumbImageList* m_thumbSource = nullptr;
    CImageList m_thumbImages;
    CImageList m_smallImages;
    QHash<QString, int> m_smallIconByType;
    int m_emptyIcon = -1;
    QHash<const CSlide*, QString> m_keys; // the media path each item was made for
};
