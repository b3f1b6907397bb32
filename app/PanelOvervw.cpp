/*
 * Shows the project's groups and albums as a tree and turns clicks, commands, drags and dropped
 * slides into changes of the project. Items carry plain pointers to model objects, so adding,
 * removing or reordering changes the model first, inside a OneChange block, and then calls
 * Rebuild, which makes new items and chooses the current album again. OnSelectionChanged marks the
 * current group and album bold, sets the project's current album and tells the other views.
 * Buttons, context menus and the Delete key meet in OnCmdMsg. Dropped slides are moved later,
 * through a posted message.
 */
#include "app/PanelOvervw.h"

#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainList.h"
#include "app/TimeLineGrid.h"
#include "controls/CtrlMenu.h"
#include "controls/MsgBox.h"
#include "core/Album.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "dialogs/DlgYesNo.h"
#include "platform/PostMessage.h"
#include "util/AppContext.h"
#include "util/UiText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr unsigned kTextRoot = 10331;
constexpr unsigned kTextLastGroup = 10310;
constexpr unsigned kTextLastGroupCaption = 10311;
constexpr unsigned kTextNotEmpty = 10335;
constexpr unsigned kTextNotEmptyCaption = 10336;
constexpr unsigned kTextOnlyAlbum = 10308;
constexpr unsigned kTextOnlyAlbumCaption = 10309;
constexpr unsigned kTextMerge = 10337;
constexpr int kMenuGroup = 137;
constexpr int kMenuRoot = 138;
constexpr int kMenuAdd = 139;
constexpr int kMenuAlbum = 140;
constexpr int kMenuPagesBoth = 3;
constexpr int kIconSide = 16;

// Holds the project's change notifications back: the listeners hear once, at the end.
class OneChange {
public:
    // Suspending here and resuming in the destructor covers early returns too: a method that
    // leaves without calling Changed() still lets notifications through again. Copies are barred
    // because each copy's destructor would resume once more.
    explicit OneChange(CProject& project) : m_project(project) { m_project.SuspendNotifications(); }
    ~OneChange() { m_project.ResumeNotifications(); }
    OneChange(const OneChange&) = delete;
    OneChange& operator=(const OneChange&) = delete;
    void Changed() { m_project.NotifyChanged(); }

private:
    CProject& m_project;
};

QImage StyleIcon(QStyle::StandardPixmap which)
{
    return QApplication::style()->standardIcon(which).pixmap(kIconSide, kIconSide).toImage();
}

// Index of an album in its group.
int IndexInGroup(const CAlbum* album)
{
    const CAlbumGrp* group = album ? album->GetGroup() : nullptr;
    if (!group)
        return -1;
    for (int i = 0; i < group->GetAlbumCount(); ++i)
        if (group->GetAlbum(i) == album)
            return i;
    return -1;
}

} // namespace

// ---- The tree ----

CPanelOvervwTree::CPanelOvervwTree(QWidget* parent) : CCtrlTree(parent)
{
    setObjectName(QStringLiteral("PanelOvervwTree"));
    setProperty("controlId", kId);
    setAcceptDrops(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_images.Create(kIconSide, kIconSide);
    // The pictures are found by their position in the list, and the Image constants given to
    // InsertItem and SetItemImage are those positions, so this order must match them.
    m_images.Add(StyleIcon(QStyle::SP_DriveDVDIcon));
    m_images.Add(StyleIcon(QStyle::SP_DirIcon));
    m_images.Add(StyleIcon(QStyle::SP_FileIcon));
    m_images.Add(StyleIcon(QStyle::SP_BrowserReload));
    SetImageList(&m_images, ImagesNormal);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CPanelOvervwTree::OnSelectionChanged);
    GetAppContext().SetWindow(CAppContext::kSlotOverviewTree, this, 1);
}

CPanelOvervwTree::~CPanelOvervwTree() = default;

CProject* CPanelOvervwTree::Project() const
{
    return GetAppContext().GetProject();
}

// Counts the parents: the root is 0, a group 1, an album 2 and a null item -1. GroupOf and AlbumOf
// test this number before they cast the item data, since the data does not tell which type it
// points to.
int CPanelOvervwTree::Level(Handle item) const
{
    int level = 0;
    for (Handle parent = item ? item->parent() : nullptr; parent; parent = parent->parent())
        ++level;
    return item ? level : -1;
}

CAlbumGrp* CPanelOvervwTree::GroupOf(Handle item) const
{
    return Level(item) == 1 ? reinterpret_cast<CAlbumGrp*>(GetItemData(item)) : nullptr;
}

CAlbum* CPanelOvervwTree::AlbumOf(Handle item) const
{
    return Level(item) == 2 ? reinterpret_cast<CAlbum*>(GetItemData(item)) : nullptr;
}

CTreeCtrl::Handle CPanelOvervwTree::ItemOf(const CAlbumGrp* group) const
{
    for (Handle item = m_root ? GetChildItem(m_root) : nullptr; item; item = GetNextSiblingItem(item))
        if (GroupOf(item) == group)
            return item;
    return nullptr;
}

