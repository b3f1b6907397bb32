/*
 * Drives the picture and music open helpers through real QFileDialog objects with nobody at the
 * screen. Driver replaces the function that executes a dialog, notes the start folder and filters,
 * and then lets act choose files. The single test goes from cancelled dialogs to chosen files and
 * on to a second kind of folder, and its later steps rely on the folders remembered by the earlier
 * ones.
 */
#include "controls/BrowseMedia.h"
#include "controls/FileDialogs.h"
#include "util/Folders.h"
#include "util/Settings.h"
#include "tests/controls/QStringPrint.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers the open dialogs of one test: records where each started, then acts.
struct Driver {
    // While this is empty, the dialog counts as cancelled.
    std::function<int(QFileDialog&)> act;
    QStringList starts;
    QStringList filters;
    controls::FileDialogExec previous;
    Driver()
    {
        // The handler captures this, so the Driver must stay in place while installed; the
        // destructor puts the previous handler back.
        previous = controls::SetFileDialogExec([this](QFileDialog& dialog) {
            starts << QDir::cleanPath(dialog.directory().absolutePath());
            // Holds the filters of the latest dialog only, while starts grows with each one.
            filters = dialog.nameFilters();
            return act ? act(dialog) : int(QDialog::Rejected);
        });
    }
    ~Driver() { controls::SetFileDialogExec(previous); }
};

// Selects every file the dialog lists in its folder.
int ChooseAll(QFileDialog& d, int expected)
{
    auto* view = d.findChild<QListView*>(QStringLiteral("listView"));
    if (!view)
        return int(QDialog::Rejected);
    // The dialog's file model fills in the background, so selecting before the expected rows are
    // there would miss files.
    if (!QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == expected; }, 10000))
        return int(QDialog::Rejected);
    view->selectAll();
    // QFileDialog declares accept() protected; the call through QDialog is allowed and still runs
    // the override.
    static_cast<QDialog&>(d).accept();
    return d.result();
}

void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(BrowseMedia, RemembersTheFolderOfEachKind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pics = QDir::cleanPath(dir.filePath(QStringLiteral("Pics")));
    QDir().mkpath(pics);
    Touch(pics + QStringLiteral("/a.jpg"));
    // The upper-case extension must be listed too, since ChooseAll waits for both files.
    Touch(pics + QStringLiteral("/B.PNG"));
    // Read before any choice, as the folder the first music dialog must start in.
    QString standardMusic;
    GetUserFolder(kUserMusic, standardMusic, true);

    Driver driver;
    // a cancel returns nothing and remembers nothing
    QStringList paths{QStringLiteral("kept")};
    EXPECT_EQ(BrowsePictureFiles(paths), 0);
    EXPECT_EQ(paths, QStringList{QStringLiteral("kept")});
    EXPECT_EQ(BrowsePictureFile(), QString());
    ASSERT_EQ(driver.starts.size(), 2);
    EXPECT_NE(driver.starts.back(), pics);
    EXPECT_EQ(driver.filters.value(0).left(driver.filters.value(0).indexOf(QLatin1Char('('))).trimmed(),
              QStringLiteral("Pictures"));
    EXPECT_TRUE(driver.filters.value(0).contains(QStringLiteral("*.tiff")));
    EXPECT_TRUE(driver.filters.value(0).contains(QStringLiteral("*.JPEG")));

    // choosing files appends them and makes the next picture dialog start there
    driver.act = [&](QFileDialog& d) {
        // Driver has already noted the start folder when act runs, so this move does not show up
        // in starts.
        d.setDirectory(pics);
        return ChooseAll(d, 2);
    };
    EXPECT_EQ(BrowsePictureFiles(paths), 2);
    // The kept entry plus two chosen files; this also guards paths[1] below.
    ASSERT_EQ(paths.size(), 3);
    EXPECT_EQ(paths.front(), QStringLiteral("kept"));
    // several chosen: the single-file helper takes the first
    const QString first = BrowsePictureFile();
    EXPECT_EQ(first, paths[1]);
    EXPECT_EQ(driver.starts.back(), pics);
    QString remembered;
    ASSERT_TRUE(GetUserFolder(kUserPictures, remembered, true));
    EXPECT_EQ(QDir::cleanPath(remembered), pics);

    // another kind keeps its own folder
    driver.act = {};
    QStringList music;
    // The picture choice above must not have moved the music folder.
    EXPECT_EQ(BrowseFilesInUserFolder(kUserMusic, {QStringLiteral("mp3")}, {QStringLiteral("Music")}, music), 0);
    EXPECT_EQ(driver.starts.back(), QDir::cleanPath(standardMusic));
    EXPECT_EQ(BrowseAudioFile(), QString());

    // music: the first of several, and the music folder is remembered
    const QString songs = QDir::cleanPath(dir.filePath(QStringLiteral("Songs")));
    QDir().mkpath(songs);
    Touch(songs + QStringLiteral("/one.mp3"));
    Touch(songs + QStringLiteral("/TWO.WAV"));
    driver.act = [&](QFileDialog& d) {
        d.setDirectory(songs);
        return ChooseAll(d, 2);
    };
    EXPECT_EQ(BrowseMusicFiles(music), 2);
    EXPECT_EQ(BrowseAudioFile(), music.first());
    EXPECT_EQ(driver.starts.back(), songs);
    EXPECT_TRUE(driver.filters.value(0).startsWith(QStringLiteral("Music Files (")));
    EXPECT_TRUE(driver.filters.value(0).contains(QStringLiteral("*.m2a")));
    // Only the start folder counts here, and it is noted before act tries to choose anything.
    BrowsePictureFile();
    EXPECT_EQ(driver.starts.back(), pics);
}
