/*
 * Loads the exporter objects of a plug-in folder into one list and wraps their calls so that
 * callers get bounded values. Either constructor fills the list through Load, and the static
 * wrappers then work on an exporter taken from it: texts go through a buffer of fixed size, the
 * format count is clamped and the option records are checked before they are handed out. The
 * process shares one manager, built at the first GetExporterMgr call.
 */
#include "output/ExporterMgr.h"

#include "util/Folders.h"

#include <algorithm>
#include <mutex>
#include <set>

CExporterMgr::CExporterMgr()
{
    QString folder;
    if (GetProgramFolder(kProgramExport, folder))
        Load(folder);
}

CExporterMgr::CExporterMgr(const QString& folder)
{
    Load(folder);
}

CExporterMgr::~CExporterMgr()
{
    // The code of Release lives in the libraries, so every exporter goes before the libraries do.
    for (IExporter* exporter : m_exporters)
        exporter->Release();
    m_exporters.clear();
    m_libraries.clear();
}

void CExporterMgr::Load(const QString& folder)
{
    LoadPluginObjects(folder, "GetNumExporters", "CreateExporter", m_exporters, m_libraries);
}

IExporter* CExporterMgr::GetExporter(int index) const
{
    return index >= 0 && index < GetCount() ? m_exporters[static_cast<size_t>(index)] : nullptr;
}

QString CExporterMgr::GetName(IExporter* exporter)
{
    return ReadPluginText(kExporterTextSize, [&](char* b, int n) { exporter->GetName(b, n); });
}

QString CExporterMgr::GetFormatDescription(IExporter* exporter, int index)
{
    return ReadPluginText(kExporterTextSize, [&](char* b, int n) { exporter->GetFormatDescription(index, b, n); });
}

QString CExporterMgr::GetFormatExtension(IExporter* exporter, int index)
{
    return ReadPluginText(kExporterTextSize, [&](char* b, int n) { exporter->GetFormatExtension(index, b, n); });
}

int CExporterMgr::GetFormatCount(IExporter* exporter)
{
    return std::clamp(exporter->GetFormatCount(), 0, kMaxFormats);
}

CEffectSetting* CExporterMgr::GetOptions(IExporter* exporter, int* count)
{
    int n = 0;
    CEffectSetting* records = exporter->GetOptions(&n);
    // No records, or a negative count, means an exporter without options; that is not reported.
    if (!records || n < 0)
        n = 0;
    // The count is tested first, so an oversized list is refused without reading a record.
    bool usable = n <= kMaxOptions;
    for (int i = 0; usable && i < n; ++i)
        usable = records[i].IsWellFormed();
    if (!usable) {
        static std::mutex lock;
        static std::set<IExporter*> reported;
        std::lock_guard<std::mutex> hold(lock);
        if (reported.insert(exporter).second)
            qWarning("Exporter %s publishes %d option records, not all of them usable: it is used without options",
                     qPrintable(GetName(exporter)), n);
        n = 0;
    }
    if (count)
        *count = n;
    return n > 0 ? records : nullptr;
}

CExporterMgr& GetExporterMgr()
{
    static CExporterMgr manager;
    return manager;
}
