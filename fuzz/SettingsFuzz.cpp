// What the program reads from the user's settings file and the emulated registry file. The
// input is the settings file, optionally followed by "\n--file registry\n" and the registry
// file (FileBundle.h). The program's readers then take what they need from them:
//   - every number setting with bounds reads within them or as the caller's default;
//   - the main window's stored placement comes back as one of positive size, or as none; the
//     menu preview's stored size is read as its dialog reads it;
//   - the recent-file list holds at most its size of distinct, non-empty paths and fills the
//     menu with one entry each (one greyed entry when empty);
//   - registry values come back cut at their first zero;
//   - a service password left in the settings by an older version is decoded, moved into the
//     secret store and gone from the settings; a login read twice reads the same;
//   - the models' defaults (slide durations, caption effect duration and style) are usable, a
//     caption's style reading back as it is written.
#include "FileBundle.h"
#include "FuzzApp.h"

#include "app/CmdTarget.h"
#include "app/MainFrame.h"
#include "app/RecentFileList.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "platform/SecretStore.h"
#include "platform/SettingsStore.h"
#include "util/NumberRange.h"
#include "util/RegStringValue.h"
#include "util/ServiceLogin.h"
#include "util/Settings.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSet>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    std::abort();
}

// Number settings the program reads, with bounds or without.
const char* const kIntKeys[] = {"AspRatio", "TVSafe",   "TVSafeFit",  "ImgBkColor", "PicDelay",   "EffDelay",
                                "EffMultDelay", "TextEffDur", "RndEffConf", "UseMpegOnly", "DVDAudioMp2",
                                "MenuClrSel", "MenuClrAct", "SubClr",     "SubOutClr",  "WmStdPos",   "WmWidePos",
                                "Encoder",  "DiscType", "PAL",        "SaveOrigPic", "CheckUpdate"};
const char* const kFloatKeys[] = {"AudioFade", "AudioTrim", "AALoadFactor"};
const char* const kServices[] = {"PhotoShare", "ClipHost", ""};
const char* const kRegistryPaths[] = {
    "Software\\Varnolt\\Quillary\\Settings\\BaseDir", "Software\\VFPlugin\\Quillary", "Software\\VFPlugin\\TMpgEnc",
    "\\Software\\Other\\\\Key\\", "Value"};

// Writes a settings file with a modification time of its own, so that the store, which keeps
// a file parsed until it changes, reads this input's file and not the last one's.
void WriteSettingsFile(const QString& path, const QByteArray& bytes)
{
    static qint64 stamp = 1000000000;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Fail("cannot write", path);
    file.setFileTime(QDateTime::fromSecsSinceEpoch(++stamp), QFileDevice::FileModificationTime);
}

void CheckNumbers()
{
    constexpr int kOutside = -123456789;
    for (const char* name : kIntKeys) {
        const QString key = QString::fromLatin1(name);
        const int value = GetSettingInt(key, kOutside);
        const auto range = GetSettingRange(key);
        if (range && value != kOutside && !range->Contains(value))
            Fail("number outside its range:", key);
    }
    for (const char* name : kFloatKeys) {
        const QString key = QString::fromLatin1(name);
        const float value = GetSettingFloat(key, -1.0f);
        const auto range = GetSettingRange(key);
        if (range && value != -1.0f && (!std::isfinite(value) || value < float(range->low) || value > float(range->high)))
            Fail("fraction outside its range:", key);
    }
}

void CheckPlacements()
{
    int frame[5] = {};
    if (ReadProfileInts(QStringLiteral("FrameMain"), frame)) {
        const QRect work(0, 24, 1920, 1056);
        const auto placement = RestoreFramePlacement(frame, work, QSize(1920, 1080), QSize(32, 32), {work});
        if (placement && (placement->normal.width() <= 0 || placement->normal.height() <= 0))
            Fail("placement of no size");
    }
    std::array<int, 2> preview{};
    ReadProfileInts(QStringLiteral("FramePreview"), preview);
}

