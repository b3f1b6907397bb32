/*
 * Lets the user add, replace, remove, reorder and adjust the items of a multi-picture slide on two
 * panels, of which the tab shows one at a time. The list panel works on clones and rebuilds the
 * slide's items from them after each change. The item panel points at the slide's own items and
 * writes its controls straight into them. Since a commit of the list replaces those items, the tab
 * reloads a panel before showing it. In both panels m_loading keeps the filling of controls from
 * being taken for user input.
 */
#include "dialogs/DlgMultiPicPic.h"

#include "editors/CtrlSlidePreview.h"
#include "controls/CtrlImgList.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlPrevNext.h"
#include "controls/CtrlRange.h"
#include "controls/CtrlSlider.h"
#include "controls/OwnerDrawButton.h"
#include "core/AlbumItem.h"
#include "core/ControlServices.h"
#include "core/Slide.h"
#include "dialogs/DlgMultiPic.h"
#include "render/MediaView.h"
#include "util/FontMgr.h"
#include "util/Folders.h"
#include "util/TimeText.h"
#include "util/UiText.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr unsigned kTextTitle = 10226;
constexpr unsigned kTextAdd = 10166;
constexpr unsigned kTextReplace = 10232;
constexpr unsigned kTextRemove = 10188;
constexpr unsigned kTextEdit = 10194;
constexpr unsigned kTextEmpty = 10287;
constexpr unsigned kTextPlaceholder = 10238;
constexpr unsigned kTextCrop = 10183;
constexpr unsigned kTextBack = 10191;
constexpr unsigned kTextBrightness = 10173;
constexpr unsigned kTextContrast = 10182;
constexpr unsigned kTextStart = 10247;
constexpr unsigned kTextLength = 10209;
constexpr unsigned kTextNone = 10214;
constexpr unsigned kTextPictures = 10158;
constexpr unsigned kTextVideos = 10163;
// Serves both the file dialog's filter and MakeItemForFile, so a file offered as a video also
// becomes a clip.
const QString kVideoExtensions = QStringLiteral("mpg;mpeg;avi;mov;mp4;m4v;3gp");
constexpr int kPictureEmptySlot = 194;

QString WithNumber(unsigned id, int number)
{
    return FormatUiText(id, QString::number(number));
}

CCtrlSlider* MakeSlider(QWidget* parent, int id)
{
    auto* slider = new CCtrlSlider(parent);
    slider->Create(parent, QRect(0, 0, 125, 20), id, 0, 0, CDlgMultiPicEff_Pic2::kMsgMarkerClicked);
    // The positions are hundredths: -100 to 100 stands for -1.0 to 1.0 in the item. The marker at
    // 0 brings the thumb back to the neutral value.
    slider->setRange(-100, 100);
    slider->AddMarker(0);
    slider->SetMarkerClickMovesThumb(true);
    slider->SetOwner(parent);
    return slider;
}

CCtrlLabel* MakeLabel(QWidget* parent, int id, const QString& text, unsigned style)
{
    auto* label = new CCtrlLabel(parent);
    label->SetDlgCtrlID(id);
    label->SetStyle(style);
    label->SetBkColor(Qt::white);
    label->SetText(text);
    return label;
}

int ToPosition(double value)
{
    // Rounds to the nearest position: 0.256 gives floor(26.1) = 26 and 3.0 is held at 100. NaN and
    // infinity become 0, because converting them to int is undefined.
    return std::isfinite(value) ? static_cast<int>(std::clamp(std::floor(value * 100.0 + 0.5), -100.0, 100.0)) : 0;
}

CDlgMultiPic* WizardOf(QWidget* widget)
{
    // Walks up the parents, since the panel sits several widgets below the wizard. Null when there
    // is no wizard above, which the caller has to check.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* wizard = qobject_cast<CDlgMultiPic*>(w))
            return wizard;
    return nullptr;
}

} // namespace

int BrowsePictureOrVideoFiles(QStringList& files)
{
    // Callers take a result below 1 as nothing chosen.
    return BrowseFilesInUserFolder(
        kUserPictures, {QStringLiteral("jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps"), kVideoExtensions},
        {LoadUiText(kTextPictures), LoadUiText(kTextVideos)}, files);
}

std::unique_ptr<CAlbumItem> MakeItemForFile(const QString& path)
{
    // Only the suffix decides and the file is not opened: "clip.MP4" becomes a clip, while a file
    // with an unknown suffix or none becomes a picture.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!suffix.isEmpty() && kVideoExtensions.split(QLatin1Char(';')).contains(suffix))
        return std::make_unique<CVideo>(path);
    return std::make_unique<CImage>(path);
}

