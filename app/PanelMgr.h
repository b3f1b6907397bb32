#pragma once
// The panel manager: the upper part of the main view. It owns the panels of the shell and
// shows one of the exchangeable ones at a time (the main slide panel, the DVD menu page
// editor, the web panel) over its whole area; the side bars switch between them. Every
// view-update hint goes to each panel in a fixed order: overview, main slide panel, DVD
// menu page editor, web panel.
#include <QWidget>

#include <array>

// A panel that takes view-update hints.
class IViewPanel {
public:
    virtual ~IViewPanel() = default;
    virtual void OnUpdate(int hint, void* hintObject) = 0;
};

class CPanelMain;
class CPanelMenu;

class CPanelMgr : public QWidget {
    Q_OBJECT
public:
    enum Panel : int {
        kPanelMain = 0,
        kPanelMenu = 2,
        kPanelWeb = 3,
    };
    static constexpr int kOverviewId = 4128;
    static constexpr int kMainId = 4129;
    static constexpr int kMenuId = 4130;
    static constexpr int kWebId = 4132;

    // Registers itself in context slot 0 (not routed) and creates its panels.
    explicit CPanelMgr(QWidget* parent);
    ~CPanelMgr() override;

    // 0 main slide panel, 2 DVD menu page editor, 3 web panel. The named panel becomes the
    // current one; another value (or a panel that is not there) keeps the current one.
    // Unless the panel was current already, the current panel is then placed over the
    // whole area and shown.
    void ShowPanel(int which);
    QWidget* GetCurrentPanel() const { return m_current; }
    bool HasPanel(int which) const { return PanelFor(which) != nullptr; }
    // The panel of that number, or null.
    QWidget* PanelFor(int which) const;
    CPanelMain* GetMainPanel() const { return m_main; }
    CPanelMenu* GetMenuPanel() const;

    void OnUpdate(int hint, void* hintObject);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceCurrent();

    // In hint order; null where a panel is not part of this program yet.
    QWidget* m_overview = nullptr;
    CPanelMain* m_main = nullptr;
    QWidget* m_menu = nullptr;
    QWidget* m_web = nullptr;
    QWidget* m_current = nullptr;
};

class CProject;
// Makes the current group's current album (the first group's when none is current) the
// project's current album, when it has none.
void SelectDefaultAlbum(CProject& project);