void CheckRecentFiles()
{
    constexpr int kSize = 4;
    CRecentFileList list(QStringLiteral("Recent File List"), QStringLiteral("File%d"), kSize);
    list.ReadList();
    const QStringList paths = list.GetPaths();
    if (paths.size() > kSize || QSet<QString>(paths.begin(), paths.end()).size() != paths.size() ||
        paths.contains(QString()))
        Fail("recent files", paths.join(QLatin1Char('|')));
    QMenu menu;
    menu.addAction(QStringLiteral("before"));
    menu.addAction(QStringLiteral("recent"))->setData(int(ID_FILE_MRU_FILE1));
    menu.addAction(QStringLiteral("after"));
    list.UpdateMenu(&menu, ID_FILE_MRU_FILE1, QStringLiteral("(none)"));
    const qsizetype entries = menu.actions().size() - 2;
    if (entries != std::max<qsizetype>(1, paths.size()))
        Fail("recent-file menu entries");
    for (const QString& path : paths)
        CRecentFileList::DisplayName(path, 40);
}

void CheckRegistry()
{
    for (const char* path : kRegistryPaths)
        for (bool noCache : {false, true}) {
            CRegStringValue value(QString::fromLatin1(path), QStringLiteral("default"), noCache);
            if (value.Get().contains(QChar(0)))
                Fail("registry value holds a zero", QString::fromLatin1(path));
        }
    CRegStringValue local(QStringLiteral("Software\\VFPlugin\\Quillary"), QString(), true, platform::RegRoot::LocalMachine);
    local.Get();
}

void CheckLogins(const std::shared_ptr<platform::MemorySecretStore>& store)
{
    for (const char* name : kServices) {
        const QString service = QString::fromLatin1(name);
        const QString passKey = service + QStringLiteral(" Pass");
        const QString legacy = GetSettingString(passKey);
        QString user, password;
        LoadServiceLogin(service, &user, &password);
        if (!legacy.isEmpty()) {
            if (password != RotateLegacyPassword(legacy) || RotateLegacyPassword(password) != legacy)
                Fail("legacy password decoding", service);
            if (!GetSettingString(passKey).isEmpty())
                Fail("legacy password left in the settings", service);
            if (!store->Contains(passKey))
                Fail("legacy password not in the store", service);
        }
        QString again;
        LoadServiceLogin(service, nullptr, &again);
        if (again != password)
            Fail("login reads differently", service);
    }
}

void CheckModelDefaults()
{
    CSlide slide;
    double display = 0, transition = 0;
    slide.GetDurations(&display, &transition, nullptr);
    if (!kSecondsRange.Contains(display) || !kSecondsRange.Contains(transition))
        Fail("slide default durations");
    // The caption style reads back as it is written.
    const CTextCaption caption;
    const QString style = caption.GetStyledText().GetStyleKey();
    CStyledString again;
    if (!again.SetFromStyleKey(style) || again.GetStyleKey() != style)
        Fail("caption style", style);
    double effect = 0;
    caption.GetEffect(&effect);
    if (!std::isfinite(effect) || effect < 0)
        Fail("caption effect duration");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp::Get();
    static const auto store = std::make_shared<platform::MemorySecretStore>();
    platform::SetCurrentSecretStore(store);

    const filebundle::Bundle bundle = filebundle::Split(data, size);
    WriteSettingsFile(platform::SettingsStore::ProfilePath(), bundle.main);
    QByteArray registry;
    for (const auto& [name, bytes] : bundle.files)
        if (name == QLatin1String("registry"))
            registry = bytes;
    WriteSettingsFile(platform::SettingsStore::ForeignPath(), registry);

    CheckNumbers();
    CheckPlacements();
    CheckRecentFiles();
    CheckRegistry();
    CheckLogins(store);
    CheckModelDefaults();

    for (const char* name : kServices)
        store->Remove(QString::fromLatin1(name) + QStringLiteral(" Pass"));
    QFile::remove(platform::SettingsStore::ProfilePath());
    QFile::remove(platform::SettingsStore::ForeignPath());
    return 0;
}
