// What exporter, uploader and burn-driver libraries hand the program: counts, texts, option
// records and limits, as a plug-in library that says what the input says (plugins/
// OutputPlugins.cpp reads the input) publishes them from the program's three plug-in folders.
// The program's managers load it as they load any plug-in; then
//   - every exporter's name and format texts read within their buffers, its format count and
//     option records within what is used, and its option page is built, laid out and asked
//     for an engine with the records' values as the page chose them;
//   - every uploader's name, error text and addresses read within their buffers, and a
//     service is found by its name;
//   - every burn driver's name reads within its bound and fills the preferences' list.
#include "FuzzApp.h"

#include "controls/CtrlComboBox.h"
#include "dialogs/DlgPrefBurn.h"
#include "dialogs/DlgRenderFmt.h"
#include "output/BurnMgr.h"
#include "output/ExporterMgr.h"
#include "output/UploadMgr.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

#ifndef QUILLARY_FUZZ_PLUGIN
#error "QUILLARY_FUZZ_PLUGIN names the fuzz plug-in library"
#endif

namespace {

[[noreturn]] void Fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    std::abort();
}

using SetScript = void (*)(const uint8_t*, size_t);

// The library, loaded once and never unloaded (libFuzzer keeps reading its coverage
// counters), and linked into the three folders, where the managers load the same object.
struct Plugins {
    SetScript setScript = nullptr;
    QString folders[3];

    Plugins()
    {
        const QByteArray path = QUILLARY_FUZZ_PLUGIN;
        void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle)
            Fail("cannot load", QString::fromLocal8Bit(dlerror()));
        setScript = reinterpret_cast<SetScript>(dlsym(handle, "FuzzSetScript"));
        const char* kinds[3] = {"export", "upload", "burn"};
        for (int i = 0; i < 3; ++i) {
            folders[i] = FuzzApp::Get().Home() + QLatin1Char('/') + QLatin1String(kinds[i]);
            QDir().mkpath(folders[i]);
            QFile::link(QFile::decodeName(path), folders[i] + QStringLiteral("/plugin.so"));
        }
    }
};

// A text read from a buffer of that many bytes: each byte gives at most one character.
void CheckText(const QString& text, int bufferSize, const char* what)
{
    if (text.contains(QChar(0)) || text.size() >= bufferSize)
        Fail(what, text);
}

void CheckExporters(const QString& folder)
{
    CExporterMgr exporters(folder);
    for (int i = 0; i < exporters.GetCount(); ++i) {
        IExporter* exporter = exporters.GetExporter(i);
        CheckText(CExporterMgr::GetName(exporter), kExporterTextSize, "exporter name");
        const int formats = CExporterMgr::GetFormatCount(exporter);
        if (formats < 0 || formats > CExporterMgr::kMaxFormats)
            Fail("format count");
        for (int f = 0; f < formats; ++f) {
            CheckText(CExporterMgr::GetFormatDescription(exporter, f), kExporterTextSize, "format description");
            CheckText(CExporterMgr::GetFormatExtension(exporter, f), kExporterTextSize, "format extension");
        }
        int count = 0;
        const CEffectSetting* options = CExporterMgr::GetOptions(exporter, &count);
        if (count < 0 || count > CExporterMgr::kMaxOptions || (count > 0) != (options != nullptr))
            Fail("option count");
        for (int o = 0; o < count; ++o)
            if (!options[o].IsWellFormed())
                Fail("option record used though malformed");

        CDlgRenderExport page(exporter);
        page.resize(520, 300);
        if (page.GetOptionCount() != count)
            Fail("option page");
        for (int o = 0; o < count; ++o)
            if (CCtrlComboBox* list = page.GetList(o)) {
                if (list->count() > CEffectSetting::kMaxOptions + 2)
                    Fail("option list too long");
                list->setCurrentIndex(list->count() - 1);
            }
        // The last entry of every list is chosen: the engine is asked with values the records take.
        page.CreateEngine(nullptr, nullptr, QString(), QStringLiteral("Album"));
        for (int o = 0; o < count; ++o) {
            const CCtrlComboBox* list = page.GetList(o);
            if (list && list->currentIndex() >= 0 && !options[o].AcceptsValue(options[o].m_value))
                Fail("option value outside its record");
        }
    }
}

void CheckUploaders(const QString& folder)
{
    CUploadMgr uploaders(folder);
    for (int i = 0; i < uploaders.GetCount(); ++i) {
        IUploader* uploader = uploaders.GetUploader(i);
        const QString name = CUploadMgr::GetName(uploader);
        CheckText(name, kUploaderNameSize, "uploader name");
        CheckText(CUploadMgr::GetErrorText(uploader), kUploaderErrorSize, "uploader error");
        for (int kind : {IUploader::kAddressUploaded, IUploader::kAddressService})
            CheckText(CUploadMgr::GetAddress(uploader, kind), kUploaderAddressSize, "uploader address");
        IUploader* found = uploaders.FindUploader(name);
        if (!found || CUploadMgr::GetName(found) != name)
            Fail("uploader not found by its name", name);
        uploader->GetMaxFileSize();
        uploader->GetMaxLength();
    }
}

void CheckBurnDrivers(const QString& folder)
{
    CBurnMgr drivers(folder);
    for (int i = 0; i < drivers.GetCount(); ++i) {
        const QString name = drivers.GetDriverName(i);
        if (name.contains(QChar(0)) || name.size() > CBurnMgr::kMaxNameBytes)
            Fail("driver name", name);
    }
    // The built-in driver first, then every loaded one not named like it.
    int listed = 1;
    for (int i = 0; i < drivers.GetCount(); ++i)
        if (drivers.GetDriverName(i).compare(QStringLiteral("Native"), Qt::CaseInsensitive) != 0)
            ++listed;
    CDlgPrefBurn page(nullptr, &drivers);
    if (page.GetDriverList()->count() != listed)
        Fail("driver list");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp::Get();
    static Plugins plugins;
    plugins.setScript(data, size);
    CheckExporters(plugins.folders[0]);
    CheckUploaders(plugins.folders[1]);
    CheckBurnDrivers(plugins.folders[2]);
    return 0;
}
