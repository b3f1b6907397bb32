/*
 * Checks that special folders are given as absolute paths without a trailing slash, and that
 * moving a file to the trash takes it from its place.
 */
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Shell, SpecialFoldersAreAbsolute)
{
    using platform::SpecialFolder;
    for (SpecialFolder kind : {SpecialFolder::Pictures, SpecialFolder::Music, SpecialFolder::Documents,
                               SpecialFolder::LocalAppData, SpecialFolder::Temp}) {
        const QString dir = platform::GetSpecialFolder(kind);
        EXPECT_TRUE(QDir::isAbsolutePath(dir)) << dir.toStdString();
        EXPECT_FALSE(dir.endsWith(QLatin1Char('/')));
    }
    // Per-user data follows the (private) data home of the test.
    EXPECT_EQ(platform::GetSpecialFolder(SpecialFolder::LocalAppData),
              QDir::cleanPath(QFile::decodeName(qgetenv("XDG_DATA_HOME"))));
}

TEST(Shell, MoveToTrashRemovesFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/old.txt");
    QFile f(path);
    // Opening for writing creates the empty file; it is closed again before the move.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(platform::MoveToTrash(path));
    EXPECT_FALSE(QFile::exists(path));
    // The file is gone by now, so a second move has to report failure, as does an empty path.
    EXPECT_FALSE(platform::MoveToTrash(path));
    EXPECT_FALSE(platform::MoveToTrash(QString()));
}

} // namespace
