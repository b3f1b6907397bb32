/*
 * Keeps a working copy of the current album's slides behind a list view and carries edits between
 * the two. Reload clones the album's slides into the list; Commit refills the album from the list,
 * then tells the project's menu and the other views. Files the user adds are gathered in a batch,
 * and the outermost end of the batch passes them to the background file check. Thumbnails come
 * from a worker that knows slides only by list index, so changes that move items stop it first and
 * a refresh starts it again.
 */
#include "app/PanelMainList.h"

#include "app/CmdTarget.h"
#include "app/MainView.h"
#include "app/ShellServices.h"
#include "app/SlideClipboard.h"
#include "controls/CtrlListFile.h"
#include "controls/CtrlMenu.h"
#include "controls/InPlaceEditor.h"
#include "controls/MsgBox.h"
#include "core/Album.h"
#include "core/Project.h"
#include "media/ImageFilters.h"
#include "media/PLBitmap.h"
#include "platform/LangPack.h"
#include "util/AppContext.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>

#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <set>

namespace {

constexpr unsigned kTextNoMediaName = 10255;
constexpr unsigned kTextNoMediaType = 10263;
constexpr unsigned kTextSlot = 10474;
constexpr unsigned kTextTitle = 0xE000;

constexpr int kPicturePending = 173;
constexpr int kPictureNoThumb = 206;
constexpr int kPictureNoMedia = 182;
constexpr int kPictureCaptionMark = 229;
constexpr int kPictureSoundMark = 230;

constexpr int kContextMenu = 141;
constexpr int kContextMenuPictures = 131;

constexpr int kCmdMenuPicture = 32784;
constexpr int kCmdResetPanZoom = 33064;
constexpr int kCmdRandomPanZoom = 32873;
constexpr int kCmdMultiPicture = 32832;
constexpr int kCmdShuffle = 32794;
constexpr int kCmdSlideSettings = 32855;

// The DVD menu keeps its albums below this count.
constexpr int kMaxAlbums = 97;

const QColor kSlotGrey(0xC0, 0xC0, 0xC0);

// A picture of the language pack on a white square of the list's size.
QImage ListImage(int picture)
{
    QImage tile(kThumbSize, kThumbSize, QImage::Format_RGB32);
    tile.fill(Qt::white);
    const QImage source = platform::LangPack::Instance().Picture(picture);
    if (!source.isNull()) {
        // A picture larger than the square is shrunk with its proportions kept; a smaller one is
        // centred at its own size. Without a picture the square stays white.
        const QImage fitted = source.width() > kThumbSize || source.height() > kThumbSize
                                  ? source.scaled(kThumbSize, kThumbSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  : source;
        QPainter p(&tile);
        p.drawImage((kThumbSize - fitted.width()) / 2, (kThumbSize - fitted.height()) / 2, fitted);
    }
    return tile;
}

// The overlay marks, loaded once.
const QImage& Mark(int picture)
{
    static const QImage caption = platform::LangPack::Instance().Picture(kPictureCaptionMark);
    static const QImage sound = platform::LangPack::Instance().Picture(kPictureSoundMark);
    return picture == kPictureCaptionMark ? caption : sound;
}

CProject* CurrentProject()
{
    return GetAppContext().GetProject();
}

QString SlideTypeName(const QString& path)
{
    // Goes by the extension alone, so the file is not opened and may be offline.
    static const QMimeDatabase mimes;
    return mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).comment();
}

std::unique_ptr<CSlide> MakeSlideFromFile(const QString& path)
{
    std::unique_ptr<CAlbumItem> item;
    // Whatever is not in the video list becomes an image, so a caller with an arbitrary path has
    // to test it against kSlideFileExts first, as AddFile does.
    if (ExtInList(path, QString::fromLatin1(kVideoFileExts)))
        item = std::make_unique<CVideo>(path);
    else
        item = std::make_unique<CImage>(path);
    auto slide = std::make_unique<CSlide>();
    slide->AddItem(*item);
    return slide;
}

double DefaultTransition()
{
    return GetSettingInt(QStringLiteral("EffDelay"), 2);
}

} // namespace

