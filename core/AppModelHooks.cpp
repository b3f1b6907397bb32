/*
 * Forwards what the application context asks of the model to the project itself, and makes a new
 * effect manager on each call instead of sharing one.
 */
#include "core/AppModelHooks.h"

#include "core/EffectMgr.h"
#include "core/Project.h"

int CAppModelHooks::GetCurrentAlbumIndex(const CProject& project) const
{
    return project.GetCurrentAlbumIndex();
}

CAlbum* CAppModelHooks::GetAlbum(CProject& project, int index) const
{
    return project.GetAlbum(index);
}

std::shared_ptr<CEffectMgr> CAppModelHooks::CreateEffectMgr()
{
    return std::make_shared<CEffectMgr>();
}

void InstallAppModelHooks()
{
    GetAppContext().SetModelHooks(std::make_unique<CAppModelHooks>());
}
