#pragma once
// The slide list base: what the two views of the current album's slides (the thumbnail and
// report view, the timeline) share. It keeps the panel's own working copies of the album's
// slides, turns files and folders into slides, writes the list back into the album, deletes,
// copies and pastes slides, shows the slide context menu and drives the thumbnail worker.
// A concrete view supplies the item operations (count, texts, images, selection, the slide
// of an item, insertion and deletion); everything else is written here against them.
//
// Slide lists never edit the album's slides in place: they hold clones, edit those, and
// commit by replacing the album's slides with clones of the list, then send hint 8450.
//
// Thumbnails: the view's image list holds five fixed images, then the thumbnails the worker
// makes (posted to the owner window as message 1224: item index, image index). The worker
// only works on a copy of what it needs of each slide, taken when it starts, so the slides
// may change while it runs; it is still stopped before items are deleted, reloaded or
// renumbered, since its keys are item indices.
#include "app/PanelMainFileCheck.h"
#include "core/SlideContainer.h"
#include "media/ThumbMgr.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CAlbum;
class CCtrlMenu;
class CSlide;
class QObject;
class QWidget;

// Images of the thumbnail image list.
enum SlideImage : int {
    kImagePending = 0,
    kImageNoThumb = 1,
    kImageNoMedia = 2,
    kImageNoMediaSound = 3,
    kImageSlot = 4,
    kFirstThumbImage = 5,
};

// Size of the thumbnails and of the list's images.
inline constexpr int kThumbSize = 96;

// Extensions of the files that become slides, and of those that become video slides.
inline constexpr const char* kSlideFileExts =
    "jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps;mpg;mpeg;avi;mov;mp4;m4v;3gp";
inline constexpr const char* kVideoFileExts = "mpg;mpeg;avi;mov;mp4;m4v;3gp";

// What the slide lists ask of the project overview: a new album group named after a
// folder, which becomes the current album. The overview registered in context slot 1
// answers it when it implements this; without one the project makes the group itself.
class IOverviewGroups {
public:
    virtual ~IOverviewGroups() = default;
    // False when the group cannot be made.
    virtual bool AddGroupForFolder(const QString& name) = 0;
};

// The empty-slot picture: white, the slot text in grey, centred in a grey-framed square;
// the wide form (141 x 131) is the timeline's background tile.
QImage MakeSlotImage(bool wide);

// The thumbnail as shown for a slide: turned and mirrored like its main item, with the
// caption and own-sound marks in its lower left corner.
struct ThumbDecoration {
    int rotation = 0; // quarter turns clockwise
    bool flipH = false; // mirrored as it shows, after the turn
    bool flipV = false;
    bool hasCaptions = false;
    bool hasSound = false;
};
ThumbDecoration DecorationOf(const CSlide& slide);
QImage DecorateThumb(const QImage& thumb, const ThumbDecoration& decoration);

class CPanelMainList : public ISlideContainer {
public:
    CPanelMainList();
    ~CPanelMainList() override;
    CPanelMainList(const CPanelMainList&) = delete;
    CPanelMainList& operator=(const CPanelMainList&) = delete;

    // ISlideContainer, over the items.
    double GetNextTransition(const CSlide* slide) override;
    void GetSlides(std::vector<CSlide*>& slides, bool selectedOnly) override;
    int IndexOf(const CSlide* slide) override;

    // Hints 0 and 8448 reload from the current album; 8451 refreshes the working copies
    // from it. Nothing when the sender is this list.
    virtual void OnUpdate(int hint, void* sender);
    // Lets go of the album (a view not shown, whose album may be going): an editor open
    // over the items closes without a report, and the items go.
    void LetGo();
    // Stops the worker; when enabled in a thumbnail view, rebuilds the image list (when
    // asked) and starts the worker on the items still waiting for their thumbnail.
    virtual void RefreshThumbnails(bool enable, bool rebuild);
    // Writes the list back into the album and sends hint 8450.
    virtual void Commit();
    virtual void UpdateItems(bool force);

    // Item operations of the concrete view.
    virtual int GetSelectedCount() = 0;
    // Refreshes an item's texts from its slide; whether it needs a thumbnail.
    virtual bool UpdateItem(int index, bool force) = 0;
    virtual QString GetItemText(int index) = 0;
    virtual void SetItemText(int index, const QString& text) = 0;
    virtual void DeleteItem(int index) = 0;
    virtual bool IsSelected(int index) = 0;
    virtual void SetSelected(int index, bool selected) = 0;
    virtual void SetImageList(const CThumbImageList* images) = 0;
    // With pendingOnly, null unless the item still shows the pending image.
    virtual CSlide* GetItemSlide(int index, bool pendingOnly) = 0;
    virtual void SetItemSlide(int index, CSlide* slide) = 0;
    virtual void SetItemImage(int index, int image) = 0;
    // Deletes every item; the list forgets every slide it owns.
    virtual void DeleteAllItems() = 0;
    virtual QWidget* GetListWindow() = 0;
    // Inserts an item for the slide (index -1: at the end); its index, -1 on failure.
    virtual int InsertItem(CSlide* slide, int index, const QString& name, const QString& type, int image) = 0;
    // The object that receives the worker's messages.
    virtual QObject* GetOwnerWindow() = 0;
    virtual bool IsThumbnailView() { return true; }
    virtual int GetEmptySlideImage(bool hasSound) { return hasSound ? kImageNoMediaSound : kImageNoMedia; }
    virtual bool GetEndTransition(QString* name, double* seconds);
    virtual bool SetEndTransition(const QString& name, double seconds);
    virtual QWidget* GetPanelWindow() = 0;
    virtual void Reload();