// The worker of the list: decorates each thumbnail as its slide shows it. Slides that show one
// file alike share one image.
class CPanelMainList::CExtThumbMgr2 : public CExtThumbMgr {
public:
    struct Item {
        QString path;
        ThumbDecoration decoration;
    };

    // Stopped here and not left to the base class: the worker calls OnThumbnail, which uses the
    // two maps, and they are gone by the time the base destructor runs.
    ~CExtThumbMgr2() override { Stop(); }

    // Set while the worker is stopped; read by the worker only.
    void SetItems(std::map<std::uint32_t, Item> items)
    {
        m_items = std::move(items);
        m_made.clear();
    }

protected:
    void OnThumbnail(std::uint32_t key, QImage& thumb) override
    {
        const auto it = m_items.find(key);
        if (it == m_items.end())
            return;
        const ThumbDecoration& d = it->second.decoration;
        // The key is the path with the turn, the mirroring and the two marks. Two slides showing
        // one file with the same turn share an image; a third that also has sound gets its own.
        // The reference points into the map, so the image made below is kept for the next slide.
        QImage& made = m_made[{it->second.path, d.rotation, d.flipH, d.flipV, d.hasCaptions, d.hasSound}];
        if (made.isNull())
            made = DecorateThumb(thumb, d);
        thumb = made;
    }

private:
    std::map<std::uint32_t, Item> m_items;
    std::map<std::tuple<QString, int, bool, bool, bool, bool>, QImage> m_made;
};

QImage MakeSlotImage(bool wide)
{
    const QSize size = wide ? QSize(141, 131) : QSize(kThumbSize, kThumbSize);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(kSlotGrey);
    const QRect square = wide ? QRect(42, 13, 96, 96) : QRect(0, 0, kThumbSize, kThumbSize);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, hence the shrinking
    // by 1: the wide form's square of 96 from x = 42 has its right edge at 42 + 95 = 137, its last
    // column.
    p.drawRect(square.adjusted(0, 0, -1, -1));
    QFont font = QApplication::font();
    font.setPixelSize(11);
    p.setFont(font);
    p.drawText(square.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, LoadUiText(kTextSlot));
    if (wide) {
        p.drawRect(QRect(3, 52, 32, 24).adjusted(0, 0, -1, -1));
        p.drawLine(39, 0, 39, 130);
        p.drawLine(140, 0, 140, 130);
    }
    return image;
}

ThumbDecoration DecorationOf(const CSlide& slide)
{
    ThumbDecoration decoration;
    if (const CAlbumItem* item = slide.GetMainItem()) {
        // Keeps the number of quarter turns in 0..3, so 5 counts as 1; DecorateThumb multiplies it
        // by 90.
        decoration.rotation = item->m_rotation & 3;
        item->GetShownMirror(&decoration.flipH, &decoration.flipV);
    }
    decoration.hasCaptions = slide.GetCaptionCount() > 0;
    decoration.hasSound = !slide.m_sound.IsEmpty();
    return decoration;
}

QImage DecorateThumb(const QImage& thumb, const ThumbDecoration& decoration)
{
    // The wrapper and the row copy below both count on four bytes per pixel, which this format
    // gives.
    QImage result = thumb.convertToFormat(QImage::Format_RGB32);
    if (decoration.rotation != 0 || decoration.flipH || decoration.flipV) {
        // Works directly on the pixels of result, which must stay in place until the filter has
        // run. Asking for writable bits detaches them, so the caller's thumbnail is not touched.
        PLWrapBmp source(result.bits(), 32, result.width(), result.height(), int(result.bytesPerLine()));
        PLAnyBmp turned;
        PLFilterRotateFlip(decoration.rotation * 90, decoration.flipH, decoration.flipV).Apply(source, turned);
        // The size comes from the turned bitmap because a quarter turn swaps the sides: 120 x 90
        // becomes 90 x 120. Rows are copied one at a time, as the two bitmaps may pad them
        // differently.
        QImage out(turned.GetWidth(), turned.GetHeight(), QImage::Format_RGB32);
        for (int y = 0; y < out.height(); ++y)
            std::memcpy(out.scanLine(y), turned.GetLine(y), std::size_t(out.width()) * 4);
        result = out;
    }
    if (decoration.hasCaptions || decoration.hasSound) {
        // The marks are drawn after the turn, so they stay upright at the bottom left. In a
        // thumbnail 120 high they start at y = 104; the sound mark moves to x = 18 when the
        // caption mark is there and takes x = 0 when it is alone.
        QPainter p(&result);
        const int y = result.height() - 16;
        if (decoration.hasCaptions)
            p.drawImage(0, y, Mark(kPictureCaptionMark));
        if (decoration.hasSound)
            p.drawImage(decoration.hasCaptions ? 18 : 0, y, Mark(kPictureSoundMark));
    }
    return result;
}