// ---- The list panel ------------------------------------------------------------------------

// The slide's items as thumbnails, in a row that wraps; entries are reordered by dragging;
// Delete removes; an empty list says what to do. Every entry keeps its own album item
// (owned here): its path is the item's path.
class CDlgMultiPicEff_Pic1::CPicList : public CCtrlPicList {
public:
    explicit CPicList(CDlgMultiPicEff_Pic1* panel)
        : m_panel(panel)
    {
        SetStateBitmap(kImageEmpty, kPictureEmptySlot);
        Create(QRect(), panel, kIdList, 0);
        SetAutoArrange(true);
        setObjectName(QString::number(kIdList));
    }
    // Cleared here because a virtual call made from the base class destructor would no longer
    // reach the overrides of this class.
    ~CPicList() override { DeleteAllPictures(); }

    // Appends (row < 0) or inserts an entry for the item, which the list then owns.
    int AddEntry(std::unique_ptr<CAlbumItem> item, int row)
    {
        int index;
        // A placeholder has no file to load, so it gets an empty entry with its number as text.
        if (item->GetKind() == CAlbumItem::kindSample) {
            const QString text = WithNumber(kTextPlaceholder, static_cast<const CImageSamp&>(*item).m_number);
            index = InsertEmpty(&text, row);
        } else {
            // A file that is gone still keeps its entry (and shows the failed picture), so
            // committing never drops an item of the slide.
            index = InsertPicture(item->GetPath(), row, true);
            if (index < 0)
                index = InsertItem(row < 0 ? GetItemCount() : row, QFileInfo(item->GetPath()).fileName(), kImageLoading);
        }
        if (index < 0)
            return -1;
        // The item's address is the key that ties the row to its item. It is read before the move,
        // which leaves the pointer null. The key moves with the row's data, so it holds whatever
        // position the row has.
        const auto key = reinterpret_cast<quintptr>(item.get());
        m_items[key] = std::move(item);
        SetItemData(index, key);
        return index;
    }
    CAlbumItem* ItemAt(int row) const
    {
        // Null also for an entry whose item was freed: its data is 0, which is no key in the map.
        if (row < 0 || row >= GetItemCount())
            return nullptr;
        auto it = m_items.find(GetItemData(row));
        return it == m_items.end() ? nullptr : it->second.get();
    }
    // The entry's item is replaced by the new one (the old one is deleted).
    void SetEntryItem(int row, std::unique_ptr<CAlbumItem> item)
    {
        // The old key is still in the row's data, so the old item must be freed before the new key
        // is stored, or it would stay in the map without a row.
        FreeItemData(row);
        const auto key = reinterpret_cast<quintptr>(item.get());
        m_items[key] = std::move(item);
        SetItemData(row, key);
    }

    // The path belongs to the album item, so the base class may not set one of its own. Whoever
    // changes the picture of a row must therefore update the item too, as OnReplace does.
    void AddItemPath(int, const QString&) override {}
    void SetItemPath(int, const QString&) override {}
    void FreeItemData(int item) override
    {
        // The key is read from the row, so the item is erased first and the data cleared after.
        m_items.erase(GetItemData(item));
        SetItemData(item, 0);
    }
    const QString* GetItemPath(int item) const override
    {
        const CAlbumItem* entry = ItemAt(item);
        // The pointer leads into the item and holds only as long as the row keeps that item.
        // Placeholders have no path to give.
        return entry && entry->GetKind() != CAlbumItem::kindSample ? &entry->GetPath() : nullptr;
    }
    void DeleteSelected() override
    {
        CCtrlPicList::DeleteSelected();
        // The hint for an empty list covers the whole viewport, so all of it has to be repainted
        // when the last entry goes.
        if (GetItemCount() == 0)
            viewport()->update();
    }
    void DeleteAllPictures()
    {
        // The rows go before the items, so no row is left pointing at a deleted item.
        CCtrlPicList::DeleteAllPictures();
        m_items.clear();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Delete) {
            // Handled by the panel rather than the list, so that the effect's allowed count is
            // checked and the slide and preview follow.
            m_panel->OnRemove();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_panel->OnEdit();
            return;
        }
        CCtrlPicList::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        CCtrlPicList::paintEvent(event);
        // The hint is drawn over the list's own painting, so it has to come after the base class
        // call.
        if (GetItemCount() > 0)
            return;
        QPainter painter(viewport());
        painter.setFont(GetFontMgr().GetFont(5, 8, false, false));
        painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, LoadUiText(kTextEmpty));
    }
    void OnItemsMoved() override { m_panel->OnReordered(); }

