/*
 * Shows media files as icons whose pictures arrive later. An item's data is the address of a path
 * string held in m_paths, and its image index selects a state picture or a thumbnail in the
 * worker's list. Inserting or replacing a file only marks the item as loading; RefreshThumbs files
 * requests and starts the worker, whose messages come through event() to OnThumbReady, which sets
 * the image. Create must run before that, since the state pictures have to occupy indices 0 to 2.
 */
#include "editors/CtrlPicList.h"

#include "controls/ImageList.h"
#include "platform/LangPack.h"
#include "platform/PostMessage.h"
#include "util/UiText.h"

#include <QFileInfo>
#include <QPainter>

namespace {

constexpr unsigned kTextNoPicture = 10255;

// A state picture at the thumbnail size: as it is when it has that size, else scaled.
QImage StatePicture(int picture, QSize size)
{
    QImage image = platform::LangPack::Instance().Picture(picture);
    if (image.isNull()) {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::lightGray);
        return image;
    }
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

// The pictures of the list: the worker's images, states first.
class CCtrlPicList::CImages : public IListImages {
public:
    CImages(const CThumbImageList& source, QSize size) : m_source(source), m_size(size) {}
    QSize ImageSize() const override { return m_size; }
    bool Draw(QPainter& painter, int index, QPoint at) const override
    {
        const QImage image = m_source.Image(index);
        if (image.isNull())
            return false;
        // Centres a picture smaller than the cell: 120x80 in a 120x120 cell lands 20 pixels down.
        painter.drawImage(at + QPoint((m_size.width() - image.width()) / 2, (m_size.height() - image.height()) / 2),
                          image);
        return true;
    }

private:
    // A reference, not a copy, so thumbnails added after Create can be drawn without setting the
    // image list again.
    const CThumbImageList& m_source;
    QSize m_size;
};

CCtrlPicList::CCtrlPicList(CExtThumbCache* cache, QWidget* parent)
    : CCtrlList(parent), m_cache(cache ? cache : &GetExtThumbCache()), m_worker(m_cache),
      m_thumbSize(m_cache->GetWidth(), m_cache->GetHeight())
{
}

CCtrlPicList::~CCtrlPicList()
{
    // Members declared after m_worker, such as m_paths and m_requests, are destroyed before it, so
    // the worker is stopped while they still exist.
    m_worker.Stop();
}

void CCtrlPicList::SetStateBitmap(int image, int picture)
{
    if (image >= 0 && image < 3)
        m_stateBitmaps[image] = picture;
}

bool CCtrlPicList::Create(const QRect& rect, QWidget* parent, int id, unsigned options)
{
    m_showNames = !(options & kNoNames);
    m_dragEnabled = !(options & kNoDrag);
    setParent(parent);
    setGeometry(rect);
    SetDlgCtrlID(id);
    SetView(ViewIcon);
    SetShowSelAlways(true);
    CThumbImageList& images = m_worker.GetImageList();
    images.Clear();
    for (int picture : m_stateBitmaps)
        images.Add(StatePicture(picture, m_thumbSize));
    m_images = std::make_unique<CImages>(images, m_thumbSize);
    SetImageList(m_images.get(), ImagesNormal);
    show();
    return true;
}

int CCtrlPicList::InsertPicture(const QString& path, int index, bool check)
{
    QString text;
    if (check) {
        const QFileInfo info(path);
        // isFile() also accepts a link to a file, so links need a test of their own.
        if (!info.exists() || !info.isFile() || info.isSymLink())
            return -1;
        if (m_showNames)
            text = info.fileName();
    }
    if (index < 0 || index > GetItemCount())
        index = GetItemCount();
    const int item = InsertItem(index, text, kImageLoading);
    if (item >= 0)
        AddItemPath(item, path);
    return item;
}

bool CCtrlPicList::ReplacePicture(const QString& path, int index, bool check)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    QString text;
    if (check) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile() || info.isSymLink())
            return false;
        if (m_showNames)
            text = info.fileName();
    }
    SetItemText(index, 0, text);
    SetItemImage(index, kImageLoading);
    SetItemPath(index, path);
    return true;
}

int CCtrlPicList::InsertEmpty(const QString* text, int index)
{
    const QString shown = text ? *text : (m_showNames ? LoadUiText(kTextNoPicture) : QString());
    if (index < 0 || index > GetItemCount())
        index = GetItemCount();
    const int item = InsertItem(index, shown, kImageEmpty);
    // The empty path still gets an entry, so GetItemPath returns a pointer to an empty string
    // here, not null.
    if (item >= 0)
        AddItemPath(item, QString());
    return item;
}

