/*
 * Shows an album's slides as a list, either as thumbnails or as a report with file, duration and
 * effect columns, and lets the user sort, edit, select, drop and delete them. The inner slide list
 * turns the generic item operations of CPanelMainList into calls on this view, whose rows carry
 * the slide pointers as item data. User changes go to the row or the slide first and then through
 * Commit, which hands them to the base list. Thumbnails come from a worker that knows items by
 * position, so it is stopped before the rows are rebuilt and started or refreshed afterwards.
 */
#include "app/PanelMainThumb.h"

#include "app/PanelOvervw.h"
#include "controls/CtrlListHeader.h"
#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "media/AnyDecoder.h"
#include "platform/LangPack.h"
#include "platform/PostMessage.h"
#include "util/AppContext.h"
#include "util/NumberRange.h"
#include "util/PathUtil.h"
#include "util/UiText.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QGuiApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <numeric>

namespace {

constexpr unsigned kTextNoMediaName = 10255;
constexpr unsigned kTextNoMediaType = 10263;
constexpr unsigned kTextEmptyList = 10306;
// The headings, formats and widths are parallel arrays indexed by the column constants, so a new
// or moved column must change in all three together.
constexpr unsigned kHeadings[] = {10323, 10324, 10325, 10320, 10322, 10321};
constexpr int kFormats[] = {CListCtrl::FormatLeft, CListCtrl::FormatRight, CListCtrl::FormatLeft,
                            CListCtrl::FormatLeft, CListCtrl::FormatLeft, CListCtrl::FormatLeft};
constexpr int kWidths[] = {100, 60, 75, 105, 100, 60};
// Room around a cell's text and a heading's text with its sort arrow; the name column
// keeps at least its first width.
constexpr int kCellRoom = 12;
constexpr int kHeadingRoom = 30;
// Equals the first entry of kWidths; FitFirstColumn uses it as the lower limit when the other
// columns take up the room.
constexpr int kMinNameWidth = 100;
constexpr int kPictureEmptyIcon = 183;
constexpr int kSmallIcon = 16;
constexpr int kTransitionKind = 0;
constexpr int kEffectLines = 10;

QString DurationText(double seconds)
{
    return QLocale().toString(seconds, 'f', 2);
}

// The user's decimal separator, '.' when the locale gives none.
QChar DecimalSeparator()
{
    // Reduced to one character, because the edit mask in EditCellAt has a single place for it.
    const QString separator = QLocale().decimalPoint();
    return separator.isEmpty() ? QLatin1Char('.') : separator.front();
}

std::int64_t FileSize(const QString& path)
{
    // A missing file or a folder counts as 0 bytes, so sorting by size still gives such a row a
    // value.
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// The date a picture was taken (else its file's time), or nothing.
std::optional<std::int64_t> PictureDate(const QString& path)
{
    std::int64_t time = 0;
    if (path.isEmpty() || !GetExifDate(path, &time))
        return std::nullopt;
    return time;
}

QString DateText(const QString& path)
{
    const auto time = PictureDate(path);
    // A file without a date gives an empty cell, not the text of the epoch.
    if (!time)
        return QString();
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(*time), QLocale::ShortFormat);
}

QString TypeName(const QString& path)
{
    // Looks at the extension alone and does not open the file, which keeps filling and sorting
    // long lists cheap. The database object is shared by later calls.
    static const QMimeDatabase mimes;
    return mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).comment();
}

// Three-way comparison that orders items without a value first, consistently.
template <class T>
int CompareOptional(const std::optional<T>& a, const std::optional<T>& b)
{
    // With a value missing, the presence flags are subtracted: missing against present gives 0 - 1
    // = -1, two missing give 0. Treating two missing values as equal is what keeps the ordering
    // valid for the sort.
    if (!a || !b)
        return int(bool(a)) - int(bool(b));
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

} // namespace

// The pictures of the icon view: the images of the slide list's thumbnail worker, drawn as
// they are.
class CPanelMainThumb::CWorkerImages : public IListImages {
public:
    // The source is borrowed, not owned, and may be null; Draw then reports that it drew nothing.
    void SetSource(const CThumbImageList* source) { m_source = source; }
    QSize ImageSize() const override { return QSize(kThumbSize, kThumbSize); }
    bool Draw(QPainter& painter, int index, QPoint at) const override
    {
        const QImage image = m_source ? m_source->Image(index) : QImage();
        // False tells the caller that no picture exists for this index, for instance while the
        // worker has not delivered it.
        if (image.isNull())
            return false;
        painter.drawImage(at, image);
        return true;
    }

private:
    const CThumbImageList* m_source = nullptr;
};

