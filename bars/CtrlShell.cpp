/*
 * Browses folders with a tree on the left and a file pane on the right, shown as details or tiles.
 * Selecting a tree item signals its path to the pane, which lists the folder, watches it for
 * changes and reports back so that the Up button can be updated. Both views of the pane read one
 * model, which keeps no rows itself but asks the pane for its entries. Thumbnails come from a
 * worker as messages that carry an entry's id, so they find their row after a sort. The worker is
 * stopped before the entries are replaced or the image list is cleared. The pane can also show a
 * folder the tree does not have selected, and Up then follows the disk instead of the tree.
 */
#include "bars/CtrlShell.h"

#include "bars/ShellIcons.h"
#include "controls/CtrlSplitter.h"
#include "controls/CtrlToolBar.h"
#include "controls/DesktopOpen.h"
#include "controls/IconLabelDelegate.h"
#include "controls/MenuDefinition.h"
#include "editors/DlgPicView.h"
#include "platform/LangPack.h"
#include "platform/PostMessage.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/PathUtil.h"
#include "util/UiText.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

constexpr int kToolBarDefinition = 132;
constexpr int kToolBarPictures = 133;
constexpr int kToolBarGap = 32850;
constexpr int kToolButtonSize = 16;
constexpr QRgb kMaskColour = 0xC0C0C0;
constexpr int kTileLoadingPicture = 173;
constexpr int kTilePlaceholderPicture = 176;
constexpr int kTileFailedPicture = 206;
constexpr unsigned kTextAllFiles = 10157;
constexpr unsigned kTextMedia = 10159;
constexpr unsigned kTextColumnName = 10323;
constexpr unsigned kTextColumnSize = 10324;
constexpr unsigned kTextColumnType = 10325;
constexpr unsigned kTextFolderUnreadable = 10586;
constexpr unsigned kTextItemsUnreadable = 10587;
constexpr int kUnreadableNamesShown = 5;

// Centres the picture on a white tile; a larger one is scaled down in proportion, a smaller one
// keeps its size. A missing picture still gives a white tile, so the image list gets its entry and
// later numbers do not shift.
QImage TilePicture(int number)
{
    const QImage picture = platform::LangPack::Instance().Picture(number);
    QImage tile(CCtrlShellFile::kTileSize, CCtrlShellFile::kTileSize, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::white);
    if (!picture.isNull()) {
        QPainter p(&tile);
        const QImage fitted = picture.width() > tile.width() || picture.height() > tile.height()
                                  ? picture.scaled(tile.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  : picture;
        p.drawImage((tile.width() - fitted.width()) / 2, (tile.height() - fitted.height()) / 2, fitted);
    }
    return tile;
}

QIcon EntryIcon(const CShellEntry& entry)
{
    return CShellIcons::Instance().ForEntry(entry);
}

// A tree item's folder is a link.
constexpr int kLinkRole = Qt::UserRole + 1;

// The selected folder of the tree shows open, the others closed.
void ShowFolderOpen(QTreeWidgetItem* item, bool open)
{
    // Null is allowed: the tree reports no previous item at the first selection and no current
    // item once it is cleared.
    if (item)
        item->setIcon(0, CShellIcons::Instance().ForFolder(open, item->data(0, kLinkRole).toBool()));
}

// Looks at the extension of the target, the path that is later opened and made into a thumbnail,
// and not at the entry's own path.
bool IsPicture(const CShellEntry& entry)
{
    return entry.readable && !entry.folder && ExtInList(entry.target, shell::kPictureExtensions);
}

} // namespace

// ---- The list model shared by the tile and the details view ----

class CShellListModel : public QAbstractTableModel {
public:
    // The model reads entries, texts and image numbers straight from the pane, so the pane must
    // call Reset whenever its entries are replaced or reordered.
    explicit CShellListModel(CCtrlShellFile& pane) : m_pane(pane) {}