bool AddAlbumGroupForFolder(const QString& name)
{
    // An open overview tree does the whole job itself; the steps below are for when there is none.
    if (auto* overview = dynamic_cast<IOverviewGroups*>(GetAppContext().GetWindow(CAppContext::kSlotOverviewTree)))
        return overview->AddGroupForFolder(name);
    CProject* project = CurrentProject();
    // With 96 albums one more is still made; with 97 the folder is refused.
    if (!project || project->GetAlbumCount() >= kMaxAlbums)
        return false;
    CAlbumGrp* group = project->AddNewGroup(name.trimmed());
    if (!group || group->GetAlbumCount() == 0)
        return false;
    // Made current before the views are told, because OnUpdate fetches the current album on this
    // hint. The sender is null, so this list is not skipped either and moves on to the new album.
    project->SetCurrentAlbum(group->GetAlbum(0));
    project->GetMenu()->RebuildMenuPages(3);
    UpdateAllViews(kHintStructure, nullptr);
    return true;
}

CPanelMainList::CPanelMainList()
    : m_worker(std::make_unique<CExtThumbMgr2>()),
      m_fileCheck(std::make_unique<CSlideFileCheck>([this](const SlideFileReport& report) { ReportFiles(report); }))
{
}

CPanelMainList::~CPanelMainList()
{
    // The checker goes first, since its callback calls ReportFiles on this object. Its destructor
    // waits for the file being read.
    m_fileCheck.reset();
    m_worker->Stop();
}

// ---- Files added by the user ----

void CPanelMainList::BeginFileBatch()
{
    // Batches may nest; only the outermost one clears the lists, so an inner one adds to what has
    // been gathered so far.
    if (m_batchDepth++ == 0) {
        m_batchAdded.clear();
        m_batchNotTaken = {};
    }
}

void CPanelMainList::EndFileBatch()
{
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    // The exchange leaves both lists empty while their contents move to the checker. Inner ends
    // return above, so one user action gives one report.
    m_fileCheck->Check(std::exchange(m_batchAdded, {}), std::exchange(m_batchNotTaken, {}));
}

bool CPanelMainList::AddUserFile(const QString& path, int index)
{
    const QFileInfo info(path);
    // Stays null for a file that can be tried and for a folder. A folder goes on to AddFile, which
    // turns it down without a report.
    QStringList* notTaken = nullptr;
    if (!info.exists()) // follows links: a link to nothing is not there either
        notTaken = &m_batchNotTaken.missing;
    else if (info.isFile() && !ExtInList(path, QString::fromLatin1(kSlideFileExts)))
        notTaken = &m_batchNotTaken.refused;
    else
        return AddFile(path, index, false);
    if (m_batchDepth > 0)
        notTaken->append(path);
    return false;
}

int CPanelMainList::AddUserFiles(const QStringList& paths, int index)
{
    // Open until the folders below are done too, so their files end up in the same report as the
    // loose ones.
    const FileBatch batch(*this);
    QStringList folders;
    int added = 0;
    // The position moves on only for files that were taken: with index 3 and the second of three
    // files refused, the first goes to 3 and the third to 4. A negative index appends each of
    // them.
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir())
            folders << path;
        else if (AddUserFile(path, index < 0 ? -1 : index + added))
            ++added;
    }
    // Must come before the folders. Adding a folder can make a new album current and reload this
    // list, and loose files not yet written to their album would be lost.
    if (added > 0)
        Commit();
    for (const QString& folder : folders)
        added += AddFolder(folder, -1, true, true);
    return added;
}

void CPanelMainList::ReportFiles(const SlideFileReport& report)
{
    MsgBox(GetPanelWindow(), SlideFileReportText(report), LoadUiText(kTextTitle), MB_OK | MB_ICONWARNING);
}

