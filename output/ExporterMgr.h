#pragma once
// The exporter manager: finds the exporters of the program's "export/" folder once and
// keeps them, and their libraries, until it is destroyed.
#include "output/Exporter.h"
#include "output/PluginFolder.h"

#include <QString>

#include <memory>
#include <vector>

class CExporterMgr {
public:
    // Commands of the menu entries: 32977 + i runs exporter i, for the first ten.
    static constexpr int kFirstMenuCommand = 32977;
    static constexpr int kMaxMenuEntries = 10;

    // Scans the program's "export/" folder; nothing when that folder is unknown.
    CExporterMgr();
    // Scans the given folder instead.
    explicit CExporterMgr(const QString& folder);
    // Releases every exporter in list order, then frees the libraries.
    virtual ~CExporterMgr();
    CExporterMgr(const CExporterMgr&) = delete;
    CExporterMgr& operator=(const CExporterMgr&) = delete;

    int GetCount() const { return static_cast<int>(m_exporters.size()); }
    // Null when the index is out of range.
    IExporter* GetExporter(int index) const;
    // How many exporters get a menu entry.
    int GetMenuCount() const { return GetCount() < kMaxMenuEntries ? GetCount() : kMaxMenuEntries; }

    // Most formats and option records of an exporter that are used.
    static constexpr int kMaxFormats = 64;
    static constexpr int kMaxOptions = CEffect::kMaxSettingRecords;

    // The exporter's texts, terminated whatever the library wrote.
    static QString GetName(IExporter* exporter);
    // The formats it claims, within 0 and kMaxFormats.
    static int GetFormatCount(IExporter* exporter);
    static QString GetFormatDescription(IExporter* exporter, int index);
    static QString GetFormatExtension(IExporter* exporter, int index);
    // The option records, or null with *count 0 when the exporter gives none, more than
    // kMaxOptions, or any record that is not well formed (reported once in the log).
    static CEffectSetting* GetOptions(IExporter* exporter, int* count);

private:
    void Load(const QString& folder);

    std::vector<IExporter*> m_exporters;
    PluginLibraries m_libraries;
};

// The process's manager, built on first use (from the user-interface thread).
CExporterMgr& GetExporterMgr();
