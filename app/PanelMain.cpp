/*
 * Hosts the slide list in two interchangeable views, thumbnails and timeline, and carries out the
 * commands that act on its slides. Each view has its own CPanelMainList; m_current decides which
 * one GetCurrentList() hands to the commands, and switching reloads the arriving view and copies
 * the selection over. Tool bar clicks arrive as posted messages and go through the main window's
 * routing back to the handlers registered in the constructor. The commands follow one pattern:
 * choose slides, change them in the list, then commit once so that the album takes the change as a
 * whole.
 */
#include "app/PanelMain.h"

#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMainTL.h"
#include "app/ShellServices.h"
#include "app/WebLinks.h"
#include "controls/CtrlChevBar.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlToolBar.h"
#include "controls/MenuDefinition.h"
#include "controls/MsgBox.h"
#include "core/Album.h"
#include "core/Archive.h"
#include "core/ClipShow.h"
#include "core/ControlServices.h"
#include "core/Project.h"
#include "dialogs/DlgRenderVid.h"
#include "render/AlbumAudioSrc.h"
#include "render/AlbumFrameSrc.h"
#include "output/ExporterMgr.h"
#include "platform/LangPack.h"
#include "platform/PostMessage.h"
#include "platform/Random.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/PathUtil.h"
#include "util/UiText.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QResizeEvent>
#include <QSet>
#include <QToolBar>

#include <ctime>

namespace {

constexpr int kToolBar = 130;
constexpr int kToolBarPictures = 131;
constexpr int kCmdGap = 32850;
constexpr int kCmdCaptionPlace = 32801;
constexpr int kButtonSize = 24;
constexpr int kGapWidth = 24;
constexpr int kCaptionWidth = 80;
constexpr int kRebarId = 59396;
constexpr QRgb kMaskColour = 0xC0C0C0;

constexpr int kCmdDelete = 32849;
constexpr int kCmdEmptySlide = 32846;
constexpr int kCmdSlideSettings = 32855;
constexpr int kCmdIconView = 32856;
constexpr int kCmdReportView = 32854;
constexpr int kCmdTimeline = 32857;
constexpr int kCmdShuffle = 32794;
constexpr int kCmdRandomTransitions = 32874;
constexpr int kCmdRandomPanZoom = 32873;
constexpr int kCmdResetPanZoom = 33064;
constexpr int kCmdMultiPicture = 32832;
constexpr int kCmdSaveClipShow = 33056;
constexpr int kCmdInsertClipShow = 33057;
constexpr int kCmdMenuPicture = 32784;
constexpr int kCmdWebLink = 33058;
constexpr int kCmdRenderRun = 32833;
constexpr int kCmdExport = 32964;

constexpr unsigned kTextTitle = 0xE000;
constexpr unsigned kTextCaption = 10329;
constexpr unsigned kTextInfoCaption = 10253;
constexpr unsigned kTextTransitionsChanged = 10463;
constexpr unsigned kTextPanZoomChanged = 10484;
constexpr unsigned kTextMultiPictureMade = 10475;
constexpr unsigned kTextRunRejected = 10506;
constexpr unsigned kTextClipShowCaption = 10507;
constexpr unsigned kTextClipShowVideo = 10508;
constexpr unsigned kTextClipShowType = 10512;
constexpr unsigned kTextClipShowDamaged = 10853;
constexpr unsigned kTextNothingToExport = 10154;
constexpr unsigned kTextExportCaption = 10200;
constexpr unsigned kTextExportPage = 10317;
constexpr unsigned kTextExportTitle = 10318;
constexpr unsigned kTextExporterPage = 10319;
constexpr unsigned kTextRenderRejected = 10301;
constexpr unsigned kTextRenderPage = 10302;
constexpr unsigned kTextRenderTitle = 10303;
constexpr unsigned kTextRenderDone = 10454;
constexpr unsigned kTextRenderNotASlide = 10581;
constexpr unsigned kTextMultiPictureFailed = 10582;

// Icons of the panel's commands: hot as drawn, idle slightly lighter, disabled greyed.
std::map<int, QIcon> CommandIcons()
{
    const platform::LangPack& pack = platform::LangPack::Instance();
    const auto commands = ParseToolbarDefinition(pack.Resource(QStringLiteral("toolbars"), kToolBarPictures));
    const QImage strip = pack.Picture(kToolBarPictures);
    std::map<int, QIcon> icons;
    // Without a definition or a picture strip the map stays empty and the buttons are built with
    // blank icons.
    if (!commands || strip.isNull())
        return icons;
    const std::vector<QIcon> pictures = CCtrlToolBar::MakeIcons(strip, kMaskColour, kButtonSize);
    std::size_t picture = 0;
    for (int command : *commands) {
        // Separators have no picture in the strip, so they must not advance the counter. For
        // commands 5, 0, 7 the first picture goes to 5 and the second to 7.
        if (command == 0)
            continue;
        // A strip shorter than the definition leaves the last commands without an icon.
        if (picture < pictures.size())
            icons[command] = pictures[picture];
        ++picture;
    }
    return icons;
}

bool HasOwnSound(const CSlide& slide)
{
    return !slide.m_sound.IsEmpty();
}

} // namespace