private:
    CDlgMultiPicEff_Pic1* m_panel;
    std::map<quintptr, std::unique_ptr<CAlbumItem>> m_items;
};

CDlgMultiPicEff_Pic1::CDlgMultiPicEff_Pic1(QWidget* parent)
    : QWidget(parent)
{
    m_list = new CPicList(this);
    m_add = new CCtrlBtnMac(LoadUiText(kTextAdd), this);
    m_add->SetDlgCtrlID(kIdAdd);
    m_replace = new CCtrlBtnMac(LoadUiText(kTextReplace), this);
    m_replace->SetDlgCtrlID(kIdReplace);
    m_remove = new CCtrlBtnMac(LoadUiText(kTextRemove), this);
    m_remove->SetDlgCtrlID(kIdRemove);
    m_edit = new CCtrlBtnMac(LoadUiText(kTextEdit, UiTextEllipsis), this);
    m_edit->SetDlgCtrlID(kIdEdit);
    for (CCtrlBtnMac* button : {m_replace, m_remove, m_edit})
        button->setEnabled(false);
    // The file choice goes through a replaceable function, which fills the list and returns how
    // many files were chosen.
    m_chooser = [](QStringList& files) { return BrowsePictureOrVideoFiles(files); };

    connect(m_add, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnAdd(); });
    connect(m_replace, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnReplace(); });
    connect(m_remove, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnRemove(); });
    connect(m_edit, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnEdit(); });
    connect(m_list, &CListCtrl::ItemChanged, this, [this](int, unsigned oldState, unsigned newState) {
        // The exclusive or leaves the bits that changed, so a change of focus alone does not touch
        // the buttons or the preview.
        if ((oldState ^ newState) & CListCtrl::StateSelected)
            OnSelection();
    });
    connect(m_list, &CListCtrl::DoubleClicked, this, [this](int item, const QPoint&) {
        // A double click beside the entries carries a negative index and is ignored.
        if (item >= 0)
            OnEdit();
    });
}

CCtrlPicList* CDlgMultiPicEff_Pic1::List() const
{
    return m_list;
}

CDlgMultiPicEff_Pic1::~CDlgMultiPicEff_Pic1() = default;

CAlbumItem* CDlgMultiPicEff_Pic1::ItemAt(int row) const
{
    return m_list->ItemAt(row);
}

bool CDlgMultiPicEff_Pic1::Load()
{
    // Clearing and filling would otherwise report selections and moves; OnSelection runs once at
    // the end, with the flag cleared again.
    m_loading = true;
    m_list->DeleteAllPictures();
    // The list gets clones, so its edits reach the slide only through Commit. Placeholders are
    // taken along, which keeps row numbers equal to item indices.
    if (m_slide)
        for (const auto& item : m_slide->GetItems())
            m_list->AddEntry(item->Clone(), -1);
    m_list->RefreshThumbs(false);
    m_loading = false;
    OnSelection();
    return true;
}

void CDlgMultiPicEff_Pic1::Commit()
{
    if (!m_slide)
        return;
    // The slide's items are replaced as a whole, in row order. Pointers to the former items must
    // not be used after this, and the item panel has to be loaded again.
    m_slide->RemoveAllItems();
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (const CAlbumItem* item = ItemAt(row))
            m_slide->AddItem(*item);
    m_slide->NotifyChanged();
}

std::vector<int> CDlgMultiPicEff_Pic1::SelectedRows() const
{
    std::vector<int> rows;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (m_list->GetItemState(row, CListCtrl::StateSelected))
            rows.push_back(row);
    return rows;
}

int CDlgMultiPicEff_Pic1::GetItemIndex() const
{
    // The first selected row that is not a placeholder, or -1 when there is none.
    for (int row : SelectedRows())
        if (const CAlbumItem* item = ItemAt(row); item && item->GetKind() != CAlbumItem::kindSample)
            return row;
    return -1;
}

void CDlgMultiPicEff_Pic1::SelectOnly(int index)
{
    // Index -1 addresses all entries. They are deselected first, so an index out of range ends
    // with nothing selected.
    m_list->SetItemState(-1, 0, CListCtrl::StateSelected);
    if (index >= 0 && index < m_list->GetItemCount()) {
        m_list->SetItemState(index, CListCtrl::StateSelected | CListCtrl::StateFocused,
                             CListCtrl::StateSelected | CListCtrl::StateFocused);
        m_list->SetSelectionMark(index);
    }
}

