/*
 * Runs the open, save and folder choosers without anyone at the screen. Driver takes over the step
 * that executes a dialog: it records how the dialog was set up, then lets the test's act function
 * make the choice, or cancels when there is none. Choices go through the dialog's own accept step,
 * so its checks still apply. The choosers remember the last folder used, so the order of calls
 * within a test matters.
 */
#include "controls/FileDialogs.h"
#include "tests/controls/QStringPrint.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Installs a dialog runner for one test: it sees the configured dialog, then chooses.
struct Driver {
    // Left empty, the dialog counts as cancelled.
    std::function<int(QFileDialog&)> act;
    QString directory;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    int runs = 0;
    controls::FileDialogExec previous;
    Driver()
    {
        // The lambda holds this, so a Driver must stay where it was built for as long as dialogs
        // may run. The settings are copied before act runs, so they show the setup and not the
        // effect of the choice.
        previous = controls::SetFileDialogExec([this](QFileDialog& dialog) {
            ++runs;
            directory = QDir::cleanPath(dialog.directory().absolutePath());
            filters = dialog.nameFilters();
            mode = dialog.fileMode();
            acceptMode = dialog.acceptMode();
            return act ? act(dialog) : int(QDialog::Rejected);
        });
    }
    ~Driver() { controls::SetFileDialogExec(previous); }
};

// Picks the filter by index, then the file, and accepts. If the dialog turns the choice down,
// result() does not become Accepted, and the caller sees a cancelled dialog.
int Choose(QFileDialog& dialog, const QString& file, int filter = 0)
{
    dialog.selectNameFilter(dialog.nameFilters().value(filter));
    dialog.selectFile(file);
    // accept() is protected in QFileDialog but public in QDialog; being virtual, the call still
    // runs the file dialog's version with its checks.
    static_cast<QDialog&>(dialog).accept();
    return dialog.result();
}

void Touch(const QString& path)
{
    QFile f(path);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(FileDialogs, TypeFiltersAndDefaultExtensions)
{
    // Semicolons separate the extensions of one type. Each type lists its lower-case patterns
    // first, then the same in upper case, and the last argument adds the all-files entry.
    EXPECT_EQ(controls::FileTypeFilters({"jpg;jpeg", "bmp"}, {"Pictures", "Bitmaps"}, true),
              (QStringList{"Pictures (*.jpg *.jpeg *.JPG *.JPEG)", "Bitmaps (*.bmp *.BMP)", "All Files (*)"}));
    EXPECT_EQ(controls::FileTypeFilters({"a;b;c"}, {"Letters"}, false), (QStringList{"Letters (*.a *.b *.c *.A *.B *.C)"}));
    // A type without a name keeps its patterns behind an empty label.
    EXPECT_EQ(controls::FileTypeFilters({"mp3"}, {}, false), (QStringList{" (*.mp3 *.MP3)"}));

    struct Case {
        const char* path;
        const char* ext;
        const char* result;
    };
    // The comparison ignores case, so .JPG satisfies jpg. A different ending is kept and added to,
    // giving holiday.png.jpg, and the dot in the folder a.b does not count as an extension.
    for (const Case c : {Case{"/a/holiday.JPG", "jpg", "/a/holiday.JPG"}, Case{"/a/holiday.png", "jpg", "/a/holiday.png.jpg"},
                         Case{"/a/holiday", "jpg", "/a/holiday.jpg"}, Case{"/a/holiday.png", "", "/a/holiday.png"},
                         Case{"/a.b/holiday", "jpg", "/a.b/holiday.jpg"}})
        EXPECT_EQ(controls::WithDefaultExtension(QString::fromUtf8(c.path), QString::fromUtf8(c.ext)),
                  QString::fromUtf8(c.result));
}

TEST(FileDialogs, OpenStartsInTheGivenThenTheLastFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("photos"));
    const QString photos = dir.filePath(QStringLiteral("photos"));
    Touch(photos + QStringLiteral("/HOLIDAY.JPG"));

    Driver driver;
    driver.act = [&](QFileDialog& d) { return Choose(d, photos + QStringLiteral("/HOLIDAY.JPG")); };
    EXPECT_EQ(AskOpenFileOfType(QStringLiteral("jpg;jpeg"), QStringLiteral("Pictures"), true, photos),
              photos + QStringLiteral("/HOLIDAY.JPG"));
    EXPECT_EQ(driver.directory, photos);
    EXPECT_EQ(driver.mode, QFileDialog::ExistingFile);
    EXPECT_EQ(driver.acceptMode, QFileDialog::AcceptOpen);
    EXPECT_EQ(driver.filters, (QStringList{"Pictures (*.jpg *.jpeg *.JPG *.JPEG)", "All Files (*)"}));

    // without an initial folder the next one starts where the last choice was made
    driver.act = {};
    // Cancelled, but the start folder is still recorded, because Driver reads it before it looks
    // at act.
    EXPECT_EQ(AskOpenFile({"png"}, {"PNG"}), QString()) << "cancelled";
    EXPECT_EQ(driver.directory, photos);
}