const CThumbImageList& CPanelMainList::GetImages() const
{
    return m_worker->GetImageList();
}

// ---- ISlideContainer ----

double CPanelMainList::GetNextTransition(const CSlide* slide)
{
    // The transition after a slide belongs to whatever follows it: the next slide, or after the
    // last one the list's end transition, or failing that the album's. A slide that is not in the
    // list gives 0.
    const int index = IndexOf(slide);
    if (index < 0)
        return 0.0;
    if (index + 1 < GetCount()) {
        const CSlide* next = GetItemSlide(index + 1, false);
        double transition = 0.0;
        if (next)
            next->GetDurations(nullptr, &transition, nullptr);
        return transition;
    }
    QString name;
    double seconds = 0.0;
    if (GetEndTransition(&name, &seconds))
        return seconds;
    if (m_album)
        m_album->GetTransition(nullptr, &seconds);
    return seconds;
}

void CPanelMainList::GetSlides(std::vector<CSlide*>& slides, bool selectedOnly)
{
    // Appends in list order and does not empty the vector first; items without a slide are left
    // out.
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        if (selectedOnly && !IsSelected(i))
            continue;
        if (CSlide* slide = GetItemSlide(i, false))
            slides.push_back(slide);
    }
}

int CPanelMainList::IndexOf(const CSlide* slide)
{
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        if (slide && GetItemSlide(i, false) == slide)
            return i;
    return -1;
}

bool CPanelMainList::GetEndTransition(QString*, double*)
{
    // False means there is no end transition here: GetNextTransition then asks the album,
    // FitVideoDuration keeps the default, and WriteToAlbum leaves the album's transition alone.
    return false;
}

bool CPanelMainList::SetEndTransition(const QString&, double)
{
    return false;
}

// ---- Slides owned ----

void CPanelMainList::ForgetSlide(CSlide* slide)
{
    // This frees the slide, so no item may still point to it; DeleteSelected clears the item's
    // pointer first.
    std::erase_if(m_slides, [slide](const std::unique_ptr<CSlide>& s) { return s.get() == slide; });
}

void CPanelMainList::ForgetAllSlides()
{
    m_worker->Stop();
    m_slides.clear();
}

bool CPanelMainList::AddSlide(std::unique_ptr<CSlide> slide, int index, bool commit, int* outIndex)
{
    if (!slide)
        return false;
    // A negative index or one past the end appends.
    if (index < 0 || index > GetCount())
        index = GetCount();
    // An insertion before the end renumbers the items the worker knows by index.
    if (index < GetCount())
        StopThumbnails();
    QString name;
    QString type;
    int image = 0;
    const QString path = slide->GetFilePath();
    if (!path.isEmpty()) {
        // Known by name alone, so a slide whose media are offline stays in the list.
        name = GetFileNamePart(path);
        type = SlideTypeName(path);
        image = IsThumbnailView() ? kImagePending : kImageNoThumb;
    } else {
        name = LoadUiText(kTextNoMediaName);
        type = LoadUiText(kTextNoMediaType);
        image = GetEmptySlideImage(!slide->m_sound.IsEmpty());
    }
    slide->SetContainer(this);
    const int inserted = InsertItem(slide.get(), index, name, type, image);
    // The item holds a plain pointer and m_slides the ownership, taken over only once the item
    // exists. On a failure the slide is freed on return.
    if (inserted < 0)
        return false;
    if (outIndex)
        *outIndex = inserted;
    m_slides.push_back(std::move(slide));
    if (commit)
        Commit();
    return true;
}

int CPanelMainList::AddEmptySlide(int index, bool commit)
{
    int inserted = -1;
    AddSlide(std::make_unique<CSlide>(), index, commit, &inserted);
    return inserted;
}

bool CPanelMainList::AddFile(const QString& path, int index, bool commit, int* outIndex)
{
    const QFileInfo info(path);
    if (!info.isFile() || !ExtInList(path, QString::fromLatin1(kSlideFileExts)))
        return false;
    std::unique_ptr<CSlide> slide = MakeSlideFromFile(info.absoluteFilePath());
    slide->SetContainer(this);
    // Worked out before the insertion, while the item at index is still the slide that will follow
    // this one.
    FitVideoDuration(*slide, index);
    if (!AddSlide(std::move(slide), index, commit, outIndex))
        return false;
    // Only files added within a batch are read again by the checker; AddSlide and AddEmptySlide
    // record nothing.
    if (m_batchDepth > 0)
        m_batchAdded << info.absoluteFilePath();
    return true;
}

