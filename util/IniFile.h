#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

// Ini text in memory: keys (sections) of named values, both kept in order of first
// appearance. Names compare exactly; the empty name is valid for keys and values alike
// (values before the first section header belong to the key with the empty name).
class CIniFile {
public:
    struct key {
        QStringList values;
        QStringList names;
    };

    CIniFile() = default;
    virtual ~CIniFile() = default;

    // Adds the sections and values of ini text (UTF-8): every line ended by a line feed,
    // trimmed; '#' lines are comments; "[name]" starts a key; "name=value" stores a value
    // with nothing around '=' trimmed; a line without '=' stores the line minus its first
    // character under the empty name. Bytes after the last line feed are not read.
    bool ParseText(const char* bytes, std::size_t length);

    int GetKeyCount() const { return static_cast<int>(m_keys.size()); }
    std::optional<QString> GetKeyName(int keyIndex) const;
    // Number of values of a key, -1 when there is no such key.
    int GetValueCount(const QString& keyName) const;
    std::optional<QString> GetValueName(int keyIndex, int valueIndex) const;
    int IndexOfKey(const QString& keyName) const;
    int IndexOfValue(int keyIndex, const QString& valueName) const;

    // The value, or the empty string with the last error set when key or value is missing.
    QString GetValue(const QString& keyName, const QString& valueName);
    // Stores a value; a missing key or value name is appended only with create set.
    bool SetValue(const QString& keyName, const QString& valueName, const QString& value, bool create);

    QString GetLastError() const { return m_lastError; }

private:
    QList<key> m_keys;
    QStringList m_keyNames;
    QString m_lastError;
    // Lookup indexes over the arrays above.
    QHash<QString, int> m_keyIndex;
    QList<QHash<QString, int>> m_valueIndex;
};
