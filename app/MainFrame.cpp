/*
 * Keeps the window's placement between runs, ties the menu's actions to command numbers and sends
 * those numbers down a chain of targets. A chosen item or shortcut reaches Execute, and OnCmdMsg
 * offers its number to the view, the frame and the next target until one takes it. The same call
 * with a CCmdUI asks for the state of a command instead of running it. Refreshes after commands
 * and focus changes share one queued pass, guarded by m_updatePending. SetView and BuildMenu
 * supply the view and the actions that the rest works on.
 */
#include "app/MainFrame.h"

#include "app/MainView.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {

constexpr char kPlacementKey[] = "FrameMain";
constexpr int kMainMenu = 127;
constexpr int kMainMenuPictures = 127;
// Counted from zero, so 3 is the fourth pop-up.
constexpr int kExporterPopup = 3;
constexpr int kMenuIconSize = 24;
constexpr unsigned kTextTitle = 0xE000;

// The whole icon-sized rectangle has to fit inside one screen: a corner split between two
// neighbouring screens counts as lying on none.
bool CornerOnAScreen(const QRect& corner, const std::vector<QRect>& screens)
{
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& s) { return s.contains(corner); });
}

QScreen* FrameScreen(const QWidget* window)
{
    QScreen* screen = window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

std::optional<FramePlacement> RestoreFramePlacement(std::span<const int> stored, const QRect& workArea,
                                                    const QSize& screenSize, const QSize& iconSize,
                                                    const std::vector<QRect>& screens)
{
    if (stored.size() < 5)
        return std::nullopt;
    // In 64 bits: the numbers are the settings file's, any int at all.
    const qint64 top = stored[1], left = stored[2], bottom = stored[3], right = stored[4];
    // Stored {1, 100, 50, 700, 850} gives width 850 - 50 = 800 and height 700 - 100 = 600; with a
    // work area starting at (0, 40) on a large enough screen the window lands at x 50, y 140.
    const qint64 width = right - left;
    const qint64 height = bottom - top;
    if (width <= 0 || height <= 0 || width > QWIDGETSIZE_MAX || height > QWIDGETSIZE_MAX)
        return std::nullopt; // a damaged value: the default placement
    FramePlacement placement;
    // A window closed while minimised comes back as a normal window.
    placement.showCmd = stored[0] == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // Far beyond any screen, a corner is as good as lost: it stays where a rectangle can hold it.
    auto place = [](qint64 at, int offset, int most) {
        return int(std::clamp<qint64>(std::min<qint64>(at + offset, most), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    };
    // The limit leaves one icon size in view: a screen 1920 wide and an icon of 32 cap x at 1888.
    int x = place(left, workArea.left(), screenSize.width() - iconSize.width());
    int y = place(top, workArea.top(), screenSize.height() - iconSize.height());
    // A placement saved on a screen that is gone would come back out of reach.
    if (!CornerOnAScreen(QRect(QPoint(x, y), iconSize), screens)) {
        // The coordinates can only grow here: x = -1500 with a work area starting at 0 becomes 0,
        // while a value already right of or below that edge stays as it is.
        x = std::max(x, workArea.left());
        y = std::max(y, workArea.top());
    }
    placement.normal = QRect(x, y, int(width), int(height));
    return placement;
}

QRect DefaultFramePlacement(const QRect& workArea)
{
    const QSize least(800, 600);
    const QSize most(1440, 960);
    // The outer min wins over the lower bound, so a side never exceeds the work area. For the
    // width, 1920 gives 1536, clamped to 1440; 700 gives 560, raised to 800, then cut back to 700.
    auto side = [](int area, int low, int high) { return std::min(area, std::clamp(area * 4 / 5, low, high)); };
    const QSize size(side(workArea.width(), least.width(), most.width()),
                     side(workArea.height(), least.height(), most.height()));
    QRect placement(QPoint(0, 0), size);
    placement.moveCenter(workArea.center());
    return placement;
}

std::vector<int> StoreFramePlacement(const FramePlacement& placement, const QRect& workArea)
{
    // The inverse of RestoreFramePlacement: a normal 800 x 600 window at (50, 140) with a work
    // area from (0, 40) gives {1, 100, 50, 700, 850}. Bottom and right are position plus size, one
    // more than QRect::bottom() and right(), and restoring relies on that to get the size back.
    const int left = placement.normal.x() - workArea.left();
    const int top = placement.normal.y() - workArea.top();
    return {placement.showCmd, top, left, top + placement.normal.height(), left + placement.normal.width()};
}

CMainFrame::CMainFrame(CCmdTarget* next) : m_next(next)
{
    setObjectName(QStringLiteral("MainFrame"));
    // The edit commands go to the window with the focus: where it moves, their states follow
    // (a shortcut of a command enabled for the window the focus left would take its keys).
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this] { RequestCommandUpdate(); });
}

// Qt ends the connection by itself only in the QObject destructor. By then the menu and the other
// members are gone, and the handler could still have run on them.
CMainFrame::~CMainFrame()
{
    // Hiding the windows while they are destroyed moves the focus once more.
    disconnect(m_focusWatch);
}

// Sets only the normal geometry and does not show the window; the show command is handed back for
// the caller to apply.
std::optional<int> CMainFrame::RestorePlacement()
{
    QScreen* screen = FrameScreen(this);
    if (!screen)
        return std::nullopt;
    int values[5] = {};
    if (!ReadProfileInts(QString::fromLatin1(kPlacementKey), values)) {
        setGeometry(DefaultFramePlacement(screen->availableGeometry()));
        return std::nullopt;
    }
    std::vector<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens.push_back(s->availableGeometry());
    const int icon = style()->pixelMetric(QStyle::PM_LargeIconSize);
    const auto placement = RestoreFramePlacement(values, screen->availableGeometry(), screen->geometry().size(),
                                                 QSize(icon, icon), screens);
    // Numbers that were read but make no usable rectangle are treated like a first start.
    if (!placement) {
        setGeometry(DefaultFramePlacement(screen->availableGeometry()));
        return std::nullopt;
    }
    setGeometry(placement->normal);
    return placement->showCmd;
}

void CMainFrame::StorePlacement()
{
    QScreen* screen = FrameScreen(this);
    if (!screen)
        return;
    FramePlacement placement;
    placement.showCmd = isMaximized() ? SW_SHOWMAXIMIZED : isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    // While the window is maximised or minimised, geometry() is not the size to go back to;
    // normalGeometry() is.
    placement.normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    const std::vector<int> values = StoreFramePlacement(placement, screen->availableGeometry());
    WriteProfileInts(QString::fromLatin1(kPlacementKey), values);
}

void CMainFrame::BuildMenu(const QStringList& exporterNames)
{
    CCtrlMenu::SetIconSize(kMenuIconSize, kMenuIconSize);
    m_menu.LoadMenuId(kMainMenu);
    m_menu.LoadToolBar(kMainMenuPictures);
    // Entry i carries kFirstExporterCommand + i, so the order of the names decides which number
    // belongs to which exporter. Names beyond the limit get no entry.
    if (CCtrlMenu* popup = m_menu.PopupAt(kExporterPopup)) {
        const int count = std::min(int(exporterNames.size()), kMaxExporterEntries);
        for (int i = 0; i < count; ++i)
            popup->AppendItem(MF_STRING, kFirstExporterCommand + i, CDllResourceString(exporterNames[i]));
    }
    menuBar()->clear();
    m_menu.FillMenuBar(menuBar());
    ConnectMenu(m_menu.Menu());
}

// Walks the pop-ups recursively; items placed directly in the outermost menu are not connected.
// Call it once per built menu: a second pass over the same pop-ups would connect them again and
// run each chosen command twice.
void CMainFrame::ConnectMenu(QMenu* menu)
{
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        if (QMenu* popup = action->menu()) {
            connect(popup, &QMenu::aboutToShow, this, [this, popup] {
                if (m_menuPreparer)
                    m_menuPreparer(popup);
                // The actions are read only after the preparer has run, because it may have
                // replaced the entries.
                UpdateActions(popup->actions());
            });
            connect(popup, &QMenu::triggered, this, [this, popup](QAction* triggered) {
                // Each pop-up reports its own items; the parents see them again.
                if (triggered->parent() == popup || popup->actions().contains(triggered))
                    Execute(CCtrlMenu::CommandOf(triggered));
            });
            ApplyShortcuts(popup);
            ConnectMenu(popup);
        }
    }
}

