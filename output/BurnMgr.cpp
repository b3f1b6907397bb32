/*
 * Builds a list of burn drivers by opening the plug-in libraries of one folder and keeping those
 * that have both entry points. Names are asked from the kept library at each GetDriverName call,
 * and GetBurnMgr shares one list built on its first call.
 */
#include "output/BurnMgr.h"

#include "util/Folders.h"

extern "C" {
typedef const char* (*PFN_GetDriverName)();
}

CBurnMgr::CBurnMgr()
{
    QString folder;
    if (GetProgramFolder(kProgramBurn, folder))
        Load(folder);
}

CBurnMgr::CBurnMgr(const QString& folder)
{
    Load(folder);
}

void CBurnMgr::Load(const QString& folder)
{
    for (const QString& path : ListPluginLibraries(folder)) {
        std::unique_ptr<CEffectLibrary> library = CEffectLibrary::Open(path);
        // A library lacking either symbol is released when this iteration ends.
        if (library && library->Symbol("GetDriverName") && library->Symbol("BurnCreate"))
            m_libraries.push_back(std::move(library));
    }
}

QString CBurnMgr::GetDriverName(int index) const
{
    if (index < 0 || index >= GetCount())
        return QString();
    const auto name = reinterpret_cast<PFN_GetDriverName>(m_libraries[static_cast<size_t>(index)]->Symbol("GetDriverName"));
    return name ? ReadPluginText(name(), kMaxNameBytes) : QString();
}

CBurnMgr& GetBurnMgr()
{
    static CBurnMgr manager;
    return manager;
}
