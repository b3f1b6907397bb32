#pragma once
// Media paths in project streams. Every media path of the project passes through
// WriteProjPath and ReadProjPath: package streams store "Z:\Files\<entry>" and are
// relocated to the folder they are read from; a path that cannot be opened is replaced
// from the document's replacement map or recorded as missing.
#include <QMap>
#include <QString>

class CArchive;

void WriteProjPath(CArchive& ar, const QString& path);
QString ReadProjPath(CArchive& ar);

// Missing media path (upper case) -> replacement path (empty until one is chosen). The path
// as the project stored it is kept beside its key, for showing and for finding it again on
// file systems that compare names case-sensitively.
class CReplaceMap {
public:
    static QString Key(const QString& path) { return path.toUpper(); }

    // The non-empty replacement recorded for the path.
    bool Lookup(const QString& path, QString& replacement) const;
    // Records the path with an empty replacement (overwriting an earlier entry).
    void AddMissing(const QString& path);
    // At least one entry has a replacement.
    bool HasReplacement() const;
    bool IsEmpty() const { return m_map.isEmpty(); }
    void Clear()
    {
        m_map.clear();
        m_original.clear();
    }
    // The path recorded under the key, as stored; the key itself for a key added otherwise.
    QString Original(const QString& key) const { return m_original.value(key, key); }

    // The map the missing-media search fills.
    QMap<QString, QString>& Map() { return m_map; }
    const QMap<QString, QString>& Map() const { return m_map; }

private:
    QMap<QString, QString> m_map;
    QMap<QString, QString> m_original;
};
