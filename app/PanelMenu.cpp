/*
 * Shows one menu page of the project at a time and turns commands and canvas notices into changes
 * of that page or of its siblings. The navigator's index doubles as the menu's current page index,
 * so a change of page first sets the index in the model and then has LoadPageObjects rebuild the
 * canvas from it. Structure changes go through ReloadPages, which refills the navigator first and
 * loads the canvas last. Making pages alike is split between UnifyPages, which compares link
 * counts and warns, and CopyLookToPages, which does the copying.
 */
#include "app/PanelMenu.h"

#include "app/PanelMenuObj.h"
#include "controls/CtrlCanvasWithGuide.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlMenu.h"
#include "controls/MsgBox.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

namespace {

constexpr unsigned kTextNoPages = 10422;
constexpr unsigned kTextCaption = 10425;
constexpr unsigned kTextStructure = 10244;
constexpr unsigned kTextPage = 10169;
constexpr unsigned kTextMainPage = 10415;
constexpr unsigned kTextChapterPage = 10427;
constexpr unsigned kTextLinkCountWarning = 10072;
constexpr unsigned kTextLinkCountCaption = 10073;
constexpr int kCopyAllLook = 7;
// Distance in force while snapping is on; 0 stands for off, so no separate flag is kept.
constexpr int kSnapPixels = 2;

// FindItem gives the menu that holds the command and its position there; a position outside that
// menu's actions yields null, just as a missing command does.
QAction* ActionOf(CCtrlMenu* popup, int command)
{
    const auto [menu, position] = popup->FindItem(command);
    if (!menu || position < 0 || position >= menu->Menu()->actions().size())
        return nullptr;
    return menu->Menu()->actions().at(position);
}

void SetState(CCtrlMenu* popup, int command, bool enabled, bool checked)
{
    if (QAction* action = ActionOf(popup, command)) {
        action->setEnabled(enabled);
        // QAction ignores setChecked while it is not checkable, so this comes first. An action
        // that is already checkable stays so, which lets a later call clear its mark.
        action->setCheckable(checked || action->isCheckable());
        action->setChecked(checked);
    }
}

int LinkCount(const CProjMenuPage& page)
{
    return page.CountItems(MenuItemLink);
}

} // namespace

// Fits the largest a:b rectangle into the panel less 70 pixels of height: 30 above for the caption
// and 40 below for the buttons. For 800 x 670 at 4:3 the unit is min(600/3, 800/4) = 200, giving
// 800 x 600 at (0, 30). At 16:9 it is min(600/9, 800/16) = 50, giving 800 x 450 at (0, 105).
QRect MenuCanvasRect(int w, int h, bool wide)
{
    const int a = wide ? 16 : 4;
    const int b = wide ? 9 : 3;
    if (w <= 0 || h <= 70)
        return {};
    const float unit = std::min(static_cast<float>(h - 70) / static_cast<float>(b),
                                static_cast<float>(w) / static_cast<float>(a));
    const int cw = static_cast<int>(static_cast<float>(a) * unit);
    const int ch = static_cast<int>(static_cast<float>(b) * unit);
    return QRect((w - cw) / 2, (h - ch - 70) / 2 + 30, cw, ch);
}

CPanelMenu::CPanelMenu(QWidget* parent) : MessageHandler(parent)
{
    setObjectName(QStringLiteral("PanelMenu"));
    if (CProject* project = GetAppContext().GetProject())
        m_menu = project->GetMenu();

    m_canvas = new CCtrlCanvasWithGuide;
    m_canvas->Create(QRect(), this, LoadUiText(kTextNoPages), kCanvasNotify);
    // Lets eventFilter see the canvas's key presses before the canvas does.
    m_canvas->installEventFilter(this);
    ToggleSnap();

    m_caption = new CCtrlLabel(this);
    m_caption->Create(LoadUiText(kTextCaption), SS_CENTERIMAGE, QRect(), this, kCaptionId);
    m_caption->SetBkColor(Qt::white);
    m_caption->SetFont(GetFontMgr().GetFont(3, 8, false, false));

    const QFont& buttonFont = GetFontMgr().GetFont(0, 8, false, false);
    m_structureButton = new CCtrlBtnMenu(kStructureMenu, LoadUiText(kTextStructure), this);
    m_structureButton->setFont(buttonFont);
    m_structureButton->SetModifyCallback(this);
    m_pageButton = new CCtrlBtnMenu(kPageMenu, LoadUiText(kTextPage), this);
    m_pageButton->setFont(buttonFont);
    m_pageButton->SetModifyCallback(this);

    m_navigator = new CCtrlPrevNext(kNavigated);
    m_navigator->Create(QRect(), this, kNavigatorId);

    // Comes last, since it fills the navigator and then uses the canvas and the page button.
    ReloadPages();
}