// Tells whether a slide needs a new thumbnail after editing; OpenSlideSettings() passes it to the
// list to compare old and new slides. It looks at the main item, the flips and rotation, and the
// mere presence of captions and sound, so a changed caption text alone does not count.
bool SlideLooksDifferent(const CSlide& a, const CSlide& b)
{
    const CAlbumItem* itemA = a.GetMainItem();
    const CAlbumItem* itemB = b.GetMainItem();
    // True when exactly one of the two slides has a main item.
    if (!itemA != !itemB)
        return true;
    // Both slides are empty here. Their picture depends on nothing but whether they have a sound
    // of their own.
    if (!itemA)
        return HasOwnSound(a) != HasOwnSound(b);
    return ToSlashes(itemA->GetPath()).compare(ToSlashes(itemB->GetPath()), Qt::CaseInsensitive) != 0 ||
           (a.GetCaptionCount() > 0) != (b.GetCaptionCount() > 0) || HasOwnSound(a) != HasOwnSound(b) ||
           itemA->m_rotation != itemB->m_rotation || itemA->m_flipH != itemB->m_flipH ||
           itemA->m_flipV != itemB->m_flipV;
}

// Gives the selection as one unbroken run, or nothing when it is empty or has gaps. Rendering and
// clip shows rely on this, since they treat the slides as one piece.
std::optional<SelectedRun> GetSelectedRun(CPanelMainList& list)
{
    const int selected = list.GetSelectedCount();
    const int first = list.GetFirstSelected();
    if (selected < 1 || first < 0)
        return std::nullopt;
    int end = first;
    while (end < list.GetCount() && list.IsSelected(end))
        ++end;
    // The run from the first selected item must hold the whole selection. Items 3, 4, 5 give end 6
    // and a run of 3; items 3, 4, 6 stop at end 5, and 2 is less than 3.
    if (end - first < selected)
        return std::nullopt;
    return SelectedRun{first, end - first};
}

// Returns the numbers 0 to n - 1 in random order, each exactly once. The caller seeds the
// generator. Zero or a negative n gives an empty order.
std::vector<int> ShuffleOrder(int n)
{
    std::vector<int> order(std::size_t(std::max(0, n)));
    for (int i = 0; i < n; ++i)
        order[std::size_t(i)] = i;
    // Each place draws from those not yet settled, itself included. With n = 3 and a first random
    // value of 5, place 0 swaps with 5 % 3 = 2, giving 2, 1, 0. The divisor never reaches zero
    // because k stays below n.
    for (int k = 0; k < n; ++k) {
        const int drawn = k + platform::Rand() % (n - k);
        std::swap(order[std::size_t(k)], order[std::size_t(drawn)]);
    }
    return order;
}

