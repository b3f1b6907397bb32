// The missing-media search over a folder laid out by the input: files, folders, links (into
// the folder, out of it, in loops), a pipe, an unreadable file and names in mixed case. The
// input's lines, each a letter and its arguments separated by '|':
//   d|path          a folder below the chosen one        f|path   a file there
//   o|path          a file in a folder beside it          p|path   a pipe
//   u|path          a file nobody may read                l|path|target  a link
//   m|stored path   a missing path of the project
//   s|node|choice|k a search: the tree node whose path starts so (or the first), the folder
//                   or file chosen for it below the chosen folder, k '1' to match by kind
// In a link's target "@in/" and "@out/" stand for the chosen and the beside folder.
// The dialog is built from the missing paths, each search runs through the dialog's own
// Search (the file dialogs answered), and the project's paths look up their replacements as
// the project's second reading does. No search may block (a pipe is never opened), and a folder search never
// finds a file outside the chosen folder, a folder, a pipe or a file that does not open.
#include "FuzzApp.h"
#include "controls/FileDialogs.h"
#include "core/ProjPath.h"
#include "dialogs/DlgMissSearch.h"
#include "tests/controls/FileDialogAnswer.h"
#include "util/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what, const QString& path)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(path));
    std::abort();
}

constexpr int kMaxLines = 96;
constexpr int kMaxSearches = 4;
constexpr qsizetype kMaxPath = 160;
constexpr int kMaxDepth = 8;

// A relative path that stays below its folder: no "..", not absolute, not too deep.
bool IsPlainRelative(const QString& rel)
{
    if (rel.isEmpty() || rel.size() > kMaxPath || rel.startsWith(QLatin1Char('/')) || rel.contains(QChar(0)))
        return false;
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > kMaxDepth)
        return false;
    for (const QString& part : parts)
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return false;
    return true;
}

bool WriteFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("media", 5) == 5;
}

bool Inside(const QString& path, const QString& folder)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !real.isEmpty() && !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}

QTreeWidgetItem* PickNode(QTreeWidget& tree, const QString& prefix)
{
    QTreeWidgetItem* first = nullptr;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if (!first)
            first = *it;
        if (!prefix.isEmpty() && CDlgMissSearch::NodePath(**it).startsWith(prefix, Qt::CaseInsensitive))
            return *it;
    }
    return first;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp::Get();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString chosen = dir.filePath(QStringLiteral("chosen"));
    const QString beside = dir.filePath(QStringLiteral("beside"));
    QDir().mkpath(chosen);
    QDir().mkpath(beside);
    WriteFile(beside + QStringLiteral("/secret.jpg"));

    CReplaceMap map;
    struct Search {
        QString node, choice;
        bool byKind;
    };
    QList<Search> searches;
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split(QLatin1Char('\n'));
    int lineCount = 0;
    for (const QString& line : lines) {
        if (++lineCount > kMaxLines)
            break;
        const QStringList f = line.split(QLatin1Char('|'));
        if (f.size() < 2 || f[0].size() != 1)
            continue;
        const QChar op = f[0][0];
        const QString& rel = f[1];
        if (op == QLatin1Char('m')) {
            if (!rel.isEmpty() && rel.size() <= kMaxPath)
                map.AddMissing(rel);
            continue;
        }
        if (op == QLatin1Char('s')) {
            if (searches.size() < kMaxSearches)
                searches.push_back({rel, f.value(2), f.value(3) == QLatin1String("1")});
            continue;
        }
        if (!IsPlainRelative(rel))
            continue;
        const QString path = (op == QLatin1Char('o') ? beside : chosen) + QLatin1Char('/') + rel;
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            continue;
        QDir().mkpath(QFileInfo(path).path());
        switch (op.unicode()) {
        case 'd': QDir().mkpath(path); break;
        case 'f':
        case 'o': WriteFile(path); break;
        case 'p': mkfifo(QFile::encodeName(path).constData(), 0600); break;
        case 'u':
            if (WriteFile(path))
                chmod(QFile::encodeName(path).constData(), 0);
            break;
        case 'l': {
            QString target = f.value(2).left(kMaxPath);
            target.replace(QLatin1String("@in/"), chosen + QLatin1Char('/'));
            target.replace(QLatin1String("@out/"), beside + QLatin1Char('/'));
            if (!target.isEmpty())
                symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData());
            break;
        }
        default: break;
        }
    }
    if (map.IsEmpty())
        return 0;

    const QMap<QString, QString> before = map.Map();
    {
        CDlgMissSearch dialog(map);
        for (const Search& search : searches) {
            QTreeWidgetItem* node = PickNode(*dialog.GetTree(), search.node);
            if (!node)
                break;
            const bool folder = node->childCount() > 0;
            QString choice = chosen;
            if (IsPlainRelative(search.choice))
                choice += QLatin1Char('/') + search.choice;
            // A folder is chosen among folders, a file among files.
            if (folder != QFileInfo(choice).isDir())
                continue;
            const QMap<QString, QString> previous = map.Map();
            dialog.GetTree()->setCurrentItem(node);
            WriteSettingInt(QStringLiteral("MissMapAny"), search.byKind ? 1 : 0);
            {
                filedialogtest::FileDialogAnswer answer(choice);
                dialog.OnSearch();
            }
            for (auto it = map.Map().cbegin(); it != map.Map().cend(); ++it) {
                if (it->isEmpty() || previous.value(it.key()) == *it)
                    continue;
                if (!previous.value(it.key()).isEmpty())
                    Fail("a replacement changed", it.key());
                if (!QFileInfo(*it).isFile())
                    Fail("not a file", *it);
                QFile opened(*it);
                if (!opened.open(QIODevice::ReadOnly))
                    Fail("does not open", *it);
                if (folder ? !Inside(*it, choice) : QFileInfo(*it).canonicalFilePath() != QFileInfo(choice).canonicalFilePath())
                    Fail("not the chosen file or not inside the chosen folder", *it);
            }
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!map.Map().contains(it.key()))
            Fail("an entry went", it.key());

    // The project is read again: each stored path takes its replacement, if any, as a file.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QString replacement;
        if (map.Lookup(it.key(), replacement) && !QFileInfo(replacement).isFile())
            Fail("a replacement that is no file", replacement);
    }
    return 0;
}
