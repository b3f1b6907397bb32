#pragma once
// The small icons of the file browser's items: the desktop's icon of each item's file type
// (its icon theme, then Qt's file icon provider), our own drawings where the desktop has
// nothing better than a plain file or folder, the link mark on links, and the folder of the
// tree open or closed. Icons are kept per file type; GUI thread only.
#include "bars/ShellEntries.h"

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QString>

#include <optional>

class CShellIcons {
public:
    // Our own drawings, in the program's resources.
    enum class Kind { Folder, OpenFolder, Picture, Clip, Sound, LinkMark };
    // The sizes our drawings come in, and the icons made with a link mark.
    static constexpr int kSizes[] = {16, 24, 32, 48};

    static CShellIcons& Instance();

    // An item of the file pane, by its file type; links carry the link mark.
    QIcon ForEntry(const CShellEntry& entry);
    // A folder of the tree: the open folder for the selected one.
    QIcon ForFolder(bool open, bool link);
    // What one icon stands for: items with the same key show the same icon.
    static QString KeyOf(const CShellEntry& entry);

    static QIcon Bundled(Kind kind);
    // The drawing for a file type's family (folders, pictures, clips, sounds); none for others.
    static std::optional<Kind> KindOf(const QString& mimeName);
    // The icon with the link mark in its lower left corner.
    static QIcon WithLinkMark(const QIcon& icon);

private:
    CShellIcons() = default;
    // The icon of a type by itself, without link mark; `path` is an item of that type.
    QIcon TypeIcon(const QString& mimeName, const QString& path);
    // Another icon theme makes every icon kept so far stale.
    void FollowTheme();

    QFileIconProvider m_provider;
    QString m_theme;
    QHash<QString, QIcon> m_icons;
};
