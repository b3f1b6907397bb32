#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// Registry roots that registry-style paths are addressed under.
enum class RegRoot { CurrentUser, LocalMachine };

// The per-user settings profile: an INI file (organisation "Varnolt", application "Quillary")
// with one group per section. Every call opens its own QSettings, so worker threads may read
// and write at the same time. Values are stored and read back as text; readers never write.
// Section and value names may hold any character ('/' and '\' included): they are escaped
// so that each stays one INI group or key. A file is parsed once and again only when it
// changed on disk. A file larger than kMaxFileBytes is neither read nor written (reported once
// in the log): reads find nothing, writes fail, and the file stays as it is.
class SettingsStore {
public:
    // Far beyond what the program writes (a few hundred KB with every effect customised).
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    // Text of a value in a section of the profile, or nothing when it is missing.
    static std::optional<QString> Read(const QString& section, const QString& name);
    // Stores a value; false when the profile could not be written.
    static bool Write(const QString& section, const QString& name, const QString& value);
    static bool Remove(const QString& section, const QString& name);
    // Names of the values stored in a section, sorted.
    static QStringList ValueNames(const QString& section);

    // Registry-style access: a subkey path with '\' separators under a root. Keys below the
    // current user's "Software\Varnolt\Quillary" live in the profile itself (its "Settings"
    // subkey is the "Settings" section); every other key lives in a settings file of its own.
    static std::optional<QString> ReadRegistry(RegRoot root, const QString& subkey, const QString& name);
    static bool WriteRegistry(RegRoot root, const QString& subkey, const QString& name, const QString& value);

    // Files backing the two stores (for diagnostics and tests).
    static QString ProfilePath();
    static QString ForeignPath();
};

} // namespace platform
