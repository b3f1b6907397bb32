#pragma once
// The project model's side of the application context: current album, album lookup and
// the effect manager, installed once at start-up.
#include "util/AppContext.h"

class CAppModelHooks : public IAppModelHooks {
public:
    int GetCurrentAlbumIndex(const CProject& project) const override;
    CAlbum* GetAlbum(CProject& project, int index) const override;
    // The effect manager over the program's plug-in folder.
    std::shared_ptr<CEffectMgr> CreateEffectMgr() override;
};

// Installs the model's hooks into the application context (replacing earlier ones).
void InstallAppModelHooks();
