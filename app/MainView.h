#pragma once
// The main view: fills the main frame with the panel manager above and the side-bar band
// along the bottom, passes the document's view-update hints on to both, and decides which
// window sees a command first: the edit commands go to the window with the keyboard focus;
// every other command goes to the windows the application context flags for routing
// (slots 0 to 7 in order), then to the view, then to the document.
//
// View-update hints (the hint object is the sender or the changed object, may be null):
//   0     full reload                      8448  project structure changed
//   8449  group or album renamed           8450  slides of the current album changed
//   8451  slides changed in place          8453  settings changed
//   8454  DVD menu page changed            8455  burn driver changed
//   8456  document path changed
// A receiver ignores a hint whose hint object is itself.
#include "app/CmdTarget.h"
#include "core/MainDoc.h"

#include <QWidget>

class CMainFrame;
class CPanelMgr;
class IBarManager;

enum ViewHint : int {
    kHintReload = 0,
    kHintStructure = 8448,
    kHintRenamed = 8449,
    kHintSlides = 8450,
    kHintSlidesInPlace = 8451,
    kHintSettings = 8453,
    kHintMenuPage = 8454,
    kHintBurnDriver = 8455,
    kHintPath = 8456,
};

// Bar commands of the side-bar manager.
enum BarCommand : int {
    kBarImport = 4176,
    kBarMusic = 4177,
    kBarEffects = 4178,
    kBarMenu = 4179,
    kBarWeb = 4180,
};

class CMainView : public QWidget, public CCmdTarget, public IDocumentView {
    Q_OBJECT
public:
    static constexpr int kPanelMgrId = 2457;
    static constexpr int kBarMgrId = 2458;

    // docTarget: the document's commands, the last target of the view's routing.
    CMainView(CMainFrame* frame, CCmdTarget* docTarget);
    ~CMainView() override;

    void SetDocument(CMainDoc* document);
    CMainDoc* GetDocument() const { return m_document; }
    CPanelMgr* GetPanelMgr() const { return m_panelMgr; }
    IBarManager* GetBarMgr() const { return m_barMgr; }

    // After a document was made new or opened: hint 0 to everything; once per run, the
    // start-up tips are posted.
    void OnInitialUpdate();
    // Passes a hint on to the panel manager, then to the side-bar manager. A hint that
    // arrives while one is being passed on reaches nobody.
    void OnUpdate(int hint, void* hintObject);
    void OnDocumentUpdate(IDocumentView* sender, int hint, void* hintObject) override;

    bool OnCmdMsg(int id, CCmdUI* ui) override;

    // The folder of the "burn" start: the project's output folder, the web bar with its
    // third output type, hint 0 to the side bars only.
    void OnBurnFolder(const QString& folder);

    // Whether the start-up tips are still to be shown in this run (true at start).
    static bool IsStartupTipsPending();
    static void SetStartupTipsPending(bool pending);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // As wide as the side-bar band needs, as high as the band and a strip of the panels.
    QSize minimumSizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutChildren();
    void OnEditCommand(int id);
    void OnUpdateEditCommand(CCmdUI& ui);
    void OnStartupTips();
    void OnPreferences();

    CMainFrame* m_frame;
    CCmdTarget* m_docTarget;
    CMainDoc* m_document = nullptr;
    CPanelMgr* m_panelMgr = nullptr;
    IBarManager* m_barMgr = nullptr;
    bool m_updating = false;
};

// Sends a view-update hint with its hint object through the current document's views.
void UpdateAllViews(int hint, void* hintObject);