    // The pixmaps are kept by their number in the image list. TilePass clears that list and gives
    // the same numbers to other pictures, so old pixmaps must go too. A reset also drops the
    // selection of the views, which is why callers that want to keep it save the ids first.
    void Reset()
    {
        beginResetModel();
        m_pixmaps.clear();
        endResetModel();
    }
    // Announces just the picture of the first column, so a finished thumbnail repaints one tile
    // without touching texts or selection.
    void RowChanged(int row)
    {
        emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_pane.Entries().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const int row = index.row();
        // The row is checked as well as the index, since a view may still ask with an index from a
        // longer list.
        if (!index.isValid() || row >= rowCount())
            return {};
        const CShellEntry& entry = m_pane.Entries()[size_t(row)];
        switch (role) {
        case Qt::DisplayRole:
            return m_pane.CellText(row, index.column());
        case Qt::ToolTipRole:
            return entry.path;
        case Qt::TextAlignmentRole:
            return index.column() == 1 ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            if (!entry.readable)
                return QColor(150, 150, 150);
            return {};
        case Qt::DecorationRole:
            if (index.column() != 0)
                return {};
            // Both views share the model, so the decoration depends on the pane's current view: a
            // tile number there, a small icon here. Switching views therefore needs a reset.
            if (m_pane.IsTileView())
                return Tile(m_pane.TileImage(row));
            return EntryIcon(entry);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const unsigned texts[] = {kTextColumnName, kTextColumnSize, kTextColumnType};
        return section >= 0 && section < 3 ? LoadUiText(texts[section]) : QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        if (index.isValid())
            flags |= Qt::ItemIsDragEnabled;
        return flags;
    }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    QStringList mimeTypes() const override { return {QStringLiteral("text/uri-list")}; }
    QMimeData* mimeData(const QModelIndexList&) const override
    {
        // The drag carries the whole selection in list order.
        std::unique_ptr<QMimeData> data = m_pane.SelectionMimeData();
        // Ownership passes to the drag. Null, when the selection has nothing that can be dragged,
        // means that no drag starts.
        return data ? data.release() : nullptr;
    }

private:
    // Scales a picture once and keeps the result by its number, since data() is called at each
    // repaint. The cache is mutable because data() is const.
    QPixmap Tile(int image) const
    {
        auto it = m_pixmaps.find(image);
        if (it != m_pixmaps.end())
            return *it;
        QImage picture = m_pane.TileImages().Image(image);
        constexpr int size = CCtrlShellFile::kTileSize;
        if (!picture.isNull() && (picture.width() > size || picture.height() > size))
            picture = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmap pixmap = QPixmap::fromImage(picture);
        m_pixmaps.insert(image, pixmap);
        return pixmap;
    }

    CCtrlShellFile& m_pane;
    mutable QHash<int, QPixmap> m_pixmaps;
};

// ---- Tree ----

CCtrlShellTree::CCtrlShellTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setFocusPolicy(Qt::StrongFocus);
    // Folders are read from disk when an item opens, not when the tree is built.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Fill(item); });
    // Runs for clicks, keys and setCurrentItem alike, so selecting an item in code changes the
    // file pane too. When the tree is cleared there is no item, and the pane is not told.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem* previous) {
        ShowFolderOpen(previous, false);
        ShowFolderOpen(item, true);
        if (!item)
            return;
        emit FolderSelected(PathOf(item));
        // Reads the subfolders again at each selection, so folders added or removed since then
        // show up and the arrow is right.
        Refill(item);
    });
}

// With a root the tree has that single top item. Without one it gets the home folder, the desktop
// if it is a different existing folder, and the root of the file system. The last step selects the
// first item and so emits FolderSelected; listeners must be connected before the call.
void CCtrlShellTree::Init(const QString& root)
{
    clear();
    if (!root.isEmpty()) {
        AddFolderItem(nullptr, root, QFileInfo(root).fileName());
    } else {
        const QString home = QDir::homePath();
        AddFolderItem(nullptr, home, QStandardPaths::displayName(QStandardPaths::HomeLocation));
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        if (!desktop.isEmpty() && desktop != home && QFileInfo(desktop).isDir())
            AddFolderItem(nullptr, desktop, QStandardPaths::displayName(QStandardPaths::DesktopLocation));
        AddFolderItem(nullptr, QDir::rootPath(), QDir::rootPath());
    }
    if (QTreeWidgetItem* first = topLevelItem(0))
        setCurrentItem(first);
}

QString CCtrlShellTree::PathOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

QTreeWidgetItem* CCtrlShellTree::AddFolderItem(QTreeWidgetItem* parent, const QString& path, const QString& text)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, path);
    item->setToolTip(0, path);
    // Must be set before ShowFolderOpen, which reads it to choose the icon.
    item->setData(0, kLinkRole, QFileInfo(path).isSymLink());
    ShowFolderOpen(item, false);
    // The subfolders have not been read yet, so the item shows an arrow until Fill knows whether
    // there are any.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