void CDlgMultiPicEff_Pic1::OnSelection()
{
    if (m_loading)
        return;
    const std::vector<int> rows = SelectedRows();
    m_replace->setEnabled(!rows.empty());
    m_remove->setEnabled(!rows.empty());
    const CAlbumItem* first = rows.empty() ? nullptr : ItemAt(rows.front());
    // Only the first selected row counts for editing, even when several are selected.
    m_edit->setEnabled(first && first->GetKind() != CAlbumItem::kindSample && !first->GetPath().isEmpty());
    // -2 tells the preview that no item is selected.
    if (m_preview)
        m_preview->SelectClip(rows.empty() ? -2 : rows.front());
}

void CDlgMultiPicEff_Pic1::OnAdd()
{
    int allowed = INT_MAX;
    if (m_slide) {
        // Goes in as the wish to add one item and comes back as the number that may be added. With
        // room for three and five files chosen, only the first three are taken. Without a slide
        // there is no limit.
        int change = 1;
        if (!CheckPictureCount(*m_slide, nullptr, &change))
            return;
        allowed = change;
    }
    QStringList files;
    if (m_chooser(files) < 1)
        return;
    // These point to the list's own items, which Commit leaves in place, so the preview can still
    // read them afterwards.
    std::vector<CAlbumItem*> added;
    for (int i = 0; i < files.size() && i < allowed; ++i) {
        std::unique_ptr<CAlbumItem> item = MakeItemForFile(files[i]);
        added.push_back(item.get());
        m_list->AddEntry(std::move(item), -1);
    }
    m_list->RefreshThumbs(false);
    Commit();
    if (m_preview && !added.empty()) {
        // Selects the last entry before the new ones: three entries and two added give 5 - 2 - 1 =
        // 2. When the list was empty the result is -1.
        m_preview->SelectClip(m_list->GetItemCount() - static_cast<int>(added.size()) - 1);
        m_preview->AddItems(added.data(), static_cast<int>(added.size()));
    }
}

void CDlgMultiPicEff_Pic1::OnReplace()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    QStringList files;
    if (m_chooser(files) < 1)
        return;
    bool any = false;
    // Rows and files are paired in order, and the surplus of either is ignored: three rows and two
    // files replace the first two rows.
    for (std::size_t i = 0; i < rows.size() && i < std::size_t(files.size()); ++i) {
        const QString& path = files[qsizetype(i)];
        if (!m_list->ReplacePicture(path, rows[i], true))
            continue; // the list takes only files that are there
        CAlbumItem* old = ItemAt(rows[i]);
        std::unique_ptr<CAlbumItem> fresh = MakeItemForFile(path);
        const bool oldClip = old && old->GetKind() == CAlbumItem::kindVideo;
        const bool newClip = fresh->GetKind() == CAlbumItem::kindVideo;
        // Only a picture for a picture or a clip for a clip keeps the item. A placeholder or a
        // change of kind gets a new item, since the class of the item differs.
        if (old && old->GetKind() != CAlbumItem::kindSample && oldClip == newClip)
            old->SetPath(path); // keeps crop, keyframes and adjustments
        else
            m_list->SetEntryItem(rows[i], std::move(fresh));
        any = true;
    }
    if (!any)
        return;
    m_list->RefreshThumbs(false);
    Commit();
    // Each replaced item is loaded into the preview at its own row; the first one that fails ends
    // the loop.
    if (m_preview)
        for (int row : SelectedRows()) {
            const CAlbumItem* item = ItemAt(row);
            if (!item || !m_preview->SelectClip(row) || !m_preview->LoadItem(*item))
                break;
        }
}

void CDlgMultiPicEff_Pic1::OnRemove()
{
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    if (m_slide) {
        // A negative change asks to remove that many items; a refusal leaves list, slide and
        // preview untouched.
        int change = -static_cast<int>(rows.size());
        if (!CheckPictureCount(*m_slide, nullptr, &change))
            return;
    }
    // Highest row first, so that removing one does not shift those still to go: for rows 1 and 3,
    // taking out 1 first would turn 3 into 2.
    std::sort(rows.rbegin(), rows.rend());
    // The preview is told while its clips still match the row numbers; the list and the slide
    // follow.
    if (m_preview)
        m_preview->RemoveClips(rows.data(), static_cast<int>(rows.size()));
    m_list->DeleteSelected();
    Commit();
    // Brings the buttons and the preview in line with what is selected now.
    OnSelection();
}

