#pragma once
// The application context: the process-wide place where long-lived windows, the current
// project and document and the effect manager are found, and where modal dialogs run with
// every pausable task paused.
//
// Window slots (set by each window when it is created; the route flag asks the main view
// to offer menu commands to that window):
//   0 panel manager (0), 1 overview tree (1), 2 web panel (0), 3 web side bar (1),
//   4 menu side bar (0), 5 shell file list (0), 6 shell file pane (1), 7 main slide panel (1).
// Slots hold weak pointers: a destroyed window reads back as null.
//
// The project model lives in an upper layer. It registers an IAppModelHooks at start-up
// (tests install a fake) through which the context reads the current album and builds
// the effect manager; without hooks both give null.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <mutex>

class QDialog;
class CProject;
class CMainDoc;
class CAlbum;
class CEffectMgr;

// What the context needs of the project model.
class IAppModelHooks {
public:
    virtual ~IAppModelHooks() = default;
    // The project's current album index (project-wide), -1 when none.
    virtual int GetCurrentAlbumIndex(const CProject& project) const = 0;
    // The album at a project-wide index, or null.
    virtual CAlbum* GetAlbum(CProject& project, int index) const = 0;
    // Builds the process-wide effect manager (no owner window). The shared pointer
    // carries the deleter, so the complete type is never needed here.
    virtual std::shared_ptr<CEffectMgr> CreateEffectMgr() = 0;
};

class CAppContext {
public:
    static constexpr int kSlotCount = 8;
    enum Slot {
        kSlotPanelMgr = 0,
        kSlotOverviewTree = 1,
        kSlotPanelWeb = 2,
        kSlotBarWeb = 3,
        kSlotBarMenu = 4,
        kSlotShellList = 5,
        kSlotShellFile = 6,
        kSlotPanelMain = 7,
    };

    CAppContext(const CAppContext&) = delete;
    CAppContext& operator=(const CAppContext&) = delete;

    // Slots outside 0-7 are ignored on setting and read as null / 0.
    void SetWindow(int slot, QWidget* window, int routeFlag);
    QWidget* GetWindow(int slot) const;
    int GetRouteFlag(int slot) const;

    void SetProject(CProject* project) { m_project = project; }
    CProject* GetProject() const { return m_project; }
    void SetDocument(CMainDoc* document) { m_document = document; }
    CMainDoc* GetDocument() const { return m_document; }

    // Installed by the project model at start-up (replaces earlier hooks).
    void SetModelHooks(std::unique_ptr<IAppModelHooks> hooks);
    IAppModelHooks* GetModelHooks() const { return m_hooks.get(); }

    // The process-wide effect manager, built through the hooks on the first call and kept
    // until process exit; null while no hooks are installed.
    CEffectMgr* GetEffectMgr();

    // Runs the dialog's modal loop with every pausable task paused; resumes them all
    // afterwards, also when an exception leaves the modal run. Returns the modal result.
    // Every modal window of the program runs this way (or inside a CModalPause). Modal runs
    // nest: each pauses what plays (a preview started inside the outer window too), and
    // only the end of the outermost resumes.
    int RunModalPaused(QDialog& dialog);
    // The same for a property sheet (a wizard); returns the sheet's result.
    int RunSheetModalPaused(QDialog& sheet);
    // How many modal runs are under way.
    int GetModalDepth() const { return m_modalDepth; }

private:
    friend CAppContext& GetAppContext();
    friend class CModalPause;
    CAppContext() = default;

    QPointer<QWidget> m_windows[kSlotCount];
    int m_routeFlags[kSlotCount] = {};
    CProject* m_project = nullptr;
    CMainDoc* m_document = nullptr;
    std::unique_ptr<IAppModelHooks> m_hooks;
    std::mutex m_effectLock;
    std::shared_ptr<CEffectMgr> m_effectMgr;
    int m_modalDepth = 0;
};

// A modal run that is not a dialog's exec() (a hook that stands in for it, a window with a
// modal loop of its own): every pausable task is paused for the object's lifetime, as in
// CAppContext::RunModalPaused. GUI thread only.
class CModalPause {
public:
    CModalPause();
    ~CModalPause();
    CModalPause(const CModalPause&) = delete;
    CModalPause& operator=(const CModalPause&) = delete;
};

// The one context, built on first use.
CAppContext& GetAppContext();

// The current project's current album, or null (no project, no hooks, or no current album).
CAlbum* GetCurrentAlbum();
