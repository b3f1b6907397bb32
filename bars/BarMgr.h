#pragma once
// The side-bar band under the panels: a row of buttons, a framed area that shows one bar at a
// time (import, music, effects, menu or web), a link line along the bottom with the
// disc-size gauge beside it. It switches bars and the panel that belongs to each, collapses
// the band to its button row and expands it again, previews the current album, and passes
// the main view's update hints on to its bars.
#include "core/WindowServices.h"

#include <QWidget>

#include <array>
#include <memory>

class CBarEffects;
class CBarMenu;
class CBarMusic;
class CBarWeb;
class CBarSize;
class CCtrlBtnHover;
class CCtrlLabel;
class CCtrlShell;
class ISideBarHost;
class QFrame;

// The import bar: a frame around the file browser.
class CBarImport : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShellId = 4113;
    explicit CBarImport(QWidget* parent = nullptr);
    CCtrlShell& Shell() const { return *m_shell; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CCtrlShell* m_shell;
};

class CBarMgr : public QWidget, public IBarManager {
    Q_OBJECT
public:
    enum Id {
        kIdFrame = 4160,
        kIdImport = 4161,
        kIdMusic = 4162,
        kIdEffects = 4163,
        kIdMenu = 4164,
        kIdWeb = 4165,
        kIdSize = 4183,
    };
    enum Command {
        kCmdImport = 4176,
        kCmdMusic = 4177,
        kCmdEffects = 4178,
        kCmdMenu = 4179,
        kCmdWeb = 4180,
        kCmdPreview = 4181,
        kCmdToggle = 4182,
    };
    // Tall enough for the effects bar's rows inside the frame.
    static constexpr int kExpandedHeight = 310;
    static constexpr int kCollapsedHeight = 73;

    CBarMgr(std::unique_ptr<ISideBarHost> host, QWidget* parent);
    ~CBarMgr() override;

    // IBarManager
    QWidget* GetWindow() override { return this; }
    int GetBarHeight() const override { return m_height; }
    void OnUpdate(int hint, void* hintObject) override;
    void SendBarCommand(int command) override;
    void SelectWebOutputType() override;
    void SetPanelMgr(QWidget* panelMgr) override { m_panelMgr = panelMgr; }
    bool HasBar(int command) const override;

    // Commands 4176 to 4182.
    void OnCommand(int command);
    bool IsCollapsed() const { return m_height < kCollapsedHeight + 1; }
    // As wide as the widest bar needs inside the frame, as high as the band expanded.
    QSize minimumSizeHint() const override;
    QWidget* CurrentBar() const { return m_current; }
    QWidget* Bar(int command) const;
    CCtrlBtnHover& Button(int command) const;
    QFrame& Frame() const { return *m_frame; }
    CBarImport& ImportBar() const { return *m_import; }
    CBarMusic& MusicBar() const { return *m_music; }
    CBarEffects& EffectsBar() const { return *m_effects; }
    CBarMenu& MenuBar() const { return *m_menu; }
    CBarWeb& WebBar() const { return *m_web; }
    CBarSize& SizeBar() const { return *m_size; }
    CCtrlLabel& LinkLabel() const { return *m_link; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    void ShowBar(int command);
    void Toggle();
    void Relayout();
    void PreviewAlbum();

    std::unique_ptr<ISideBarHost> m_hostOwned;
    ISideBarHost& m_host;
    QFrame* m_frame;
    QWidget* m_current = nullptr;
    CBarImport* m_import;
    CBarMusic* m_music;
    CBarEffects* m_effects;
    CBarMenu* m_menu;
    CBarWeb* m_web;
    CBarSize* m_size;
    CCtrlLabel* m_link;
    std::array<CCtrlBtnHover*, 7> m_buttons{};
    QWidget* m_panelMgr = nullptr;
    int m_height = kExpandedHeight;
};