void CDlgMultiPicEff_Pic1::OnEdit()
{
    const std::vector<int> rows = SelectedRows();
    const CAlbumItem* first = rows.empty() ? nullptr : ItemAt(rows.front());
    // Double click and Enter get here without passing the Edit button, so the placeholder check is
    // repeated.
    if (first && first->GetKind() != CAlbumItem::kindSample)
        emit EditRequested();
}

void CDlgMultiPicEff_Pic1::OnReordered()
{
    if (m_loading)
        return;
    // The dragged rows already stand in their new order, so a commit is enough for the slide; the
    // preview is then loaded from it as a whole.
    Commit();
    if (m_preview && m_slide)
        m_preview->LoadSlide(m_slide, true);
}

void CDlgMultiPicEff_Pic1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int W = width();
    const int H = height();
    m_list->setGeometry(5, 4, W - 105, H - 8);
    // Spreads the four buttons over the height of the list. With a height of 200 the step is 96 /
    // 3 + 24 = 56: the tops are at 4, 60, 116 and 172, and the last button ends at 196 like the
    // list.
    const int step = (H - 8 - 96) / 3 + 24;
    int y = 4;
    for (CCtrlBtnMac* button : {m_add, m_replace, m_remove, m_edit}) {
        button->setGeometry(W - 90, y, 80, 24);
        y += step;
    }
}

void CDlgMultiPicEff_Pic1::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

// ---- The item panel ------------------------------------------------------------------------

// Steps through the slide's items (placeholders left out) and shows the current one.
class CDlgMultiPicEff_Pic2Nav : public CCtrlPrevNextBase {
public:
    CDlgMultiPicEff_Pic2Nav() : CCtrlPrevNextBase(CDlgMultiPicEff_Pic2::kMsgNavigate) {}
    CWndMediaView* View() const { return m_view; }

protected:
    QWidget* CreateItemWnd(QWidget* parent, int id) override
    {
        // The view exists only once the navigator asks for it, so View() is null until then and
        // callers check it.
        m_view = new CWndMediaView(parent);
        m_view->setObjectName(QStringLiteral("PIC"));
        m_view->Create(0x00FFFFFF, LoadUiText(kTextNone), parent, QRect(), id);
        return m_view;
    }
    // Left empty because the panel's own ShowItem fills the view: it needs the album item, not
    // just a path.
    void ShowItem(const QString&) override {}

private:
    CWndMediaView* m_view = nullptr;
};

CDlgMultiPicEff_Pic2::CDlgMultiPicEff_Pic2(QWidget* parent)
    : MessageHandler(parent)
{
    m_navigator = new CDlgMultiPicEff_Pic2Nav();
    m_navigator->Create(QRect(0, 0, 200, 150), this, kIdNavigator);
    m_navigator->SetOwner(this);
    m_back = new CCtrlBtnMac(LoadUiText(kTextBack), this);
    m_back->SetDlgCtrlID(kIdBack);
    m_crop = new CCtrlBtnMac(LoadUiText(kTextCrop, UiTextEllipsis), this);
    m_crop->SetDlgCtrlID(kIdCrop);
    m_brightnessLabel = MakeLabel(this, 4101, LoadUiText(kTextBrightness), SS_CENTER);
    m_contrastLabel = MakeLabel(this, 4102, LoadUiText(kTextContrast), SS_CENTER);
    m_brightness = MakeSlider(this, kIdBrightness);
    m_contrast = MakeSlider(this, kIdContrast);
    m_range = new CCtrlRange(this);
    m_range->Create(this, QRect(0, 0, 100, 14), kIdRange, 1124);
    m_start = MakeLabel(this, 4103, QString(), 0);
    m_length = MakeLabel(this, 4103, QString(), SS_RIGHT);
    for (CCtrlLabel* label : {m_start, m_length})
        label->SetFont(GetFontMgr().GetFont(3, 8, false, false));

    connect(m_back, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { emit BackRequested(); });
    connect(m_crop, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) {
        // The item is passed on as the slide's own object. Nothing happens outside the wizard or
        // without a current item.
        if (CDlgMultiPic* wizard = WizardOf(this); wizard && CurrentItem())
            wizard->EditCrop(CurrentItem());
    });
    for (CCtrlSlider* slider : {m_brightness, m_contrast})
        connect(slider, &QSlider::valueChanged, this, [this] { OnSlider(); });
    connect(m_range, &CCtrlRange::RangeNotify, this,
            [this](unsigned, int change, int released) { OnRange(change, released != 0); });
}