// The slides of the view: the slide list base over the view's items, whose parameter holds
// the slide.
class CPanelMainThumb::CSlides : public CPanelMainList {
public:
    explicit CSlides(CPanelMainThumb& view) : m_view(view) {}
    // The worker is stopped in this destructor because, once it has run, the base can no longer
    // reach the overrides declared here.
    ~CSlides() override { StopThumbnails(); }

    int GetCount() override { return m_view.GetItemCount(); }
    int GetSelectedCount() override { return m_view.GetSelectedCount(); }
    bool UpdateItem(int index, bool force) override;
    QString GetItemText(int index) override { return m_view.GetItemText(index, ColName); }
    void SetItemText(int index, const QString& text) override { m_view.SetItemText(index, ColName, text); }
    void DeleteItem(int index) override
    {
        // The key has to go first: after the row is deleted, SlideAt(index) would give the slide
        // of the next row.
        if (const CSlide* slide = m_view.SlideAt(index))
            m_view.m_keys.remove(slide);
        m_view.DeleteItem(index);
    }
    bool IsSelected(int index) override
    {
        // Checks the range itself, so a caller may ask about an index that is no longer in the
        // list.
        return index >= 0 && index < m_view.GetItemCount() && m_view.GetItemState(index, StateSelected);
    }
    void SetSelected(int index, bool selected) override
    {
        m_view.SetItemState(index, selected ? StateSelected : 0, StateSelected);
    }
    void SetImageList(const CThumbImageList* images) override
    {
        // The worker's images are drawn straight from its list, so a new source needs a repaint
        // but no change to the items.
        m_view.m_thumbImages->SetSource(images);
        m_view.viewport()->update();
    }
    CSlide* GetItemSlide(int index, bool pendingOnly) override
    {
        // With pendingOnly set, a slide is handed out just while its item still carries the
        // pending mark, so items that already have a picture are passed over.
        if (pendingOnly && index >= 0 && index < m_view.GetItemCount() && m_view.GetItemImage(index) != kImagePending)
            return nullptr;
        return m_view.SlideAt(index);
    }
    void SetItemSlide(int index, CSlide* slide) override
    {
        // A slide put in another place (a shuffle) leaves the sorted order; one taken out does not.
        if (slide && slide != m_view.SlideAt(index))
            m_view.ClearSortMark();
        m_view.SetItemData(index, reinterpret_cast<quintptr>(slide));
    }
    void SetItemImage(int index, int image) override { m_view.SetItemImage(index, image); }
    void DeleteAllItems() override
    {
        // The order matters: the worker stops while the rows exist, then the rows, the remembered
        // paths and the base's own record of the slides are dropped together.
        StopThumbnails();
        m_view.DeleteAllItems();
        m_view.m_keys.clear();
        ForgetAllSlides();
    }
    QWidget* GetListWindow() override { return &m_view; }
    int InsertItem(CSlide* slide, int index, const QString& name, const QString& type, int image) override;
    QObject* GetOwnerWindow() override { return &m_view; }
    bool IsThumbnailView() override { return m_view.IsIconView(); }
    int GetEmptySlideImage(bool hasSound) override
    {
        // The two views index different image lists, so the empty picture's number of one view
        // would show a wrong image in the other.
        return m_view.IsIconView() ? CPanelMainList::GetEmptySlideImage(hasSound) : m_view.m_emptyIcon;
    }
    QWidget* GetPanelWindow() override { return m_view.parentWidget(); }
    // The order shown is the album's again: no column sorts it.
    void Reload() override
    {
        m_view.ClearSortMark();
        CPanelMainList::Reload();
    }

    // Video slides refit their durations first.
    void Commit() override;
    // The report view shows each file's small icon.
    void RefreshThumbnails(bool enable, bool rebuild) override;

private:
    CPanelMainThumb& m_view;
};

