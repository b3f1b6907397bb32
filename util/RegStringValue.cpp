/*
 * Splits a registry path into subkey and value name, then serves reads from a cached copy unless
 * caching is off. Until a read finds a stored value, m_read stays false and Get keeps going back
 * to the registry.
 */
#include "util/RegStringValue.h"

CRegStringValue::CRegStringValue(const QString& path, const QString& def, bool noCache, platform::RegRoot root)
    : m_root(root), m_default(def), m_noCache(noCache)
{
    QString rest = path;
    while (rest.startsWith(QLatin1Char('\\')))
        rest.remove(0, 1);
    // The last backslash divides the path: "\A\B\Name" gives subkey "A\B" and value name "Name".
    // Without one, the subkey stays empty.
    const qsizetype split = rest.lastIndexOf(QLatin1Char('\\'));
    if (split < 0) {
        m_valueName = rest;
    } else {
        m_valueName = rest.mid(split + 1);
        m_subkey = rest.left(split);
        while (m_subkey.endsWith(QLatin1Char('\\')))
            m_subkey.chop(1);
    }
    Read();
}

QString CRegStringValue::Read()
{
    const std::optional<QString> stored = platform::SettingsStore::ReadRegistry(m_root, m_subkey, m_valueName);
    if (!stored)
        return m_default;
    QString text = *stored;
    // Text after an embedded zero character is dropped.
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    m_value = text;
    m_read = true;
    return m_value;
}

QString CRegStringValue::Get()
{
    if (!m_read || m_noCache)
        return Read();
    return m_value;
}

void CRegStringValue::Set(const QString& value)
{
    if (value == m_value && !m_noCache)
        return;
    m_value = value;
    if (platform::SettingsStore::WriteRegistry(m_root, m_subkey, m_valueName, value))
        m_written = true;
}