// Builds the tool bar and both views first, since Layout() places all of them, then registers the
// commands. The handlers ask for the current list when they run, not now, so one registration
// serves both views.
CPanelMain::CPanelMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelMain"));
    GetAppContext().SetWindow(CAppContext::kSlotPanelMain, this, 1);
    BuildToolBar();
    m_thumb = new CPanelMainThumb(this);
    m_thumb->SetListView(CListCtrl::ViewIcon);
    connect(m_thumb, &CListCtrl::DoubleClicked, this, [this](int item, const QPoint&) { OpenSlideSettings(item); });
    m_timeline = new CPanelMainTL(this);
    m_timeline->setProperty("controlId", kTimelineId);
    m_timeline->hide();
    connect(m_timeline, &CPanelMainTL::DoubleClicked, this, [this](int column) { OpenSlideSettings(column); });
    m_current = m_thumb;
    Layout();

    OnCommand(kCmdDelete, [this] { GetCurrentList()->DeleteSelected(); });
    OnCommand(kCmdEmptySlide, [this] { OnEmptySlide(); });
    // With nothing selected the first slide is opened.
    OnCommand(kCmdSlideSettings, [this] { OpenSlideSettings(std::max(0, GetCurrentList()->GetFirstSelected())); });
    OnUpdateCommand(kCmdSlideSettings, [this](CCmdUI& ui) {
        ui.Enable(GetShellServices().slideDialogs && GetCurrentList()->GetCount() > 0);
    });
    OnCommand(kCmdIconView, [this] { SetThumbStyle(false); });
    // The three view commands behave like radio buttons: each is checked only while its own view
    // and style are showing.
    OnUpdateCommand(kCmdIconView, [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(m_current == m_thumb && m_thumb->GetView() == CListCtrl::ViewIcon);
    });
    OnCommand(kCmdReportView, [this] { SetThumbStyle(true); });
    OnUpdateCommand(kCmdReportView, [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(m_current == m_thumb && m_thumb->GetView() == CListCtrl::ViewReport);
    });
    OnCommand(kCmdTimeline, [this] { ShowTimeline(); });
    OnUpdateCommand(kCmdTimeline, [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(m_current == m_timeline);
    });
    OnCommand(kCmdShuffle, [this] { OnShuffle(); });
    OnCommand(kCmdRandomTransitions, [this] { OnRandomTransitions(); });
    OnCommand(kCmdRandomPanZoom, [this] { OnPanZoom(true); });
    OnCommand(kCmdResetPanZoom, [this] { OnPanZoom(false); });
    OnCommand(kCmdMultiPicture, [this] { OnMultiPicture(); });
    OnUpdateCommand(kCmdMultiPicture, [](CCmdUI& ui) {
        const ISlideDialogs* dialogs = GetShellServices().slideDialogs.get();
        ui.Enable(dialogs && dialogs->HasMultiPicture());
    });
    OnCommand(kCmdSaveClipShow, [this] { OnSaveClipShow(); });
    OnUpdateCommand(kCmdSaveClipShow, [](CCmdUI& ui) { ui.Enable(GetControlServices() != nullptr); });
    OnCommand(kCmdInsertClipShow, [this] { OnInsertClipShow(); });
    OnUpdateCommand(kCmdInsertClipShow, [](CCmdUI& ui) { ui.Enable(GetShellServices().clipShowDialogs != nullptr); });
    OnCommand(kCmdMenuPicture, [this] { GetCurrentList()->UseAsMenuPicture(); });
    // -1 stands for no particular exporter; the range below passes the exporter's index, counted
    // from the first command number.
    OnCommand(kCmdExport, [this] { OnExport(-1); });
    OnCommandRange(kFirstExporterCommand, kFirstExporterCommand + kMaxExporterEntries - 1,
                   [this](int id) { OnExport(id - kFirstExporterCommand); });
    OnUpdateCommandRange(kFirstExporterCommand, kFirstExporterCommand + kMaxExporterEntries - 1, [](CCmdUI& ui) {
        ui.Enable(GetExporterMgr().GetExporter(ui.GetId() - kFirstExporterCommand) != nullptr);
    });
    OnCommand(kCmdRenderRun, [this] { OnRenderRun(); });
    OnCommand(kCmdWebLink, [this] { OpenLinkAddress(this, GetLinkAddress(kLinkPanel)); });
    OnUpdateCommand(kCmdWebLink, [](CCmdUI& ui) { ui.Enable(!GetLinkAddress(kLinkPanel).isEmpty()); });
    // Copy, cut, paste and select all belong to the list window. The panel only forwards them, and
    // takes their enabled state from there too.
    for (int id : {int(ID_EDIT_COPY), int(ID_EDIT_CUT), int(ID_EDIT_PASTE), int(ID_EDIT_SELECT_ALL)}) {
        OnCommand(id, [this, id] { OnEditCommand(id); });
        OnUpdateCommand(id, [this](CCmdUI& ui) { OnUpdateEditCommand(ui); });
    }
}

CPanelMain::~CPanelMain() = default;

// The pointer is good for the view showing now. Code that switches views must ask again
// afterwards.
CPanelMainList* CPanelMain::GetCurrentList() const
{
    if (m_current == m_timeline)
        return &m_timeline->Slides();
    return &m_thumb->Slides();
}

bool CPanelMain::IsTimelineCurrent() const
{
    return m_current == m_timeline;
}

// The selection of one view copied item by item onto the other.
static void CopySelection(CPanelMainList& from, CPanelMainList& to)
{
    // The lists may differ in length, so only the positions both have are copied.
    const int count = std::min(from.GetCount(), to.GetCount());
    for (int i = 0; i < count; ++i)
        to.SetSelected(i, from.IsSelected(i));
}

void CPanelMain::ShowTimeline()
{
    if (m_current == m_timeline)
        return;
    m_timeline->show();
    m_thumb->hide();
    // The timeline's list is let go while hidden, so it has to be filled before there are items to
    // carry the selection.
    m_timeline->Slides().OnUpdate(kHintReload, nullptr);
    CopySelection(m_thumb->Slides(), m_timeline->Slides());
    m_current = m_timeline;
    m_timeline->Grid()->setFocus();
}

