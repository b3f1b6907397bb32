#pragma once
// The DVD menu page editor: one page of the project's menu at a time on a canvas with
// alignment guides, at the television aspect; a navigator chooses the page, two menu
// buttons offer the page commands (unify the pages, pages alike) and the structure
// commands (which pages the menu has, snapping). Items are edited in the model directly;
// the menu side bar is asked to refresh after a page or structure change.
#include "app/PanelMgr.h"
#include "controls/CtrlBtnMenu.h"
#include "platform/PostMessage.h"

#include <QWidget>

class CCtrlCanvasWithGuide;
class CCtrlLabel;
class CCtrlPrevNext;
class CProjMenu;

// Where the canvas goes in a panel of w x h at the aspect a:b (empty when it does not fit).
QRect MenuCanvasRect(int w, int h, bool wide);

class CPanelMenu : public platform::MessageHandler<QWidget>, public ICtrlBtnMenuModify, public IViewPanel {
    Q_OBJECT
public:
    static constexpr int kCaptionId = 4400;
    static constexpr int kStructureButtonId = 4402;
    static constexpr int kPageButtonId = 4403;
    static constexpr int kNavigatorId = 4404;
    static constexpr int kPageMenu = 151;
    static constexpr int kStructureMenu = 152;
    static constexpr unsigned kNavigated = 0x0400;
    static constexpr unsigned kCanvasNotify = 0x0401;
    enum Command {
        kCmdUnifyMain = 32808,
        kCmdUnifyAll = 32809,
        kCmdPagesAlike = 32810,
        kCmdUnifyChapters = 32811,
        kCmdNoMenu = 32812,
        kCmdMainPages = 32813,
        kCmdAllPages = 32814,
        kCmdSnap = 32815,
    };

    // Takes the menu of the current project.
    explicit CPanelMenu(QWidget* parent = nullptr);
    ~CPanelMenu() override;

    void OnUpdate(int hint, void* hintObject) override;
    void OnModifyMenu(int menuId, CCtrlMenu* popup) override;
    void OnCommand(int id);

    void ReloadPages();
    void LoadPageObjects();
    // kind 1 main pages, 2 chapter pages; true when a page had another number of links.
    enum Reload { ReloadNever, ReloadAlways, ReloadOnDifference };
    bool UnifyPages(int kind, bool warn, Reload reload);
    void CopyLookToPages(int kind, bool reload, bool rebuild);
    void ToggleSnap();

    CProjMenu* GetMenu() const { return m_menu; }
    CCtrlCanvasWithGuide* Canvas() const { return m_canvas; }
    CCtrlPrevNext* Navigator() const { return m_navigator; }
    CCtrlBtnMenu* PageButton() const { return m_pageButton; }
    CCtrlBtnMenu* StructureButton() const { return m_structureButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnCanvasNotify(int code);
    void RefreshMenuBar();
    void SetMenuFlags(int flags);

    CProjMenu* m_menu = nullptr; // the current project's, not owned
    CCtrlLabel* m_caption = nullptr; // children
    CCtrlBtnMenu* m_structureButton = nullptr;
    CCtrlBtnMenu* m_pageButton = nullptr;
    CCtrlPrevNext* m_navigator = nullptr;
    CCtrlCanvasWithGuide* m_canvas = nullptr;
};