CDlgMultiPicEff_Pic2::~CDlgMultiPicEff_Pic2() = default;

CAlbumItem* CDlgMultiPicEff_Pic2::CurrentItem() const
{
    const int entry = m_navigator->GetCurSel();
    // The entry holds a pointer to the slide's own item, set by Load. It is valid only until the
    // slide's items are replaced.
    return entry >= 0 ? static_cast<CAlbumItem*>(m_navigator->GetItemData(entry)) : nullptr;
}

int CDlgMultiPicEff_Pic2::GetItemIndex() const
{
    const CAlbumItem* item = CurrentItem();
    if (!item || !m_slide)
        return -1;
    // Entry numbers and slide indices differ because placeholders are left out: in picture,
    // placeholder, picture the second entry is slide item 2. The search therefore goes by address.
    for (int i = 0; i < m_slide->CountItems(-1); ++i)
        if (m_slide->GetItem(i) == item)
            return i;
    return -1;
}

bool CDlgMultiPicEff_Pic2::Load()
{
    // This pointer may be out of date when the list has committed since. It is only compared with
    // the new items below and never followed.
    const CAlbumItem* current = CurrentItem();
    m_navigator->RemoveAllItems();
    int keep = -1;
    if (m_slide)
        for (const auto& item : m_slide->GetItems()) {
            if (item->GetKind() == CAlbumItem::kindSample)
                continue;
            const int entry = m_navigator->AddItem(item->GetPath());
            m_navigator->SetItemData(entry, item.get());
            if (item.get() == current)
                keep = entry;
        }
    // When the former item is no longer among the entries, the first one is chosen.
    m_navigator->SetCurSel(keep >= 0 ? keep : 0);
    ShowItem(CurrentItem());
    return true;
}

void CDlgMultiPicEff_Pic2::ShowSlideItem(int index)
{
    CAlbumItem* wanted = m_slide ? m_slide->GetItem(index) : nullptr;
    // An item without an entry, such as a placeholder, leaves the current choice as it is.
    for (int entry = 0; entry < m_navigator->GetItemCount(); ++entry)
        if (m_navigator->GetItemData(entry) == wanted) {
            m_navigator->SetCurSel(entry);
            break;
        }
    ShowItem(CurrentItem());
}

void CDlgMultiPicEff_Pic2::ShowItem(CAlbumItem* item)
{
    // Setting the sliders and the range reports changes; without the flag these would be written
    // back to the item halfway through.
    m_loading = true;
    const bool clip = item && item->GetKind() == CAlbumItem::kindVideo;
    const bool picture = item && !clip;
    if (clip) {
        const double media = item->GetMediaDuration();
        double start = 0.0;
        double length = 0.0;
        item->GetTrim(&start, &length);
        m_range->SetRange(0.0, media);
        // A trim length of 0 means up to the end of the clip. In a clip of 10 seconds, start 2 and
        // length 0 select 2 to 10, and length 3 selects 2 to 5.
        m_range->SetSelection(start, length > 0.0 ? start + length : media);
        UpdateTimes();
    } else if (picture) {
        m_brightness->setValue(ToPosition(item->m_brightness));
        m_contrast->setValue(ToPosition(item->m_contrast));
    }
    // Pictures show the sliders and the crop button, clips the range and its times, and without an
    // item both sets are hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{m_brightnessLabel, m_contrastLabel, m_brightness, m_contrast,
                                                      m_crop})
        w->setVisible(picture);
    for (QWidget* w : std::initializer_list<QWidget*>{m_range, m_start, m_length})
        w->setVisible(clip);
    if (m_preview)
        m_preview->SelectClip(GetItemIndex() >= 0 ? GetItemIndex() : -2);
    if (CWndMediaView* view = m_navigator->View())
        view->SetMedia(item ? item->GetPath() : QString(), 0.0, 0.0, 1.0, 1.0, 0, 0);
    m_loading = false;
}

void CDlgMultiPicEff_Pic2::UpdateTimes()
{
    double start = 0.0;
    double end = 0.0;
    // The times are taken from the range control, not from the item, so they can be refreshed
    // before anything is stored.
    m_range->GetSelection(start, end);
    m_start->SetText(LoadUiText(kTextStart, UiTextColon) + QLatin1Char(' ') + FormatLocaleTime(start, 7));
    m_length->SetText(LoadUiText(kTextLength, UiTextColon) + QLatin1Char(' ') +
                      FormatLocaleTime(std::max(0.0, end - start), 7));
}