// Builds the header and columns, the effect name lists and the small icons, and then connects the
// list's signals to the handlers. The columns are inserted after SetHeaderCtrl so that they go to
// the custom header.
CPanelMainThumb::CPanelMainThumb(QWidget* panel)
    : CCtrlListFile(panel), m_header(new CCtrlListHeader(this)), m_thumbImages(std::make_unique<CWorkerImages>()),
      m_slides(std::make_unique<CSlides>(*this))
{
    setObjectName(QStringLiteral("PanelMainThumb"));
    SetDlgCtrlID(kId);
    SetHeaderCtrl(m_header);
    SetShowSelAlways(true);
    SetFullRowSelect(true);
    SetAutoArrange(true);
    SetPrompt(LoadUiText(kTextEmptyList));
    setAcceptDrops(true);
    for (int c = 0; c < ColCount; ++c)
        InsertColumn(c, LoadUiText(kHeadings[c]), kFormats[c], kWidths[c]);
    // This is the same range of columns that SortByColumn accepts.
    for (int c = ColName; c <= ColDate; ++c)
        m_header->SetItemExFlags(c, 2);
    if (CEffectMgr* effects = GetAppContext().GetEffectMgr()) {
        const int count = effects->GetEffectCount(kTransitionKind, true);
        for (int i = 0; i < count; ++i) {
            if (CEffect* effect = effects->GetEffectByKind(kTransitionKind, i)) {
                // Both name lists grow in the same step, so one index serves both: the internal
                // name is stored in the slide, the display name is shown and chosen in the cell.
                m_effectNames << effect->GetName();
                m_effectDisplayNames << effect->GetDisplayName();
            }
        }
    }
    // The small list begins with the icon for slides without a file; SmallIconFor appends one icon
    // for each new file type later.
    m_smallImages.Create(kSmallIcon, kSmallIcon);
    const QImage empty = platform::LangPack::Instance().Picture(kPictureEmptyIcon);
    m_emptyIcon = m_smallImages.Add(empty.isNull() ? QImage(kSmallIcon, kSmallIcon, QImage::Format_ARGB32_Premultiplied)
                                                   : empty.scaled(kSmallIcon, kSmallIcon, Qt::KeepAspectRatio,
                                                                  Qt::SmoothTransformation));
    SetImageList(m_thumbImages.get(), ImagesNormal);
    SetImageList(&m_smallImages, ImagesSmall);

    connect(this, &CListCtrl::ColumnClick, this, [this](int column) { SortByColumn(column); });
    connect(this, &CListCtrl::Clicked, this, [this](int item, const QPoint&) { OnClicked(item); });
    connect(this, &CListCtrl::RightClicked, this, [this](int item, const QPoint& point) { OnRightClicked(item, point); });
    connect(this, &CCtrlList::EndLabelEdit, this, &CPanelMainThumb::OnEndLabelEdit);
}

// The worker stops before the rows it refers to are removed. The slide list is released here by
// hand because it holds a reference to this view and must go while the view's members still exist.
CPanelMainThumb::~CPanelMainThumb()
{
    m_slides->StopThumbnails();
    DeleteAllItems();
    m_slides.reset();
}

CPanelMainList& CPanelMainThumb::Slides()
{
    return *m_slides;
}

void CPanelMainThumb::SetListView(View view)
{
    // The widths are fitted anew because the fitting methods return early outside the report view,
    // so they may be out of date when it comes back. The size and date cells are filled by
    // RefreshThumbnails, not here.
    SetView(view);
    FitColumns();
}

CSlide* CPanelMainThumb::SlideAt(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    // The row keeps the slide's address as a plain number. Removing rows therefore leaves the
    // slides alive, which SortByColumn relies on. The result may be null even for a valid row.
    return reinterpret_cast<CSlide*>(GetItemData(index));
}

// ---- Item operations ----

