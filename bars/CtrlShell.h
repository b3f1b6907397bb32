#pragma once
// The file browser of the import bar: a folder tree on the left, and on the right a tool
// bar and the chosen folder's items as 96 x 96 tiles (pictures as thumbnails) or as
// details (name, size, type). Items open with the desktop's handler (pictures in the
// picture viewer), go out by dragging or copying as file URLs, and are added as slides to
// the album the main panel shows. What cannot be read is said in a line under the tool bar.
#include "bars/ShellEntries.h"
#include "media/ThumbMgr.h"

#include <QFileSystemWatcher>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <memory>

class CCtrlSplitter;
class CCtrlToolBar;
class QAction;
class QComboBox;
class QLabel;
class QListView;
class QMimeData;
class QStackedWidget;
class QTreeView;
class CShellListModel;

// Where added files become slides: the main panel's current slide list.
class IShellSlideTarget {
public:
    virtual ~IShellSlideTarget() = default;
    // The files as slides at the end of the list in one change of the document, then the
    // media of each folder and its sub-folders; the user hears which files were not taken
    // (not there, not pictures or videos) or cannot be read. The number of slides added.
    virtual int AddFiles(const QStringList& paths) = 0;
};

// The folders: the home folder, the desktop folder and the file system's root at the top.
class CCtrlShellTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CCtrlShellTree(QWidget* parent = nullptr);

    // The top level: one folder, or (empty) the home folder, the desktop folder and the
    // file system's root. The first top-level item becomes current.
    void Init(const QString& root = QString());
    static QString PathOf(const QTreeWidgetItem* item);
    // Selects the child of the selected item with that path (filling it first); false when
    // there is none.
    bool SelectChild(const QString& path);
    // Selects the parent of the selected item; false at the top.
    bool SelectParent();
    // Fills an item's children again.
    void Refill(QTreeWidgetItem* item);

signals:
    void FolderSelected(const QString& path);
    // Select All in the tree selects every item of the file pane.
    void SelectAllRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* AddFolderItem(QTreeWidgetItem* parent, const QString& path, const QString& text);
    void Fill(QTreeWidgetItem* item);
};

// The items of one folder with their tool bar.
class CCtrlShellFile : public QWidget {
    Q_OBJECT
public:
    enum Command {
        kCmdAddToSlides = 32829,
        kCmdTypeFilter = 32837,
        kCmdUp = 32847,
        kCmdRefresh = 32848,
        kCmdToggleView = 32853,
        kCmdCopy = 57634,
        kCmdSelectAll = 57642,
    };
    static constexpr int kTileSize = 96;
    // Tile images: loading, placeholder, failed.
    static constexpr int kImageLoading = 0;
    static constexpr int kImageFailed = 2;

    explicit CCtrlShellFile(QWidget* parent = nullptr);
    ~CCtrlShellFile() override;

    void SetFolder(const QString& path);
    QString GetFolder() const { return m_folder; }
    void Reload();
    // 0 every item, 1 pictures and videos (the start).
    void SetFilterIndex(int index);
    int GetFilterIndex() const;
    void SetTileView(bool tiles);
    bool IsTileView() const { return m_tiles; }
    void SortBy(int column);
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_ascending; }

    // The items in list order, and the selected ones.
    const std::vector<CShellEntry>& Entries() const { return m_entries; }
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);
    void SelectAll();
    // The text of a cell as shown.
    QString CellText(int row, int column) const;
    // The image index of an item in the tile view.
    int TileImage(int row) const;
    const CThumbImageList& TileImages() const;
    // What the browser says it cannot read; empty when all is well.
    QString StatusText() const;

    // The selected items that exist, as URLs (the drag and the clipboard carry this).
    std::unique_ptr<QMimeData> SelectionMimeData() const;
    void Copy();
    // Hands the selected items, in list order, to the slide list; the number of slides added.
    int AddToSlides();
    // Opens an item: a folder in the tree, a picture in the viewer, a video with the desktop.
    void Activate(int row);

    void SetSlideTarget(std::function<IShellSlideTarget*()> target) { m_slideTarget = std::move(target); }
    // Tests replace how pictures and other files are opened.
    void SetOpeners(std::function<void(const QString&)> picture, std::function<void(const QString&)> file);

    QTreeView* DetailsView() const { return m_details; }
    QListView* TileView() const { return m_tileView; }
    CCtrlToolBar* ToolBar() const { return m_toolBar; }
    // The tool bar's button of a command; null when it has none.
    QAction* CommandButton(int id) const;
    void EnableCommand(int id, bool enable);

signals:
    void OpenFolder(const QString& path);
    void Command(int id);
    // Another folder is shown (after SetFolder).
    void FolderShown(const QString& path);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolBar();
    bool HandleKey(QKeyEvent* event);
    void Fill();
    void TilePass();
    void OnThumbReady(std::uint32_t id, int image);
    void UpdateStatus();
    std::vector<std::uint32_t> SelectedIds() const;
    void SelectIds(const std::vector<std::uint32_t>& ids);
    QImage IconTile(const CShellEntry& entry) const;

    CCtrlToolBar* m_toolBar;
    QComboBox* m_types;
    QLabel* m_status;
    QStackedWidget* m_stack;
    QTreeView* m_details;
    QListView* m_tileView;
    std::unique_ptr<CShellListModel> m_model;
    CExtThumbMgr m_worker;
    QFileSystemWatcher m_watcher;
    QString m_folder;
    QString m_filter;
    bool m_tiles = false;
    int m_sortColumn = -1;
    bool m_ascending = true;
    bool m_folderReadable = true;
    QStringList m_unreadable;
    std::vector<CShellEntry> m_entries;
    std::vector<int> m_images; // tile image per row
    std::function<IShellSlideTarget*()> m_slideTarget;
    std::function<void(const QString&)> m_openPicture;
    std::function<void(const QString&)> m_openFile;
};

// The tree and the file pane side by side with a splitter between them.
class CCtrlShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTreeWidth = 180;

    explicit CCtrlShell(QWidget* parent = nullptr);
    ~CCtrlShell() override;

    CCtrlShellTree& Tree() const { return *m_tree; }
    CCtrlShellFile& File() const { return *m_file; }
    // Shows a folder: through the tree when it is one of the selected item's children,
    // else directly in the file pane.
    void ShowFolder(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCommand(int id);
    // Whether up has a folder to go to from the one shown.
    bool CanGoUp() const;

    CCtrlSplitter* m_splitter;
    CCtrlShellTree* m_tree;
    CCtrlShellFile* m_file;
    bool m_laidOut = false;
};
