#pragma once
// The web render job: makes the small web video of the project's current album on a worker
// thread, reporting progress, status and the result to the owner with message 1324 (the
// job protocol of util/AsyncThread.h). The project's web video file decides the road: an
// ".mpg" file is MPEG-1 through the MPEG engine, an ".avi" file goes through the AVI engine
// with the web codecs. Both are 320 x 240 at 25 frames a second.
#include "util/AsyncThread.h"

#include <atomic>

class CProject;

class CWebEngine : public CAsyncThread {
public:
    CWebEngine();
    ~CWebEngine() override;

    // Not owned; must outlive the run and not change while it runs.
    void SetProject(CProject* project) { m_project = project; }

protected:
    int Run() override;

private:
    int Fail(const QString& text);

    CProject* m_project = nullptr;
    std::atomic<bool> m_abandoned{false};
};
