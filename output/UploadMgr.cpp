/*
 * Loads uploader objects from the libraries of a folder and hands them out by position or by name.
 * Both constructors fill the object list and the library list in one call; the lookups then lend
 * out pointers the manager keeps. The text readers are static and need just a live uploader.
 */
#include "output/UploadMgr.h"

#include "util/Folders.h"

CUploadMgr::CUploadMgr()
{
    QString folder;
    if (GetProgramFolder(kProgramUpload, folder))
        LoadPluginObjects(folder, "GetNumUploaders", "CreateUploader", m_uploaders, m_libraries);
}

CUploadMgr::CUploadMgr(const QString& folder)
{
    LoadPluginObjects(folder, "GetNumUploaders", "CreateUploader", m_uploaders, m_libraries);
}

IUploader* CUploadMgr::GetUploader(int index) const
{
    // The range check runs on the int, before the cast would turn a negative index into a huge
    // one.
    return index >= 0 && index < GetCount() ? m_uploaders[static_cast<size_t>(index)] : nullptr;
}

IUploader* CUploadMgr::FindUploader(const QString& name) const
{
    for (IUploader* uploader : m_uploaders) {
        if (GetName(uploader) == name)
            return uploader;
    }
    return nullptr;
}

QString CUploadMgr::GetName(IUploader* uploader)
{
    return ReadPluginText(kUploaderNameSize, [&](char* b, int n) { uploader->GetName(b, n); });
}

QString CUploadMgr::GetErrorText(IUploader* uploader)
{
    return ReadPluginText(kUploaderErrorSize, [&](char* b, int n) { uploader->GetErrorText(b, n); });
}

QString CUploadMgr::GetAddress(IUploader* uploader, int kind)
{
    return ReadPluginText(kUploaderAddressSize, [&](char* b, int n) { uploader->GetAddress(kind, b, n); });
}

CUploadMgr& GetUploadMgr()
{
    // Built by the first call; the language makes that safe even when two threads arrive together.
    static CUploadMgr manager;
    return manager;
}
