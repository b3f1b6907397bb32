#pragma once
// Media paths in project streams. Every media path of the project passes through
// WriteProjPath and ReadProjPath: package streams store "Z:\Files\<entry>" and are
// relocated to the folder they are read from; a path that cannot be opened is replaced
// from the document's replacement map or recorded as missing.
#include <QMap>
#include <QMultiHash>
#include <QString>

class CArchive;

void WriteProjPath(CArchive& ar, const QString& path);
QString ReadProjPath(CArchive& ar);

// Missing media path -> replacement path (empty until one is chosen), keyed by the path as
// the project stored it: two paths that differ only in case are two files. A path without an
// entry of its own takes the replacement of one that differs from it only in case.
class CReplaceMap {
public:
    // The non-empty replacement recorded for the path: its own entry's when it has one.
    bool Lookup(const QString& path, QString& replacement) const;
    // Records the path with an empty replacement (overwriting an earlier entry).
    void AddMissing(const QString& path);
    // At least one entry has a replacement.
    bool HasReplacement() const;
    bool IsEmpty() const { return m_map.isEmpty(); }
    void Clear()
    {
        m_map.clear();
        m_byCase.clear();
    }

    // The map the missing-media search fills.
    QMap<QString, QString>& Map() { return m_map; }
    const QMap<QString, QString>& Map() const { return m_map; }

private:
    QMap<QString, QString> m_map;
    // The paths recorded, by their upper case.
    QMultiHash<QString, QString> m_byCase;
};
