/*
 * Finds the icon for a file type and keeps it under a text key, so that the costly search runs
 * once per key. ForEntry and ForFolder work alike: they first drop the kept icons if the theme has
 * changed, then look up the key, and only on a miss build the icon. Building goes from the desktop
 * theme to Qt's provider to the bundled drawings, and a link mark is painted over the finished
 * result. Entries of the file pane and folders of the tree share one cache.
 */
#include "bars/ShellIcons.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>

namespace {

const QString kFolderType = QStringLiteral("inode/directory");

QString ResourceName(CShellIcons::Kind kind)
{
    switch (kind) {
    case CShellIcons::Kind::Folder:
        return QStringLiteral("folder");
    case CShellIcons::Kind::OpenFolder:
        return QStringLiteral("folder-open");
    case CShellIcons::Kind::Picture:
        return QStringLiteral("picture");
    case CShellIcons::Kind::Clip:
        return QStringLiteral("clip");
    case CShellIcons::Kind::Sound:
        return QStringLiteral("sound");
    case CShellIcons::Kind::LinkMark:
        return QStringLiteral("link");
    }
    return {};
}

// QIcon has no equality operator, so the two are compared pixel by pixel at 16 x 16.
bool SameLook(const QIcon& a, const QIcon& b)
{
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

// Tries the exact icon name first, then the family's, as in "image-png" and then
// "image-x-generic". The result is null when the theme has neither, which sends TypeIcon on to the
// provider.
QIcon ThemeIcon(const QMimeType& type)
{
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
}

} // namespace

CShellIcons& CShellIcons::Instance()
{
    static CShellIcons icons;
    return icons;
}

QIcon CShellIcons::Bundled(Kind kind)
{
    const QString name = ResourceName(kind);
    QIcon icon;
    for (int size : kSizes) {
        // The link mark is drawn at half the size of the icons it goes on.
        const int drawn = kind == Kind::LinkMark ? size / 2 : size;
        icon.addFile(QStringLiteral(":/shell/%1-%2.png").arg(name).arg(drawn), QSize(drawn, drawn));
    }
    return icon;
}

std::optional<CShellIcons::Kind> CShellIcons::KindOf(const QString& mimeName)
{
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(mimeName);
    const QString generic = type.isValid() ? type.genericIconName() : QString();
    // A family matches by the type's prefix or by its generic icon. The prefix also works for a
    // name the database doesn't know; the generic icon catches types filed elsewhere, such as
    // sound under "application/".
    const auto is = [&](const char* family) {
        const QString name = QString::fromLatin1(family);
        return mimeName.startsWith(name + QLatin1Char('/')) || generic == name + QStringLiteral("-x-generic");
    };
    if (mimeName == kFolderType)
        return Kind::Folder;
    if (is("image"))
        return Kind::Picture;
    if (is("video"))
        return Kind::Clip;
    if (is("audio"))
        return Kind::Sound;
    return std::nullopt;
}

QIcon CShellIcons::WithLinkMark(const QIcon& icon)
{
    const QIcon mark = QIcon::fromTheme(QStringLiteral("emblem-symbolic-link"), Bundled(Kind::LinkMark));
    QIcon marked;
    for (int size : kSizes) {
        QPixmap canvas(size, size);
        canvas.fill(Qt::transparent);
        {
            // The inner block ends the painter before the canvas is added to the icon.
            QPainter p(&canvas);
            const QPixmap base = icon.pixmap(size, size);
            // QIcon::pixmap may return less than was asked for, as it doesn't enlarge: a 32-pixel
            // base on a 48-pixel canvas is centred at offset 8.
            p.drawPixmap((size - base.width()) / 2, (size - base.height()) / 2, base);
            const int markSize = size / 2;
            p.drawPixmap(QRect(0, size - markSize, markSize, markSize), mark.pixmap(markSize, markSize));
        }
        marked.addPixmap(canvas);
    }
    return marked;
}

QString CShellIcons::KeyOf(const CShellEntry& entry)
{
    return entry.link ? entry.mime + QStringLiteral("|link") : entry.mime;
}

void CShellIcons::FollowTheme()
{
    // The search paths count too, since the same theme name can lead to other files when they
    // change.
    const QString theme = QIcon::themeName() + QLatin1Char('|') + QIcon::themeSearchPaths().join(QLatin1Char(':'));
    if (theme == m_theme)
        return;
    m_theme = theme;
    m_icons.clear();
}

QIcon CShellIcons::TypeIcon(const QString& mimeName, const QString& path)
{
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(mimeName);
    QIcon icon = type.isValid() ? ThemeIcon(type) : QIcon();
    if (!icon.isNull())
        return icon;
    const bool folder = mimeName == kFolderType;
    // Without a path, as for the tree's folders and unreachable items, the provider is not asked
    // about an item.
    icon = path.isEmpty() ? QIcon() : m_provider.icon(QFileInfo(path));
    // The provider ends in the style's plain file and folder: our drawing tells more.
    const QIcon plain = m_provider.icon(folder ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
    // A result that looks like the plain icon gives way to the drawing of its family; types
    // without a family keep the plain one.
    if (icon.isNull() || SameLook(icon, plain)) {
        const std::optional<Kind> kind = KindOf(mimeName);
        icon = kind ? Bundled(*kind) : plain;
    }
    return icon;
}

QIcon CShellIcons::ForEntry(const CShellEntry& entry)
{
    FollowTheme();
    const QString key = KeyOf(entry);
    // The first item met with a key settles the icon for all later items with that key, until the
    // theme changes.
    if (auto it = m_icons.constFind(key); it != m_icons.constEnd())
        return *it;
    // A link's type is its target's; the provider would give the style's plain link.
    QString typed;
    // Stays empty for an item that cannot be reached, leaving the type alone to decide.
    if (entry.readable)
        typed = entry.link ? QFileInfo(entry.path).canonicalFilePath() : entry.path;
    QIcon icon = TypeIcon(entry.mime, typed);
    if (entry.link)
        icon = WithLinkMark(icon);
    m_icons.insert(key, icon);
    return icon;
}

QIcon CShellIcons::ForFolder(bool open, bool link)
{
    FollowTheme();
    // Gives "tree|1|0" for an open folder that is no link. It can't clash with a key from KeyOf
    // for a proper MIME type, because those contain a slash.
    const QString key = QStringLiteral("tree|%1|%2").arg(open).arg(link);
    if (auto it = m_icons.constFind(key); it != m_icons.constEnd())
        return *it;
    QIcon icon = open ? QIcon::fromTheme(QStringLiteral("folder-open"), Bundled(Kind::OpenFolder))
                      : TypeIcon(kFolderType, QString());
    if (link)
        icon = WithLinkMark(icon);
    if (open) {
        // Shown only on the selected item: drawn as it is, not tinted with the selection.
        QIcon untinted;
        // Without a pixmap of its own for the selected state, QIcon would have the style derive
        // one from the normal pixmap. This runs after the link mark is added, so the mark is kept
        // untinted too.
        for (int size : kSizes) {
            const QPixmap pixmap = icon.pixmap(size, size);
            untinted.addPixmap(pixmap, QIcon::Normal);
            untinted.addPixmap(pixmap, QIcon::Selected);
        }
        icon = untinted;
    }
    m_icons.insert(key, icon);
    return icon;
}