// Throws away the item's children and reads its subfolders anew; pointers to the old children are
// invalid afterwards. Hidden folders are not listed, because the filter does not ask for them.
void CCtrlShellTree::Fill(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // Removing the current item would make the tree announce another one, and the file pane would
    // change folder in the middle of a refill. The former blocking state is put back, so a
    // caller's own blocking survives.
    const bool blocked = blockSignals(true);
    qDeleteAll(item->takeChildren());
    blockSignals(blocked);
    const QDir dir(PathOf(item));
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo& folder : folders)
        AddFolderItem(item, folder.absoluteFilePath(), folder.fileName());
    // Set on each fill: the arrow goes when there are no subfolders and returns once some have
    // been created.
    item->setChildIndicatorPolicy(item->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Remembers whether the item was open, as removing its children may close it. A null item passes
// through without effect.
void CCtrlShellTree::Refill(QTreeWidgetItem* item)
{
    const bool expanded = item && item->isExpanded();
    Fill(item);
    if (expanded)
        item->setExpanded(true);
}

// Selects the child with this path, which shows its folder in the pane through FolderSelected.
// False means that the child is not listed, for example because it is hidden, and the caller must
// show the folder itself.
bool CCtrlShellTree::SelectChild(const QString& path)
{
    QTreeWidgetItem* current = currentItem();
    if (!current)
        return false;
    // Expanding fills the children anew, so they are looked at only afterwards.
    if (current->isExpanded())
        Fill(current);
    else
        current->setExpanded(true);
    // Both sides are cleaned, so "/a/b/" and "/a/b" count as the same folder.
    const QString wanted = QDir::cleanPath(path);
    for (int i = 0; i < current->childCount(); ++i) {
        QTreeWidgetItem* child = current->child(i);
        if (QDir::cleanPath(PathOf(child)) == wanted) {
            setCurrentItem(child);
            return true;
        }
    }
    return false;
}

// Select all is meant for the files, so it is passed on as a signal instead of being handled by
// the tree.
void CCtrlShellTree::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::SelectAll)
        emit SelectAllRequested();
    else
        QTreeWidget::keyPressEvent(event);
}

// False at a top item, even where the disk has a folder above it.
bool CCtrlShellTree::SelectParent()
{
    QTreeWidgetItem* current = currentItem();
    if (!current || !current->parent())
        return false;
    setCurrentItem(current->parent());
    return true;
}

// ---- File pane ----