QString CPanelMain::GetCaption() const
{
    return m_caption ? m_caption->text() : QString();
}

// ---- Tool bar and layout ----

void CPanelMain::BuildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(kButtonSize, kButtonSize));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setContentsMargins(2, 0, 2, 0);
    const auto buttons = ParseToolbarDefinition(
        platform::LangPack::Instance().Resource(QStringLiteral("toolbars"), kToolBar));
    const std::map<int, QIcon> icons = CommandIcons();
    int count = 0;
    // An unreadable definition gives a bar without buttons instead of failing.
    for (int command : buttons.value_or(std::vector<int>())) {
        ++count;
        if (command == 0 || command == kCmdGap) {
            auto* gap = new QWidget(m_toolBar);
            gap->setFixedWidth(kGapWidth);
            m_toolBar->addWidget(gap);
            continue;
        }
        if (command == kCmdCaptionPlace) {
            m_caption = new QLabel(m_toolBar);
            m_caption->setFixedWidth(kCaptionWidth);
            m_caption->setAlignment(Qt::AlignCenter);
            m_caption->setFont(GetFontMgr().GetFont(2, 8, false, false));
            m_toolBar->addWidget(m_caption);
            continue;
        }
        // The command number travels in the action's data, and the same number picks the tool tip
        // text.
        QAction* action = m_toolBar->addAction(icons.count(command) ? icons.at(command) : QIcon(), QString());
        action->setData(command);
        action->setToolTip(LoadUiText(unsigned(command)));
    }
    m_chevron = new CCtrlChevBar(this);
    const QSize button = m_toolBar->sizeHint().height() > 0 ? QSize(kButtonSize + 7, kButtonSize + 6)
                                                            : QSize(kButtonSize, kButtonSize);
    // `count` includes gaps and the caption. With 12 entries and a button width of 31, the ideal
    // width is 10 * 31 - 15 = 295. This has to follow the loop, as both the count and the bar's
    // size hint depend on the finished bar.
    const QSize ideal((count - 2) * button.width() - button.width() / 2, button.height() + 10);
    m_chevron->AddBar(m_toolBar, kRebarId, QString(), CCtrlChevBar::RBBS_USECHEVRON, ideal);
}

// Both views get the same rectangle below the bar, so switching needs only show and hide.
void CPanelMain::Layout()
{
    const int bar = m_chevron->sizeHint().height();
    m_chevron->setGeometry(0, 0, width(), bar);
    m_thumb->setGeometry(0, bar, width(), std::max(0, height() - bar));
    m_timeline->setGeometry(m_thumb->geometry());
}

void CPanelMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// Posted platform messages end here whether or not they are commands; the rest goes to QWidget.
bool CPanelMain::event(QEvent* event)
{
    if (const platform::MessageEvent* message = platform::AsMessage(event)) {
        if (message->Message() == controls::kWmCommand)
            RunCommand(int(message->WParam()));
        return true;
    }
    return QWidget::event(event);
}

// When the panel does not sit in a CMainFrame, its own handlers take the command directly.
void CPanelMain::RunCommand(int id)
{
    // Through the window's routing, so the menu and the tool bar see the same states.
    if (auto* frame = qobject_cast<CMainFrame*>(window()))
        frame->Execute(id);
    else
        OnCmdMsg(id, nullptr);
}

// ---- Hints ----

void CPanelMain::OnUpdate(int hint, void* hintObject)
{
    // A hint that names this panel as its object is dropped, so the panel does not react to its
    // own change.
    if (hintObject == static_cast<CPanelMain*>(this))
        return;
    if ((hint == 0 || hint == 8448 || hint == 8450) && m_caption) {
        // Without an album the list still hears of it: it must let go of the one it showed.
        const CAlbum* album = GetCurrentAlbum();
        // The caption shows the slide count, or nothing when there is no album.
        m_caption->setText(album ? FormatUiText(kTextCaption, QString::number(album->GetSlideCount())) : QString());
    }
    if (m_current == m_timeline)
        m_timeline->OnUpdate(hint, hintObject);
    else
        GetCurrentList()->OnUpdate(hint, hintObject);
    // The view not shown holds no album that may be going; it is filled again when shown.
    if (hint == 0 || hint == 8448)
        (m_current == m_timeline ? m_thumb->Slides() : m_timeline->Slides()).LetGo();
}

bool CPanelMain::OnCmdMsg(int id, CCmdUI* ui)
{
    return DispatchOwn(id, ui);
}

// ---- Commands ----