void CMainFrame::ApplyShortcuts(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (action->menu() || action->isSeparator())
            continue;
        const QString text = action->text();
        // The key follows the tab in the item's text: "&Save\tCtrl+S" has its tab at index 5, so
        // mid(6) yields "Ctrl+S". Portable text keeps the key names independent of the interface
        // language.
        const int tab = text.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            action->setShortcut(QKeySequence::fromString(text.mid(tab + 1), QKeySequence::PortableText));
            action->setShortcutContext(Qt::WindowShortcut);
            addAction(action); // shortcuts work while the menu is closed
        }
    }
}

void CMainFrame::SetView(CMainView* view)
{
    // setCentralWidget makes the frame the owner of the view; m_view is a plain pointer for
    // routing and the title.
    m_view = view;
    setCentralWidget(view);
}

void CMainFrame::UpdateTitle()
{
    QString title = LoadUiText(kTextTitle);
    if (m_view && m_view->GetDocument())
        title = m_view->GetDocument()->GetTitle() + QStringLiteral(" - ") + title;
    setWindowTitle(title);
}

// A null ui runs the command, any other asks for its state. The first target that returns true
// ends the search, so a command the view takes does not reach the frame's own handlers.
bool CMainFrame::OnCmdMsg(int id, CCmdUI* ui)
{
    if (m_view && m_view->OnCmdMsg(id, ui))
        return true;
    if (DispatchOwn(id, ui))
        return true;
    return m_next && m_next->OnCmdMsg(id, ui);
}

