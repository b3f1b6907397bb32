#pragma once
// The burn-driver list: the libraries of the program's "burn/" folder that export both
// GetDriverName and BurnCreate, found once. Only their names are read; no driver object
// is made and nothing is burnt.
#include "output/PluginFolder.h"

#include <QString>

class CBurnMgr {
public:
    // Longest driver name read from a library.
    static constexpr int kMaxNameBytes = 256;

    // Scans the program's "burn/" folder; nothing when that folder is unknown.
    CBurnMgr();
    // Scans the given folder instead.
    explicit CBurnMgr(const QString& folder);
    CBurnMgr(const CBurnMgr&) = delete;
    CBurnMgr& operator=(const CBurnMgr&) = delete;

    int GetCount() const { return static_cast<int>(m_libraries.size()); }
    // The driver's name; empty when the index is out of range or the library gives none.
    QString GetDriverName(int index) const;

private:
    void Load(const QString& folder);

    PluginLibraries m_libraries;
};

// The process's list, scanned on first use.
CBurnMgr& GetBurnMgr();
