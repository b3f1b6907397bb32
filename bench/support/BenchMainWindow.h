#pragma once
// The main window as the benchmarks of opening projects bring it up.

#include "app/KestrovaApp.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainList.h"
#include "app/PanelMgr.h"
#include "app/SideBars.h"
#include "media/ThumbCache.h"
#include "render/AlbumFrameSrc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <memory>

namespace benchwindows {

// The application with its side bars and main window up, no start-up tips, no update check
// and no exporter plug-ins; null when the main window did not come up.
inline std::unique_ptr<CKestrovaApp> StartMainWindow()
{
    InstallSideBars();
    CMainView::SetStartupTipsPending(false);
    CKestrovaApp::Options options;
    options.startUpdateCheck = [] {};
    options.stopUpdateCheck = [] {};
    options.exporterNames = QStringList();
    auto app = std::make_unique<CKestrovaApp>(std::move(options));
    if (!app->InitInstance({}))
        return nullptr;
    return app;
}

// The main window shown at 1200 x 800 with the timeline current; its main panel.
inline CPanelMain* ShowTimeline(CKestrovaApp& app)
{
    app.GetMainFrame()->resize(1200, 800);
    app.GetMainFrame()->show();
    QApplication::processEvents();
    CPanelMain* panel = app.GetMainView()->GetPanelMgr()->GetMainPanel();
    panel->ShowTimeline();
    return panel;
}

// Opens the project, waits (up to a minute) until the thumbnail of `picture` is made, then
// renders the current album's first three frames at 720 x 576: what a person waits for
// after opening a one-slide project. False when the project did not open.
inline bool OpenAndRenderThreeFrames(CKestrovaApp& app, CPanelMain& panel, CExtThumbCache& thumbs,
                                     const QString& project, const QString& picture, bool& rendered)
{
    if (!app.OpenDocumentFile(project))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (thumbs.Find(picture).isNull() && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    CAlbumFrameSrc frames;
    frames.SetAlbum(panel.GetCurrentList()->GetAlbum(), nullptr);
    const int size[2] = {720, 576};
    rendered = frames.Open(size, 1.0, 25.0, 0, nullptr) == 1;
    for (int f = 0; f < 3 && rendered; ++f) {
        int stride = 0;
        rendered = frames.GetFrame(f, &stride) != nullptr;
    }
    return true;
}

} // namespace benchwindows
