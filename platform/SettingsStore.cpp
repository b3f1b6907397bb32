/*
 * Keeps named values, and values addressed by registry-style paths, in two INI files below the
 * user's configuration folder. Reads and writes go through Open, which checks the file's size,
 * makes sure its parsed contents stay cached and returns a fresh QSettings, or null for a refused
 * file. Locate decides which file a registry path belongs to and turns the path into an INI group.
 * The calls share only the set of paths already reported and the map of cached settings objects,
 * each behind its own mutex.
 */
#include "platform/SettingsStore.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace platform {
namespace {

// The first two names also form the registry prefix that Locate matches; changing one moves the
// files, and values already stored are no longer found.
const QString kOrganisation = QStringLiteral("Varnolt");
const QString kApplication = QStringLiteral("Quillary");
const QString kForeignApplication = QStringLiteral("QuillaryRegistry");

QString UserFile(const QString& application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           kOrganisation + QLatin1Char('/') + application + QStringLiteral(".ini");
}

// Whether the file may be used; a refused one is reported once.
bool Usable(const QString& path)
{
    // A file that does not exist has size 0 and passes, so the first write can create it. The size
    // is looked at on every call, so a file that shrinks becomes usable again.
    const qint64 size = QFileInfo(path).size();
    if (size <= SettingsStore::kMaxFileBytes)
        return true;
    static std::mutex lock;
    static std::set<QString> reported;
    std::lock_guard<std::mutex> hold(lock);
    if (reported.insert(path).second)
        qWarning("Settings file %s holds %lld bytes, far more than the program writes: it is neither read nor "
                 "written, and the defaults are used",
                 qPrintable(path), static_cast<long long>(size));
    return false;
}

// One settings object per file stays open for the process: while it lives, every other object
// on that file shares its parsed contents (parsed anew only when the file changed), so a call
// costs a lookup instead of a parse of the whole file.
void KeepParsed(const QString& path)
{
    static std::mutex lock;
    static std::map<QString, std::unique_ptr<QSettings>> kept;
    std::lock_guard<std::mutex> hold(lock);
    // A new path gets an empty pointer here, filled just below. The kept object is never read or
    // written through; it only holds the parsed contents in memory.
    std::unique_ptr<QSettings>& settings = kept[path];
    if (!settings)
        settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// The settings of a file; null when the file is refused.
std::unique_ptr<QSettings> Open(const QString& path)
{
    // The size check has to come first, because creating a QSettings loads the file.
    if (!Usable(path))
        return nullptr;
    KeepParsed(path);
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

std::unique_ptr<QSettings> OpenProfile()
{
    return Open(UserFile(kApplication));
}

std::unique_ptr<QSettings> OpenForeign()
{
    return Open(UserFile(kForeignApplication));
}

// Keeps one name one INI group or key: '/' and '\' would otherwise split it.
QString EscapeName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        // The escape sign is escaped as well, otherwise the names "a/b" and "a%2Fb" would end up
        // as the same key. They become "a%2Fb" and "a%252Fb".
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char('/'))
            out += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

// Undoes EscapeName in a single pass, so "%252F" becomes "%2F" and is not decoded again to "/". A
// '%' without a known code after it, as in a hand-written file, is kept as it is.
QString UnescapeName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == QLatin1Char('%') && i + 2 < name.size()) {
            const QStringView code = QStringView(name).mid(i + 1, 2);
            if (code == u"25") { out += QLatin1Char('%'); i += 2; continue; }
            if (code == u"2F") { out += QLatin1Char('/'); i += 2; continue; }
            if (code == u"5C") { out += QLatin1Char('\\'); i += 2; continue; }
        }
        out += name[i];
    }
    return out;
}

// The group must already be escaped, since its '/' signs separate nested groups; only the name is
// escaped here. An empty group gives a key at the top level of the file.
QString KeyOf(const QString& group, const QString& name)
{
    const QString escaped = EscapeName(name);
    return group.isEmpty() ? escaped : group + QLatin1Char('/') + escaped;
}

