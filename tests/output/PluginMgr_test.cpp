/*
 * Tests how the exporter, upload and burn managers find libraries in a folder, load them, keep
 * what they offer and free them again. Prebuilt libraries are copied into a temporary folder whose
 * path goes to a manager, which has its objects ready once constructed. Where objects come from
 * several libraries, the expected indices follow the alphabetical order of the copies' names. The
 * folder is declared before the manager, so the manager is destroyed while the files still exist.
 */
#include "output/BurnMgr.h"
#include "output/ExporterMgr.h"
#include "output/UploadMgr.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

// A private plug-in folder filled with libraries built for the tests.
class PluginFolder {
public:
    // A constructor cannot use the fatal ASSERT macros, so a bad folder is only recorded as a
    // failure here.
    PluginFolder() { EXPECT_TRUE(m_dir.isValid()); }
    QString Path() const { return m_dir.path(); }
    // Takes the built library's name without its suffix, but the full name for the copy, so a test
    // can choose the sort order or a name that must be skipped. QFile::copy does not overwrite, so
    // each name works once per folder. The returned path can go straight to IsLoaded.
    QString Add(const char* built, const char* as)
    {
        const QString source =
            QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) + QStringLiteral("/../testplugins/") +
            QString::fromLatin1(built) + QStringLiteral(".so");
        const QString target = m_dir.filePath(QString::fromLatin1(as));
        EXPECT_TRUE(QFile::copy(source, target)) << source.toStdString();
        return target;
    }
    QString AddFile(const char* name, const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

private:
    QTemporaryDir m_dir;
};