    // Takes the slide (index -1: at the end); false, deleting it, when it cannot be shown.
    bool AddSlide(std::unique_ptr<CSlide> slide, int index, bool commit, int* outIndex = nullptr);
    // A new slide without media; its item index.
    int AddEmptySlide(int index, bool commit);
    // A slide of a picture or video file; false for folders, missing files and other types.
    bool AddFile(const QString& path, int index, bool commit, int* outIndex = nullptr);
    // The media files of a folder; with recurse, one album group per folder that holds
    // media, then its sub-folders. The number of slides added.
    int AddFolder(const QString& path, int index, bool commit, bool recurse);
    // A video slide plays through its transitions: display = media length less its own
    // transition and the following one (not below 0).
    void FitVideoDuration(CSlide& slide, int index);
    void DeleteSelected();

    // A batch of files the user adds (dropped, pasted, added from the file browser): the
    // files that became slides are read on the file checker's thread; once they are, the user
    // is told in one message which could not be read, which are not there and which were
    // refused for their kind. Batches nest; the outermost end starts the check.
    void BeginFileBatch();
    void EndFileBatch();
    class FileBatch {
    public:
        explicit FileBatch(CPanelMainList& list) : m_list(list) { m_list.BeginFileBatch(); }
        ~FileBatch() { m_list.EndFileBatch(); }
        FileBatch(const FileBatch&) = delete;
        FileBatch& operator=(const FileBatch&) = delete;

    private:
        CPanelMainList& m_list;
    };
    // A file the user adds, inside a batch: a slide at the index when it can be one, else
    // named in the batch's message (not there, or not a picture or video). Folders are the
    // caller's.
    bool AddUserFile(const QString& path, int index);
    // Files and folders the user adds, in one batch: the files at the index (-1: the end)
    // as one change, then each folder with its sub-folders as album groups. The number of
    // slides added.
    int AddUserFiles(const QStringList& paths, int index);

    // Clipboard: the selected slides in item order; pasting adds after the last item.
    void CopyToClipboard();
    void Paste();
    bool CanPaste() const;

    int GetFirstSelected();
    CSlide* GetFirstSelectedSlide();
    void UseAsMenuPicture();
    // Clones of the list's slides into the album (its own or a scratch one).
    void WriteToAlbum(CAlbum& album);
    // Indices of the items whose slide and the album's slide at the same place satisfy the
    // predicate (up to the shorter of the two).
    void CollectMatching(const std::function<bool(const CSlide&, const CSlide&)>& predicate, const CAlbum& album,
                         std::vector<int>& indices);
    // The slide context menu (menu 141 with the pictures of tool bar 131) for an item, its
    // commands greyed as the item and the selection allow; shown at the point, its command
    // goes to the panel.
    std::unique_ptr<CCtrlMenu> BuildContextMenu(int index);
    void ShowContextMenu(int index, const QPoint& globalPos);
    // The current document sends the hint with this list as its hint object.
    void NotifyDocument(int hint);

    void StartThumbnails(QObject* owner);
    void StopThumbnails();
    // Message 1224 from the worker.
    void OnThumbReady(int index, int image);

    CAlbum* GetAlbum() const { return m_album; }
    const CThumbImageList& GetImages() const;

protected:
    // The slides the list owns; views forget theirs through these.
    void ForgetSlide(CSlide* slide);
    void ForgetAllSlides();
    void SetAlbum(CAlbum* album) { m_album = album; }
    // Copies the album's slides into the working copies (the items stay).
    void SyncFromAlbum();

private:
    class CExtThumbMgr2;

    bool AddFolderImpl(const QString& path, int& index, bool commit, bool recurse, int& added,
                       std::vector<QString>& visited);
    void RebuildImageList();

    // Tells the user about the files of a batch that could not be read or were refused.
    void ReportFiles(const SlideFileReport& report);

    CAlbum* m_album = nullptr;
    std::vector<std::unique_ptr<CSlide>> m_slides;
    std::unique_ptr<CExtThumbMgr2> m_worker;
    int m_batchDepth = 0;
    QStringList m_batchAdded;
    SlideFileReport m_batchNotTaken;
    std::unique_ptr<CSlideFileCheck> m_fileCheck;
};

// Asks the overview (context slot 1) for a new album group named after a folder; without
// an overview that can, the project makes it (while it holds fewer than 97 albums), makes
// its album current and the views reload. False when no group was made.
bool AddAlbumGroupForFolder(const QString& name);
