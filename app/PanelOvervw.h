#pragma once
// The project overview: the project's album groups and albums as a tree, and a row of six
// buttons under it (add, delete, loop, rename, move up, move down). Here the project's
// structure is edited: groups and albums are added, renamed, deleted, moved and merged,
// a group's loop flag is set, and slides dropped from the slide views on an album move
// there. Choosing an item makes its album current for the whole window.
//
// The tree is context slot 1 with the routing flag, so the structure commands of the main
// menu reach it first wherever the focus is. Every edit is one change of the project (one
// undo step); the tree is built again from the project after each.
#include "app/CmdTarget.h"
#include "app/PanelMgr.h"
#include "controls/CtrlTree.h"
#include "controls/ImageList.h"

#include <QWidget>

#include <array>
#include <cstdint>

class CAlbum;
class CAlbumGrp;
class CPanelMainList;
class CProject;
class QToolButton;

class CPanelOvervwTree : public CCtrlTree, public CCmdTarget {
    Q_OBJECT
public:
    static constexpr int kId = 4256;
    // Posted to the tree when slides are dropped on one of its items: wParam the serial of
    // the album they go to.
    static constexpr unsigned kSlidesDroppedMessage = 1045;
    static constexpr int kMaxAlbums = 97;
    enum Image { ImageRoot = 0, ImageGroup = 1, ImageAlbum = 2, ImageLoop = 3 };
    enum Command : int {
        kCmdNewAlbum = 32796,
        kCmdNewGroup = 32779,
        kCmdRename = 32799,
        kCmdDelete = 32788,
        kCmdDeleteGroup = 32939,
        kCmdDeleteAlbum = 32940,
        kCmdMoveUp = 32889,
        kCmdMoveDown = 32890,
        kCmdToNewGroup = 32783,
        kCmdLoop = 32795,
    };

    explicit CPanelOvervwTree(QWidget* parent);
    ~CPanelOvervwTree() override;

    // Hints 0 and 8448 from another window rebuild the tree.
    void OnUpdate(int hint, void* sender);
    // Builds the tree from the project and selects the current group.
    void Rebuild();
    bool OnCmdMsg(int id, CCmdUI* ui) override;

    Handle RootItem() const { return m_root; }
    Handle CurrentGroupItem() const { return m_group; }
    Handle CurrentAlbumItem() const { return m_album; }
    Handle ItemOf(const CAlbumGrp* group) const;
    Handle ItemOf(const CAlbum* album) const;
    CAlbumGrp* GroupOf(Handle item) const;
    CAlbum* AlbumOf(Handle item) const;

    // The edits, as the commands and drops run them; false when nothing changed.
    bool NewAlbum();
    bool NewGroup();
    bool Rename(Handle item, const QString& text);
    bool DeleteGroup(CAlbumGrp* group);
    bool DeleteAlbum(CAlbum* album);
    bool MoveSelected(int direction);
    bool ToggleLoop();
    // A group before or after another group.
    bool MoveGroupTo(CAlbumGrp* group, CAlbumGrp* target, bool after);
    // The albums of a group next to an album of another group; the group goes.
    bool MergeGroup(CAlbumGrp* group, CAlbum* target, bool after);
    // An album into a group: before or after an album of it (null: at the end). A null
    // group: a new group at the end. A group left without albums goes.
    bool MoveAlbumTo(CAlbum* album, CAlbumGrp* group, CAlbum* target, bool after);

    // Slides of a slide view dropped on an item: the move is posted to the tree, naming the
    // target album by its serial. Nothing for the root or no item.
    void PostSlidesDropped(Handle item);
    // The selected slides of the main slide panel's current view move into the album (if it
    // is still there and is not the view's own album).
    void OnSlidesDropped(std::uint64_t albumSerial);

protected:
    Handle GetDropTarget(Handle candidate, bool hint) override;
    void MoveBranch(Handle dragged, Handle target, bool insertAfter) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    CProject* Project() const;
    int Level(Handle item) const;
    void OnSelectionChanged();
    // Selects the item and makes its album current (hint 8448).
    void Choose(Handle item);
    void RefreshRootText();
    bool CanMove(int direction) const;
    void ClearCurrent();
    // The main slide panel's current view.
    CPanelMainList* CurrentList() const;
    bool IsSlideDrag(const QDropEvent* event) const;
    void ShowMenu(int menuId, const QPoint& globalPos);

    CImageList m_images;
    Handle m_root = nullptr;
    Handle m_group = nullptr;
    Handle m_album = nullptr;
    bool m_building = false;
    Handle m_editing = nullptr; // the item being renamed
};

class CPanelOvervw : public QWidget, public IViewPanel {
    Q_OBJECT
public:
    static constexpr int kButtonCount = 6;
    static constexpr int kCmdAdd = 4096;

    explicit CPanelOvervw(QWidget* parent);
    ~CPanelOvervw() override;

    CPanelOvervwTree* Tree() const { return m_tree; }
    QToolButton* Button(int index) const { return m_buttons[std::size_t(index)]; }
    void OnUpdate(int hint, void* hintObject) override { m_tree->OnUpdate(hint, hintObject); }
    // A button's command: 4096 opens the add menu, the others go to the tree.
    void RunCommand(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CPanelOvervwTree* m_tree;
    std::array<QToolButton*, kButtonCount> m_buttons{};
};