CTreeCtrl::Handle CPanelOvervwTree::ItemOf(const CAlbum* album) const
{
    // The search goes through the group the model names now. After an album has moved to another
    // group it finds nothing until Rebuild has put the item there.
    Handle group = album ? ItemOf(album->GetGroup()) : nullptr;
    for (Handle item = group ? GetChildItem(group) : nullptr; item; item = GetNextSiblingItem(item))
        if (AlbumOf(item) == album)
            return item;
    return nullptr;
}

void CPanelOvervwTree::OnUpdate(int hint, void* sender)
{
    // Choosing an item sends kHintStructure with the tree as sender; without this test the hint
    // would start another Rebuild, which chooses and sends again. Both sides use the same class
    // because pointers to different bases of one object can differ.
    if (sender == static_cast<CPanelOvervwTree*>(this))
        return;
    if (hint == kHintReload || hint == kHintStructure)
        Rebuild();
}

void CPanelOvervwTree::RefreshRootText()
{
    if (CProject* project = Project(); project && m_root)
        SetItemText(m_root, FormatUiText(kTextRoot, QString::number(project->GetGroupCount())));
}

void CPanelOvervwTree::Rebuild()
{
    // Deleting and inserting items can move the selection, and OnSelectionChanged must not take
    // that for a choice by the user.
    m_building = true;
    // A rename under way ends without a change: its item goes.
    if (m_editing)
        if (QWidget* editor = indexWidget(indexFromItem(m_editing)))
            closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_editing = nullptr;
    DeleteAllItems();
    // These handles point at items that have just been destroyed. They are cleared before the test
    // for a project, so that no old handle survives when there is none.
    m_root = m_group = m_album = nullptr;
    CProject* project = Project();
    if (!project) {
        m_building = false;
        return;
    }
    m_root = InsertItem(QString(), ImageRoot, ImageRoot);
    RefreshRootText();
    for (int g = 0; g < project->GetGroupCount(); ++g) {
        CAlbumGrp* group = project->GetGroup(g);
        const int image = group->GetLoop() ? ImageLoop : ImageGroup;
        Handle groupItem = InsertItem(group->GetName(), image, image, m_root);
        // The item holds the bare address and does not own the group. A removal in the model must
        // therefore be followed by a Rebuild before the item is used again.
        SetItemData(groupItem, reinterpret_cast<quintptr>(group));
        groupItem->setFlags(groupItem->flags() | Qt::ItemIsEditable);
        for (int a = 0; a < group->GetAlbumCount(); ++a) {
            CAlbum* album = group->GetAlbum(a);
            Handle albumItem = InsertItem(album->GetName(), ImageAlbum, ImageAlbum, groupItem);
            SetItemData(albumItem, reinterpret_cast<quintptr>(album));
            albumItem->setFlags(albumItem->flags() | Qt::ItemIsEditable);
        }
    }
    Expand(m_root, ExpandIt);
    // Released before Choose, which needs OnSelectionChanged to do its full work.
    m_building = false;
    CAlbumGrp* current = project->GetGroup(std::max(0, project->GetCurrentGroupIndex()));
    Handle groupItem = ItemOf(current);
    // Without groups the search gives null, and the method ends here before current is used.
    if (!groupItem)
        return;
    // The current album shows as chosen; the window hears of it once.
    CAlbum* album = current->GetAlbum(std::max(0, current->GetCurrentAlbumIndex()));
    Choose(album ? ItemOf(album) : groupItem);
}

void CPanelOvervwTree::Choose(Handle item)
{
    if (!item)
        return;
    // A new choice of the same item must still make it current.
    for (Handle group = GetChildItem(m_root); group; group = GetNextSiblingItem(group)) {
        SetItemState(group, 0, StateBold);
        for (Handle album = GetChildItem(group); album; album = GetNextSiblingItem(album))
            SetItemState(album, 0, StateBold);
    }
    SelectItem(item);
    // If SelectItem changed the selection, the signal has done the work and the new bold mark ends
    // this second call at once. If the item was selected already, no signal comes and this call
    // does the work.
    OnSelectionChanged();
}