void CDlgMultiPicEff_Pic2::Commit()
{
    CAlbumItem* item = CurrentItem();
    if (!item)
        return;
    // Only the controls of the item's own kind are read; the hidden ones may still hold the values
    // of an item shown earlier.
    if (item->GetKind() == CAlbumItem::kindVideo) {
        double start = 0.0;
        double end = 0.0;
        m_range->GetSelection(start, end);
        // The control gives start and end, but the item keeps start and length: a selection of 2
        // to 5 is stored as 2 and 3.
        item->SetTrim(start, end - start);
    } else {
        item->m_brightness = m_brightness->value() / 100.0;
        item->m_contrast = m_contrast->value() / 100.0;
    }
    item->NotifyChanged();
}

void CDlgMultiPicEff_Pic2::OnRange(int code, bool released)
{
    CAlbumItem* item = CurrentItem();
    if (m_loading || code == CCtrlRange::ChangeNone || !item)
        return;
    UpdateTimes();
    // Every change is stored in the item, also while the thumb is being dragged; the larger
    // preview follows only on release.
    Commit();
    double start = 0.0;
    double end = 0.0;
    m_range->GetSelection(start, end);
    const double media = item->GetMediaDuration();
    const bool toEnd = end >= media;
    // The small view jumps to the edge being moved, given as a fraction: an end of 4 in a clip of
    // 10 seconds is 0.4. A clip of unknown length (0) is skipped, which also avoids the division.
    if (CWndMediaView* view = m_navigator->View(); view && media > 0.0)
        view->SetPosition(code == CCtrlRange::ChangeEnd ? (toEnd ? 1.0 : end / media) : start / media);
    // An end at or past the clip's length is passed on as -1 instead of a time.
    if (released && m_preview)
        m_preview->SetVideoRange(start, toEnd ? -1.0 : end, 0.0, -1.0, false, true);
}

void CDlgMultiPicEff_Pic2::OnSlider()
{
    if (m_loading)
        return;
    // Stores both sliders together, whichever of them moved, and gives the preview the same two
    // values.
    Commit();
    if (m_preview)
        m_preview->SetAdjust(false, m_brightness->value() / 100.0, m_contrast->value() / 100.0);
}

void CDlgMultiPicEff_Pic2::OnNavigate(int)
{
    ShowItem(CurrentItem());
}

void CDlgMultiPicEff_Pic2::OnMessage(const platform::MessageEvent& message)
{
    if (message.Message() == kMsgNavigate)
        OnNavigate(static_cast<int>(message.WParam()));
    else if (message.Message() == kMsgMarkerClicked)
        OnSlider();
}

void CDlgMultiPicEff_Pic2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int W = width();
    const int H = height();
    const int h = std::max(H - 20, 10);
    // The picture area is 4:3 with 70 more for the navigator's own controls. With a height of 170,
    // h is 150, the navigator is 270 wide and ends at 280, and x0 is 300. paintEvent computes the
    // same x0 for its frame, so change both together.
    const int x0 = 10 + h * 4 / 3 + 90;
    m_navigator->setGeometry(10, 10, h * 4 / 3 + 70, h);
    m_back->setGeometry(W - 90, H - 34, 80, 24);
    const int e = x0 + 10;
    // The two sliders share what the crop button and the gaps leave, but get at least 40 each.
    // With a width of 700 and e = 310, c is 120: the sliders start at 310 and 451 and the button
    // at 592.
    const int c = std::max((W - 10 - e - 140) / 2, 40);
    m_brightnessLabel->setGeometry(e, 25, c + 1, 20);
    m_contrastLabel->setGeometry(e + c + 21, 25, c + 1, 20);
    m_brightness->setGeometry(e, 47, c + 1, 20);
    m_contrast->setGeometry(e + c + 21, 47, c + 1, 20);
    m_crop->setGeometry(e + 2 * c + 42, 37, 80, 24);
    // The clip's times and range use the same frame as the sliders, which works because ShowItem
    // never shows both sets.
    const QRect area = QRect(QPoint(x0, 10), QPoint(W - 10, H - 50)).adjusted(20, 15, -20, -15);
    m_start->setGeometry(area.left(), area.top(), area.width() / 2, 15);
    m_length->setGeometry(area.left() + area.width() / 2, area.top(), area.width() - area.width() / 2, 15);
    m_range->setGeometry(area.left(), area.top() + 35, area.width(), 14);
}