void CPanelMainList::FitVideoDuration(CSlide& slide, int index)
{
    const CAlbumItem* item = slide.GetMainItem();
    if (!item || item->GetKind() != CAlbumItem::kindVideo)
        return;
    double own = 0.0;
    slide.GetDurations(nullptr, &own, nullptr);
    double following = DefaultTransition();
    // At the end no slide follows, so the end transition counts if there is one, and otherwise the
    // default from the settings.
    if (index == -1 || index == GetCount()) {
        QString name;
        double seconds = 0.0;
        if (GetEndTransition(&name, &seconds))
            following = seconds;
    } else if (const CSlide* next = GetItemSlide(index, false)) {
        next->GetDurations(nullptr, &following, nullptr);
    }
    // The clip also plays during both transitions, so they come off its length. A clip of 20 s
    // with 2 s before and 3 s after is shown for 15 s; one of 3 s with 2 s on each side gets 0,
    // not -1.
    slide.SetDisplayDuration(std::max(0.0, item->GetMediaDuration() - own - following));
}

int CPanelMainList::AddFolder(const QString& path, int index, bool commit, bool recurse)
{
    std::vector<QString> visited;
    int added = 0;
    AddFolderImpl(path, index, commit, recurse, added, visited);
    return added;
}

bool CPanelMainList::AddFolderImpl(const QString& path, int& index, bool commit, bool recurse, int& added,
                                   std::vector<QString>& visited)
{
    // Each folder once: links that lead back up the tree end here.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || std::find(visited.begin(), visited.end(), canonical) != visited.end())
        return true;
    visited.push_back(canonical);
    if (index < 0)
        index = GetCount();
    const QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                                    QDir::Name | QDir::IgnoreCase | QDir::DirsLast);
    QStringList subFolders;
    bool grouped = false;
    int addedHere = 0;
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            if (recurse && !entry.isSymLink())
                subFolders.push_back(entry.absoluteFilePath());
            continue;
        }
        if (!ExtInList(entry.fileName(), QString::fromLatin1(kSlideFileExts)))
            continue;
        // The group is made at the first slide file, so folders without any leave no empty album
        // behind. For trip/a.jpg, trip/day2/b.jpg and an empty trip/raw, only trip and day2 get
        // groups. The new album has no slides yet, hence index 0.
        if (recurse && !grouped) {
            // Without a group the folder is given up, subfolders included; none of its files has
            // been added at this point.
            if (!AddAlbumGroupForFolder(dir.dirName().trimmed()))
                return false;
            grouped = true;
            index = 0;
        }
        if (AddFile(entry.absoluteFilePath(), index, false)) {
            ++index;
            ++addedHere;
        }
    }
    added += addedHere;
    // Has to happen before the subfolders are entered: each one with slide files switches the list
    // to an album of its own.
    if (commit && addedHere > 0)
        Commit();
    for (const QString& sub : subFolders) {
        int subIndex = 0;
        int subAdded = 0;
        AddFolderImpl(sub, subIndex, commit, true, subAdded, visited);
        added += subAdded;
    }
    return true;
}

void CPanelMainList::DeleteSelected()
{
    // The worker's keys are item indexes, which the deletion below shifts.
    if (IsThumbnailView())
        StopThumbnails();
    bool deleted = false;
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (!IsSelected(i))
            continue;
        if (CSlide* slide = GetItemSlide(i, false)) {
            // The first pass only empties the selected items and frees their slides, so positions
            // hold while the selection is being read. The pointer is cleared before the slide
            // goes.
            SetItemSlide(i, nullptr);
            ForgetSlide(slide);
            deleted = true;
        }
    }
    if (deleted) {
        // From the back, so a removal does not shift items still to be visited: with 1 and 3
        // emptied, 3 goes first and 1 keeps its place.
        for (int i = GetCount() - 1; i >= 0; --i)
            if (!GetItemSlide(i, false))
                DeleteItem(i);
        Commit();
    }
    // Also needed when nothing was deleted, because the worker was stopped at the top.
    RefreshThumbnails(true, true);
}