void CPanelOvervwTree::OnSelectionChanged()
{
    // The item shown selected counts: while the mouse sweeps over the tree with the button
    // held, the selection moves first and the current item follows it only afterwards.
    const QList<QTreeWidgetItem*> selected = selectedItems();
    Handle item = selected.size() == 1 ? selected.front() : GetSelectedItem();
    // NoUpdate moves the current item alone, so the selection stays as it is and does not signal
    // again.
    if (item && item != GetSelectedItem())
        selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
    CProject* project = Project();
    // A bold item is current already and needs no work. This is why Choose takes the bold marks
    // away first.
    if (m_building || !item || !project || item == m_root || GetItemState(item, StateBold))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (Handle group = GetChildItem(m_root); group; group = GetNextSiblingItem(group)) {
        SetItemState(group, 0, StateBold);
        for (Handle album = GetChildItem(group); album; album = GetNextSiblingItem(album))
            SetItemState(album, 0, StateBold);
    }
    SetItemState(item, StateBold, StateBold);
    CAlbum* album = nullptr;
    // A group with albums stands for its current album, or for its first when the index is -1. An
    // album goes through the other branch, and so does a group without children, which leaves
    // m_album null and the project without a current album.
    if (CAlbumGrp* group = GroupOf(item); group && ItemHasChildren(item)) {
        m_group = item;
        album = group->GetAlbum(std::max(0, group->GetCurrentAlbumIndex()));
        m_album = ItemOf(album);
        if (m_album)
            SetItemState(m_album, StateBold, StateBold);
    } else {
        m_album = AlbumOf(item) ? item : nullptr;
        m_group = m_album ? GetParentItem(item) : item;
        album = AlbumOf(m_album);
        if (m_group)
            SetItemState(m_group, StateBold, StateBold);
    }
    project->SetCurrentAlbum(album);
    if (CAlbumGrp* group = GroupOf(m_group); group && group->GetAlbumCount() > 1)
        Expand(m_group, ExpandIt);
    QApplication::restoreOverrideCursor();
    UpdateAllViews(kHintStructure, static_cast<CPanelOvervwTree*>(this));
}

// Called before a deletion, while the album still exists. The project's current album is cleared
// first, so a view that asks for it during the hint gets none. Callers keep the former album
// themselves and must set a current one afterwards, also when the removal fails.
void CPanelOvervwTree::ClearCurrent()
{
    if (CProject* project = Project())
        project->SetCurrentAlbum(nullptr);
    // The views let go of the album first (a playing preview stops).
    UpdateAllViews(kHintStructure, static_cast<CPanelOvervwTree*>(this));
}

// ---- Commands ----

bool CPanelOvervwTree::CanMove(int direction) const
{
    // A group moves among the project's groups, an album within its own group. Of three groups,
    // index 2 going down gives 3 < 3 and is refused, and so is index 0 going up. The root belongs
    // to neither case.
    Handle item = GetSelectedItem();
    CProject* project = Project();
    if (CAlbumGrp* group = GroupOf(item); group && project) {
        const int index = project->GetGroupIndex(group);
        return direction < 0 ? index > 0 : index + 1 < project->GetGroupCount();
    }
    if (CAlbum* album = AlbumOf(item)) {
        const int index = IndexInGroup(album);
        return direction < 0 ? index > 0 : index + 1 < album->GetGroup()->GetAlbumCount();
    }
    return false;
}

// One switch serves two uses: with ui it just sets the command's enabled and checked state,
// without ui it runs the command. True means that the tree knows the id, even if nothing could be
// done, and keeps ShowMenu from passing the command on to the window.
bool CPanelOvervwTree::OnCmdMsg(int id, CCmdUI* ui)
{
    CProject* project = Project();
    Handle selected = GetSelectedItem();
    const bool room = project && project->GetAlbumCount() < kMaxAlbums;
    switch (id) {
    case kCmdNewAlbum:
    case kCmdNewGroup:
        if (ui)
            ui->Enable(room);
        else
            id == kCmdNewAlbum ? NewAlbum() : NewGroup();
        return true;
    case kCmdRename:
        if (ui)
            ui->Enable(selected && selected != m_root);
        else if (selected && selected != m_root)
            editItem(selected);
        return true;
    case kCmdDelete:
        // The selected item must also be the current album or group, so the root cannot be
        // deleted. With a group selected, its current album is m_album, yet the group is what
        // goes.
        if (ui)
            ui->Enable(selected && (selected == m_album || selected == m_group));
        else if (selected && selected == m_album)
            DeleteAlbum(AlbumOf(m_album));
        else if (selected && selected == m_group)
            DeleteGroup(GroupOf(m_group));
        return true;
    case kCmdDeleteGroup:
        if (ui)
            ui->Enable(m_group != nullptr);
        else if (m_group)
            DeleteGroup(GroupOf(m_group));
        return true;
    case kCmdDeleteAlbum:
        if (ui)
            ui->Enable(m_album != nullptr);
        else if (m_album)
            DeleteAlbum(AlbumOf(m_album));
        return true;
    case kCmdMoveUp:
    case kCmdMoveDown: {
        const int direction = id == kCmdMoveUp ? -1 : 1;
        if (ui)
            ui->Enable(CanMove(direction));
        else
            MoveSelected(direction);
        return true;
    }
    case kCmdToNewGroup: {
        CAlbum* album = AlbumOf(selected);
        // An album alone in its group would only exchange one group for another, so a second one
        // is required. The album limit counts as well, because a new group starts with an album of
        // its own, which MoveAlbumTo then takes out.
        const bool can = album && room && album->GetGroup() && album->GetGroup()->GetAlbumCount() > 1;
        if (ui)
            ui->Enable(can);
        else if (can)
            MoveAlbumTo(album, nullptr, nullptr, true);
        return true;
    }
    case kCmdLoop: {
        // The loop setting belongs to the group, so a selected album shows and switches that of
        // its parent.
        CAlbumGrp* group = GroupOf(selected) ? GroupOf(selected) : GroupOf(GetParentItem(selected));
        if (ui) {
            ui->Enable(group != nullptr);
            ui->SetCheck(group && group->GetLoop());
        } else {
            ToggleLoop();
        }
        return true;
    }
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
    case ID_EDIT_PASTE:
    case ID_EDIT_SELECT_ALL: {
        // The slide commands belong to the main slide panel.
        QWidget* panel = GetAppContext().GetWindow(CAppContext::kSlotPanelMain);
        CCmdTarget* target = CommandTargetOf(panel);
        if (ui) {
            // The slide panel decides on the state; when it is absent or does not handle the id,
            // the command is greyed.
            if (!target || !target->OnCmdMsg(id, ui))
                ui->Enable(false);
        } else {
            PostCommand(panel, id);
        }
        return true;
    }
    default: return false;
    }
}