void CDlgMultiPicEff_Pic2::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int h = std::max(height() - 20, 10);
    // Must match x0 in resizeEvent, or the frame no longer surrounds the controls.
    const int x0 = 10 + h * 4 / 3 + 90;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    painter.drawRoundedRect(QRectF(QPointF(x0, 10), QPointF(width() - 10, height() - 50)), 10, 10);
}

// ---- The tab -------------------------------------------------------------------------------

CDlgMultiPicEff_Pic::CDlgMultiPicEff_Pic(QWidget* parent)
    : CDlgPicConfPage_subpg(parent)
{
    m_list = new CDlgMultiPicEff_Pic1(this);
    m_single = new CDlgMultiPicEff_Pic2(this);
    m_single->hide();
    connect(m_list, &CDlgMultiPicEff_Pic1::EditRequested, this, [this] { ShowItemPanel(); });
    connect(m_single, &CDlgMultiPicEff_Pic2::BackRequested, this, [this] { ShowListPanel(); });
}

QString CDlgMultiPicEff_Pic::GetTitle() const
{
    return LoadUiText(kTextTitle);
}

bool CDlgMultiPicEff_Pic::IsPageShown()
{
    // Both results are fetched before they are combined, so a failure of the first does not keep
    // the second panel from loading.
    const bool list = m_list->Load();
    const bool single = m_single->Load();
    return list && single;
}

void CDlgMultiPicEff_Pic::ApplyToSlide(CSlide* slide)
{
    if (slide && slide != GetSlide())
        return; // the pictures belong to this slide alone
    // The item panel, when the tab shows it (also while the tab itself is being hidden),
    // stores its controls. The list panel puts each of its changes into the slide when it
    // makes it; its copies of the items may be older than the slide (a longer slide moves
    // their keyframes), so they are never written back afterwards.
    if (ShowsItemPanel())
        m_single->Commit();
}

void CDlgMultiPicEff_Pic::SetSlide(CSlide* slide)
{
    // This only hands the slide on; the panels show its items after their next Load.
    CDlgPicConfPage_subpg::SetSlide(slide);
    m_list->SetSlide(slide);
    m_single->SetSlide(slide);
}

void CDlgMultiPicEff_Pic::SetContext(CCtrlSlidePreview* preview, CDlgPicConfTimeline* timeline,
                                     CCtrlBtnMac* playButton, CCtrlEdit* pathBox)
{
    CDlgPicConfPage_subpg::SetContext(preview, timeline, playButton, pathBox);
    m_list->SetPreview(preview);
    m_single->SetPreview(preview);
}

int CDlgMultiPicEff_Pic::GetItemIndex() const
{
    // Both panels answer with an index into the slide's items, so the caller need not know which
    // one is shown.
    return ShowsItemPanel() ? m_single->GetItemIndex() : m_list->GetItemIndex();
}

bool CDlgMultiPicEff_Pic::ShowsItemPanel() const
{
    // Asks whether the panel would be visible if the tab were. isVisible() would be false while
    // the tab is being hidden, and the last changes of the item panel would not be stored.
    return m_single->isVisibleTo(this);
}

void CDlgMultiPicEff_Pic::ShowItemPanel()
{
    // The list's changes are in the slide already (see ApplyToSlide).
    const int index = m_list->GetItemIndex();
    // Needed each time, as the list may have replaced the slide's items since the last load and
    // the navigator's pointers would be out of date.
    m_single->Load();
    m_single->ShowSlideItem(index);
    m_list->hide();
    m_single->show();
}

void CDlgMultiPicEff_Pic::ShowListPanel()
{
    const int index = m_single->GetItemIndex();
    // The order matters: the controls go into the slide before the list clones its items. The
    // other way round the list would hold the old values and write them back with its next commit.
    m_single->Commit();
    m_list->Load();
    // Load has emptied the selection, so the item just edited is selected again; -1 selects
    // nothing.
    m_list->SelectOnly(index);
    m_single->hide();
    m_list->show();
}

void CDlgMultiPicEff_Pic::resizeEvent(QResizeEvent* event)
{
    CDlgPicConfPage_subpg::resizeEvent(event);
    // Both panels fill the whole tab, also the hidden one, so switching needs no new layout.
    m_list->setGeometry(rect());
    m_single->setGeometry(rect());
}
