/*
 * Stacks the panels above the side-bar band, hands document changes to both and picks the receiver
 * of each command. Document hints arrive in OnDocumentUpdate, go through OnUpdate to the panel
 * manager and the bar manager, and end in a refresh of the frame's title and command states.
 * Commands enter through OnCmdMsg, which also answers questions about their state. The bar manager
 * is optional, so m_barMgr is tested before use. An event filter on the application holds back
 * Return and Escape from the view's widgets other than editors.
 */
#include "app/MainView.h"

#include "app/MainFrame.h"
#include "app/PanelMgr.h"
#include "app/ShellServices.h"
#include "core/BurnInfo.h"
#include "util/AppContext.h"
#include "util/Settings.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

constexpr int kCmdStartupTips = 32776;
constexpr int kCmdPreferences = 32932;
constexpr int kCmdCheckUpdate = 33071;

// Menu commands that show a side-bar page, with the bar command each sends.
constexpr std::pair<int, int> kBarCommands[] = {
    {32780, kBarImport}, {32781, kBarMusic}, {32803, kBarEffects}, {32793, kBarMenu}, {32786, kBarWeb},
};

// Shared by all views of the process. While it is set, the tips command counts as the automatic
// one of the start; OnStartupTips clears it, and later calls count as the user's choice.
bool g_tipsPending = true;

// Windows that take Return and Escape themselves (text and value editors).
bool IsEditor(const QObject* object)
{
    // Derived classes match too, and a combo box counts whether or not its text can be edited.
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
           qobject_cast<const QComboBox*>(object) || qobject_cast<const QTextEdit*>(object) ||
           qobject_cast<const QPlainTextEdit*>(object);
}

} // namespace

CMainView::CMainView(CMainFrame* frame, CCmdTarget* docTarget) : m_frame(frame), m_docTarget(docTarget)
{
    setObjectName(QStringLiteral("MainView"));
    m_panelMgr = new CPanelMgr(this);
    m_panelMgr->setProperty("controlId", kPanelMgrId);
    if (const auto& create = GetShellServices().createBarManager) {
        m_barMgr = create(this);
        if (m_barMgr) {
            m_barMgr->GetWindow()->setProperty("controlId", kBarMgrId);
            m_barMgr->SetPanelMgr(m_panelMgr);
        }
    }
    LayoutChildren();

    for (const auto& [menuCommand, barCommand] : kBarCommands) {
        const int bar = barCommand;
        // Without the bar manager the commands only switch to the panel that goes with the
        // bar, while another one is shown.
        const int panel = bar == kBarMenu ? CPanelMgr::kPanelMenu : bar == kBarWeb ? -1 : CPanelMgr::kPanelMain;
        OnCommand(menuCommand, [this, bar, panel] {
            if (m_barMgr)
                m_barMgr->SendBarCommand(bar);
            else if (panel >= 0)
                m_panelMgr->ShowPanel(panel);
        });
        // The state mirrors what the command can do. Without a bar manager the web entry has panel
        // -1 and stays disabled; the menu entry leads to kPanelMenu and the other three to
        // kPanelMain, enabled only while a different panel is shown.
        OnUpdateCommand(menuCommand, [this, bar, panel](CCmdUI& ui) {
            if (m_barMgr) {
                ui.Enable(m_barMgr->HasBar(bar));
                return;
            }
            ui.Enable(panel >= 0 && m_panelMgr->HasPanel(panel) &&
                      m_panelMgr->GetCurrentPanel() != m_panelMgr->PanelFor(panel));
        });
    }
    // The document is set after construction and may change, so the handlers look at m_document
    // when they run.
    OnCommand(ID_EDIT_UNDO, [this] {
        if (m_document)
            m_document->OnEditUndo();
    });
    OnUpdateCommand(ID_EDIT_UNDO, [this](CCmdUI& ui) { ui.Enable(m_document && m_document->CanUndo()); });
    OnCommand(ID_EDIT_REDO, [this] {
        if (m_document)
            m_document->OnEditRedo();
    });
    OnUpdateCommand(ID_EDIT_REDO, [this](CCmdUI& ui) { ui.Enable(m_document && m_document->CanRedo()); });
    OnCommand(kCmdStartupTips, [this] { OnStartupTips(); });
    OnUpdateCommand(kCmdStartupTips, [](CCmdUI& ui) { ui.Enable(GetShellServices().tips != nullptr); });
    OnCommand(kCmdPreferences, [this] { OnPreferences(); });
    OnUpdateCommand(kCmdPreferences, [](CCmdUI& ui) { ui.Enable(GetShellServices().preferences != nullptr); });
    OnCommand(kCmdCheckUpdate, [] {
        const QString key = QStringLiteral("CheckUpdate");
        // A missing setting reads as 1, so the first use of the command stores 0 and the next one
        // 1 again.
        WriteSettingInt(key, GetSettingInt(key, 1) == 0 ? 1 : 0);
    });
    OnUpdateCommand(kCmdCheckUpdate, [](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(GetSettingInt(QStringLiteral("CheckUpdate"), 1) != 0);
    });

    // Installed on the application, the filter sees keys before the child widgets do; eventFilter
    // narrows them down to this view.
    qApp->installEventFilter(this);
}