bool CPanelOvervwTree::NewAlbum()
{
    CProject* project = Project();
    if (!project || project->GetAlbumCount() >= kMaxAlbums)
        return false;
    // The album goes into the current group, or into the first one when no group is current.
    CAlbumGrp* group = GroupOf(m_group);
    if (!group)
        group = project->GetGroup(0);
    if (!group)
        return false;
    CAlbum* album = nullptr;
    {
        OneChange change(*project);
        album = group->AddNewAlbum();
        if (!album)
            return false;
        project->GetMenu()->RebuildMenuPages(kMenuPagesBoth);
        change.Changed();
    }
    // The change block has ended here, so the project's listeners have heard of the new album
    // before the tree chooses it and sends its own hint.
    Rebuild();
    Choose(ItemOf(album));
    return true;
}

bool CPanelOvervwTree::NewGroup()
{
    CProject* project = Project();
    if (!project || project->GetAlbumCount() >= kMaxAlbums)
        return false;
    CAlbumGrp* group = project->AddNewGroup(); // one change of its own
    if (!group)
        return false;
    Rebuild();
    // The group's first album is chosen if there is one, otherwise the group itself. The name
    // editor below then opens on whichever was chosen, provided the tree is visible.
    Handle item = ItemOf(group->GetAlbum(0));
    Choose(item ? item : ItemOf(group));
    if (Handle selected = GetSelectedItem(); selected && isVisible())
        editItem(selected);
    return true;
}

bool CPanelOvervwTree::Rename(Handle item, const QString& text)
{
    // Blanks around the name are cut, so "  Trip " becomes "Trip", and a name of blanks alone is
    // refused. An unchanged name gives false as well, upon which commitData writes the old text
    // back.
    const QString name = text.trimmed();
    CProject* project = Project();
    if (!project || name.isEmpty() || !item || item == m_root)
        return false;
    // The name it has already is no change.
    if (const CAlbumGrp* group = GroupOf(item); group && group->GetName() == name)
        return false;
    if (const CAlbum* album = AlbumOf(item); album && album->GetName() == name)
        return false;
    OneChange change(*project);
    if (CAlbumGrp* group = GroupOf(item)) {
        group->SetName(name);
        group->NotifyChanged();
    } else if (CAlbum* album = AlbumOf(item)) {
        album->SetName(name);
        album->NotifyChanged();
    } else {
        return false;
    }
    SetItemText(item, name);
    // A rename leaves groups and albums where they are, so the menu items are rebound, whereas
    // adding and deleting rebuild the pages.
    project->GetMenu()->RebindMenuItems(kMenuPagesBoth);
    change.Changed();
    UpdateAllViews(kHintRenamed, static_cast<CPanelOvervwTree*>(this));
    return true;
}