CCtrlShellFile::CCtrlShellFile(QWidget* parent)
    : QWidget(parent), m_model(std::make_unique<CShellListModel>(*this)), m_filter(shell::kMediaExtensions)
{
    setObjectName(QStringLiteral("CtrlShellFile"));
    GetAppContext().SetWindow(CAppContext::kSlotShellFile, this, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new CCtrlToolBar(kToolButtonSize, kToolButtonSize, this);
    m_types = new QComboBox(m_toolBar);
    m_types->setFont(GetFontMgr().GetFont(1, 8, false, false));
    m_types->addItem(LoadUiText(kTextAllFiles));
    m_types->addItem(LoadUiText(kTextMedia));
    // Index 1 matches the media filter m_filter starts with. The signal is connected further down,
    // so setting it here does not start a listing.
    m_types->setCurrentIndex(1);
    BuildToolBar();
    layout->addWidget(m_toolBar);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("QLabel { color: #8a1c1c; padding: 2px 4px; }"));
    m_status->hide();
    layout->addWidget(m_status);

    m_stack = new QStackedWidget(this);
    m_details = new QTreeView(m_stack);
    m_details->setModel(m_model.get());
    m_details->setRootIsDecorated(false);
    m_details->setUniformRowHeights(true);
    m_details->setAllColumnsShowFocus(true);
    m_details->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_details->setDragEnabled(true);
    m_details->setDragDropMode(QAbstractItemView::DragOnly);
    m_details->setDefaultDropAction(Qt::CopyAction);
    m_details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_details->header()->setSectionsClickable(true);
    m_details->header()->setSortIndicatorShown(false);
    m_details->header()->setStretchLastSection(false);
    m_details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_details->header()->resizeSection(1, 75);
    m_details->header()->resizeSection(2, 100);
    connect(m_details->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });

    m_tileView = new QListView(m_stack);
    m_tileView->setModel(m_model.get());
    // One selection model serves both views, so the rest of the pane can ask the details view
    // whichever is shown. This must follow both setModel calls, since setModel gives a view a new
    // selection model.
    m_tileView->setSelectionModel(m_details->selectionModel());
    m_tileView->setViewMode(QListView::IconMode);
    m_tileView->setIconSize(QSize(kTileSize, kTileSize));
    m_tileView->setGridSize(QSize(kTileSize + 24, kTileSize + 36));
    m_tileView->setMovement(QListView::Static);
    m_tileView->setResizeMode(QListView::Adjust);
    m_tileView->setUniformItemSizes(true);
    m_tileView->setWordWrap(true);
    m_tileView->setItemDelegate(new CIconLabelDelegate(m_tileView));
    m_tileView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tileView->setDragEnabled(true);
    m_tileView->setDragDropMode(QAbstractItemView::DragOnly);
    m_tileView->setDefaultDropAction(Qt::CopyAction);
    m_tileView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_details), static_cast<QAbstractItemView*>(m_tileView)}) {
        connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { Activate(index.row()); });
        view->installEventFilter(this);
    }
    m_stack->addWidget(m_details);
    m_stack->addWidget(m_tileView);
    layout->addWidget(m_stack, 1);

    connect(m_types, &QComboBox::currentIndexChanged, this, [this](int index) { SetFilterIndex(index); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
        // A notice may still arrive for a folder that has been left, and it must not reload the
        // present one.
        if (path == m_folder)
            Reload();
    });
    // These are the default openers; SetOpeners replaces them.
    m_openPicture = [this](const QString& path) {
        CDlgPicView viewer(this);
        viewer.SetPicture(path);
        GetAppContext().RunModalPaused(viewer);
    };
    m_openFile = [this](const QString& path) { OpenFileOnDesktop(this, path); };
}

CCtrlShellFile::~CCtrlShellFile()
{
    // Stopped first, because the worker sends its results to this pane. The views are deleted by
    // hand since, as child widgets, they would otherwise live until the QWidget destructor, when
    // the member m_model is already gone.
    m_worker.Stop();
    // The views go before the model they show.
    delete m_stack;
    m_stack = nullptr;
}

void CCtrlShellFile::BuildToolBar()
{
    const platform::LangPack& pack = platform::LangPack::Instance();
    // If the definition cannot be read the list is empty, and the bar holds just the type box
    // added after the loop.
    const auto commands = ParseToolbarDefinition(pack.Resource(QStringLiteral("toolbars"), kToolBarDefinition));
    bool comboPlaced = false;
    for (int command : commands.value_or(std::vector<int>())) {
        // Both 0 and kToolBarGap stand for a gap, drawn as an empty widget 16 pixels wide.
        if (command == 0 || command == kToolBarGap) {
            auto* gap = new QWidget(m_toolBar);
            gap->setFixedWidth(16);
            m_toolBar->addWidget(gap);
            continue;
        }
        if (command == kCmdTypeFilter) {
            m_types->setFixedWidth(180);
            m_toolBar->addWidget(m_types);
            comboPlaced = true;
            continue;
        }
        QAction* action = m_toolBar->addAction(QString());
        // Handled here: no command id in the action's data, which the frame's command
        // updates would disable as nobody's command.
        action->setProperty("commandId", command);
        action->setToolTip(LoadUiText(unsigned(command)).left(79));
        connect(action, &QAction::triggered, this, [this, command] {
            // The pane carries out these two commands itself; the others leave as a signal, and
            // CCtrlShell acts on Up and Refresh.
            if (command == kCmdToggleView)
                SetTileView(!m_tiles);
            else if (command == kCmdAddToSlides)
                AddToSlides();
            else
                emit Command(command);
        });
    }
    if (!comboPlaced)
        m_toolBar->addWidget(m_types);
    m_toolBar->LoadImages(kToolBarPictures, kMaskColour);
}

// The gaps and the type box have actions without the property, which read as 0, so 0 must not be
// used as a command id.
QAction* CCtrlShellFile::CommandButton(int id) const
{
    for (QAction* action : m_toolBar->actions())
        if (action->property("commandId").toInt() == id)
            return action;
    return nullptr;
}