void CPanelMain::SetThumbStyle(bool report)
{
    const CListCtrl::View wanted = report ? CListCtrl::ViewReport : CListCtrl::ViewIcon;
    if (m_current == m_thumb && m_thumb->GetView() == wanted)
        return;
    // The style is set before a switch from the timeline, so the thumbnails appear in the wanted
    // form at once.
    m_thumb->SetListView(wanted);
    if (m_current == m_timeline) {
        // An edit still open in the grid is ended first, before the timeline is hidden and the
        // thumbnails are reloaded from the album.
        m_timeline->Grid()->EndEditing();
        m_thumb->show();
        m_timeline->hide();
        m_thumb->Slides().OnUpdate(kHintReload, nullptr);
        CopySelection(m_timeline->Slides(), m_thumb->Slides());
        m_thumb->setFocus();
        m_current = m_thumb;
    }
    m_thumb->Slides().RefreshThumbnails(true, true);
    m_thumb->viewport()->update();
}

void CPanelMain::OnEmptySlide()
{
    CPanelMainList* list = GetCurrentList();
    list->AddEmptySlide(list->GetFirstSelected(), true);
    list->RefreshThumbnails(true, false);
}

// Runs the settings sheet on one slide and works out afterwards what it changed, since the sheet
// edits the slides directly. An index outside the list is moved to the nearest slide. Nothing
// happens without the dialogs or without slides.
void CPanelMain::OpenSlideSettings(int index)
{
    ISlideDialogs* dialogs = GetShellServices().slideDialogs.get();
    CPanelMainList* list = GetCurrentList();
    const int count = list->GetCount();
    if (!dialogs || count == 0)
        return;
    index = std::clamp(index, 0, count - 1);
    for (int i = 0; i < count; ++i)
        if (CSlide* slide = list->GetItemSlide(i, false))
            slide->SetActivatedFlag(i == 0);
    // The state before the sheet opens, kept both to tell whether anything was edited and to find
    // the slides whose pictures changed.
    CAlbum before;
    list->WriteToAlbum(before);
    CSlide* slide = list->GetItemSlide(index, false);
    std::unique_ptr<QDialog> sheet = slide ? dialogs->CreateSlideSettings(this, *slide) : nullptr;
    if (!sheet)
        return;
    // The sheet writes every change into the slides at once and has no cancel: what it
    // leaves is kept, whatever it ends with. Changes it makes to other albums and the list's
    // own commit become one undo step.
    CProject* project = GetAppContext().GetProject();
    if (project)
        project->SuspendNotifications();
    GetAppContext().RunSheetModalPaused(*sheet);
    // The sheet is destroyed before the second snapshot, so anything it still writes on closing is
    // counted.
    sheet.reset();
    CAlbum after;
    list->WriteToAlbum(after);
    // Comparing the stored form means that a change which was undone in the sheet leaves no
    // commit.
    const bool edited = StoredBytes(after) != StoredBytes(before);
    if (edited)
        list->Commit();
    // This must come before the early return below: notifications suspended above have to be
    // resumed even when nothing was edited.
    if (project)
        project->ResumeNotifications();
    if (!edited)
        return;
    // Every item is updated, but only those that look different get a new picture.
    for (int i = 0; i < count; ++i)
        list->UpdateItem(i, false);
    std::vector<int> changed;
    list->CollectMatching(SlideLooksDifferent, before, changed);
    for (int i : changed) {
        const CSlide* now = list->GetItemSlide(i, false);
        if (!now)
            continue;
        // A slide with a main item shows the pending picture until the refresh below; an empty one
        // gets its fixed picture right away, which depends on its sound.
        list->SetItemImage(i, now->GetMainItem() ? kImagePending : list->GetEmptySlideImage(HasOwnSound(*now)));
    }
    if (!changed.empty())
        list->RefreshThumbnails(true, false);
}

// Shuffles the selected slides among their own positions, or the whole list when fewer than two
// are selected. Slides outside the selection stay where they are.
void CPanelMain::OnShuffle()
{
    CPanelMainList* list = GetCurrentList();
    std::vector<int> positions;
    const bool selectionOnly = list->GetSelectedCount() > 1;
    for (int i = 0; i < list->GetCount(); ++i)
        if (!selectionOnly || list->IsSelected(i))
            positions.push_back(i);
    if (positions.size() < 2)
        return;
    platform::SeedRand(unsigned(std::time(nullptr)));
    const std::vector<int> order = ShuffleOrder(int(positions.size()));
    std::vector<CSlide*> slides;
    // All the pointers are collected before any is put back, because placing a slide overwrites a
    // position that may still have to be read.
    for (int position : positions)
        slides.push_back(list->GetItemSlide(position, false));
    // Thumbnail work is stopped before the slides change places under it.
    list->StopThumbnails();
    // Say positions 2, 5 and 7 are shuffled with the order 2, 0, 1: position 2 gets the slide from
    // 7, position 5 the one from 2, and position 7 the one from 5.
    for (std::size_t k = 0; k < positions.size(); ++k)
        list->SetItemSlide(positions[k], slides[std::size_t(order[k])]);
    list->Commit();
    list->UpdateItems(true);
}