// ---- Writing back ----

void CPanelMainList::WriteToAlbum(CAlbum& album)
{
    album.RemoveAllSlides();
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        if (const CSlide* slide = GetItemSlide(i, false))
            album.AddSlide(*slide);
    QString name;
    double seconds = 0.0;
    if (GetEndTransition(&name, &seconds))
        album.SetTransition(&name, &seconds);
}

void CPanelMainList::Commit()
{
    if (!m_album)
        return;
    // The album is written first, so that whoever is notified below finds the new slides in it.
    // Without an album the edits stay in the list alone.
    WriteToAlbum(*m_album);
    m_album->NotifyChanged();
    if (CProject* project = CurrentProject())
        project->GetMenu()->RebindMenuItems(3);
    NotifyDocument(kHintSlides);
}

void CPanelMainList::NotifyDocument(int hint)
{
    UpdateAllViews(hint, static_cast<CPanelMainList*>(this));
}

void CPanelMainList::OnUpdate(int hint, void* sender)
{
    // The list skips its own notifications. The comparison is between void pointers, so
    // NotifyDocument has to convert from this same class: a pointer to another base of the object
    // could hold a different address.
    if (sender == static_cast<CPanelMainList*>(this))
        return;
    // An editor still open over the items would write into the model that replaced its own.
    if (hint == kHintReload || hint == kHintStructure || hint == kHintSlidesInPlace)
        CInPlaceEditor::DropAll(GetListWindow());
    // These two hints rebuild the list from the current album, while the in-place hint keeps the
    // items and copies only the contents of their slides. Other hints change nothing here.
    if (hint == kHintReload || hint == kHintStructure) {
        m_album = GetCurrentAlbum();
        Reload();
    } else if (hint == kHintSlidesInPlace) {
        m_album = GetCurrentAlbum();
        SyncFromAlbum();
        UpdateItems(false);
    }
}

void CPanelMainList::LetGo()
{
    CInPlaceEditor::DropAll(GetListWindow());
    // With the album cleared first, Reload empties the list and stops there; nothing is written
    // back.
    m_album = nullptr;
    Reload();
}

void CPanelMainList::Reload()
{
    StopThumbnails();
    DeleteAllItems();
    if (!m_album)
        return;
    int index = 0;
    // The slides are added without a commit. Committing here would write the half-filled list over
    // the very album being read. The index advances only for slides that went in, so the order has
    // no gaps.
    for (const auto& slide : m_album->GetSlides())
        if (AddSlide(slide->Clone(), index, false))
            ++index;
    RefreshThumbnails(true, true);
}

void CPanelMainList::SyncFromAlbum()
{
    StopThumbnails();
    if (!m_album) {
        DeleteAllItems();
        return;
    }
    // Only positions present on both sides are copied; items are neither added nor removed. The
    // slide objects stay the same, so the items' pointers to them remain valid.
    const int count = std::min(GetCount(), m_album->GetSlideCount());
    for (int i = 0; i < count; ++i) {
        CSlide* slide = GetItemSlide(i, false);
        const CSlide* source = m_album->GetSlide(i);
        if (!slide || !source)
            continue;
        slide->CopyFrom(*source);
        slide->SetContainer(this);
    }
}

void CPanelMainList::UpdateItems(bool force)
{
    bool needed = force;
    const int count = GetCount();
    // The call stands before the "or" on purpose: the other way round, the first change would keep
    // the remaining items from being updated.
    for (int i = 0; i < count; ++i)
        needed = UpdateItem(i, force) || needed;
    if (needed)
        RefreshThumbnails(true, true);
}

// ---- Thumbnails ----

void CPanelMainList::RebuildImageList()
{
    // The order of these five is fixed: items refer to them by number through the kImage
    // constants, and the thumbnails come after them.
    CThumbImageList& images = m_worker->GetImageList();
    images.Clear();
    images.Add(ListImage(kPicturePending));
    images.Add(ListImage(kPictureNoThumb));
    images.Add(ListImage(kPictureNoMedia));
    ThumbDecoration sound;
    sound.hasSound = true;
    images.Add(DecorateThumb(ListImage(kPictureNoMedia), sound));
    images.Add(MakeSlotImage(false));
}

