/*
 * Keeps a bounded list of paths, newest first, and mirrors it to numbered profile entries and to a
 * run of menu items. Changes made by Add and Remove live in memory until WriteList and UpdateMenu
 * are called. A path's position gives both its entry number and its menu command.
 */
#include "app/RecentFileList.h"

#include "util/Settings.h"

#include <QAction>
#include <QDir>
#include <QMenu>

namespace {

constexpr int kMaxDisplayLength = 40;

QString EntryName(const QString& format, int index)
{
    return QString(format).replace(QStringLiteral("%d"), QString::number(index + 1));
}

} // namespace

CRecentFileList::CRecentFileList(QString section, QString entryFormat, int size)
    : m_section(std::move(section)), m_entryFormat(std::move(entryFormat)), m_size(size)
{
}

void CRecentFileList::ReadList()
{
    m_paths.clear();
    for (int i = 0; i < m_size; ++i) {
        const QString path = GetProfileString(m_section, EntryName(m_entryFormat, i));
        // Gaps and repeats are skipped, so later entries move up and the next WriteList closes the
        // holes.
        if (!path.isEmpty() && !m_paths.contains(path))
            m_paths.push_back(path);
    }
}

void CRecentFileList::WriteList() const
{
    for (int i = 0; i < m_size; ++i) {
        if (i < m_paths.size())
            WriteProfileString(m_section, EntryName(m_entryFormat, i), m_paths[i]);
        else
            DeleteProfileValue(m_section, EntryName(m_entryFormat, i));
    }
}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty())
        return;
    // Relative and dotted spellings are brought to one form, since repeats are found by comparing
    // strings.
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    m_paths.removeAll(absolute);
    m_paths.push_front(absolute);
    while (m_paths.size() > m_size)
        m_paths.pop_back();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_paths.size())
        m_paths.removeAt(index);
}

QString CRecentFileList::DisplayName(const QString& path, int maxLength)
{
    if (path.size() <= maxLength)
        return path;
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < 3)
        return path;
    // The first folder and the file name stay; the middle folders shrink to "...".
    QString shortened = parts.front() + QStringLiteral("/.../") + parts.back();
    // Adds folders back from the right while they fit. With a limit of 20,
    // "C:/Work/Films/Trip/a.prj" grows from "C:/.../a.prj" to "C:/.../Trip/a.prj" (17); adding
    // Films would make 23. The shortest form is returned even if it exceeds the limit.
    for (int i = int(parts.size()) - 2; i > 0; --i) {
        QString longer = parts.front() + QStringLiteral("/.../") + parts.mid(i).join(QLatin1Char('/'));
        if (longer.size() > maxLength)
            break;
        shortened = longer;
    }
    return shortened;
}

void CRecentFileList::UpdateMenu(QMenu* menu, int firstCommand, const QString& emptyText) const
{
    if (!menu)
        return;
    QList<QAction*> actions = menu->actions();
    int position = -1;
    for (int i = 0; i < actions.size(); ++i) {
        const int command = actions[i]->data().toInt();
        if (command >= firstCommand && command < firstCommand + m_size) {
            // Nothing before the first match is removed, so its index still marks the place after
            // the removals.
            if (position < 0)
                position = i;
            menu->removeAction(actions[i]);
            if (actions[i]->parent() == menu)
                delete actions[i];
        }
    }
    if (position < 0)
        return;
    actions = menu->actions();
    QAction* before = position < actions.size() ? actions[position] : nullptr;
    auto insert = [&](int command, const QString& text, bool enabled) {
        auto* action = new QAction(text, menu);
        action->setData(command);
        action->setEnabled(enabled);
        menu->insertAction(before, action);
    };
    if (m_paths.isEmpty()) {
        // The placeholder carries the first command, so the next update finds the place again.
        insert(firstCommand, emptyText, false);
        return;
    }
    for (int i = 0; i < m_paths.size(); ++i) {
        const QString name = DisplayName(QDir::toNativeSeparators(m_paths[i]), kMaxDisplayLength);
        // The name goes in last, so a "%1" in it stays as it is; "&" is doubled to show as a
        // character rather than mark a shortcut.
        insert(firstCommand + i, QStringLiteral("&%1 %2").arg(i + 1).arg(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"))),
               true);
    }
}