CMainView::~CMainView()
{
    // Both registrations end here, or the application and the document would go on calling a
    // destroyed view. The document therefore has to outlive the view, or be taken away with
    // SetDocument first.
    qApp->removeEventFilter(this);
    if (m_document)
        m_document->RemoveView(this);
}

void CMainView::SetDocument(CMainDoc* document)
{
    // Setting the same document again must not add the view to it twice. No hint is sent from
    // here; OnInitialUpdate does the first reload.
    if (m_document == document)
        return;
    if (m_document)
        m_document->RemoveView(this);
    m_document = document;
    if (m_document)
        m_document->AddView(this);
}

bool CMainView::IsStartupTipsPending()
{
    return g_tipsPending;
}

void CMainView::SetStartupTipsPending(bool pending)
{
    g_tipsPending = pending;
}

void CMainView::OnInitialUpdate()
{
    OnUpdate(kHintReload, nullptr);
    if (g_tipsPending)
        PostCommand(this, kCmdStartupTips);
}

void CMainView::OnUpdate(int hint, void* hintObject)
{
    if (m_updating)
        return; // a nested update reaches nobody
    m_updating = true;
    m_panelMgr->OnUpdate(hint, hintObject);
    if (m_barMgr)
        m_barMgr->OnUpdate(hint, hintObject);
    m_updating = false;
    if (m_frame) {
        // Among the hints only a reload or a new path brings the window title up to date.
        if (hint == kHintReload || hint == kHintPath)
            m_frame->UpdateTitle();
        m_frame->RequestCommandUpdate();
    }
}

void CMainView::OnDocumentUpdate(IDocumentView* sender, int hint, void* hintObject)
{
    // The view that sent a hint is skipped; a null sender skips none.
    if (sender != this)
        OnUpdate(hint, hintObject);
}

bool CMainView::OnCmdMsg(int id, CCmdUI* ui)
{
    // While the document is read (its windows, such as the missing-media search, may be up),
    // no command runs and every one is disabled: the windows hold nothing of the project.
    if (m_document && m_document->IsReading()) {
        if (ui)
            ui->Enable(false);
        // Returning true also ends the frame's search, so neither the frame nor the application
        // gets the command.
        return true;
    }
    if (IsEditCommand(id)) {
        if (ui)
            OnUpdateEditCommand(*ui);
        else
            OnEditCommand(id);
        // Edit commands stop here even when the focus window does not handle them; the routed
        // windows and the document are not tried.
        return true;
    }
    CAppContext& context = GetAppContext();
    for (int slot = 0; slot < CAppContext::kSlotCount; ++slot) {
        if (!context.GetRouteFlag(slot))
            continue;
        CCmdTarget* target = CommandTargetOf(context.GetWindow(slot));
        // A routed window may be this view itself, and calling it would recurse without end. A
        // target that declines leaves the command to the next slot.
        if (target && target != this && target->OnCmdMsg(id, ui))
            return true;
    }
    if (DispatchOwn(id, ui))
        return true;
    return m_docTarget && m_docTarget->OnCmdMsg(id, ui);
}