void CMainFrame::Execute(int id)
{
    if (id == 0)
        return;
    OnCmdMsg(id, nullptr);
    // Queued rather than done at once, so it merges with refreshes the handler itself asked for.
    RequestCommandUpdate();
}

void CMainFrame::UpdateActions(const QList<QAction*>& actions)
{
    for (QAction* action : actions) {
        if (action->menu() || action->isSeparator())
            continue;
        const int id = CCtrlMenu::CommandOf(action);
        if (id == 0)
            continue;
        CCmdUI ui(id);
        const bool handled = OnCmdMsg(id, &ui);
        // A command that no target takes is greyed out, whatever the CCmdUI holds.
        action->setEnabled(handled && ui.IsEnabled());
        // Only items whose handler set a check become checkable; the others stay plain.
        if (ui.WasCheckSet()) {
            action->setCheckable(true);
            action->setChecked(ui.IsChecked());
        }
    }
}

void CMainFrame::UpdateCommandStates()
{
    // Cleared before the states are asked, so that a request made during this pass queues another
    // one instead of being lost.
    m_updatePending = false;
    std::vector<QMenu*> menus{m_menu.Menu()};
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        if (!menu)
            continue;
        UpdateActions(menu->actions());
        for (QAction* action : menu->actions())
            if (action->menu())
                menus.push_back(action->menu());
    }
    // The window's own bars: a dialog it owns answers for the tool bars inside it.
    for (QToolBar* bar : findChildren<QToolBar*>())
        if (bar->window() == this)
            UpdateActions(bar->actions());
}

void CMainFrame::RequestCommandUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    // Three requests in one turn of the event loop give one pass. The timer is bound to the frame,
    // so nothing runs once the frame is gone.
    QTimer::singleShot(0, this, [this] { UpdateCommandStates(); });
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Stored first: a close that the user then cancels has still stored the placement.
    StorePlacement();
    if (m_closeQuery && !m_closeQuery()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