TEST(FileDialogs, OpenManyFilesWithLongNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // far more than a fixed 32,768-character name buffer could hold
    QStringList names;
    const QString longName = QStringLiteral("a rather long picture name from the summer holiday by the sea, "
                                            "taken in the late afternoon light on the old harbour wall %1.jpg");
    for (int i = 0; i < 300; ++i) {
        // Padding to four digits, 0000 to 0299, makes sorted order equal creation order, which the
        // comparison with the sorted paths relies on.
        names << longName.arg(i, 4, 10, QLatin1Char('0'));
        Touch(dir.filePath(names.back()));
    }
    Driver driver;
    // the user selects every file in the list
    driver.act = [&](QFileDialog& d) {
        d.selectNameFilter(d.nameFilters().value(0));
        // Qt's own widget dialog has a list of this name; without it the choice is given up and
        // the count check below fails.
        auto* view = d.findChild<QListView*>(QStringLiteral("listView"));
        if (!view)
            return int(QDialog::Rejected);
        const QModelIndex root = view->rootIndex();
        // The dialog's file model fills in the background, so selecting before all 300 rows are
        // there would miss files.
        if (!QTest::qWaitFor([&] { return view->model()->rowCount(root) == 300; }, 10000))
            return int(QDialog::Rejected);
        view->selectAll();
        static_cast<QDialog&>(d).accept();
        return d.result();
    };
    // A leftover entry, to show that the result replaces the list; appending would give 301.
    QStringList paths{QStringLiteral("stale")};
    // Guards the point of the test: 300 names of 129 characters and 299 spaces make 38,999.
    ASSERT_GT(names.join(QLatin1Char(' ')).size(), 32768);
    EXPECT_EQ(AskOpenFiles({"jpg"}, {"Pictures"}, paths, true, dir.path()), 300);
    ASSERT_EQ(paths.size(), 300);
    QStringList expected;
    for (const QString& n : names)
        expected << dir.filePath(n);
    paths.sort();
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(driver.mode, QFileDialog::ExistingFiles);

    driver.act = {};
    EXPECT_EQ(AskOpenFiles({"jpg"}, {"Pictures"}, paths, true, dir.path()), 0);
    EXPECT_TRUE(paths.isEmpty()) << "cancelling leaves the list empty";
}

TEST(FileDialogs, SaveAppendsTheChosenTypesExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Driver driver;
    struct Case {
        const char* typed;
        // Index into the offered types: 0 is JPEG, 1 is PNG.
        int type;
        const char* saved;
    };
    for (const Case c : {Case{"holiday.JPG", 0, "holiday.JPG"}, Case{"holiday.png", 0, "holiday.png.jpg"},
                         Case{"holiday", 0, "holiday.jpg"}, Case{"holiday", 1, "holiday.png"}}) {
        // The lambda refers to c, which lives for one round, so act is set anew before each
        // dialog.
        driver.act = [&](QFileDialog& d) { return Choose(d, dir.filePath(QString::fromUtf8(c.typed)), c.type); };
        EXPECT_EQ(AskSaveFile({"jpg;jpeg", "png"}, {"JPEG", "PNG"}, {"jpg", "png"}, dir.path()),
                  dir.filePath(QString::fromUtf8(c.saved)))
            << c.typed;
    }
    EXPECT_EQ(driver.acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(driver.filters.size(), 2) << "no all-files entry when saving";

    driver.act = [&](QFileDialog& d) { return Choose(d, dir.filePath(QStringLiteral("show"))); };
    // No folder is passed, so the dialog must start where the loop's last save was made.
    EXPECT_EQ(AskSaveFileOfType(QStringLiteral("ovt"), QStringLiteral("Projects")), dir.filePath(QStringLiteral("show")))
        << "without a default extension the name stays";
    EXPECT_EQ(driver.directory, QDir::cleanPath(dir.path())) << "the last save folder";
}

TEST(FileDialogs, FolderPicker)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("music/old"));
    const QString music = QDir::cleanPath(dir.filePath(QStringLiteral("music")));
    Driver driver;

    driver.act = [&](QFileDialog& d) { return Choose(d, music + QStringLiteral("/old")); };
    CDlgFolder picker(QStringLiteral("Choose a folder"), music, nullptr, BIF_RETURNONLYFSDIRS);
    // DoModal gives 1 for a chosen folder and -1 for a cancelled picker.
    EXPECT_EQ(picker.DoModal(), 1);
    EXPECT_EQ(picker.GetFolderPath(), music + QStringLiteral("/old"));
    EXPECT_EQ(driver.directory, music);
    EXPECT_EQ(driver.mode, QFileDialog::Directory);

    // a missing initial folder leaves the default: the last chosen folder
    driver.act = {};
    CDlgFolder missing(QString(), dir.filePath(QStringLiteral("nowhere")));
    EXPECT_EQ(missing.DoModal(), -1);
    // The picker opens inside the folder chosen before, not in its parent.
    EXPECT_EQ(driver.directory, music + QStringLiteral("/old"));
    EXPECT_EQ(missing.GetFolderPath(), QString());

    // a typed name that is no folder keeps the picker open; the status line follows the selection
    Touch(music + QStringLiteral("/notes.txt"));
    bool stayedOpen = false;
    QString status;
    // Declared before act is set, since the lambda below reads the status line from it.
    CDlgFolder typed(QString(), music, nullptr, BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_EDITBOX);
    driver.act = [&](QFileDialog& d) {
        d.selectFile(music + QStringLiteral("/notes.txt"));
        static_cast<QDialog&>(d).accept();
        // The dialog is not really executed here, so a result other than Accepted stands for the
        // picker staying open.
        stayedOpen = d.result() != QDialog::Accepted;
        // Sent by hand to play the part of a user moving the selection to the music folder.
        emit d.currentChanged(music);
        status = typed.StatusLine() ? typed.StatusLine()->text() : QString();
        return d.result();
    };
    EXPECT_EQ(typed.DoModal(), -1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(status, QDir::toNativeSeparators(music));
}
