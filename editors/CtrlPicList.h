#pragma once
// The icon list of media files: every item stands for a file (or an empty slot) and shows
// its thumbnail. Items appear at once with a loading picture; the thumbnail worker makes
// the thumbnails through the thumbnail cache on its own thread and hands them over one by
// one, so the list stays responsive while many are decoded.
#include "controls/CtrlList.h"
#include "media/ThumbMgr.h"

#include <map>
#include <memory>

class CCtrlPicList : public CCtrlList {
    Q_OBJECT
public:
    // Image indices of the three states; thumbnails follow.
    enum StateImage { kImageLoading = 0, kImageFailed = 1, kImageEmpty = 2 };
    // Option bits of Create.
    static constexpr unsigned kNoNames = 1;
    static constexpr unsigned kNoDrag = 2;

    // Uses the process-wide thumbnail cache when given none (not owned).
    explicit CCtrlPicList(CExtThumbCache* cache = nullptr, QWidget* parent = nullptr);
    ~CCtrlPicList() override;

    // Replaces the picture of a state image; takes effect at Create.
    void SetStateBitmap(int image, int picture);
    // Places the list in the parent and makes its state images.
    bool Create(const QRect& rect, QWidget* parent, int id, unsigned options);

    // With the check the path must name an existing file (no folder, no link); the item
    // shows the file's name when names are shown. -1 when refused; index < 0: at the end.
    int InsertPicture(const QString& path, int index, bool check);
    // Replaces an item's file; it shows the loading picture until the next refresh.
    bool ReplacePicture(const QString& path, int index, bool check);
    // An empty slot: the text, or without one the "no picture" text when names are shown.
    int InsertEmpty(const QString* text, int index);
    // Hands every item still loading (every item with reset) to the worker; images no item
    // shows any more are dropped first. A thumbnail finds its item wherever the item has
    // moved meanwhile; one made for an item since deleted or given another file is dropped.
    void RefreshThumbs(bool reset);

    virtual void DeleteSelected();
    virtual void AddItemPath(int item, const QString& path);
    virtual void SetItemPath(int item, const QString& path);
    virtual void FreeItemData(int item);
    virtual const QString* GetItemPath(int item) const;
    void DeleteAllPictures();

    QSize ThumbSize() const { return m_thumbSize; }
    CExtThumbMgr& Worker() { return m_worker; }

protected:
    bool event(QEvent* event) override;
    void OnBeginDrag(int item, const QPoint& pressPoint) override;

private:
    class CImages;

    void OnThumbReady(std::uint32_t key, int image);
    // Keeps the state images and the thumbnails items show, renumbering the items' images.
    void DropUnusedImages();

    CExtThumbCache* m_cache;
    CExtThumbMgr m_worker;
    std::unique_ptr<CImages> m_images;
    QSize m_thumbSize;
    std::map<quintptr, std::unique_ptr<QString>> m_paths; // item data -> owned path
    CThumbRequests m_requests;
    int m_stateBitmaps[3] = {173, 206, 184};
    bool m_showNames = true;
    bool m_dragEnabled = true;
};