void CPanelMain::OnRandomTransitions()
{
    CPanelMainList* list = GetCurrentList();
    std::vector<CSlide*> slides;
    list->GetSlides(slides, true);
    // The second request is made only when the first finds no slides at all.
    if (slides.empty())
        list->GetSlides(slides, false);
    int changed = 0;
    for (CSlide* slide : slides)
        if (slide->SetRandomEffect(GetAppContext().GetEffectMgr()))
            ++changed;
    // A slide that drew the transition it had is not counted; with none changed the album is
    // as it was and no undo step is made.
    if (changed == 0)
        return;
    list->Commit();
    list->UpdateItems(false);
    Inform(kTextTransitionsChanged, changed, kTextTitle);
}

void CPanelMain::OnPanZoom(bool random)
{
    CPanelMainList* list = GetCurrentList();
    // Works on slides with a main item and returns how many there were. A slide counts even if its
    // movement was already reset, so the number shown is slides treated, not slides that differ.
    auto apply = [random](std::vector<CSlide*>& slides) {
        int changed = 0;
        for (CSlide* slide : slides) {
            CAlbumItem* item = slide->GetMainItem();
            if (!item)
                continue;
            if (random)
                item->MakeRandomPanZoom(true, true, true, true);
            else
                item->ResetKeyframes(false);
            ++changed;
        }
        return changed;
    };
    std::vector<CSlide*> slides;
    list->GetSlides(slides, true);
    int changed = apply(slides);
    // The wider set is tried when the first held no slide with a main item, not just when it was
    // empty. No slide is treated twice, because nothing was changed the first time.
    if (changed == 0) {
        slides.clear();
        list->GetSlides(slides, false);
        changed = apply(slides);
    }
    if (changed == 0)
        return;
    list->Commit();
    Inform(kTextPanZoomChanged, changed, kTextTitle);
}

void CPanelMain::OnMultiPicture()
{
    ISlideDialogs* dialogs = GetShellServices().slideDialogs.get();
    CPanelMainList* list = GetCurrentList();
    if (!dialogs)
        return;
    // A working slide for the wizard: it receives the main items of the selected slides, and the
    // list itself stays untouched until the wizard finishes. `taken` remembers which positions
    // they came from.
    CSlide built;
    std::vector<int> taken;
    for (int i = 0; i < list->GetCount(); ++i) {
        const CSlide* slide = list->IsSelected(i) ? list->GetItemSlide(i, false) : nullptr;
        const CAlbumItem* item = slide ? slide->GetMainItem() : nullptr;
        if (!item)
            continue;
        built.AddItem(*item);
        taken.push_back(i);
    }
    // The wizard opens even when nothing suitable is selected, then with an empty slide.
    std::unique_ptr<QDialog> wizard = dialogs->CreateMultiPicture(built, true);
    if (!wizard || GetAppContext().RunSheetModalPaused(*wizard) != kWizardFinished)
        return;
    const int first = std::max(0, list->GetFirstSelected());
    // Read after the wizard, which may have changed the pictures. Only slides whose picture is
    // still in the result are removed later; the others stay in the album.
    QSet<QString> paths;
    for (int pos = built.GetFirstItemPos();;) {
        const QString path = built.GetNextItemPath(pos);
        // An empty path ends the walk through the items.
        if (path.isEmpty())
            break;
        paths.insert(path);
    }
    // The list takes ownership of the slide it is given, so it gets a copy and `built` stays on
    // the stack.
    std::unique_ptr<CSlide> slide = built.Clone();
    if (CAlbumItem* main = slide->GetMainItem())
        main->m_fitMode = 1;
    list->FitVideoDuration(*slide, first);
    // The new slide goes in first: the pictures it was made of leave only once it is there.
    if (!list->AddSlide(std::move(slide), first, false)) {
        MsgBox(this, LoadUiText(kTextMultiPictureFailed), LoadUiText(kTextTitle), MB_OK | MB_ICONWARNING);
        return;
    }
    // The items the slide was made of, where the new slide moved them.
    for (int i = 0; i < list->GetCount(); ++i)
        list->SetSelected(i, false);
    bool any = false;
    for (int index : taken) {
        // The new slide sits at `first`, which pushes everything from there on by one. With first
        // = 2, the slides taken from 2 and 4 are now at 3 and 5.
        const int now = index >= first ? index + 1 : index;
        const CSlide* old = list->GetItemSlide(now, false);
        const CAlbumItem* item = old ? old->GetMainItem() : nullptr;
        if (item && paths.contains(item->GetPath())) {
            list->SetSelected(now, true);
            any = true;
        }
    }
    // DeleteSelected() commits the insertion together with the removal. When no old slide goes,
    // the insertion still has to be committed here.
    if (any) {
        list->DeleteSelected(); // commits
    } else {
        list->Commit();
        list->RefreshThumbnails(true, true);
    }
    MsgBox(this, LoadUiText(kTextMultiPictureMade), LoadUiText(kTextInfoCaption), MB_OK | MB_ICONINFORMATION);
}