int CPanelMainThumb::CSlides::InsertItem(CSlide* slide, int index, const QString& name, const QString& type, int image)
{
    // An index outside 0 to count means append: with 5 items, both -1 and 9 become 5.
    const int count = m_view.GetItemCount();
    if (index < 0 || index > count)
        index = count;
    const QString path = slide ? slide->GetFilePath() : QString();
    // The caller's image number belongs to the thumbnail view; the report view replaces it with
    // one from the small icon list.
    if (!m_view.IsIconView())
        image = path.isEmpty() ? m_view.m_emptyIcon : m_view.SmallIconFor(path);
    const int item = m_view.InsertItem(index, name, image);
    if (item < 0)
        return -1;
    // The new row need not fit the sorted order, so the header's arrow would be wrong from here
    // on.
    m_view.ClearSortMark();
    m_view.SetItemText(item, ColType, type);
    m_view.SetItemData(item, reinterpret_cast<quintptr>(slide));
    if (slide) {
        slide->SetContainer(this);
        // The path is remembered with the slide so that UpdateItem can later tell whether the
        // slide's file has changed.
        m_view.m_keys.insert(slide, path);
        // Size and date read the file: only where they are seen.
        if (!m_view.IsIconView())
            m_view.FillFileColumns(item, path);
        m_view.FillColumns(item, *slide);
    }
    return item;
}

void CPanelMainThumb::FillFileColumns(int index, const QString& path)
{
    // A slide without a file gets blank cells; a path whose file is missing shows the text for
    // size 0.
    SetItemText(index, ColSize, path.isEmpty() ? QString() : FormatFileSize(FileSize(path)));
    SetItemText(index, ColDate, DateText(path));
    ScheduleColumnFit();
}

void CPanelMainThumb::FillColumns(int index, const CSlide& slide)
{
    double display = 0.0;
    slide.GetDurations(&display, nullptr, nullptr);
    // Takes duration and effect from the slide, not from the cells, so calling this also puts back
    // the right text after a rejected edit.
    SetItemText(index, ColDuration, DurationText(display));
    SetItemText(index, ColEffect, EffectText(slide));
    ScheduleColumnFit();
}

QString CPanelMainThumb::EffectText(const CSlide& slide) const
{
    // With no effects loaded the cell stays blank. Otherwise an empty effect name shows the first
    // effect of the list, and a name the list does not know gives a blank cell.
    if (m_effectNames.isEmpty())
        return QString();
    const QString name = slide.GetEffect();
    if (name.isEmpty())
        return m_effectDisplayNames.front();
    const qsizetype at = m_effectNames.indexOf(name);
    return at < 0 ? QString() : m_effectDisplayNames[at];
}

int CPanelMainThumb::SmallIconFor(const QString& path)
{
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // Icons are cached by MIME type, so a hundred pictures of one type add a single image to the
    // list and later rows reuse its index.
    const auto known = m_smallIconByType.constFind(type.name());
    if (known != m_smallIconByType.constEnd())
        return *known;
    // Falls back in steps: the type's own theme icon, its generic theme icon, then the platform's
    // plain file icon.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    const int index = m_smallImages.Add(icon.pixmap(kSmallIcon, kSmallIcon).toImage());
    m_smallIconByType.insert(type.name(), index);
    return index;
}

// Brings one row up to date with its slide. The file-related cells are rewritten just when the
// path differs from the remembered one or force is set; duration and effect are refreshed each
// time. The result tells the caller whether a thumbnail has to be made.
bool CPanelMainThumb::CSlides::UpdateItem(int index, bool force)
{
    CSlide* slide = m_view.SlideAt(index);
    if (!slide)
        return false;
    const QString path = slide->GetFilePath();
    const bool iconView = m_view.IsIconView();
    bool needsThumb = false;
    if (m_view.m_keys.value(slide) != path || force) {
        m_view.m_keys.insert(slide, path);
        if (path.isEmpty()) {
            m_view.SetItemText(index, ColName, LoadUiText(kTextNoMediaName));
            m_view.SetItemText(index, ColType, LoadUiText(kTextNoMediaType));
            m_view.SetItemText(index, ColSize, QString());
            // A slide with no file still differs by whether it has sound, as the thumbnail view
            // may show another picture for it.
            m_view.SetItemImage(index, GetEmptySlideImage(!slide->m_sound.IsEmpty()));
        } else {
            m_view.SetItemText(index, ColName, GetFileNamePart(path));
            m_view.SetItemText(index, ColType, TypeName(path));
            if (iconView) {
                // The pending mark makes GetItemSlide hand this slide to a caller that asks for
                // unfinished items; the report view needs no worker and gets its icon at once.
                m_view.SetItemImage(index, kImagePending);
                needsThumb = true;
            } else {
                m_view.SetItemImage(index, m_view.SmallIconFor(path));
            }
        }
        if (!iconView)
            m_view.FillFileColumns(index, path);
    }
    m_view.FillColumns(index, *slide);
    // Forced updates report true even in the report view or for a slide without a file.
    return force || needsThumb;
}