void CPanelMainList::RefreshThumbnails(bool enable, bool rebuild)
{
    StopThumbnails();
    if (!enable || !IsThumbnailView())
        return;
    // A rebuild clears the image list, so each item's old image number would point at nothing or
    // at a wrong picture. All slides go back to a placeholder until the worker delivers.
    if (rebuild) {
        RebuildImageList();
        SetImageList(&m_worker->GetImageList());
        const int count = GetCount();
        for (int i = 0; i < count; ++i) {
            const CSlide* slide = GetItemSlide(i, false);
            if (!slide)
                continue;
            if (slide->CountItems() > 0)
                SetItemImage(i, kImagePending);
            else
                SetItemImage(i, slide->m_sound.IsEmpty() ? kImageNoMedia : kImageNoMediaSound);
        }
    }
    StartThumbnails(GetOwnerWindow());
}

void CPanelMainList::StartThumbnails(QObject* owner)
{
    // Covers a start without a rebuild, as after a paste, when the placeholders may not have been
    // made yet.
    if (m_worker->GetImageList().Count() < kFirstThumbImage) {
        RebuildImageList();
        SetImageList(&m_worker->GetImageList());
    }
    CExtThumbMgr::PathMap paths;
    std::map<std::uint32_t, CExtThumbMgr2::Item> items;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        if (const CSlide* slide = GetItemSlide(i, true)) {
            // The item's index is the key, and OnThumbReady uses it to find the item again.
            paths[std::uint32_t(i)] = slide->GetFilePath();
            items[std::uint32_t(i)] = {paths[std::uint32_t(i)], DecorationOf(*slide)};
        }
    }
    // The worker reads the items without a lock, so they are exchanged only while it stands still.
    m_worker->Stop();
    m_worker->SetItems(std::move(items));
    m_worker->StartPaths(owner, kImageNoThumb, paths);
}

void CPanelMainList::StopThumbnails()
{
    m_worker->Stop();
}

void CPanelMainList::OnThumbReady(int index, int image)
{
    // A result for an index the list no longer has is dropped.
    if (index >= 0 && index < GetCount())
        SetItemImage(index, image);
}

// ---- Clipboard ----

void CPanelMainList::CopyToClipboard()
{
    std::vector<CSlide*> slides;
    GetSlides(slides, true);
    if (slides.empty())
        return;
    // The clipboard takes ownership of the data, hence the release. An empty selection returned
    // above and leaves the clipboard as it was.
    QGuiApplication::clipboard()->setMimeData(MakeAlbumItemsData(slides).release());
}

void CPanelMainList::Paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    int added = 0;
    const QString format = QString::fromLatin1(kAlbumItemsFormat);
    // The application's own format goes before file URLs when both are there. If its data cannot
    // be read, nothing is pasted and the URLs are not tried.
    if (data->hasFormat(format)) {
        std::vector<std::unique_ptr<CSlide>> slides;
        if (!ReadAlbumItems(data->data(format), slides))
            return;
        for (auto& slide : slides)
            if (AddSlide(std::move(slide), -1, false))
                ++added;
    } else if (data->hasUrls()) {
        const FileBatch batch(*this);
        for (const QString& path : CCtrlListFile::LocalFiles(data))
            if (AddUserFile(path, -1))
                ++added;
    }
    if (added == 0)
        return;
    Commit();
    if (IsThumbnailView()) {
        // Slides appended at the end do not stop the worker in AddSlide, but it knows only the
        // items it was started with, so it starts again with the new ones.
        StopThumbnails();
        StartThumbnails(GetOwnerWindow());
    }
}

bool CPanelMainList::CanPaste() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Looks at the formats only, so a paste can still add nothing, for instance when the URLs name
    // files of other kinds.
    return data && (data->hasFormat(QString::fromLatin1(kAlbumItemsFormat)) || data->hasUrls());
}

// ---- Selection and menu ----

int CPanelMainList::GetFirstSelected()
{
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        if (IsSelected(i))
            return i;
    return -1;
}

CSlide* CPanelMainList::GetFirstSelectedSlide()
{
    const int index = GetFirstSelected();
    return index < 0 ? nullptr : GetItemSlide(index, false);
}