std::optional<QString> ReadFrom(QSettings& settings, const QString& group, const QString& name)
{
    const QVariant value = settings.value(KeyOf(group, name));
    // Only a missing key gives nothing; a stored empty text comes back as an empty string.
    if (!value.isValid())
        return std::nullopt;
    // A hand-written value with bare commas comes back as a list: keep its text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool WriteTo(QSettings& settings, const QString& group, const QString& name, const QString& value)
{
    settings.setValue(KeyOf(group, name), value);
    // setValue changes only the contents in memory. Writing them out now lets the status tell
    // whether this value reached the file.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// Splits a '\'-separated subkey into escaped INI groups, dropping empty levels.
QStringList SubkeyParts(const QString& subkey)
{
    QStringList parts;
    for (const QString& part : subkey.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts << part;
    return parts;
}

struct RegistryPlace {
    bool profile = false;
    QString group;
};

// For the current user, "software\varnolt\quillary\Settings" gives the profile and group
// "Settings". For the local machine, "Software\X" gives the other file and group
// "HKEY_LOCAL_MACHINE/Software/X".
RegistryPlace Locate(RegRoot root, const QString& subkey)
{
    QStringList parts = SubkeyParts(subkey);
    RegistryPlace place;
    const QStringList own = {QStringLiteral("Software"), kOrganisation, kApplication};
    // The length check also keeps parts[i] below within the list.
    bool inProfile = root == RegRoot::CurrentUser && parts.size() >= own.size();
    for (qsizetype i = 0; inProfile && i < own.size(); ++i)
        inProfile = parts[i].compare(own[i], Qt::CaseInsensitive) == 0;
    if (inProfile) {
        place.profile = true;
        parts = parts.mid(own.size());
    } else {
        // The root's name leads the group, so equal subkeys under the two roots stay apart.
        parts.prepend(root == RegRoot::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_LOCAL_MACHINE"));
    }
    // Parts are escaped only after the prefix was compared, and one by one: a '/' inside a part
    // must not open a new level, while the joining '/' must.
    QStringList groups;
    for (const QString& part : parts)
        groups << EscapeName(part);
    place.group = groups.join(QLatin1Char('/'));
    return place;
}

} // namespace

std::optional<QString> SettingsStore::Read(const QString& section, const QString& name)
{
    auto settings = OpenProfile();
    return settings ? ReadFrom(*settings, EscapeName(section), name) : std::nullopt;
}

bool SettingsStore::Write(const QString& section, const QString& name, const QString& value)
{
    auto settings = OpenProfile();
    return settings && WriteTo(*settings, EscapeName(section), name, value);
}

bool SettingsStore::Remove(const QString& section, const QString& name)
{
    auto settings = OpenProfile();
    if (!settings)
        return false;
    // QSettings also removes keys nested below this one. Removing a name that is not there still
    // counts as success.
    settings->remove(KeyOf(EscapeName(section), name));
    settings->sync();
    return settings->status() == QSettings::NoError;
}

QStringList SettingsStore::ValueNames(const QString& section)
{
    auto settings = OpenProfile();
    QStringList names;
    if (!settings)
        return names;
    // The group stays open, as this settings object ends with the call. childKeys lists the
    // section's direct values, not those in nested groups.
    settings->beginGroup(EscapeName(section));
    for (const QString& key : settings->childKeys())
        names << UnescapeName(key);
    return names;
}

std::optional<QString> SettingsStore::ReadRegistry(RegRoot root, const QString& subkey, const QString& name)
{
    const RegistryPlace place = Locate(root, subkey);
    auto settings = place.profile ? OpenProfile() : OpenForeign();
    // Locate has escaped the group already; escaping it again would turn its '%' signs into "%25"
    // and miss the stored key.
    return settings ? ReadFrom(*settings, place.group, name) : std::nullopt;
}

bool SettingsStore::WriteRegistry(RegRoot root, const QString& subkey, const QString& name, const QString& value)
{
    const RegistryPlace place = Locate(root, subkey);
    auto settings = place.profile ? OpenProfile() : OpenForeign();
    return settings && WriteTo(*settings, place.group, name, value);
}

QString SettingsStore::ProfilePath()
{
    return UserFile(kApplication);
}

QString SettingsStore::ForeignPath()
{
    return UserFile(kForeignApplication);
}

} // namespace platform