bool CPanelMainThumb::GetItemPath(int item, QString& path) const
{
    const CSlide* slide = SlideAt(item);
    // The path is overwritten in every case, so after a false result it is empty and does not hold
    // an older value.
    path = slide ? slide->GetFilePath() : QString();
    return !path.isEmpty();
}

// ---- Writing back and thumbnails ----

void CPanelMainThumb::CSlides::Commit()
{
    const int count = m_view.GetItemCount();
    for (int i = 0; i < count; ++i) {
        CSlide* slide = m_view.SlideAt(i);
        // Rows are rewritten just where the call reports a new duration. This runs before the base
        // commit so that the album receives the fitted values.
        if (slide && slide->FitDurationToVideo(-1))
            m_view.FillColumns(i, *slide);
    }
    CPanelMainList::Commit();
}

void CPanelMainThumb::CSlides::RefreshThumbnails(bool enable, bool rebuild)
{
    // The base goes first because the image numbers set below must be the last word in the report
    // view; in the thumbnail view its result stands.
    CPanelMainList::RefreshThumbnails(enable, rebuild);
    if (!enable || m_view.IsIconView())
        return;
    const int count = m_view.GetItemCount();
    for (int i = 0; i < count; ++i) {
        const CSlide* slide = m_view.SlideAt(i);
        const QString path = slide ? slide->GetFilePath() : QString();
        m_view.SetItemImage(i, path.isEmpty() ? m_view.m_emptyIcon : m_view.SmallIconFor(path));
        // Fills the size and date cells that InsertItem and UpdateItem skip in the thumbnail view,
        // so the report is complete after a change of view.
        m_view.FillFileColumns(i, path);
    }
    m_view.FitColumns();
}

// ---- Edit commands ----

void CPanelMainThumb::CopyToClipboard()
{
    m_slides->CopyToClipboard();
}

void CPanelMainThumb::Paste()
{
    m_slides->Paste();
}

bool CPanelMainThumb::OnUpdatePaste() const
{
    return m_slides->CanPaste();
}

void CPanelMainThumb::DeleteSelected()
{
    m_slides->DeleteSelected();
}

void CPanelMainThumb::AddFiles(const QStringList& paths)
{
    DropFiles(paths);
}

void CPanelMainThumb::DropFiles(const QStringList& paths)
{
    // In the report view InsertItem has already set the icons and file columns, so thumbnails are
    // refreshed in the icon view alone, and not when nothing was added.
    if (m_slides->AddUserFiles(paths, -1) > 0 && IsIconView())
        m_slides->RefreshThumbnails(true, false);
}

// ---- Commands ----

bool CPanelMainThumb::OnCmdMsg(int id, CCmdUI* ui)
{
    // Other commands are left to the next handler. With a ui object the call merely sets the
    // command's enabled state; without one it runs the command.
    if (id != kCopy && id != kCut && id != kPaste && id != kSelectAll)
        return false;
    if (ui)
        ui->Enable(IsCommandEnabled(id));
    else
        RunEditCommand(id);
    return true;
}

// ---- Sorting ----