bool CPanelOvervwTree::DeleteGroup(CAlbumGrp* group)
{
    CProject* project = Project();
    if (!project || !group || project->GetGroupIndex(group) < 0)
        return false;
    if (project->GetGroupCount() == 1) {
        MsgBox(this, LoadUiText(kTextLastGroup), LoadUiText(kTextLastGroupCaption), MB_OK | MB_ICONWARNING);
        return false;
    }
    // A group with one album and no slides goes without a question; a second album or a single
    // slide is enough to ask.
    if ((group->GetAlbumCount() > 1 || group->GetSlideCount() > 0) &&
        MsgBox(this, LoadUiText(kTextNotEmpty), LoadUiText(kTextNotEmptyCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // Position and former album are read now, because after ClearCurrent and the removal they can
    // no longer be looked up.
    const int index = project->GetGroupIndex(group);
    CAlbum* former = GetCurrentAlbum();
    const bool wasCurrent = !former || former->GetGroup() == group;
    ClearCurrent();
    {
        OneChange change(*project);
        if (!project->RemoveGroup(group)) {
            project->SetCurrentAlbum(former);
            return false;
        }
        project->GetMenu()->RebuildMenuPages(kMenuPagesBoth);
        change.Changed();
    }
    // The group before it, or the one after it, becomes current.
    CAlbumGrp* next = wasCurrent ? project->GetGroup(std::max(0, index - 1)) : nullptr;
    // Removing group 2 makes group 1 current; removing group 0 gives index 0 again, which is now
    // the group that followed. If another group was current, next is null and the former album
    // returns.
    project->SetCurrentAlbum(next ? next->GetAlbum(std::max(0, next->GetCurrentAlbumIndex())) : former);
    Rebuild();
    return true;
}

bool CPanelOvervwTree::DeleteAlbum(CAlbum* album)
{
    CProject* project = Project();
    CAlbumGrp* group = album ? album->GetGroup() : nullptr;
    if (!project || !group || project->GetGroupIndex(group) < 0)
        return false;
    if (group->GetAlbumCount() == 1) {
        if (MsgBox(this, LoadUiText(kTextOnlyAlbum), LoadUiText(kTextOnlyAlbumCaption),
                   MB_YESNO | MB_ICONWARNING) != IDYES)
            return false;
        // DeleteGroup makes its own tests: slides in the album bring a second question, and the
        // project's last group is still refused.
        return DeleteGroup(group);
    }
    if (album->GetSlideCount() > 0 &&
        MsgBox(this, LoadUiText(kTextNotEmpty), LoadUiText(kTextNotEmptyCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    const int index = IndexInGroup(album);
    CAlbum* former = GetCurrentAlbum();
    ClearCurrent();
    {
        OneChange change(*project);
        if (!group->RemoveAlbum(album)) {
            project->SetCurrentAlbum(former);
            return false;
        }
        project->GetMenu()->RebuildMenuPages(kMenuPagesBoth);
        change.Changed();
    }
    if (former != album) {
        project->SetCurrentAlbum(former);
    } else {
        // At least one album is left, since a lone one took the way through DeleteGroup. Deleting
        // index 2 leads to index 1, deleting index 0 to the album that moved up into its place.
        CAlbum* next = group->GetAlbum(std::max(0, index - 1));
        project->SetCurrentAlbum(next);
    }
    Rebuild();
    return true;
}

bool CPanelOvervwTree::MoveSelected(int direction)
{
    CProject* project = Project();
    Handle item = GetSelectedItem();
    if (!project || !CanMove(direction))
        return false;
    bool moved = false;
    {
        OneChange change(*project);
        if (CAlbumGrp* group = GroupOf(item)) {
            const int index = project->GetGroupIndex(group);
            moved = project->MoveGroup(index, index + direction) != 0;
        } else if (CAlbum* album = AlbumOf(item)) {
            const int index = IndexInGroup(album);
            moved = album->GetGroup()->MoveAlbum(index, index + direction) != 0;
        }
        project->GetMenu()->RebindMenuItems(kMenuPagesBoth);
        if (moved)
            change.Changed();
    }
    if (!moved)
        return false;
    // The model pointers are taken out of the item now, because Rebuild destroys it and the moved
    // object has to be found again by its address.
    CAlbumGrp* group = GroupOf(item);
    CAlbum* album = AlbumOf(item);
    Rebuild();
    Handle again = group ? ItemOf(group) : ItemOf(album);
    // Rebuild has just selected the current album. With m_building set, the moved item is selected
    // again without becoming a new choice or sending a hint, so a group stays selected and can be
    // moved another step.
    m_building = true;
    SelectItem(again);
    m_building = false;
    return true;
}

bool CPanelOvervwTree::ToggleLoop()
{
    Handle item = GetSelectedItem();
    CAlbumGrp* group = GroupOf(item) ? GroupOf(item) : GroupOf(GetParentItem(item));
    CProject* project = Project();
    if (!group || !project)
        return false;
    OneChange change(*project);
    group->SetLoop(!group->GetLoop());
    group->NotifyChanged();
    change.Changed();
    const int image = group->GetLoop() ? ImageLoop : ImageGroup;
    // Names and order are unchanged, so a new picture on the existing item is enough and the
    // selection stays as it is.
    SetItemImage(ItemOf(group), image, image);
    return true;
}

bool CPanelOvervwTree::MoveGroupTo(CAlbumGrp* group, CAlbumGrp* target, bool after)
{
    CProject* project = Project();
    if (!project || !group || !target || group == target)
        return false;
    const int from = project->GetGroupIndex(group);
    int to = project->GetGroupIndex(target);
    if (from < 0 || to < 0)
        return false;
    // Take groups A, B, C. Moving A after C starts with from 0 and to 2, goes down to 1 and up to
    // 2, which gives B, C, A. Moving A before B ends at 0, equal to from, and counts as no move.
    if (from < to)
        --to; // counted without the moved group
    if (after)
        ++to;
    if (to == from)
        return false;
    CAlbum* current = GetCurrentAlbum();
    {
        OneChange change(*project);
        if (!project->MoveGroup(from, to))
            return false;
        project->GetMenu()->RebindMenuItems(kMenuPagesBoth);
        change.Changed();
    }
    // Only the order has changed, so the album that was current is made current again, whichever
    // group was dragged.
    project->SetCurrentAlbum(current);
    Rebuild();
    return true;
}

bool CPanelOvervwTree::MergeGroup(CAlbumGrp* group, CAlbum* target, bool after)
{
    CProject* project = Project();
    CAlbumGrp* into = target ? target->GetGroup() : nullptr;
    // Never into itself: the group's own albums are no target.
    if (!project || !group || !into || into == group || project->GetGroupIndex(group) < 0)
        return false;
    CDlgYesNo question(this);
    if (question.Ask(QStringLiteral("WarnMoveAlbumGrp"), LoadUiText(kTextMerge)) == CDlgYesNo::kSecondButton)
        return false;
    // Read while the albums are still in the dragged group; after the merge this one becomes the
    // project's current album.
    CAlbum* remembered = group->GetAlbum(std::max(0, group->GetCurrentAlbumIndex()));
    {
        OneChange change(*project);
        // Worked out before anything is added. With the target at index 1 and after set, at starts
        // at 2, and the albums go to 2, 3 and so on in their old order, each appended first and
        // then moved into place.
        int at = IndexInGroup(target) + (after ? 1 : 0);
        CAlbumGrp::AlbumList albums = group->DetachAllAlbums();
        for (auto& album : albums) {
            into->AddAlbum(std::move(album));
            into->MoveAlbum(into->GetAlbumCount() - 1, at++);
        }
        // The group's albums have been handed over by now, so removing it does not take them
        // along.
        project->RemoveGroup(group);
        project->SetCurrentAlbum(remembered);
        project->GetMenu()->RebuildMenuPages(kMenuPagesBoth);
        change.Changed();
    }
    Rebuild();
    return true;
}

// Covers three cases: a null group asks for a new one, the album's own group means a new position
// there, and any other group takes the album over. Without a target the album goes to the end.
bool CPanelOvervwTree::MoveAlbumTo(CAlbum* album, CAlbumGrp* group, CAlbum* target, bool after)
{
    CProject* project = Project();
    CAlbumGrp* source = album ? album->GetGroup() : nullptr;
    if (!project || !source || project->GetGroupIndex(source) < 0 || target == album)
        return false;
    if (!group && source->GetAlbumCount() == 1)
        return false; // a group of its own already
    {
        OneChange change(*project);
        if (!group) {
            group = project->AddNewGroup();
            if (!group)
                return false;
            // The new group's own first album makes room for the moved one.
            group->RemoveAlbum(group->GetAlbum(0));
        }
        if (group == source) {
            // Counted as for groups: from 0 with the target at 2, the album ends at 1 when placed
            // before it and at 2 when placed after it.
            const int from = IndexInGroup(album);
            int to = target ? IndexInGroup(target) : group->GetAlbumCount() - 1;
            if (target && from < to)
                --to;
            if (target && after)
                ++to;
            if (from == to || !group->MoveAlbum(from, to))
                return false;
        } else {
            // The album changes its owner but not its address, so the plain pointer can still be
            // made current below.
            std::unique_ptr<CAlbum> taken = source->DetachAlbum(album);
            if (!taken)
                return false;
            group->AddAlbum(std::move(taken));
            // AddAlbum puts the album last. If two albums were there and the target is index 0
            // with after set, it moves from 2 to 1.
            if (target && target->GetGroup() == group)
                group->MoveAlbum(group->GetAlbumCount() - 1, IndexInGroup(target) + (after ? 1 : 0));
            // Dragging the last album out removes its group, so no empty group stays behind.
            if (source->GetAlbumCount() == 0)
                project->RemoveGroup(source);
        }
        project->SetCurrentAlbum(album);
        project->GetMenu()->RebuildMenuPages(kMenuPagesBoth);
        change.Changed();
    }
    Rebuild();
    return true;
}

// ---- Renaming, keys and menus ----

bool CPanelOvervwTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    Handle item = itemFromIndex(index);
    if (!item || item == m_root)
        return false; // the project is not renamed
    const bool editing = CCtrlTree::edit(index, trigger, event);
    // commitData is given just the editor widget, so the item being renamed has to be remembered
    // here.
    if (editing)
        m_editing = item;
    return editing;
}

void CPanelOvervwTree::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    CCtrlTree::closeEditor(editor, hint);
    m_editing = nullptr;
}

void CPanelOvervwTree::commitData(QWidget* editor)
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    Handle item = m_editing;
    // An item can be destroyed while its editor is open; IsItem keeps a late commit from touching
    // it.
    if (!edit || !item || !IsItem(item))
        return;
    const QString before = GetItemText(item);
    if (!Rename(item, edit->text()))
        SetItemText(item, before); // blanks change nothing
}

void CPanelOvervwTree::keyPressEvent(QKeyEvent* event)
{
    // During a rename the Delete key belongs to the text being edited and must not remove the
    // album.
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        OnCmdMsg(kCmdDelete, nullptr);
        return;
    }
    CCtrlTree::keyPressEvent(event);
}

void CPanelOvervwTree::ShowMenu(int menuId, const QPoint& globalPos)
{
    CCtrlMenu menu;
    if (!menu.LoadMenuId(menuId))
        return;
    CCtrlMenu* popup = menu.PopupAt(0);
    if (!popup)
        return;
    // Greyed and checked as the commands say.
    for (QAction* action : popup->Menu()->actions()) {
        const int command = CCtrlMenu::CommandOf(action);
        if (command == 0)
            continue;
        // The state comes from the same method that later runs the command, so both follow the
        // same conditions. An entry the tree does not know keeps the state it was loaded with.
        CCmdUI ui(command);
        if (OnCmdMsg(command, &ui)) {
            action->setEnabled(ui.IsEnabled());
            if (ui.IsChecked()) {
                action->setCheckable(true);
                action->setChecked(true);
            }
        }
    }
    const int command = CCtrlMenu::CommandOf(popup->Menu()->exec(globalPos));
    if (command == 0)
        return;
    if (!OnCmdMsg(command, nullptr))
        if (CCmdTarget* frame = CommandTargetOf(window()))
            frame->OnCmdMsg(command, nullptr);
}

void CPanelOvervwTree::contextMenuEvent(QContextMenuEvent* event)
{
    Handle item = HitTest(viewport()->mapFromGlobal(event->globalPos()));
    if (!item)
        return;
    // The commands work on the selected item, so the clicked one is selected before the menu
    // opens. For a group or album this also makes it current, which deleting requires.
    if (item != GetSelectedItem())
        SelectItem(item);
    const int menu = item == m_root ? kMenuRoot : (GroupOf(item) ? kMenuGroup : kMenuAlbum);
    ShowMenu(menu, event->globalPos());
}

// ---- Dragging inside the tree ----

CTreeCtrl::Handle CPanelOvervwTree::GetDropTarget(Handle candidate, bool hint)
{
    Handle target = CCtrlTree::GetDropTarget(candidate, hint);
    if (!target)
        return nullptr;
    // A dragged group over the root aims at the first group. Over an album it aims at the album's
    // group while hint is set; otherwise the album stays the target, and MoveBranch merges the
    // groups.
    if (GroupOf(DraggedItem())) {
        if (target == m_root)
            return GetChildItem(m_root);
        if (hint && AlbumOf(target))
            return GetParentItem(target);
    }
    return target;
}

// A group dropped on a group changes the order, and on an album it is merged into that album's
// group. An album dropped on the root gets a new group, on a group it goes to the end, and on
// another album it lands beside it.
void CPanelOvervwTree::MoveBranch(Handle dragged, Handle target, bool insertAfter)
{
    if (CAlbumGrp* group = GroupOf(dragged)) {
        if (CAlbumGrp* targetGroup = GroupOf(target))
            MoveGroupTo(group, targetGroup, insertAfter);
        else if (CAlbum* album = AlbumOf(target))
            MergeGroup(group, album, insertAfter);
        return;
    }
    CAlbum* album = AlbumOf(dragged);
    if (!album)
        return;
    if (target == m_root)
        MoveAlbumTo(album, nullptr, nullptr, true);
    else if (CAlbumGrp* group = GroupOf(target))
        MoveAlbumTo(album, group, nullptr, true);
    else if (CAlbum* targetAlbum = AlbumOf(target))
        MoveAlbumTo(album, targetAlbum->GetGroup(), targetAlbum, insertAfter);
}

// ---- Slides dropped from the slide views ----

CPanelMainList* CPanelOvervwTree::CurrentList() const
{
    auto* panel = qobject_cast<CPanelMain*>(GetAppContext().GetWindow(CAppContext::kSlotPanelMain));
    return panel ? panel->GetCurrentList() : nullptr;
}

void CPanelOvervwTree::PostSlidesDropped(Handle item)
{
    if (!item || item == m_root || !IsItem(item))
        return;
    CAlbum* album = AlbumOf(item);
    if (CAlbumGrp* group = GroupOf(item))
        album = group->GetAlbum(std::max(0, group->GetCurrentAlbumIndex()));
    if (!album)
        return;
    // The serial number is sent instead of the address, because the message is handled later and
    // the album may be deleted in between.
    platform::PostMessage(this, kSlidesDroppedMessage, qint64(album->GetSerial()), 0);
}

void CPanelOvervwTree::OnSlidesDropped(std::uint64_t albumSerial)
{
    CProject* project = Project();
    CPanelMainList* list = CurrentList();
    if (!project || !list)
        return;
    CAlbum* target = nullptr;
    // Looks the serial number up among the albums that exist now; one deleted since the drop is
    // not found and leaves target null.
    for (int i = 0; i < project->GetAlbumCount() && !target; ++i)
        if (project->GetAlbum(i)->GetSerial() == albumSerial)
            target = project->GetAlbum(i);
    // An album that has gone, or the list's own album (moving there would only delete).
    if (!target || target == list->GetAlbum() || list->GetSelectedCount() == 0)
        return;
    // Adding to the target and deleting from the list reach the project's listeners as one change.
    OneChange change(*project);
    for (int i = 0; i < list->GetCount(); ++i) {
        const CSlide* slide = list->IsSelected(i) ? list->GetItemSlide(i, false) : nullptr;
        if (!slide)
            continue;
        if (CSlide* copy = target->AddSlide(*slide))
            copy->SetThumb(nullptr); // the copy makes its own
    }
    target->NotifyChanged();
    list->DeleteSelected();
    change.Changed();
}

bool CPanelOvervwTree::IsSlideDrag(const QDropEvent* event) const
{
    // Qt gives a null source for a drag from another program, so this accepts just drags that
    // start in the list shown at the moment. The format test turns away other data from the same
    // window.
    CPanelMainList* list = CurrentList();
    return list && event->source() && event->source() == list->GetListWindow() &&
           event->mimeData()->hasFormat(QString::fromLatin1(CTimeLineGrid::kCellsMime));
}

void CPanelOvervwTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (IsSlideDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CPanelOvervwTree::dragMoveEvent(QDragMoveEvent* event)
{
    Handle item = HitTest(event->position().toPoint());
    // The root and the empty area take no slides: the highlight goes and this position is refused,
    // while the drag itself continues and can still reach an album.
    if (IsSlideDrag(event) && item && item != m_root) {
        SelectDropTarget(item);
        event->acceptProposedAction();
    } else {
        SelectDropTarget(nullptr);
        event->ignore();
    }
}

void CPanelOvervwTree::dropEvent(QDropEvent* event)
{
    SelectDropTarget(nullptr);
    if (!IsSlideDrag(event)) {
        event->ignore();
        return;
    }
    // The grid deletes nothing on its side; the move runs once the drag is over.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The hit may be null or the root, and PostSlidesDropped ignores both.
    PostSlidesDropped(HitTest(event->position().toPoint()));
}

bool CPanelOvervwTree::event(QEvent* event)
{
    if (const platform::MessageEvent* message = platform::AsMessage(event)) {
        // The serial number travelled as a signed 64-bit value; casting it back to unsigned
        // restores it, even where it looked negative on the way.
        if (message->Message() == kSlidesDroppedMessage)
            OnSlidesDropped(std::uint64_t(message->WParam()));
        return true;
    }
    return CCtrlTree::event(event);
}

// ---- The panel ----

CPanelOvervw::CPanelOvervw(QWidget* parent) : QWidget(parent), m_tree(new CPanelOvervwTree(this))
{
    setObjectName(QStringLiteral("PanelOvervw"));
    struct ButtonDef {
        int command;
        QStyle::StandardPixmap icon;
        unsigned tip;
    };
    // The buttons stand on screen in this order, and RunCommand takes m_buttons[0] for the add
    // button, so that entry must stay first.
    const ButtonDef buttons[kButtonCount] = {
        {kCmdAdd, QStyle::SP_FileDialogNewFolder, 10300},
        {CPanelOvervwTree::kCmdDelete, QStyle::SP_TrashIcon, 10305},
        {CPanelOvervwTree::kCmdLoop, QStyle::SP_BrowserReload, 10326},
        {CPanelOvervwTree::kCmdRename, QStyle::SP_FileDialogDetailedView, 10334},
        {CPanelOvervwTree::kCmdMoveUp, QStyle::SP_ArrowUp, 10328},
        {CPanelOvervwTree::kCmdMoveDown, QStyle::SP_ArrowDown, 10327},
    };
    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new QToolButton(this);
        button->setIcon(style()->standardIcon(buttons[i].icon));
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(24, 24);
        button->setAutoRaise(true);
        button->setToolTip(LoadUiText(buttons[i].tip));
        button->setProperty("command", buttons[i].command);
        // The lambda needs its own copy of the number, since the buttons array is gone once the
        // constructor ends and clicks come later.
        const int command = buttons[i].command;
        connect(button, &QToolButton::clicked, this, [this, command] { RunCommand(command); });
        m_buttons[std::size_t(i)] = button;
    }
}

CPanelOvervw::~CPanelOvervw() = default;

void CPanelOvervw::RunCommand(int id)
{
    if (id != kCmdAdd) {
        m_tree->OnCmdMsg(id, nullptr);
        return;
    }
    // Adding first opens a menu at the middle of its button; the entry picked there goes to the
    // tree like the other commands, and 0 means nothing was picked.
    QToolButton* add = m_buttons[0];
    CCtrlMenu menu;
    if (!menu.LoadMenuId(kMenuAdd))
        return;
    if (CCtrlMenu* popup = menu.PopupAt(0)) {
        const int command = CCtrlMenu::CommandOf(popup->Menu()->exec(add->mapToGlobal(add->rect().center())));
        if (command != 0)
            m_tree->OnCmdMsg(command, nullptr);
    }
}

void CPanelOvervw::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int cx = width();
    const int cy = height();
    const QSize b = m_buttons[0]->size();
    // With buttons 24 high and a panel height of 300, the tree takes 272 and the buttons start at
    // 275, one pixel above the lower edge. A panel lower than 28 gives the tree height 0 instead
    // of a negative one.
    m_tree->setGeometry(0, 0, cx, std::max(0, cy - b.height() - 4));
    // Centres the row: six buttons of 24 and five gaps of 2 make 154, so a width of 200 starts at
    // 23. In a narrower panel x goes negative and the row is cut off on both sides.
    int x = (cx - kButtonCount * b.width() - 10) / 2;
    for (QToolButton* button : m_buttons) {
        button->move(x, cy - b.height() - 1);
        x += b.width() + 2;
    }
}

void CPanelOvervw::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Paints the strip around the buttons, which the tree does not cover.
    p.fillRect(rect(), Qt::white);
}