CPanelMenu::~CPanelMenu() = default;

void CPanelMenu::OnUpdate(int hint, void*)
{
    // A new or opened project replaces the one whose menu the panel holds.
    if (hint == 0)
        if (CProject* project = GetAppContext().GetProject())
            m_menu = project->GetMenu();
    ReloadPages();
}

void CPanelMenu::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    if (w <= 0 || h <= 0)
        return;
    m_caption->setGeometry(0, 0, w, 30);
    m_structureButton->setGeometry(10, h - 30, 80, 24);
    m_pageButton->setGeometry(w - 90, h - 30, 80, 24);
    m_navigator->setGeometry(w / 2 - 80, h - 30, 160, 20);
    const QRect canvas = MenuCanvasRect(w, h, GetSettingInt(QStringLiteral("AspRatio"), 0) == 1);
    if (canvas.isEmpty())
        return; // too small for a page
    // Page items are laid out in 800 x 600 design units whatever the aspect: a 400 x 300 canvas
    // scales by 0.5 both ways, an 800 x 450 one by 1.0 and 0.75.
    m_canvas->SetScale(canvas.width() / 800.0, canvas.height() / 600.0);
    m_canvas->setGeometry(canvas);
}

bool CPanelMenu::eventFilter(QObject* watched, QEvent* event)
{
    // The page's buttons follow its layout and the albums: Delete would only take them off
    // the canvas while the disc keeps them, so the canvas does not get it.
    if (watched == m_canvas && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete)
        return true;
    return MessageHandler::eventFilter(watched, event);
}

void CPanelMenu::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

void CPanelMenu::OnMessage(const platform::MessageEvent& message)
{
    switch (message.Message()) {
    case controls::kWmCommand: OnCommand(static_cast<int>(message.WParam())); break;
    case kNavigated:
        // The model's index has to move first, because LoadPageObjects asks the menu for its
        // current page.
        if (m_menu)
            m_menu->SetCurrentPageIndex(m_navigator->GetCurSel());
        LoadPageObjects();
        RefreshMenuBar();
        break;
    case kCanvasNotify: OnCanvasNotify(static_cast<int>(message.WParam())); break;
    default: break;
    }
}

void CPanelMenu::OnCommand(int id)
{
    if (!m_menu)
        return;
    switch (id) {
    case kCmdUnifyMain: UnifyPages(CProjMenuPage::MainPage, true, ReloadOnDifference); break;
    case kCmdUnifyAll: {
        // The two passes share one warning and one reload. If the main pages differ, this pass
        // warns and the next one stays silent but reloads; if not, the next pass decides both by
        // the chapter pages.
        const bool differs = UnifyPages(CProjMenuPage::MainPage, true, ReloadNever);
        UnifyPages(CProjMenuPage::ChapterPage, !differs, differs ? ReloadAlways : ReloadOnDifference);
        break;
    }
    // Turning the option on unifies the pages at once through the nested command; turning it off
    // leaves them as they are.
    case kCmdPagesAlike:
        m_menu->SetOptionFlag(!m_menu->GetOptionFlag());
        if (m_menu->GetOptionFlag())
            OnCommand(kCmdUnifyAll);
        break;
    case kCmdUnifyChapters: UnifyPages(CProjMenuPage::ChapterPage, true, ReloadOnDifference); break;
    case kCmdNoMenu: SetMenuFlags(0); break;
    case kCmdMainPages: SetMenuFlags(CProjMenu::HasMainPages); break;
    case kCmdAllPages: SetMenuFlags(CProjMenu::HasMainPages | CProjMenu::HasChapterPages); break;
    // Snapping is a state of the canvas and not of the project, so this returns before
    // NotifyChanged.
    case kCmdSnap: ToggleSnap(); return;
    default: return;
    }
    m_menu->NotifyChanged();
}