void CPanelMainThumb::SortByColumn(int column)
{
    // Effect and duration columns do not sort; a click on their headings ends here.
    if (column < ColName || column > ColDate)
        return;
    bool ascending = true;
    const int sorted = m_header->GetSortColumn(&ascending);
    // A second click on the sorted column reverses it, while another column starts ascending: size
    // ascending, then size again gives descending, then name gives ascending.
    ascending = sorted == column ? !ascending : true;

    // A full copy of a row plus its sort keys. The texts and image are needed because the rows are
    // deleted and built again below. Keys of a slide without a file stay unset, so those rows come
    // first ascending and last descending.
    struct Row {
        CSlide* slide;
        QStringList texts;
        int image;
        std::optional<QString> name;
        std::optional<std::int64_t> size;
        std::optional<QString> type;
        std::optional<std::int64_t> date;
    };
    std::vector<Row> rows;
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        Row row{SlideAt(i), {}, GetItemImage(i), {}, {}, {}, {}};
        for (int c = 0; c < ColCount; ++c)
            row.texts << GetItemText(i, c);
        const QString path = row.slide ? row.slide->GetFilePath() : QString();
        if (!path.isEmpty()) {
            row.name = GetFileNamePart(path);
            row.size = FileSize(path);
            row.type = TypeName(path);
            // The date may require opening the picture, so it is read for a sort by date alone.
            if (column == ColDate)
                row.date = PictureDate(path);
        }
        rows.push_back(std::move(row));
    }
    auto compare = [column](const Row& a, const Row& b) {
        switch (column) {
        case ColName: return CompareOptional(a.name, b.name);
        case ColSize: return CompareOptional(a.size, b.size);
        case ColType: return CompareOptional(a.type, b.type);
        default: return CompareOptional(a.date, b.date);
        }
    };
    // Stable: equal keys keep their order either way.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const int c = compare(a, b);
        // Descending swaps the test instead of negating it: !(c < 0) would be true for equal keys,
        // which breaks the strict ordering std::stable_sort requires.
        return ascending ? c < 0 : c > 0;
    });
    // The worker must not deliver into rows that are being replaced. The view's own DeleteAllItems
    // is used, not the slide list's, because that one would also forget the slides and their
    // paths.
    m_slides->StopThumbnails();
    DeleteAllItems();
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row& row = rows[std::size_t(i)];
        // Inserts through the view directly; the slide list's InsertItem would clear the sort mark
        // and read the file details again.
        InsertItem(i, row.texts.value(0), row.image);
        for (int c = 1; c < ColCount; ++c)
            SetItemText(i, c, row.texts.value(c));
        SetItemData(i, reinterpret_cast<quintptr>(row.slide));
    }
    // Set after the rows are back, then the new order is committed to the album and, in the icon
    // view, the thumbnails start over with the new positions.
    m_header->SetSortColumn(column, ascending);
    m_slides->Commit();
    if (IsIconView())
        m_slides->StartThumbnails(this);
}

// ---- In-place editing ----

bool CPanelMainThumb::EditCellAt(int item, int column)
{
    // Opens an editor on one cell and returns whether it did. Effects are chosen from a list,
    // durations typed into a masked field; a video's duration cannot be edited because Commit fits
    // it to the video. The entered text arrives in OnEndLabelEdit.
    const CSlide* slide = SlideAt(item);
    if (!slide || GetView() != ViewReport)
        return false;
    if (column == ColEffect) {
        const int current = int(m_effectDisplayNames.indexOf(GetItemText(item, ColEffect)));
        return EditCellWithComboArray(item, column, m_effectDisplayNames, current, kEffectLines) != nullptr;
    }
    if (column == ColDuration && !slide->IsVideo()) {
        double display = 0.0;
        slide->GetDurations(&display, nullptr, nullptr);
        // The mask allows up to nine digits, the user's decimal separator and two decimals; with a
        // comma it reads #########,##.
        const QString mask = QStringLiteral("#########%1##").arg(DecimalSeparator());
        return EditCell(item, column, DurationText(display), mask) != nullptr;
    }
    return false;
}

void CPanelMainThumb::OnEndLabelEdit(int item, int column, const QString& text, int endingKey)
{
    // An edit ended by this key is dropped before the cell or the slide is touched.
    if (endingKey == 27)
        return;
    CSlide* slide = SlideAt(item);
    if (!slide)
        return;
    SetItemText(item, column, text);
    // Only a value that really changes is written and committed.
    bool changed = false;
    if (column == ColEffect) {
        const qsizetype at = m_effectDisplayNames.indexOf(text);
        // Text that matches no effect gives -1 and changes nothing; FillColumns below then
        // restores the cell.
        if (at >= 0 && slide->GetEffect() != m_effectNames[at]) {
            slide->SetEffect(m_effectNames[at]);
            changed = true;
        }
    } else if (column == ColDuration) {
        bool ok = false;
        // Read in the user's locale first and then with the plain C format, so a dot may still be
        // accepted where the locale uses a comma.
        double seconds = QLocale().toDouble(text, &ok);
        if (!ok)
            seconds = QLocale::c().toDouble(text, &ok);
        // no longer than a duration box shows: the field's nine digits may hold more
        seconds = std::min(seconds, kSecondsRange.high);
        double display = 0.0;
        slide->GetDurations(&display, nullptr, nullptr);
        // Unreadable text, zero, negative numbers and the present duration are ignored. Entering
        // 0, for example, leaves the slide as it was and the old duration returns to the cell.
        if (ok && seconds > 0.0 && seconds != display) {
            slide->SetDisplayDuration(seconds);
            changed = true;
        }
    }
    // Replaces the typed text with the slide's real values, so an accepted 5 appears as 5 with two
    // decimals and a refused entry disappears.
    FillColumns(item, *slide);
    if (changed)
        m_slides->Commit();
}

