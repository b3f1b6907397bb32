#pragma once
// The main window: restores and stores its placement ("FrameMain"), carries the owner-drawn
// main menu (menu 127 with the pictures of tool bar 127 and one entry per exporter plug-in)
// and routes commands: the main view first, then the frame, then the application. Before a
// menu shows, and after every command, the enabled and checked states of its items are
// asked of the same chain. Its only child is the main view.
#include "app/CmdTarget.h"
#include "controls/CtrlMenu.h"
#include "output/ExporterMgr.h"

#include <QMainWindow>
#include <QRect>
#include <QStringList>

#include <functional>
#include <optional>
#include <span>
#include <vector>

class CMainView;
class QAction;

// Show commands of a stored placement.
enum ShowCommand : int {
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
};

struct FramePlacement {
    int showCmd = SW_SHOWNORMAL;
    QRect normal; // in screen coordinates
};

// The placement of the five stored numbers (show command, then top, left, bottom and right
// of the normal position in work-area coordinates), or nothing without all five. The left
// and top edges are kept at most one icon size short of the screen's right and bottom;
// a window whose corner would lie on no screen comes back into the work area.
std::optional<FramePlacement> RestoreFramePlacement(std::span<const int> stored, const QRect& workArea,
                                                    const QSize& screenSize, const QSize& iconSize,
                                                    const std::vector<QRect>& screens);
// The window of a first start (no stored placement): four fifths of the work area, at
// least 800 x 600 and at most 1440 x 960 while the work area allows, centred in it.
QRect DefaultFramePlacement(const QRect& workArea);
// The five numbers of a placement.
std::vector<int> StoreFramePlacement(const FramePlacement& placement, const QRect& workArea);

// Command numbers of the exporter entries.
inline constexpr int kFirstExporterCommand = CExporterMgr::kFirstMenuCommand;
inline constexpr int kMaxExporterEntries = CExporterMgr::kMaxMenuEntries;

class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    // next: the target after the frame (the application), may be null.
    explicit CMainFrame(CCmdTarget* next);
    ~CMainFrame() override;

    // Applies "FrameMain" to the window and gives its show command; without a stored
    // placement the window takes the default placement on its screen and gives nothing.
    std::optional<int> RestorePlacement();
    void StorePlacement();

    // Builds the owner-drawn main menu with one entry per exporter name (at most ten, in
    // the fourth pop-up) and puts it on the window.
    void BuildMenu(const QStringList& exporterNames);
    CCtrlMenu& GetMenu() { return m_menu; }

    void SetView(CMainView* view);
    CMainView* GetActiveView() const { return m_view; }
    // "<document title> - <program title>".
    void UpdateTitle();

    // Called with every pop-up of the menu before its items' states are asked (the recent
    // file list rebuilds its entries there).
    void SetMenuPreparer(std::function<void(QMenu*)> preparer) { m_menuPreparer = std::move(preparer); }

    // Asked before the window closes (after the placement is stored); false keeps it open.
    void SetCloseQuery(std::function<bool()> query) { m_closeQuery = std::move(query); }

    // View, frame, application.
    bool OnCmdMsg(int id, CCmdUI* ui) override;
    // Runs a command, then refreshes the states of the commands.
    void Execute(int id);
    // Asks the chain for the state of every command on the menu and on the window's own
    // tool bars (not those of the dialogs it owns).
    void UpdateCommandStates();
    void UpdateActions(const QList<QAction*>& actions);
    // A refresh of the states on the next turn of the event loop (coalesced).
    void RequestCommandUpdate();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ConnectMenu(QMenu* menu);
    void ApplyShortcuts(QMenu* menu);

    CCmdTarget* m_next;
    CMainView* m_view = nullptr;
    CCtrlMenu m_menu;
    std::function<bool()> m_closeQuery;
    std::function<void(QMenu*)> m_menuPreparer;
    bool m_updatePending = false;
    QMetaObject::Connection m_focusWatch; // ended before the frame's parts go
};