// The flags are set before ReloadPages asks for the page counts, so that the navigator lists the
// new structure.
void CPanelMenu::SetMenuFlags(int flags)
{
    m_menu->SetFlags(flags);
    ReloadPages();
    RefreshMenuBar();
}

void CPanelMenu::ToggleSnap()
{
    m_canvas->SetSnapDistance(m_canvas->GetSnapDistance() == 0 ? kSnapPixels : 0);
}

void CPanelMenu::ReloadPages()
{
    const int selected = m_navigator->GetCurSel();
    // The old page may be gone by now, so this pointer is just compared with the new pages and not
    // followed. Without a match the first page is selected.
    auto* remembered = static_cast<CProjMenuPage*>(selected >= 0 ? m_navigator->GetItemData(selected) : nullptr);
    m_navigator->RemoveAllItems();
    int selection = 0;
    if (m_menu) {
        const int mainCount = m_menu->GetPageCount(CProjMenu::HasMainPages);
        const int chapterCount = m_menu->GetPageCount(CProjMenu::HasChapterPages);
        for (int i = 0; i < mainCount; ++i) {
            CProjMenuPage* page = m_menu->GetPage(CProjMenuPage::MainPage, i);
            const int index = m_navigator->AddItem(FormatUiText(kTextMainPage, QString::number(i + 1)));
            m_navigator->SetItemData(index, page);
            if (remembered && page == remembered)
                selection = index;
        }
        // Chapter pages follow the main pages, and the navigator index goes straight to
        // SetCurrentPageIndex: with 2 main pages, the second chapter page (j = 1) gets index 3.
        for (int j = 0; j < chapterCount; ++j) {
            CProjMenuPage* page = m_menu->GetPage(CProjMenuPage::ChapterPage, j);
            const int index = m_navigator->AddItem(FormatUiText(kTextChapterPage, QString::number(j + 1)));
            m_navigator->SetItemData(index, page);
            if (remembered && page == remembered)
                selection = index;
        }
    }
    if (m_navigator->GetItemCount() == 0) {
        m_navigator->setEnabled(false);
        m_navigator->SetCurSel(-1);
    } else {
        m_navigator->setEnabled(true);
        m_navigator->SetCurSel(selection);
    }
    if (m_menu)
        m_menu->SetCurrentPageIndex(m_navigator->GetCurSel());
    LoadPageObjects();
}

void CPanelMenu::LoadPageObjects()
{
    CProjMenuPage* page = m_menu ? m_menu->GetCurrentPage() : nullptr;
    // The canvas objects point at items of the page they were made for, so they go first, even
    // when there is no page to show.
    m_canvas->DeleteAllObjects();
    if (!page) {
        m_canvas->ShowText(true);
        m_canvas->ClearPicture();
        m_pageButton->setEnabled(false);
        return;
    }
    m_canvas->ShowText(false);
    // A background that is missing or cannot be read leaves the canvas black; the page
    // stays editable.
    if (!page->GetBackground().isEmpty())
        m_canvas->LoadPicture(page->GetBackground());
    else
        m_canvas->ClearPicture();
    for (const auto& item : page->GetItems()) {
        const MenuRect r = item->GetRect();
        item->InvalidatePicture();
        // The canvas takes over the object, while the item stays with the page; the object merely
        // points to it.
        auto object = std::make_unique<CPanelMenuObj>(m_canvas, item.get());
        object->SetRect({r.left, r.top, r.right, r.bottom});
        m_canvas->AddObject(std::move(object));
    }
    m_pageButton->setEnabled(true);
}