void CMainView::OnEditCommand(int id)
{
    PostCommand(QApplication::focusWidget(), id);
}

// The state is needed at once, so the focus window's target is asked directly, while the command
// itself is posted. With no target, or with the view itself as target, the item is disabled;
// asking the view would lead straight back here.
void CMainView::OnUpdateEditCommand(CCmdUI& ui)
{
    CCmdTarget* target = CommandTargetOf(QApplication::focusWidget());
    if (!target || target == this || !target->OnCmdMsg(ui.GetId(), &ui))
        ui.Enable(false);
}

void CMainView::OnStartupTips()
{
    IStartupTips* tips = GetShellServices().tips.get();
    if (!tips)
        return;
    // The automatic call respects the show-at-startup setting; once the flag is down, the menu
    // command shows the tips regardless of it.
    if (g_tipsPending) {
        g_tipsPending = false;
        if (!tips->GetShowAtStartup())
            return;
    }
    // The unique_ptr destroys the dialog as soon as the modal run returns; a null one shows
    // nothing.
    if (std::unique_ptr<QDialog> dialog = tips->Create(this))
        GetAppContext().RunModalPaused(*dialog);
}

void CMainView::OnPreferences()
{
    IPreferencesDialogs* preferences = GetShellServices().preferences.get();
    if (!preferences)
        return;
    if (std::unique_ptr<QDialog> dialog = preferences->CreatePreferences(this))
        GetAppContext().RunModalPaused(*dialog);
}

void CMainView::OnBurnFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    // The folder goes into the project before the bars are reloaded below. Without a project it is
    // not stored, but the web bar is still brought up.
    if (CProject* project = GetAppContext().GetProject())
        project->GetBurnInfo()->SetOutputFolder(folder);
    if (!m_barMgr)
        return;
    m_barMgr->SendBarCommand(kBarWeb);
    m_barMgr->SelectWebOutputType();
    m_barMgr->OnUpdate(kHintReload, nullptr);
}

// The band keeps its full height at the bottom edge and the panels get the rest: height 700 with a
// band of 180 gives panels of 520 and the band at y 520. At height 100 the panels shrink to 0 and
// the band starts at y -80, its top cut off.
void CMainView::LayoutChildren()
{
    const int band = m_barMgr ? m_barMgr->GetBarHeight() : 0;
    const int w = width();
    const int h = height();
    m_panelMgr->setGeometry(0, 0, w, std::max(0, h - band));
    if (m_barMgr)
        m_barMgr->GetWindow()->setGeometry(0, h - band, w, band);
}

QSize CMainView::minimumSizeHint() const
{
    constexpr QSize kLeastPanels(600, 200);
    // A default QSize is -1 x -1, hence the max with 0 below. A band asking for 900 x 180 gives
    // 900 x 380; without a band the result is 600 x 200.
    const QSize band = m_barMgr ? m_barMgr->GetWindow()->minimumSizeHint() : QSize();
    return QSize(std::max(kLeastPanels.width(), band.width()), kLeastPanels.height() + std::max(0, band.height()));
}

void CMainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutChildren();
}

// Returning true swallows the key, false lets it go on to its receiver. The early exits matter
// because the filter is called for events of the whole application.
bool CMainView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Qt also delivers key events to window objects that are no widgets; the cast then gives null
    // and the event passes.
    auto* widget = qobject_cast<QWidget*>(watched);
    // Pop-ups and dialogs of the view's windows keep their keys.
    if (!widget || (widget != this && !isAncestorOf(widget)) || widget->window() != window())
        return false;
    // Editors (the overview's rename among them) end or cancel their edit; elsewhere in
    // the view the key does nothing.
    return !IsEditor(widget);
}

void UpdateAllViews(int hint, void* hintObject)
{
    // The null sender makes the hint reach each view of the document, including the one whose
    // child caused it. Without a current document the hint is dropped.
    if (CMainDoc* document = GetAppContext().GetDocument())
        document->UpdateAllViews(nullptr, hint, hintObject);
}