void CCtrlShellFile::EnableCommand(int id, bool enable)
{
    if (QAction* action = CommandButton(id))
        action->setEnabled(enable);
}

// Moves the watch from the old folder to the new one, lists it and then announces it. The signal
// comes last because its receiver asks GetFolder() to decide about the Up button. An empty path
// gives an empty list without a watch.
void CCtrlShellFile::SetFolder(const QString& path)
{
    if (!m_folder.isEmpty())
        m_watcher.removePath(m_folder);
    m_folder = path;
    if (!m_folder.isEmpty() && QFileInfo(m_folder).isDir())
        m_watcher.addPath(m_folder);
    Reload();
    emit FolderShown(m_folder);
}

void CCtrlShellFile::Reload()
{
    // The worker stops before the entries it was started for are replaced.
    m_worker.Stop();
    CShellListing listing = m_folder.isEmpty() ? CShellListing() : shell::ListFolder(m_folder, m_filter);
    // No folder at all counts as readable, so an empty pane shows no error text.
    m_folderReadable = m_folder.isEmpty() || listing.folderReadable;
    m_unreadable = listing.unreadable;
    m_entries = std::move(listing.entries);
    // A new listing arrives in the order of ListFolder, so the sort arrow goes and the next click
    // on a column sorts upwards.
    m_sortColumn = -1;
    m_ascending = true;
    m_details->header()->setSortIndicatorShown(false);
    Fill();
    UpdateStatus();
}

// Gives m_images one number per entry. The two lists run in parallel, so whatever reorders the
// entries must reorder the numbers too.
void CCtrlShellFile::Fill()
{
    m_worker.Stop();
    m_images.assign(m_entries.size(), kImageLoading);
    m_model->Reset();
    TilePass();
}

void CCtrlShellFile::TilePass()
{
    // Comes before the view test, so leaving the tile view ends the work on thumbnails, and before
    // the list that receives them is cleared.
    m_worker.Stop();
    if (!m_tiles)
        return;
    CThumbImageList& images = m_worker.GetImageList();
    images.Clear();
    // The fixed pictures go in first and in this order, because kImageLoading and kImageFailed are
    // used as numbers in this list.
    images.Add(TilePicture(kTileLoadingPicture));
    images.Add(TilePicture(kTilePlaceholderPicture));
    images.Add(TilePicture(kTileFailedPicture));
    CExtThumbMgr::ItemMap pictures;
    // One tile per icon key: 200 entries with the same key share a single image instead of adding
    // 200.
    QHash<QString, int> iconTiles;
    for (size_t row = 0; row < m_entries.size(); ++row) {
        const CShellEntry& entry = m_entries[row];
        if (IsPicture(entry)) {
            m_images[row] = kImageLoading;
            // Pictures show the loading tile until their thumbnail comes. They are handed over by
            // id, so ids must be unique in the list; of two rows with one id only the first would
            // be updated.
            pictures[entry.id] = QFileInfo(entry.target);
            continue;
        }
        const QString key = CShellIcons::KeyOf(entry);
        auto it = iconTiles.find(key);
        if (it == iconTiles.end()) {
            const QImage tile = IconTile(entry);
            it = iconTiles.insert(key, tile.isNull() ? kImageFailed : images.Add(tile));
        }
        m_images[row] = *it;
    }
    m_model->Reset();
    // Started last, when the image list and the model are settled for the results that follow.
    m_worker.StartPidls(this, kImageFailed, pictures);
}

// Centres the icon in a grey frame on white. A null image tells TilePass to use the failed tile.
QImage CCtrlShellFile::IconTile(const CShellEntry& entry) const
{
    const QPixmap icon = EntryIcon(entry).pixmap(48, 48);
    if (icon.isNull())
        return {};
    QImage tile(kTileSize, kTileSize, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::white);
    QPainter p(&tile);
    p.setPen(QColor(128, 128, 128));
    // A one pixel pen draws the right and bottom edge at x + width and y + height, so the size is
    // one less to keep them on the tile.
    p.drawRect(0, 0, kTileSize - 1, kTileSize - 1);
    p.drawPixmap((kTileSize - icon.width()) / 2, (kTileSize - icon.height()) / 2, icon);
    return tile;
}

