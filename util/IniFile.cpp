/*
 * Parses INI text into keys with named values and answers lookups by name or by position. Parsing
 * feeds each entry through SetValue(), which keeps the ordered lists and the hash indexes in step.
 * Positions follow first appearance, and a repeated name overwrites the value in its old place.
 * Parsing does not clear earlier content, so a second text merges into the first.
 */
#include "util/IniFile.h"

#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

bool CIniFile::ParseText(const char* bytes, std::size_t length)
{
    if (!bytes)
        return true;
    // Entries before the first header go under the empty key name.
    QString currentKey(QLatin1String(""));
    std::size_t start = 0;
    while (start < length) {
        const void* found = std::memchr(bytes + start, '\n', length - start);
        if (!found)
            break; // an unterminated last line is not read
        const std::size_t end = static_cast<const char*>(found) - bytes;
        std::size_t first = start, last = end;
        // Moved on before any continue below, so skipped lines cannot stall the loop.
        start = end + 1;
        // Trimming bytes before decoding is sound, because in UTF-8 these blanks never occur
        // inside a longer character. It also removes the '\r' of a CR LF ending.
        while (first < last && IsBlank(bytes[first]))
            ++first;
        while (last > first && IsBlank(bytes[last - 1]))
            --last;
        if (first == last || bytes[first] == '#')
            continue;
        const QString line = QString::fromUtf8(bytes + first, static_cast<qsizetype>(last - first));
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            qsizetype from = 0, to = line.size();
            // Strips every bracket at either end, so "[[a]]" names the key "a" and "[]" the empty
            // key. A header alone stores nothing: the key appears with its first entry.
            while (from < to && line[from] == QLatin1Char('['))
                ++from;
            while (to > from && line[to - 1] == QLatin1Char(']'))
                --to;
            currentKey = line.mid(from, to - from);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Splits at the first '=' and keeps the blanks around it: "a = b=c" gives the name "a "
        // and the value " b=c".
        if (eq >= 0)
            SetValue(currentKey, line.left(eq), line.mid(eq + 1), true);
        else
            SetValue(currentKey, QLatin1String(""), line.mid(1), true);
    }
    return true;
}

std::optional<QString> CIniFile::GetKeyName(int keyIndex) const
{
    if (keyIndex < 0 || keyIndex >= m_keyNames.size())
        return std::nullopt;
    return m_keyNames[keyIndex];
}

int CIniFile::GetValueCount(const QString& keyName) const
{
    const int index = IndexOfKey(keyName);
    // -1 marks an unknown key.
    return index < 0 ? -1 : static_cast<int>(m_keys[index].names.size());
}

std::optional<QString> CIniFile::GetValueName(int keyIndex, int valueIndex) const
{
    if (keyIndex < 0 || keyIndex >= m_keys.size())
        return std::nullopt;
    const key& k = m_keys[keyIndex];
    if (valueIndex < 0 || valueIndex >= k.names.size())
        return std::nullopt;
    return k.names[valueIndex];
}

int CIniFile::IndexOfKey(const QString& keyName) const
{
    return m_keyIndex.value(keyName, -1);
}

int CIniFile::IndexOfValue(int keyIndex, const QString& valueName) const
{
    if (keyIndex < 0 || keyIndex >= m_valueIndex.size())
        return -1;
    return m_valueIndex[keyIndex].value(valueName, -1);
}

QString CIniFile::GetValue(const QString& keyName, const QString& valueName)
{
    const int keyIndex = IndexOfKey(keyName);
    if (keyIndex < 0) {
        // A missing entry returns the same empty string as an empty value, so only the error text
        // tells them apart. Successful lookups do not clear that text, so an older error may still
        // be there.
        m_lastError = QStringLiteral("Unable to locate specified key.");
        return QLatin1String("");
    }
    const int valueIndex = IndexOfValue(keyIndex, valueName);
    if (valueIndex < 0) {
        m_lastError = QStringLiteral("Unable to locate specified value.");
        return QLatin1String("");
    }
    return m_keys[keyIndex].values[valueIndex];
}

bool CIniFile::SetValue(const QString& keyName, const QString& valueName, const QString& value, bool create)
{
    int keyIndex = IndexOfKey(keyName);
    if (keyIndex < 0) {
        if (!create)
            return false;
        // The size before appending is the new key's index. All three lists grow together, because
        // one index is used for each of them.
        keyIndex = static_cast<int>(m_keys.size());
        m_keys.append(key());
        m_keyNames.append(keyName);
        m_valueIndex.append(QHash<QString, int>());
        m_keyIndex.insert(keyName, keyIndex);
    }
    key& k = m_keys[keyIndex];
    int valueIndex = IndexOfValue(keyIndex, valueName);
    if (valueIndex < 0) {
        // Without create, an existing value can be changed but nothing is added.
        if (!create)
            return false;
        valueIndex = static_cast<int>(k.names.size());
        // Names and values share positions, so a placeholder is appended here and filled in below,
        // on the same path that overwrites an existing value.
        k.names.append(valueName);
        k.values.append(QString(QLatin1String("")));
        m_valueIndex[keyIndex].insert(valueName, valueIndex);
    }
    k.values[valueIndex] = value;
    return true;
}
