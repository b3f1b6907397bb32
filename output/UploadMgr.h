#pragma once
// The uploader manager: finds the uploaders of the program's "upload/" folder once and
// keeps their libraries until it is destroyed. Uploader objects are never released.
#include "output/PluginFolder.h"
#include "output/Uploader.h"

#include <QString>

#include <vector>

class CUploadMgr {
public:
    // Scans the program's "upload/" folder; nothing when that folder is unknown.
    CUploadMgr();
    // Scans the given folder instead.
    explicit CUploadMgr(const QString& folder);
    ~CUploadMgr() = default;
    CUploadMgr(const CUploadMgr&) = delete;
    CUploadMgr& operator=(const CUploadMgr&) = delete;

    int GetCount() const { return static_cast<int>(m_uploaders.size()); }
    // Null when the index is out of range.
    IUploader* GetUploader(int index) const;
    // The first uploader whose name equals the text exactly (case counts), or null.
    IUploader* FindUploader(const QString& name) const;

    // The uploader's texts, terminated whatever the library wrote.
    static QString GetName(IUploader* uploader);
    static QString GetErrorText(IUploader* uploader);
    static QString GetAddress(IUploader* uploader, int kind);

private:
    std::vector<IUploader*> m_uploaders;
    PluginLibraries m_libraries;
};

// The process's manager, built on first use (from the user-interface thread).
CUploadMgr& GetUploadMgr();