void CCtrlPicList::RefreshThumbs(bool reset)
{
    // Stop comes first because DropUnusedImages rebuilds the worker's image list. Queued messages
    // may still carry indices from before the renumbering, which is why the requests are cleared
    // too: OnThumbReady ignores a key without a request.
    m_worker.Stop();
    m_requests.Clear();
    const int count = GetItemCount();
    if (reset)
        for (int i = 0; i < count; ++i)
            SetItemImage(i, kImageLoading);
    DropUnusedImages();
    if (count == 0)
        return;
    CExtThumbMgr::PathMap paths;
    for (int i = 0; i < count; ++i)
        if (GetItemImage(i) == kImageLoading)
            if (const QString* path = GetItemPath(i))
                paths[m_requests.Add(GetItemData(i), *path)] = *path;
    m_worker.StartPaths(this, kImageFailed, paths);
}

// Packs the thumbnails in use behind the state pictures. With 9 images and items showing 5, 7 and
// 7, kept holds 5 and 7; 9 differs from 3 + 2, so the list is rebuilt and 5 becomes 3, 7 becomes
// 4.
void CCtrlPicList::DropUnusedImages()
{
    CThumbImageList& images = m_worker.GetImageList();
    std::map<int, int> kept; // old index -> new index
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItemImage(i) > kImageEmpty)
            kept.emplace(GetItemImage(i), 0);
    if (images.Count() == kImageEmpty + 1 + static_cast<int>(kept.size()))
        return;
    std::vector<QImage> states;
    for (int i = 0; i <= kImageEmpty; ++i)
        states.push_back(images.Image(i));
    std::vector<QImage> thumbs;
    // The map iterates in ascending order both times, so thumbs lines up with kept in the later
    // loop.
    for (auto& [old, now] : kept)
        thumbs.push_back(images.Image(old));
    images.Clear();
    for (QImage& image : states)
        images.Add(std::move(image));
    auto thumb = thumbs.begin();
    for (auto& [old, now] : kept)
        now = images.Add(std::move(*thumb++));
    for (int i = 0; i < GetItemCount(); ++i)
        if (auto it = kept.find(GetItemImage(i)); it != kept.end())
            SetItemImage(i, it->second);
}

void CCtrlPicList::OnThumbReady(std::uint32_t key, int image)
{
    const std::optional<CThumbRequests::Request> request = m_requests.Take(key);
    if (!request)
        return;
    // Rows may have shifted since the request, so the row is looked up anew. The path is supplied
    // along with the item data because SetItemPath changes the text but keeps the key.
    const int row = CThumbRequests::FindRow(
        *request, GetItemCount(), [this](int i) { return GetItemData(i); },
        [this](int i) {
            const QString* path = GetItemPath(i);
            return path ? *path : QString();
        });
    if (row >= 0)
        SetItemImage(row, image);
}

void CCtrlPicList::DeleteSelected()
{
    // Going backwards keeps the rows still to be visited in place: with 1 and 2 selected, deleting
    // 2 leaves 1 where it was.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        if (!GetItemState(i, StateSelected))
            continue;
        // The path is found through the item's data, so it is freed before the item goes.
        FreeItemData(i);
        DeleteItem(i);
    }
}

// The string's heap address serves as its key, unique as long as m_paths owns it. Meant for an
// item without a path: an earlier entry is not erased.
void CCtrlPicList::AddItemPath(int item, const QString& path)
{
    auto owned = std::make_unique<QString>(path);
    const auto key = reinterpret_cast<quintptr>(owned.get());
    m_paths[key] = std::move(owned);
    SetItemData(item, key);
}

void CCtrlPicList::SetItemPath(int item, const QString& path)
{
    // Rewrites the string in place, so the item data and pointers from GetItemPath stay valid.
    auto it = m_paths.find(GetItemData(item));
    if (it != m_paths.end())
        *it->second = path;
    else
        AddItemPath(item, path);
}

void CCtrlPicList::FreeItemData(int item)
{
    m_paths.erase(GetItemData(item));
    SetItemData(item, 0);
}

const QString* CCtrlPicList::GetItemPath(int item) const
{
    auto it = m_paths.find(GetItemData(item));
    return it == m_paths.end() ? nullptr : it->second.get();
}

void CCtrlPicList::DeleteAllPictures()
{
    m_worker.Stop();
    m_requests.Clear();
    DeleteAllItems();
    m_paths.clear();
}

bool CCtrlPicList::event(QEvent* event)
{
    if (const platform::MessageEvent* message = platform::AsMessage(event)) {
        if (message->Message() == kThumbReadyMessage) {
            OnThumbReady(std::uint32_t(message->WParam()), int(message->LParam()));
            return true;
        }
    }
    return CCtrlList::event(event);
}

void CCtrlPicList::OnBeginDrag(int item, const QPoint& pressPoint)
{
    if (m_dragEnabled)
        CCtrlList::OnBeginDrag(item, pressPoint);
}