void CPanelMain::OnExport(int exporter)
{
    IExporter* plugin = nullptr;
    // A negative number means the general export; an index without an exporter ends the command
    // silently.
    if (exporter >= 0) {
        plugin = GetExporterMgr().GetExporter(exporter);
        if (!plugin)
            return;
    }
    CAlbum* album = GetCurrentAlbum();
    if (!album || album->GetSlideCount() == 0) {
        MsgBox(this, LoadUiText(kTextNothingToExport), LoadUiText(kTextExportCaption), MB_OK | MB_ICONWARNING);
        return;
    }
    // The wizard is handed plain pointers to the frame and sound sources. Both are declared before
    // it, so they are destroyed after it.
    CAlbumFrameSrc frames(true);
    frames.SetAlbum(album, nullptr, 0, -1, true);
    auto sound = std::make_unique<CAlbumAudioSrc>(44100, 2, 16);
    // An album without usable sound is exported with no audio source instead of an empty one.
    if (!sound->BuildAlbumAudio(*album) || sound->GetLength() == 0)
        sound.reset();
    std::unique_ptr<CDlgRenderVid> wizard = plugin ? std::make_unique<CDlgRenderVid>(plugin, this, 0)
                                                   : std::make_unique<CDlgRenderVid>(LoadUiText(kTextExportTitle), this, 0);
    wizard->SetDefaultName(album->GetDisplayName(false));
    wizard->SetVideoSource(&frames);
    wizard->SetAudioSource(sound.get());
    wizard->SetPageText(LoadUiText(plugin ? kTextExporterPage : kTextExportPage));
    if (GetAppContext().RunSheetModalPaused(*wizard) == kWizardFinished)
        OfferToOpenVideo(this, wizard->GetOutputPath());
}

// Renders a run of selected slides to a video and puts that video in their place. The run must be
// unbroken, as one slide takes over its whole span. Everything up to the insertion leaves the list
// as it was, so cancelling or failing loses nothing.
void CPanelMain::OnRenderRun()
{
    CPanelMainList* list = GetCurrentList();
    CAlbum* album = list->GetAlbum();
    const std::optional<SelectedRun> run = GetSelectedRun(*list);
    if (!run || !album) {
        MsgBox(this, LoadUiText(kTextRenderRejected), LoadUiText(kTextRenderTitle), MB_OK | MB_ICONWARNING);
        return;
    }
    CAlbumFrameSrc frames(false);
    frames.SetAlbum(album, nullptr, run->first, run->count, false);
    CDlgRenderVid wizard(LoadUiText(kTextRenderTitle), this, 0);
    wizard.SetVideoSource(&frames);
    // The run is rendered without an audio source.
    wizard.SetAudioSource(nullptr);
    wizard.SetPageText(LoadUiText(kTextRenderPage));
    if (GetAppContext().RunSheetModalPaused(wizard) != kWizardFinished)
        return;
    // The run's captions, each moved by the length of the slides before its own.
    std::vector<std::unique_ptr<CTextCaption>> captions;
    double offset = 0.0;
    for (int i = run->first; i < run->first + run->count; ++i) {
        const CSlide* slide = list->GetItemSlide(i, false);
        if (!slide)
            continue;
        for (const auto& caption : slide->GetCaptions()) {
            // The captions are copied because the slides that own them are deleted at the end.
            auto moved = std::make_unique<CTextCaption>(*caption);
            double start = 0.0, duration = 0.0;
            moved->GetTimes(&start, &duration);
            // Caption times count from the start of their slide, while the video has one clock. If
            // the first slide shows for 3 and its transition takes 1, a caption at 0.5 in the
            // second slide moves to 4.5.
            moved->SetTimes(start + offset, duration);
            captions.push_back(std::move(moved));
        }
        double display = 0.0, transition = 0.0;
        slide->GetDurations(&display, &transition, nullptr);
        offset += display + transition;
    }
    // The rendered video goes in first: the run leaves only once it is there. A file that
    // cannot become a slide (a pipe, another type) leaves the run as it was, and says so.
    int inserted = -1;
    const QString output = wizard.GetOutputPath();
    if (!list->AddFile(output, run->first, false, &inserted)) {
        MsgBox(this, FormatUiText(kTextRenderNotASlide, QDir::toNativeSeparators(output)), LoadUiText(kTextRenderTitle),
               MB_OK | MB_ICONWARNING);
        return;
    }
    if (CSlide* added = list->GetItemSlide(inserted, false))
        for (const auto& caption : captions)
            added->AddCaption(*caption);
    // The old run now lies directly behind the video. For a run of 3 at position 2 with the video
    // inserted at 2, items 3, 4 and 5 are selected, and the video itself is spared.
    for (int i = 0; i < list->GetCount(); ++i)
        list->SetSelected(i, i > inserted && i <= inserted + run->count);
    list->DeleteSelected(); // commits
    MsgBox(this, LoadUiText(kTextRenderDone), LoadUiText(kTextInfoCaption), MB_OK | MB_ICONINFORMATION);
}

