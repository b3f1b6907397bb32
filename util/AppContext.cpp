/*
 * Holds the process-wide context and the counting that lets modal windows nest. Both modal runners
 * keep a CModalPause alive around exec(), whose constructor and destructor move the shared
 * m_modalDepth. Album lookups go through the current project and the installed hooks.
 */
#include "util/AppContext.h"

#include "util/TaskPause.h"

#include <QDialog>

namespace {

bool ValidSlot(int slot)
{
    return slot >= 0 && slot < CAppContext::kSlotCount;
}

} // namespace

CAppContext& GetAppContext()
{
    static CAppContext context;
    return context;
}

void CAppContext::SetWindow(int slot, QWidget* window, int routeFlag)
{
    if (!ValidSlot(slot))
        return;
    m_windows[slot] = window;
    m_routeFlags[slot] = routeFlag;
}

QWidget* CAppContext::GetWindow(int slot) const
{
    return ValidSlot(slot) ? m_windows[slot].data() : nullptr;
}

int CAppContext::GetRouteFlag(int slot) const
{
    return ValidSlot(slot) ? m_routeFlags[slot] : 0;
}

void CAppContext::SetModelHooks(std::unique_ptr<IAppModelHooks> hooks)
{
    m_hooks = std::move(hooks);
}

CEffectMgr* CAppContext::GetEffectMgr()
{
    // The lock spans the test and the creation, so two threads asking at once cannot build two
    // managers. CreateEffectMgr() must not call back here, as the mutex is not recursive.
    std::lock_guard<std::mutex> hold(m_effectLock);
    if (!m_effectMgr && m_hooks)
        m_effectMgr = m_hooks->CreateEffectMgr();
    return m_effectMgr.get();
}

CModalPause::CModalPause()
{
    // Nested runs count 1, 2, 1, 0; only the step to 0 resumes.
    ++GetAppContext().m_modalDepth;
    PauseAllExcept(nullptr);
}

CModalPause::~CModalPause()
{
    // An inner run's end leaves the outer window's pause in place.
    if (--GetAppContext().m_modalDepth == 0)
        ResumeAll();
}

int CAppContext::RunModalPaused(QDialog& dialog)
{
    CModalPause paused;
    return dialog.exec();
}

int CAppContext::RunSheetModalPaused(QDialog& sheet)
{
    CModalPause paused;
    return sheet.exec();
}

CAlbum* GetCurrentAlbum()
{
    CAppContext& context = GetAppContext();
    CProject* project = context.GetProject();
    IAppModelHooks* hooks = context.GetModelHooks();
    if (!project || !hooks)
        return nullptr;
    const int index = hooks->GetCurrentAlbumIndex(*project);
    if (index < 0)
        return nullptr;
    return hooks->GetAlbum(*project, index);
}