// Takes in the worker's messages. A posted message with another number is also consumed here and
// does not reach QWidget.
bool CCtrlShellFile::event(QEvent* event)
{
    if (const platform::MessageEvent* message = platform::AsMessage(event)) {
        if (message->Message() == kThumbReadyMessage)
            OnThumbReady(std::uint32_t(message->WParam()), int(message->LParam()));
        return true;
    }
    return QWidget::event(event);
}

// Finds the row by id and repaints that row alone. An id that no row has is ignored.
void CCtrlShellFile::OnThumbReady(std::uint32_t id, int image)
{
    // Results carry the item's id, so a sort while they arrive puts each on its own row.
    for (size_t row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].id == id) {
            m_images[row] = image;
            m_model->RowChanged(int(row));
            return;
        }
    }
}

void CCtrlShellFile::SetFilterIndex(int index)
{
    if (m_types->currentIndex() != index) {
        m_types->setCurrentIndex(index); // comes back here through the signal
        return;
    }
    // Index 1 lists media files; otherwise the filter is empty, which lists files of all types.
    m_filter = index == 1 ? shell::kMediaExtensions : QString();
    Reload();
}

int CCtrlShellFile::GetFilterIndex() const
{
    return m_types->currentIndex();
}

// Keeps the selection by id across the model reset. m_tiles must change before TilePass, which
// reads it to decide whether to build tiles.
void CCtrlShellFile::SetTileView(bool tiles)
{
    if (m_tiles == tiles)
        return;
    m_tiles = tiles;
    const std::vector<std::uint32_t> selected = SelectedIds();
    m_stack->setCurrentWidget(tiles ? static_cast<QWidget*>(m_tileView) : m_details);
    TilePass();
    // TilePass resets the model itself when it builds tiles, but returns early for the details
    // view. Without this reset the details would not ask for their small icons.
    if (!tiles)
        m_model->Reset();
    SelectIds(selected);
}

std::vector<std::uint32_t> CCtrlShellFile::SelectedIds() const
{
    std::vector<std::uint32_t> ids;
    for (int row : SelectedRows())
        ids.push_back(m_entries[size_t(row)].id);
    return ids;
}

// Works with ids because row numbers change in a sort. Ids that are no longer in the list are
// skipped.
void CCtrlShellFile::SelectIds(const std::vector<std::uint32_t>& ids)
{
    std::vector<int> rows;
    for (size_t row = 0; row < m_entries.size(); ++row)
        if (std::find(ids.begin(), ids.end(), m_entries[row].id) != ids.end())
            rows.push_back(int(row));
    SelectRows(rows);
}