void CPanelMainList::UseAsMenuPicture()
{
    const CSlide* slide = GetFirstSelectedSlide();
    const CAlbumItem* item = slide ? slide->GetMainItem() : nullptr;
    CProject* project = CurrentProject();
    if (!item || !m_album || !project)
        return;
    CProjMenu* menu = project->GetMenu();
    CAlbumGrp* group = m_album->GetGroup();
    // The menu's flags decide who gets the picture: the group with 1 and not 2, the album whenever
    // 2 is set. With neither, nothing changes and nobody is notified.
    if (menu->HasFlags(1) && !menu->HasFlags(2)) {
        if (!group)
            return;
        group->SetMenuPicture(item->GetPath());
    } else if (menu->HasFlags(2)) {
        m_album->SetMenuPicture(item->GetPath());
        // A group with this one album gives up its own picture, so one set earlier does not linger
        // beside the album's.
        if (group && group->GetAlbumCount() == 1)
            group->SetMenuPicture(QString());
    } else {
        return;
    }
    // A change of the project: the document is modified and can undo it.
    m_album->NotifyChanged();
    // The same notifications as in Commit, but without rewriting the slides, which have not
    // changed.
    menu->RebindMenuItems(3);
    NotifyDocument(kHintSlides);
}

void CPanelMainList::CollectMatching(const std::function<bool(const CSlide&, const CSlide&)>& predicate,
                                     const CAlbum& album, std::vector<int>& indices)
{
    // Compares position by position over the shorter of the two: 5 items against 3 slides tests 0
    // to 2. Matches are appended to the vector.
    const int count = std::min(GetCount(), album.GetSlideCount());
    for (int i = 0; i < count; ++i) {
        const CSlide* mine = GetItemSlide(i, false);
        const CSlide* theirs = album.GetSlide(i);
        if (mine && theirs && predicate(*mine, *theirs))
            indices.push_back(i);
    }
}

std::unique_ptr<CCtrlMenu> CPanelMainList::BuildContextMenu(int index)
{
    auto menu = std::make_unique<CCtrlMenu>();
    if (!menu->LoadMenuId(kContextMenu))
        return nullptr;
    menu->LoadToolBar(kContextMenuPictures);
    // Commands are only ever switched off here, so the tests below can overlap in any order, and
    // one that the menu does not contain is passed over.
    auto grey = [&menu](int command) {
        const auto [owner, position] = menu->FindItem(command);
        if (owner)
            owner->Menu()->actions().at(position)->setEnabled(false);
    };
    const CSlide* slide = GetItemSlide(index, false);
    if (!slide || !slide->GetMainItem()) {
        for (int command : {kCmdMenuPicture, kCmdResetPanZoom, kCmdRandomPanZoom, kCmdMultiPicture})
            grey(command);
    } else {
        CProject* project = CurrentProject();
        if (!project || !project->GetMenu()->HasFlags(0))
            grey(kCmdMenuPicture);
    }
    // Both commands need at least two selected slides.
    if (GetSelectedCount() < 2) {
        grey(kCmdShuffle);
        grey(kCmdMultiPicture);
    }
    // The slide dialogs' commands, while their windows are missing.
    const ISlideDialogs* dialogs = GetShellServices().slideDialogs.get();
    if (!dialogs)
        grey(kCmdSlideSettings);
    if (!dialogs || !dialogs->HasMultiPicture())
        grey(kCmdMultiPicture);
    return menu;
}

void CPanelMainList::ShowContextMenu(int index, const QPoint& globalPos)
{
    // The menu is held until the function ends, because the chosen action is still looked at after
    // the popup has closed.
    const std::unique_ptr<CCtrlMenu> menu = BuildContextMenu(index);
    CCtrlMenu* popup = menu ? menu->PopupAt(0) : nullptr;
    if (!popup)
        return;
    const QAction* chosen = popup->Menu()->exec(globalPos);
    const int command = CCtrlMenu::CommandOf(chosen);
    if (command == 0)
        return;
    // The list does not carry out the command itself; it goes to the panel's command routing.
    if (CCmdTarget* panel = CommandTargetOf(GetPanelWindow()))
        panel->OnCmdMsg(command, nullptr);
}