// Whether the library is loaded in this process now.
bool IsLoaded(const QString& path)
{
    // RTLD_NOLOAD gives a handle only if the library is already resident, but that handle counts
    // as a reference. Without the dlclose below, the check itself would keep the library loaded.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

// Global because the release hook is a plain function pointer with no context argument, and
// because the names must outlive the manager that is being destroyed.
std::vector<std::string> g_released;

void RecordRelease(const char* name)
{
    g_released.emplace_back(name);
}

TEST(ExporterMgr, KeepsTheObjectsALibraryMakesAndTerminatesTheirTexts)
{
    PluginFolder folder;
    const QString gapped = folder.Add("test_exporter_gapped", "gapped.so");
    CExporterMgr mgr(folder.Path());
    ASSERT_EQ(mgr.GetCount(), 2); // index 1 made no object
    EXPECT_TRUE(IsLoaded(gapped));
    EXPECT_EQ(mgr.GetExporter(2), nullptr);
    EXPECT_EQ(mgr.GetExporter(-1), nullptr);
    EXPECT_EQ(mgr.GetMenuCount(), 2);

    IExporter* alpha = mgr.GetExporter(0);
    EXPECT_EQ(CExporterMgr::GetName(alpha), QStringLiteral("Alpha"));
    // A name that fills its whole text field gives up the last character to the terminator.
    EXPECT_EQ(CExporterMgr::GetName(mgr.GetExporter(1)), QString(kExporterTextSize - 1, QLatin1Char('N')));
    EXPECT_EQ(CExporterMgr::GetFormatDescription(alpha, 0), QStringLiteral("Test movie"));
    EXPECT_EQ(CExporterMgr::GetFormatExtension(alpha, 0), QStringLiteral("tst"));
    EXPECT_EQ(alpha->GetResolutionWarning(), 1);

    // Chosen option values reach the engine the exporter makes.
    int count = 0;
    // These are the exporter's own settings, not copies: values set through the pointer show up in
    // the engine made below.
    CEffectSetting* options = CExporterMgr::GetOptions(alpha, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(options[1].KeyName(), "rate");
    EXPECT_TRUE(options[0].SetValue(1));
    EXPECT_TRUE(options[1].SetValue(30));
    // The test owns the engine. Being declared after mgr, it is destroyed first, while the library
    // holding its code is still loaded.
    std::unique_ptr<IEncodeEngine> engine(alpha->CreateEngine(nullptr, nullptr, nullptr, "Trip"));
    ASSERT_NE(engine, nullptr);
    EXPECT_STREQ(engine->GetErrorText(), "list=1 range=30 title=Trip");
}

TEST(ExporterMgr, ReleasesEveryExporterBeforeFreeingItsLibrary)
{
    PluginFolder folder;
    const QString gapped = folder.Add("test_exporter_gapped", "gapped.so");
    g_released.clear();
    {
        CExporterMgr mgr(folder.Path());
        // The manager must already have loaded the library, or this gives null. The matching
        // dlclose drops the extra reference, so that the manager's destructor can really unload
        // it.
        void* handle = ::dlopen(QFile::encodeName(gapped).constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        reinterpret_cast<void (*)(void (*)(const char*))>(::dlsym(handle, "SetReleaseHook"))(RecordRelease);
        ::dlclose(handle);
    }
    // Index 1 made no object, so two releases are expected, in index order. The hook lives in the
    // library, so these names can only arrive while it is still loaded.
    EXPECT_EQ(g_released, (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_FALSE(IsLoaded(gapped));
}

TEST(ExporterMgr, LibrariesWithoutObjectsAreFreedAndOtherFilesSkipped)
{
    PluginFolder folder;
    const QString allNull = folder.Add("test_exporter_all_null", "a.so");
    const QString noCreate = folder.Add("test_exporter_no_create", "b.so");
    folder.AddFile("c.so", "not a library");
    folder.Add("test_exporter_twelve", "twelve.so.txt"); // not a ".so" name
    // A directory whose name ends in ".so" must not count as a library.
    QDir(folder.Path()).mkdir(QStringLiteral("d.so"));
    CExporterMgr mgr(folder.Path());
    EXPECT_EQ(mgr.GetCount(), 0);
    // Checked while the manager is alive: a library that gives no exporter is closed during
    // loading, not at destruction.
    EXPECT_FALSE(IsLoaded(allNull));
    EXPECT_FALSE(IsLoaded(noCreate));
}

// A library that claims far more objects than it makes is not asked for all of them.
TEST(ExporterMgr, ClaimedCountsAreBounded)
{
    PluginFolder folder;
    const QString path = folder.Add("test_exporter_claims_many", "many.so");
    // The test's own reference keeps the library, and with it the call counter, in memory after
    // the manager has let go. Otherwise calls would point into unmapped code.
    void* held = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(held);
    const auto calls = reinterpret_cast<int (*)()>(::dlsym(held, "TestCreateCalls"));
    ASSERT_TRUE(calls);
    {
        CExporterMgr mgr(folder.Path());
        EXPECT_EQ(mgr.GetCount(), 1);
    }
    // One call made the object; the rest are the unbroken run of misses after which the manager
    // stops asking.
    EXPECT_EQ(calls(), 1 + CEffectLibrary::kMaxMissesInARow);
    ::dlclose(held);
}

// Counts past what is used are cut, and option records that are not well formed are not used.
TEST(ExporterMgr, FormatsAndOptionsAreUsedOnlyWithinBounds)
{
    PluginFolder folder;
    // "liar.so" sorts before "sound.so", so index 0 is the exporter with bad counts and index 1 is
    // a well-formed one.
    folder.Add("test_exporter_lying", "liar.so");
    folder.Add("test_exporter_gapped", "sound.so");
    CExporterMgr mgr(folder.Path());
    ASSERT_EQ(mgr.GetCount(), 3);
    EXPECT_EQ(CExporterMgr::GetFormatCount(mgr.GetExporter(0)), CExporterMgr::kMaxFormats);
    // Starts at -1 so that the 0 below proves the count is written even when no options are
    // returned.
    int count = -1;
    EXPECT_EQ(CExporterMgr::GetOptions(mgr.GetExporter(0), &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CExporterMgr::GetFormatCount(mgr.GetExporter(1)), 1);
    EXPECT_NE(CExporterMgr::GetOptions(mgr.GetExporter(1), &count), nullptr);
    EXPECT_EQ(count, 2);
}

TEST(ExporterMgr, OnlyTheFirstTenReachTheMenu)
{
    PluginFolder folder;
    folder.Add("test_exporter_twelve", "twelve.so");
    CExporterMgr mgr(folder.Path());
    EXPECT_EQ(mgr.GetCount(), 12);
    // The menu limit hides exporters without dropping them: index 11 can still be fetched.
    EXPECT_EQ(mgr.GetMenuCount(), 10);
    EXPECT_EQ(CExporterMgr::GetName(mgr.GetExporter(11)), QStringLiteral("E11"));
}

TEST(PluginFolder, OnlyAbsoluteFoldersAreListed)
{
    EXPECT_TRUE(ListPluginLibraries(QString()).isEmpty());
    PluginFolder folder;
    folder.Add("test_burn_both", "x.so");
    // This names the same folder that yields one library by its absolute path, so the empty list
    // is due to the form of the path alone.
    const QString relative = QDir::current().relativeFilePath(folder.Path());
    ASSERT_FALSE(QDir::isAbsolutePath(relative));
    EXPECT_TRUE(ListPluginLibraries(relative).isEmpty());
    EXPECT_EQ(ListPluginLibraries(folder.Path()).size(), 1);
    EXPECT_EQ(CBurnMgr(QString()).GetCount(), 0);
}

TEST(UploadMgr, FindsTheFirstServiceOfAnExactName)
{
    PluginFolder folder;
    folder.Add("test_uploader_first", "a_first.so");
    folder.Add("test_uploader_second", "b_second.so");
    folder.Add("test_uploader_no_create", "c.so");
    CUploadMgr mgr(folder.Path());
    // All four come from the first two libraries; the one without a create function adds none and
    // shifts no index.
    ASSERT_EQ(mgr.GetCount(), 4);
    EXPECT_EQ(mgr.FindUploader(QStringLiteral("PhotoShare")), mgr.GetUploader(0));
    EXPECT_EQ(mgr.FindUploader(QStringLiteral("ClipHost")), mgr.GetUploader(1));
    // Names are matched by case, and an empty name finds nothing.
    EXPECT_EQ(mgr.FindUploader(QStringLiteral("photoshare")), nullptr);
    EXPECT_EQ(mgr.FindUploader(QString()), nullptr);
    EXPECT_EQ(mgr.GetUploader(4), nullptr);
    EXPECT_EQ(CUploadMgr::GetName(mgr.GetUploader(3)), QString(kUploaderNameSize - 1, QLatin1Char('U')));
    EXPECT_EQ(CUploadMgr::GetAddress(mgr.GetUploader(0), IUploader::kAddressService),
              QStringLiteral("https://photos.example/"));
    EXPECT_EQ(mgr.GetUploader(0)->GetMaxFileSize(), 0u);
    EXPECT_EQ(mgr.GetUploader(0)->GetMaxLength(), 600u);
}

TEST(BurnMgr, ListsLibrariesWithBothExports)
{
    PluginFolder folder;
    folder.Add("test_burn_both", "a.so");
    const QString nameOnly = folder.Add("test_burn_name_only", "b.so");
    folder.Add("test_burn_long_name", "c.so");
    CBurnMgr mgr(folder.Path());
    // "b.so" lacks one of the two exports and is left out, so the driver of "c.so" moves up to
    // index 1.
    ASSERT_EQ(mgr.GetCount(), 2);
    EXPECT_EQ(mgr.GetDriverName(0), QStringLiteral("Test Burner"));
    // kMaxNameBytes counts the name's characters alone, so no 1 is taken off as with the text
    // sizes of the other managers.
    EXPECT_EQ(mgr.GetDriverName(1), QString(CBurnMgr::kMaxNameBytes, QLatin1Char('B')));
    EXPECT_EQ(mgr.GetDriverName(2), QString());
    EXPECT_EQ(mgr.GetDriverName(-1), QString());
    EXPECT_FALSE(IsLoaded(nameOnly));

    // An absolute path to a folder that does not exist gives an empty manager, and index 0 is then
    // out of range like any other.
    CBurnMgr missing(folder.Path() + QStringLiteral("/missing"));
    EXPECT_EQ(missing.GetCount(), 0);
    EXPECT_EQ(missing.GetDriverName(0), QString());
}

} // namespace
