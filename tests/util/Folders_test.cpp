/*
 * Checks where the program's own folders and the user's folders are found, and that asking for one
 * also makes sure it exists. Expected paths are built from Qt's standard locations, the
 * environment and the UI title rather than written out, so the tests follow the account they run
 * in. User folders can be replaced by remembered ones kept in the settings, which are shared
 * between tests; the fixture therefore wipes them after each test.
 */
#include "util/Folders.h"

#include "platform/ProgramDir.h"
#include "platform/SettingsStore.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Cleaning the path drops a trailing slash, so the text appended by the caller does not end up
// behind a double one.
QString Env(const char* name)
{
    return QDir::cleanPath(QFile::decodeName(qgetenv(name)));
}

QString Documents()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

TEST(Folders, ExeFolderIsProgramFolderWithSeparator)
{
    EXPECT_EQ(GetExeFolder(), platform::ProgramDir() + QLatin1Char('/'));
}

TEST(Folders, ProgramFoldersByKind)
{
    // All results end in a slash. The pan-zoom folder is the exception in place: it lies under the
    // user's data directory, not beside the program.
    const struct {
        int kind;
        QString expected;
    } cases[] = {
        {kProgramTemplates, GetExeFolder() + QStringLiteral("templates/")},
        {kProgramPlugins, GetExeFolder() + QStringLiteral("plugins/")},
        {kProgramPanZoom, Env("XDG_DATA_HOME") + QStringLiteral("/Varnolt/Quillary/panzoom/")},
        {kProgramBurn, GetExeFolder() + QStringLiteral("burn/")},
        {kProgramExport, GetExeFolder() + QStringLiteral("export/")},
        {kProgramUpload, GetExeFolder() + QStringLiteral("upload/")},
    };
    for (const auto& c : cases) {
        // A leftover text shows that the path is replaced on success and, in the loop below,
        // cleared on failure.
        QString path = QStringLiteral("stale");
        EXPECT_TRUE(GetProgramFolder(c.kind, path)) << c.kind;
        EXPECT_EQ(path, c.expected) << c.kind;
        EXPECT_TRUE(QFileInfo(path).isDir()) << c.kind;
    }
    // An unknown kind empties the path here, whereas GetUserFolder leaves the caller's text as it
    // was.
    for (int kind : {-1, 5, 7}) {
        QString path = QStringLiteral("stale");
        EXPECT_FALSE(GetProgramFolder(kind, path)) << kind;
        EXPECT_TRUE(path.isEmpty()) << kind;
    }
}

class UserFolders : public ::testing::Test {
protected:
    // A remembered folder left behind would take the place of the standard one in the next test.
    void TearDown() override
    {
        for (const char* key : {"UpathImg", "UpathAud", "UpathProj", "UpathRender", "UpathOut"})
            DeleteProfileValue(QStringLiteral("Settings"), QString::fromLatin1(key));
    }
    QTemporaryDir dir;
};

TEST_F(UserFolders, StandardFoldersAreCreated)
{
    const QString title = LoadUiText(0xE000);
    // The title is a path component below; an empty one would turn the expected paths into others.
    ASSERT_FALSE(title.isEmpty());
    // Only the render and output folders lie below the title and end in a slash; the first three
    // are plain standard locations.
    const struct {
        int kind;
        QString expected;
    } cases[] = {
        {kUserPictures, QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))},
        {kUserMusic, QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::MusicLocation))},
        {kUserProjects, Documents()},
        {kUserRender, Documents() + QLatin1Char('/') + title + QStringLiteral("/MultiPic/")},
        {kUserOutput, Documents() + QLatin1Char('/') + title + QLatin1Char('/')},
    };
    for (const auto& c : cases) {
        QString path;
        EXPECT_TRUE(GetUserFolder(c.kind, path, true)) << c.kind;
        EXPECT_EQ(path, c.expected) << c.kind;
        EXPECT_TRUE(QFileInfo(path).isDir()) << c.kind;
    }
    // The standard folder is a default: it is never written back as the remembered one.
    EXPECT_TRUE(platform::SettingsStore::ValueNames(QStringLiteral("Settings")).filter(QStringLiteral("Upath")).isEmpty());
}

TEST_F(UserFolders, RememberedFolderReplacesStandardOne)
{
    // Neither level exists yet, so making the folder has to create its parent as well.
    const QString other = dir.path() + QStringLiteral("/my projects/2006");
    ASSERT_TRUE(SetUserFolder(kUserProjects, other));
    EXPECT_EQ(GetSettingString(QStringLiteral("UpathProj")), other);

    QString path;
    EXPECT_TRUE(GetUserFolder(kUserProjects, path, true));
    EXPECT_EQ(path, other);
    EXPECT_TRUE(QFileInfo(other).isDir()); // created when missing

    // With false the remembered folder is passed over and the standard one is returned.
    EXPECT_TRUE(GetUserFolder(kUserProjects, path, false));
    EXPECT_EQ(path, Documents());
}

// A folder is remembered as it was chosen: a '\' in its name is part of it, and no other
// folder is made in its place.
TEST_F(UserFolders, ARememberedFolderKeepsItsNameAsChosen)
{
    // The literal holds one backslash. Were it turned into a slash, a folder "my" would appear,
    // which the last check rules out.
    const QString chosen = dir.path() + QStringLiteral("/my\\videos");
    ASSERT_TRUE(QDir().mkdir(chosen));
    ASSERT_TRUE(SetUserFolder(kUserOutput, chosen));
    QString path;
    EXPECT_TRUE(GetUserFolder(kUserOutput, path, true));
    EXPECT_EQ(path, chosen);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/my")));
}

TEST_F(UserFolders, UnknownKind)
{
    QString path = QStringLiteral("keep");
    EXPECT_FALSE(GetUserFolder(5, path, true));
    EXPECT_EQ(path, QStringLiteral("keep"));
    EXPECT_FALSE(SetUserFolder(-1, dir.path()));
}

TEST_F(UserFolders, FolderThatCannotBeMadeReportsFalseButIsReturned)
{
    // A regular file stands where a parent folder would be needed, so creation fails whatever
    // rights the user has.
    QFile blocker(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = dir.path() + QStringLiteral("/file/sub");
    // Storing does not test the folder; the failure shows only when it is asked for.
    ASSERT_TRUE(SetUserFolder(kUserMusic, bad));
    QString path;
    EXPECT_FALSE(GetUserFolder(kUserMusic, path, true));
    EXPECT_EQ(path, bad);
}

} // namespace