void CPanelMainThumb::mousePressEvent(QMouseEvent* event)
{
    int column = -1;
    const int item = event->button() == Qt::LeftButton ? HitTestCell(event->position().toPoint(), &column) : -1;
    // Focus is read before the base handles the press, because the base may move it to the clicked
    // row and then a first click would already open the editor. Other mouse buttons leave item at
    // -1 and open none.
    const bool wasFocused = item >= 0 && GetItemState(item, StateFocused);
    CCtrlListFile::mousePressEvent(event);
    // The first click selects; a click on the focused row edits its effect or duration.
    if (wasFocused && (column == ColEffect || column == ColDuration))
        EditCellAt(item, column);
}

// ---- Clicks, keys, drops ----

void CPanelMainThumb::OnClicked(int item)
{
    // Extends a selection with Shift in the icon view. The range runs between the selection mark
    // and the clicked item in list order, both included, and items outside it are deselected: mark
    // 5 and a click on 2 select 2 to 5.
    if (!IsIconView() || item < 0 || !(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        return;
    const int mark = GetSelectionMark();
    if (mark < 0)
        return;
    const int from = std::min(mark, item), to = std::max(mark, item);
    for (int i = 0; i < GetItemCount(); ++i)
        m_slides->SetSelected(i, i >= from && i <= to);
}

void CPanelMainThumb::OnRightClicked(int item, const QPoint& point)
{
    if (item < 0)
        return;
    // In the report view the menu belongs to the name column; a right click on another cell does
    // nothing.
    if (!IsIconView()) {
        int column = -1;
        HitTestCell(point, &column);
        if (column != ColName)
            return;
    }
    // A right click inside the selection keeps it, so the menu can act on several slides. Outside
    // it, all items are deselected first (index -1 addresses them all) and the clicked one is
    // selected and focused.
    if (!m_slides->IsSelected(item)) {
        SetItemState(-1, 0, StateSelected);
        SetItemState(item, StateSelected | StateFocused, StateSelected | StateFocused);
    }
    setFocus();
    m_slides->ShowContextMenu(item, viewport()->mapToGlobal(point));
}

void CPanelMainThumb::keyPressEvent(QKeyEvent* event)
{
    // Delete with a modifier held is passed on to the base class.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        m_slides->DeleteSelected();
        return;
    }
    CCtrlListFile::keyPressEvent(event);
}

void CPanelMainThumb::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CPanelMainThumb::dragMoveEvent(QDragMoveEvent* event)
{
    // Accepted again during the move with the same test as on entry, so the two answers agree for
    // the whole drag.
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CPanelMainThumb::dropEvent(QDropEvent* event)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    DropFiles(files);
}

void CPanelMainThumb::ClearSortMark()
{
    // Column -1 stands for no sorted column, so the next click on any sortable heading starts
    // ascending.
    m_header->SetSortColumn(-1, true);
}

void CPanelMainThumb::OnItemsMoved()
{
    ClearSortMark();
    // The album takes the new order; the worker knew the items by their old places.
    m_slides->Commit();
    if (IsIconView())
        m_slides->RefreshThumbnails(true, false);
}

void CPanelMainThumb::OnDropOnTree(CTreeCtrl* tree, QTreeWidgetItem* item)
{
    // The overview takes the album the item names now; the move runs once the drag is over.
    if (auto* overview = qobject_cast<CPanelOvervwTree*>(tree))
        overview->PostSlidesDropped(item);
}

bool CPanelMainThumb::event(QEvent* event)
{
    if (const platform::MessageEvent* message = platform::AsMessage(event)) {
        // The message carries the worker's result to this widget through its event queue. Other
        // messages of this kind are consumed here too and do not reach the base class.
        if (message->Message() == kThumbReadyMessage)
            m_slides->OnThumbReady(int(message->WParam()), int(message->LParam()));
        return true;
    }
    return CCtrlListFile::event(event);
}

// ---- Painting and layout ----

void CPanelMainThumb::OnItemPostPaint(QPainter& p, int item)
{
    const CSlide* slide = SlideAt(item);
    // The stack of cards marks a slide that holds at least two items; others keep their plain
    // picture.
    if (!slide || slide->CountItems() < 2)
        return;
    QRect icon;
    if (!GetItemRect(item, icon, RectIcon))
        return;
    const bool iconView = IsIconView();
    const int card = iconView ? 20 : 12;
    if (!iconView)
        p.fillRect(icon, Qt::white);
    p.save();
    p.setPen(QColor(0x80, 0x80, 0x80));
    // Three cards in the lower right corner, each 2 pixels up and left of the one before.
    const QRect first(icon.right() - card + 1, icon.bottom() - card + 1, card, card);
    QRect top;
    for (int i = 0; i < 3; ++i) {
        top = first.translated(-2 * i, -2 * i);
        p.fillRect(top, Qt::white);
        // Shrunk by one pixel because a one pixel pen draws the right and bottom edges just
        // outside the rectangle's width and height.
        p.drawRect(top.adjusted(0, 0, -1, -1));
    }
    if (iconView) {
        QFont font = p.font();
        font.setPixelSize(11);
        p.setFont(font);
        p.setPen(Qt::black);
        // After the loop top is the last, uppermost card, so the item count lands on the one not
        // covered by others.
        p.drawText(top, Qt::AlignCenter | Qt::TextSingleLine, QString::number(slide->CountItems()));
    }
    p.restore();
}

void CPanelMainThumb::FitFirstColumn()
{
    if (GetView() != ViewReport)
        return;
    int others = 0;
    for (int c = 1; c < GetColumnCount(); ++c)
        others += GetColumnWidth(c);
    // The name column takes what the others leave: 600 pixels with 400 used gives 200, but 450
    // with 400 used gives the minimum of 100 and the list becomes wider than its window.
    SetColumnWidth(ColName, std::max(kMinNameWidth, viewport()->width() - others));
}

void CPanelMainThumb::FitColumns()
{
    // Cleared before the view check, so a direct call also cancels the work of a fit that is still
    // queued.
    m_fitPending = false;
    if (GetView() != ViewReport)
        return;
    // Each column as wide as its heading (with the sort arrow) and its widest cell; the
    // transition column fits every effect, so choosing one does not cut it.
    const QFontMetrics cells = fontMetrics();
    const QFontMetrics headings(m_header->font());
    const int count = GetItemCount();
    for (int c = ColSize; c < ColCount; ++c) {
        int width = headings.horizontalAdvance(LoadUiText(kHeadings[c])) + kHeadingRoom;
        if (c == ColEffect)
            for (const QString& name : m_effectDisplayNames)
                width = std::max(width, cells.horizontalAdvance(name) + kCellRoom);
        for (int i = 0; i < count; ++i)
            width = std::max(width, cells.horizontalAdvance(GetItemText(i, c)) + kCellRoom);
        SetColumnWidth(c, width);
    }
    // Comes last, as the name column's width depends on the widths just set.
    FitFirstColumn();
}

void CPanelMainThumb::ScheduleColumnFit()
{
    // Filling many rows asks for a fit each time; the flag merges these requests into one fit that
    // runs when control returns to the event loop. Measuring all cells after each row would make
    // long lists slow.
    if (m_fitPending || GetView() != ViewReport)
        return;
    m_fitPending = true;
    // Passing this as context drops the call if the view is destroyed first; the flag is tested
    // again because FitColumns may have run meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (m_fitPending)
            FitColumns();
    });
}

void CPanelMainThumb::resizeEvent(QResizeEvent* event)
{
    CCtrlListFile::resizeEvent(event);
    // A resize changes just the name column; the others depend on their texts and need no new
    // measuring.
    FitFirstColumn();
}

void CPanelMainThumb::scrollContentsBy(int dx, int dy)
{
    // Scrolling takes the keyboard focus, so that keys such as Delete go to this list afterwards.
    if (!hasFocus())
        setFocus();
    CCtrlListFile::scrollContentsBy(dx, dy);
}
