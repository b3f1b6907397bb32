#pragma once
// The recent-file list: the last projects opened or saved, newest first, kept in section
// "Recent File List" of the profile ("File1", "File2", ...) and shown in the menu in place
// of the item with the first recent-file command.
#include <QString>
#include <QStringList>

class QMenu;

class CRecentFileList {
public:
    CRecentFileList(QString section, QString entryFormat, int size);

    void ReadList();
    void WriteList() const;

    // Puts the path first (an entry for the same file moves up; the oldest drops out).
    void Add(const QString& path);
    void Remove(int index);
    int GetSize() const { return m_size; }
    const QStringList& GetPaths() const { return m_paths; }

    // Replaces the entries of the menu from the first recent-file command on by one item
    // per path ("&1 name"); with an empty list one greyed item with the placeholder text.
    void UpdateMenu(QMenu* menu, int firstCommand, const QString& emptyText) const;

    // The text of an entry: the path, shortened in its middle folders to about maxLength.
    static QString DisplayName(const QString& path, int maxLength);

private:
    QString m_section;
    QString m_entryFormat;
    int m_size;
    QStringList m_paths;
};
