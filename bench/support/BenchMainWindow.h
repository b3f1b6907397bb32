#pragma once
// The main window as the benchmarks of opening projects bring it up.

#include "app/KestrovaApp.h"
#include "app/MainView.h"
#include "app/SideBars.h"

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

} // namespace benchwindows
