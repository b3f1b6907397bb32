#pragma once

#include "platform/SettingsStore.h"

#include <QString>

// One registry string value addressed by a single path: the subkey, a '\' and the value
// name. The value is read once at construction and cached, unless caching is off, in which
// case every Get reads and every Set writes. An unchanged value is not rewritten.
class CRegStringValue {
public:
    CRegStringValue(const QString& path, const QString& def, bool noCache = false,
                    platform::RegRoot root = platform::RegRoot::CurrentUser);

    QString Get();
    void Set(const QString& value);

    QString GetSubkey() const { return m_subkey; }
    QString GetValueName() const { return m_valueName; }
    // Whether a write succeeded / a read found a stored value.
    bool WasWritten() const { return m_written; }
    bool WasRead() const { return m_read; }

private:
    QString Read();

    platform::RegRoot m_root;
    QString m_valueName;
    QString m_subkey;
    QString m_value;
    QString m_default;
    bool m_written = false;
    bool m_noCache = false;
    bool m_read = false;
};