void CCtrlShellFile::SortBy(int column)
{
    if (column < 0 || column > 2)
        return;
    // A click on the sorted column turns the order round, a click on another column starts
    // upwards. Must come before m_sortColumn is overwritten: Size, Size, Name gives up, down, up.
    m_ascending = column == m_sortColumn ? !m_ascending : true;
    m_sortColumn = column;
    const std::vector<std::uint32_t> selected = SelectedIds();
    // Notes the image of each id before the entries move, so thumbnails already made are kept and
    // the worker can go on during a sort.
    std::vector<std::pair<std::uint32_t, int>> images;
    for (size_t row = 0; row < m_entries.size(); ++row)
        images.emplace_back(m_entries[row].id, m_images[row]);
    shell::SortEntries(m_entries, column, m_ascending);
    std::sort(images.begin(), images.end());
    for (size_t row = 0; row < m_entries.size(); ++row) {
        // INT_MIN sorts before any image number, so the search stops at the first pair with this
        // id. With the pairs (3, 7) and (5, 2), the key (5, INT_MIN) finds (5, 2). The id is sure
        // to be found, since the pairs were made from the same entries.
        auto it = std::lower_bound(images.begin(), images.end(), std::make_pair(m_entries[row].id, INT_MIN));
        m_images[row] = it->second;
    }
    m_model->Reset();
    SelectIds(selected);
    m_details->header()->setSortIndicatorShown(true);
    m_details->header()->setSortIndicator(column, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QString CCtrlShellFile::CellText(int row, int column) const
{
    if (row < 0 || size_t(row) >= m_entries.size())
        return {};
    const CShellEntry& entry = m_entries[size_t(row)];
    switch (column) {
    case 0:
        return entry.name;
    case 1:
        // A negative size means that there is none to show, and the cell stays blank; 0 is shown
        // as a size.
        return entry.size >= 0 ? shell::SizeText(entry.size) : QString();
    case 2:
        return entry.type;
    default:
        return {};
    }
}

int CCtrlShellFile::TileImage(int row) const
{
    return row >= 0 && size_t(row) < m_images.size() ? m_images[size_t(row)] : kImageFailed;
}

const CThumbImageList& CCtrlShellFile::TileImages() const
{
    return m_worker.GetImageList();
}

std::vector<int> CCtrlShellFile::SelectedRows() const
{
    std::vector<int> rows;
    // Returns rows that are selected in each column. They are sorted afterwards because the
    // selection model may hold them in the order they were picked, while copying and adding to
    // slides should follow the list.
    for (const QModelIndex& index : m_details->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces the selection, so an empty list clears it. Ranges span the three columns because
// SelectedRows counts only rows selected whole. Rows outside the list are skipped.
void CCtrlShellFile::SelectRows(const std::vector<int>& rows)
{
    QItemSelection selection;
    for (int row : rows)
        if (row >= 0 && size_t(row) < m_entries.size())
            selection.select(m_model->index(row, 0), m_model->index(row, 2));
    m_details->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CCtrlShellFile::SelectAll()
{
    m_details->selectAll();
}

// An unreadable folder takes precedence over unreadable items. Of seven unreadable items the first
// five are named, followed by "…"; an empty text hides the line.
QString CCtrlShellFile::StatusText() const
{
    if (!m_folderReadable)
        return LoadUiText(kTextFolderUnreadable) + QLatin1Char(' ') + QDir::toNativeSeparators(m_folder);
    if (m_unreadable.isEmpty())
        return {};
    QStringList names = m_unreadable.mid(0, kUnreadableNamesShown);
    if (m_unreadable.size() > kUnreadableNamesShown)
        names.push_back(QStringLiteral("…"));
    return LoadUiText(kTextItemsUnreadable) + QLatin1Char(' ') + names.join(QStringLiteral(", "));
}

void CCtrlShellFile::UpdateStatus()
{
    const QString text = StatusText();
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
}

std::unique_ptr<QMimeData> CCtrlShellFile::SelectionMimeData() const
{
    QList<QUrl> urls;
    for (int row : SelectedRows()) {
        const CShellEntry& entry = m_entries[size_t(row)];
        // Entries deleted since the listing are left out. The entry's own path is used, so copying
        // a link copies the link and not its target.
        if (entry.readable && QFileInfo::exists(entry.path))
            urls.push_back(QUrl::fromLocalFile(entry.path));
    }
    if (urls.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// Without anything to copy the clipboard keeps what it has. Besides the plain list of addresses it
// sets the format GNOME file managers read: the word "copy" on the first line, then one address
// per line. The clipboard takes ownership of the data.
void CCtrlShellFile::Copy()
{
    std::unique_ptr<QMimeData> data = SelectionMimeData();
    if (!data)
        return;
    QByteArray gnome("copy");
    for (const QUrl& url : data->urls())
        gnome += '\n' + url.toEncoded();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    QApplication::clipboard()->setMimeData(data.release());
}

int CCtrlShellFile::AddToSlides()
{
    // The target is asked for at each call, so it may appear or go while the pane lives; without
    // one nothing is added and the result is 0.
    IShellSlideTarget* target = m_slideTarget ? m_slideTarget() : nullptr;
    if (!target)
        return 0;
    // Broken links too: the list names what it could not take.
    QStringList paths;
    for (int row : SelectedRows())
        paths << m_entries[size_t(row)].path;
    return paths.isEmpty() ? 0 : target->AddFiles(paths);
}

void CCtrlShellFile::Activate(int row)
{
    if (row < 0 || size_t(row) >= m_entries.size())
        return;
    const CShellEntry& entry = m_entries[size_t(row)];
    if (!entry.readable)
        return;
    // Tested before the extensions, so a folder named like a picture still opens as a folder. It
    // is passed on by its own path, not its target, so a linked folder is shown under the link's
    // path. Files of other types do nothing.
    if (QFileInfo(entry.path).isDir()) {
        emit OpenFolder(entry.path);
    } else if (ExtInList(entry.target, shell::kPictureExtensions)) {
        if (m_openPicture)
            m_openPicture(entry.target);
    } else if (ExtInList(entry.target, shell::kVideoExtensions)) {
        if (m_openFile)
            m_openFile(entry.target);
    }
}

// An empty function switches that kind of opening off, because Activate tests both before calling
// them.
void CCtrlShellFile::SetOpeners(std::function<void(const QString&)> picture, std::function<void(const QString&)> file)
{
    m_openPicture = std::move(picture);
    m_openFile = std::move(file);
}

// Shared by the pane's own key event and the filter on its views; true means that the key has been
// used and must go no further.
bool CCtrlShellFile::HandleKey(QKeyEvent* event)
{
    if (event == QKeySequence::Copy)
        Copy();
    else if (event == QKeySequence::SelectAll)
        SelectAll();
    else
        return false;
    return true;
}

void CCtrlShellFile::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event))
        QWidget::keyPressEvent(event);
}

bool CCtrlShellFile::eventFilter(QObject* watched, QEvent* event)
{
    // The views would copy the current cell's text and select by themselves.
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

// ---- Browser ----

CCtrlShell::CCtrlShell(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CtrlShell"));
    m_tree = new CCtrlShellTree(this);
    m_file = new CCtrlShellFile(this);
    m_splitter = new CCtrlSplitter(false, this);
    connect(m_tree, &CCtrlShellTree::FolderSelected, m_file, &CCtrlShellFile::SetFolder);
    connect(m_file, &CCtrlShellFile::OpenFolder, this, &CCtrlShell::ShowFolder);
    connect(m_file, &CCtrlShellFile::Command, this, &CCtrlShell::OnCommand);
    connect(m_tree, &CCtrlShellTree::SelectAllRequested, m_file, &CCtrlShellFile::SelectAll);
    // Up is greyed where it has nowhere to go.
    connect(m_file, &CCtrlShellFile::FolderShown, this, [this] { m_file->EnableCommand(CCtrlShellFile::kCmdUp, CanGoUp()); });
    // Comes after the connections, because Init selects the first folder and the pane learns of it
    // through FolderSelected.
    m_tree->Init();
}

bool CCtrlShell::CanGoUp() const
{
    const QString shown = m_file->GetFolder();
    if (shown.isEmpty())
        return false;
    const QTreeWidgetItem* current = m_tree->currentItem();
    // While the tree shows the same folder, the tree decides: at the home item there is no Up
    // although the disk has a folder above it. The current item cannot be null inside this test,
    // since shown is not empty.
    if (CCtrlShellTree::PathOf(current) == shown)
        return current->parent() != nullptr;
    QDir parent(shown);
    return parent.cdUp();
}

CCtrlShell::~CCtrlShell() = default;

// Goes through the tree if it is in step with the pane, and the selection then changes the pane.
// If the child is not in the tree, or the two already differ, the pane alone moves and the tree
// stays where it is.
void CCtrlShell::ShowFolder(const QString& path)
{
    if (CCtrlShellTree::PathOf(m_tree->currentItem()) == m_file->GetFolder() && m_tree->SelectChild(path))
        return;
    m_file->SetFolder(path);
}

void CCtrlShell::OnCommand(int id)
{
    switch (id) {
    case CCtrlShellFile::kCmdUp: {
        const QString shown = m_file->GetFolder();
        // Uses the same distinction as CanGoUp, so the button's state and its effect agree. Out of
        // step with the tree, the pane climbs on disk, and is in step again if it reaches the
        // tree's folder.
        if (CCtrlShellTree::PathOf(m_tree->currentItem()) == shown) {
            m_tree->SelectParent();
        } else {
            QDir parent(shown);
            if (parent.cdUp())
                m_file->SetFolder(parent.absolutePath());
        }
        break;
    }
    case CCtrlShellFile::kCmdRefresh:
        m_file->Reload();
        m_tree->Refill(m_tree->currentItem());
        break;
    default:
        break;
    }
}

void CCtrlShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The first layout uses kTreeWidth, as the tree has no meaningful width yet. Later ones keep
    // the present width, so a resized window leaves the tree as it was and gives the change to the
    // file pane.
    const int treeWidth = m_laidOut ? m_tree->width() : kTreeWidth;
    m_laidOut = true;
    m_tree->setGeometry(0, 0, treeWidth, height());
    m_splitter->SetPanes(m_tree, m_file, true, true);
}