// Gives the pages of one kind the look of the current page, which may itself be of the other kind.
// Pages with another number of links also make the menu be rebuilt: 4 links here and 3 on one
// other page are enough. The message offers just OK, so the copying goes ahead after it.
bool CPanelMenu::UnifyPages(int kind, bool warn, Reload reload)
{
    CProjMenuPage* current = m_menu ? m_menu->GetCurrentPage() : nullptr;
    if (!current)
        return false;
    const int links = LinkCount(*current);
    const int flags = kind == CProjMenuPage::MainPage ? CProjMenu::HasMainPages : CProjMenu::HasChapterPages;
    bool differs = false;
    for (int i = 0; i < m_menu->GetPageCount(flags) && !differs; ++i) {
        const CProjMenuPage* page = m_menu->GetPage(kind, i);
        differs = page && page != current && LinkCount(*page) != links;
    }
    if (differs && warn)
        MsgBox(this, LoadUiText(kTextLinkCountWarning), LoadUiText(kTextLinkCountCaption), MB_OK);
    const bool doReload = reload == ReloadAlways || (reload == ReloadOnDifference && differs);
    CopyLookToPages(kind, doReload, differs);
    return differs;
}

void CPanelMenu::CopyLookToPages(int kind, bool reload, bool rebuild)
{
    CProjMenuPage* current = m_menu ? m_menu->GetCurrentPage() : nullptr;
    if (!current)
        return;
    const int flags = kind == CProjMenuPage::MainPage ? CProjMenu::HasMainPages : CProjMenu::HasChapterPages;
    for (int i = 0; i < m_menu->GetPageCount(flags); ++i) {
        CProjMenuPage* page = m_menu->GetPage(kind, i);
        if (page && page != current)
            current->CopyLook(*page, kCopyAllLook);
    }
    // Rebuilding follows the copying and precedes the reload, so that the canvas is filled from
    // the rebuilt pages.
    if (rebuild)
        m_menu->RebuildMenuPages(flags);
    if (reload)
        ReloadPages();
}

void CPanelMenu::OnCanvasNotify(int code)
{
    if (code != CCtrlCanvas::SelectionChanged && code != CCtrlCanvas::ObjectActivated)
        return;
    if (!m_menu)
        return;
    // No reload is needed: the canvas shows the current page, the one page that the copying leaves
    // out.
    if (m_menu->GetOptionFlag()) {
        CopyLookToPages(CProjMenuPage::MainPage, false, false);
        CopyLookToPages(CProjMenuPage::ChapterPage, false, false);
    }
    // A finished move, resize or edit is a change of the project: it is saved and undone
    // like any other.
    m_menu->NotifyChanged();
}

void CPanelMenu::OnModifyMenu(int menuId, CCtrlMenu* popup)
{
    if (!popup)
        return;
    const bool alike = m_menu && m_menu->GetOptionFlag();
    const int flags = m_menu ? m_menu->GetFlags() : 0;
    if (menuId == kPageMenu) {
        SetState(popup, kCmdPagesAlike, m_menu != nullptr, alike);
        // While the pages are kept alike the separate unify commands are greyed, since
        // OnCanvasNotify already copies each finished change.
        SetState(popup, kCmdUnifyMain, !alike && (flags & CProjMenu::HasMainPages), false);
        SetState(popup, kCmdUnifyChapters, !alike && (flags & CProjMenu::HasChapterPages), false);
        SetState(popup, kCmdUnifyAll, !alike && (flags & 3) == 3, false);
    } else if (menuId == kStructureMenu) {
        // Flags of 3 mean both kinds of page and check the all-pages command; 1 checks main pages
        // and 0 checks no menu.
        const int checked = (flags & 3) == 3 ? kCmdAllPages : (flags & 1) ? kCmdMainPages : kCmdNoMenu;
        for (int command : {kCmdNoMenu, kCmdMainPages, kCmdAllPages})
            SetState(popup, command, m_menu != nullptr, command == checked);
        SetState(popup, kCmdSnap, true, m_canvas->GetSnapDistance() != 0);
    }
}

void CPanelMenu::RefreshMenuBar()
{
    // Refresh is found by name at run time, so renaming it in the side bar would still compile but
    // the call would no longer reach it.
    if (QWidget* bar = GetAppContext().GetWindow(CAppContext::kSlotBarMenu))
        QMetaObject::invokeMethod(bar, "Refresh");
}