// Saves an unbroken run of slides as a clip show. The slides are read from the album, at the
// positions selected in the list.
void CPanelMain::OnSaveClipShow()
{
    CPanelMainList* list = GetCurrentList();
    CAlbum* album = list->GetAlbum();
    const std::optional<SelectedRun> run = GetSelectedRun(*list);
    if (!run || !album) {
        MsgBox(this, LoadUiText(kTextRunRejected), LoadUiText(kTextClipShowCaption), MB_OK | MB_ICONWARNING);
        return;
    }
    std::vector<const CSlide*> slides;
    for (int i = run->first; i < run->first + run->count; ++i)
        if (const CSlide* slide = album->GetSlide(i))
            slides.push_back(slide);
    // One slide with a video is enough to refuse the whole run, and this is checked before
    // anything is saved.
    for (const CSlide* slide : slides) {
        if (slide->HasVideoItem()) {
            MsgBox(this, LoadUiText(kTextClipShowVideo), LoadUiText(kTextClipShowCaption), MB_OK | MB_ICONWARNING);
            return;
        }
    }
    CProjTmpl::SaveClipShow(slides);
}

// Lets the user pick a clip show, fill it in through the wizard, and adds its slides at the
// selection. Cancelling the choice or the wizard leaves the album alone.
void CPanelMain::OnInsertClipShow()
{
    IClipShowDialogs* dialogs = GetShellServices().clipShowDialogs.get();
    CPanelMainList* list = GetCurrentList();
    if (!dialogs)
        return;
    const QString filter = LoadUiText(kTextClipShowType) + QStringLiteral(" (*.ovk)|*.ovk||");
    const QString path = dialogs->ChooseClipShow(this, filter);
    if (path.isEmpty())
        return;
    CProjTmpl clipShow;
    if (!clipShow.Open(path)) {
        MsgBox(this, FormatUiText(kTextClipShowDamaged, QDir::toNativeSeparators(path)), LoadUiText(kTextTitle),
               MB_OK | MB_ICONWARNING);
        return;
    }
    std::unique_ptr<QDialog> wizard = dialogs->CreateTemplateWizard(this, clipShow);
    if (!wizard || GetAppContext().RunSheetModalPaused(*wizard) != kWizardFinished)
        return;
    // The slides come from a separate album copied out after the wizard, so they carry what was
    // filled in there.
    CAlbum copy;
    clipShow.CopyAlbumTo(copy, false);
    int index = list->GetFirstSelected();
    bool added = false;
    for (const auto& slide : copy.GetSlides()) {
        if (list->AddSlide(slide->Clone(), index, false)) {
            added = true;
            // Moving on after each success keeps the slides in order: from position 4, three
            // slides go to 4, 5 and 6. A refused slide leaves no gap. Without a selection the
            // index stays negative for all of them.
            if (index >= 0)
                ++index;
        }
    }
    // All the slides are one change of the album.
    if (added)
        list->Commit();
    list->RefreshThumbnails(true, true);
}

// The command is posted to the list's window, so it runs after this handler has returned.
void CPanelMain::OnEditCommand(int id)
{
    PostCommand(GetCurrentList()->GetListWindow(), id);
}

void CPanelMain::OnUpdateEditCommand(CCmdUI& ui)
{
    CCmdTarget* list = CommandTargetOf(GetCurrentList()->GetListWindow());
    // The list window decides the state. If it is no command target or does not know the command,
    // the entry is disabled.
    if (!list || !list->OnCmdMsg(ui.GetId(), &ui))
        ui.Enable(false);
}

void CPanelMain::Inform(unsigned textId, int count, unsigned captionId)
{
    MsgBox(this, FormatUiText(textId, QString::number(count)), LoadUiText(captionId), MB_OK | MB_ICONINFORMATION);
}
