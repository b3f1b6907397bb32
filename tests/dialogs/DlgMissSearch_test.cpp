/*
 * Tests the search for media files that have moved: the dialog with its tree of missing paths, the
 * functions beneath it that match old paths to files in a chosen folder, and the repair of a
 * project while it opens. A replace map links them. It starts with missing paths that have no
 * replacement, a search fills in what it finds, and the tree keeps what is still open. Files are
 * real ones in temporary folders, and file dialogs are answered by helper objects that must exist
 * before the search starts.
 */
#include "dialogs/DlgMissSearch.h"
#include "dialogs/MissingMedia.h"

#include "controls/CtrlEdit.h"
#include "controls/FileDialogs.h"
#include "controls/OwnerDrawButton.h"
#include "core/DialogServices.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "core/ProjPath.h"
#include "dialogs/DialogRegistration.h"
#include "tests/controls/FileDialogAnswer.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "util/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using filedialogtest::FileDialogAnswer;

// Creates the file and any folders above it. The result is false when the file cannot be opened or
// its 5 bytes are not accepted.
bool Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("media") == 5;
}

// Builds a map in which each path is listed but has no replacement yet.
CReplaceMap Missing(const QStringList& paths)
{
    CReplaceMap map;
    for (const QString& path : paths)
        map.AddMissing(path);
    return map;
}

// An empty result means no replacement. It is also what a path that is not in the map gives, so
// the path must be spelled exactly as it was added.
QString Value(const CReplaceMap& map, const QString& path)
{
    return map.Map().value(path);
}

// Walks down from the root, one text per level, comparing with case. A missing level makes the
// node null and it stays null for the remaining texts, so callers check only the end result.
QTreeWidgetItem* Node(QTreeWidget& tree, const QStringList& texts)
{
    QTreeWidgetItem* node = tree.invisibleRootItem();
    for (const QString& text : texts) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; node && i < node->childCount(); ++i) {
            if (node->child(i)->text(0) == text)
                next = node->child(i);
        }
        node = next;
    }
    return node;
}

TEST(MissSearch, TheTreeHoldsTheStillMissingPathsByTheirComponents)
{
    CReplaceMap map = Missing({QStringLiteral("C:\\PICS\\A.JPG"), QStringLiteral("C:\\pics\\TRIP\\B.JPG"),
                               QStringLiteral("/home/anna/c.png"), QStringLiteral("C:\\PICS\\found.jpg")});
    // A path with a replacement counts as found, so it must not appear in the tree.
    map.Map()[QStringLiteral("C:\\PICS\\found.jpg")] = QStringLiteral("/elsewhere/found.jpg");
    CDlgMissSearch dialog(map);
    QTreeWidget& tree = *dialog.GetTree();
    // The drive and the root of the absolute path are the two top entries. PICS and pics share one
    // folder node, which keeps the spelling that came first.
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    QTreeWidgetItem* pics = Node(tree, {QStringLiteral("C:"), QStringLiteral("PICS")});
    ASSERT_NE(pics, nullptr);
    EXPECT_EQ(pics->childCount(), 2); // A.JPG and TRIP: the found one is not shown
    // A folder's path ends with a slash and a file's does not, and backslashes come back as
    // slashes.
    EXPECT_EQ(CDlgMissSearch::NodePath(*pics), QStringLiteral("C:/PICS/"));
    QTreeWidgetItem* a = Node(tree, {QStringLiteral("C:"), QStringLiteral("PICS"), QStringLiteral("A.JPG")});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(CDlgMissSearch::NodePath(*a), QStringLiteral("C:/PICS/A.JPG"));
    QTreeWidgetItem* c = Node(tree, {QStringLiteral("/"), QStringLiteral("home"), QStringLiteral("anna"),
                                     QStringLiteral("c.png")});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(CDlgMissSearch::NodePath(*c), QStringLiteral("/home/anna/c.png"));
    // Nothing is selected yet, so there is nothing to search for; selecting a node fills the path
    // field and enables the button.
    EXPECT_FALSE(dialog.GetSearchButton()->isEnabled());
    EXPECT_EQ(dialog.GetCancelButton()->text(), QStringLiteral("Cancel"));
    tree.setCurrentItem(pics);
    EXPECT_EQ(dialog.GetPathField()->GetWindowText(), QStringLiteral("C:/PICS/"));
    EXPECT_TRUE(dialog.GetSearchButton()->isEnabled());
    dlgtest::SaveReview(dialog, QStringLiteral("missing-media-search"));
}

TEST(MissSearch, AFolderFindsTheFilesBelowItWhateverTheirCaseAndPrunesTheTree)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old/Photos/"));
    const QStringList paths{old + QStringLiteral("a.jpg"), old + QStringLiteral("Trip/B.JPG"),
                            old + QStringLiteral("gone.jpg")};
    ASSERT_TRUE(Touch(dir.filePath(QStringLiteral("new/A.jpg"))));
    ASSERT_TRUE(Touch(dir.filePath(QStringLiteral("new/trip/b.jpg"))));
    CReplaceMap map = Missing(paths);
    CDlgMissSearch dialog(map);
    // Taking value(0) of the result gives null when nothing matches, which the next check catches.
    QTreeWidgetItem* photos = dialog.GetTree()->findItems(QStringLiteral("Photos"), Qt::MatchRecursive).value(0);
    ASSERT_NE(photos, nullptr);
    dialog.GetTree()->setCurrentItem(photos);
    {
        // The chosen folder takes the place of the selected node: what lay below Photos is looked
        // up below new, so Trip/B.JPG is found as trip/b.jpg.
        FileDialogAnswer folder(dir.filePath(QStringLiteral("new")));
        dialog.OnSearch();
    }
    EXPECT_EQ(Value(map, paths[0]), dir.filePath(QStringLiteral("new/A.jpg")));
    EXPECT_EQ(Value(map, paths[1]), dir.filePath(QStringLiteral("new/trip/b.jpg")));
    EXPECT_EQ(Value(map, paths[2]), QString());
    // Only the file still missing is left, with its folders.
    EXPECT_TRUE(dialog.GetTree()->findItems(QStringLiteral("Trip"), Qt::MatchRecursive).isEmpty());
    EXPECT_EQ(dialog.GetTree()->findItems(QStringLiteral("gone.jpg"), Qt::MatchRecursive).size(), 1);
}

TEST(MissSearch, AFileFillsExactlyItsEntryAndAnEmptyTreeClearsThePath)
{
    QTemporaryDir dir;
    const QStringList paths{QStringLiteral("/old/a.jpg"), QStringLiteral("/old/b.jpg")};
    // The name matches neither entry: a file picked for a single entry is taken whatever it is
    // called, even twice.
    const QString chosen = dir.filePath(QStringLiteral("here.jpg"));
    ASSERT_TRUE(Touch(chosen));
    CReplaceMap map = Missing(paths);
    CDlgMissSearch dialog(map);
    for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}) {
        // The node is looked up afresh in each pass, because the search before has changed the
        // tree.
        QTreeWidgetItem* node = dialog.GetTree()->findItems(name, Qt::MatchRecursive).value(0);
        ASSERT_NE(node, nullptr);
        dialog.GetTree()->setCurrentItem(node);
        FileDialogAnswer file(chosen);
        dialog.OnSearch();
        EXPECT_EQ(Value(map, QStringLiteral("/old/") + name), chosen);
    }
    EXPECT_EQ(dialog.GetTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(dialog.GetPathField()->GetWindowText().isEmpty());
}

TEST(MissSearch, FilesWhoseNamesDifferOnlyInCaseAreKeptApart)
{
    QTemporaryDir dir;
    const QStringList paths{QStringLiteral("/old/photos/a.jpg"), QStringLiteral("/old/photos/A.JPG")};
    const QString lower = dir.filePath(QStringLiteral("new/a.jpg"));
    const QString upper = dir.filePath(QStringLiteral("new/A.JPG"));
    ASSERT_TRUE(Touch(lower));
    ASSERT_TRUE(Touch(upper));
    {
        // A folder gives each the file of its own name.
        CReplaceMap map = Missing(paths);
        CDlgMissSearch dialog(map);
        QTreeWidgetItem* photos = Node(*dialog.GetTree(), {QStringLiteral("/"), QStringLiteral("old"), QStringLiteral("photos")});
        ASSERT_NE(photos, nullptr);
        // Folders that differ only in case are merged, but files are not, since both may exist
        // side by side.
        EXPECT_EQ(photos->childCount(), 2);
        dialog.GetTree()->setCurrentItem(photos);
        FileDialogAnswer folder(dir.filePath(QStringLiteral("new")));
        dialog.OnSearch();
        // Both files would match either entry if case were ignored, so the exact name has to win.
        EXPECT_EQ(Value(map, paths[0]), lower);
        EXPECT_EQ(Value(map, paths[1]), upper);
    }
    // A file chosen for one of them is that one's alone.
    CReplaceMap map = Missing(paths);
    CDlgMissSearch dialog(map);
    QTreeWidgetItem* node = Node(*dialog.GetTree(), {QStringLiteral("/"), QStringLiteral("old"), QStringLiteral("photos"),
                                                    QStringLiteral("A.JPG")});
    ASSERT_NE(node, nullptr);
    dialog.GetTree()->setCurrentItem(node);
    {
        FileDialogAnswer file(upper);
        dialog.OnSearch();
    }
    EXPECT_EQ(Value(map, paths[0]), QString());
    EXPECT_EQ(Value(map, paths[1]), upper);
    // The filled entry has left the tree while its twin is still waiting.
    EXPECT_EQ(dialog.GetTree()->findItems(QStringLiteral("a.jpg"), Qt::MatchRecursive | Qt::MatchCaseSensitive).size(), 1);
    EXPECT_TRUE(dialog.GetTree()->findItems(QStringLiteral("A.JPG"), Qt::MatchRecursive | Qt::MatchCaseSensitive).isEmpty());
}

TEST(MissingMedia, ByKindTheFolderHandsOutItsFilesOfEachKindInTurn)
{
    QTemporaryDir dir;
    for (const char* name : {"y.png", "x.png", "notes.txt"})
        ASSERT_TRUE(Touch(dir.filePath(QString::fromLatin1(name))));
    // A link to a picture outside the folder is not among its pictures.
    QTemporaryDir outside;
    ASSERT_TRUE(Touch(outside.filePath(QStringLiteral("private.png"))));
    // The name would sort after y.png, so if the link counted, the third picture would receive it
    // instead of starting again at x.png.
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("private.png")), dir.filePath(QStringLiteral("z.png"))));
    const QStringList paths{QStringLiteral("/old/1.jpg"), QStringLiteral("/old/2.jpg"), QStringLiteral("/old/3.jpg"),
                            QStringLiteral("/old/song.wav")};
    // None of the old names exists in the folder, so without matching by kind nothing is filled.
    for (bool byKind : {false, true}) {
        CReplaceMap map = Missing(paths);
        const QStringList filled =
            missing::Relocate(map, missing::Split(QStringLiteral("/old")), dir.path() + QLatin1Char('/'), byKind);
        const QString x = dir.filePath(QStringLiteral("x.png"));
        const QString y = dir.filePath(QStringLiteral("y.png"));
        // Pictures go out in name order, although y.png was created first, and start over when
        // they run out: x, y, x. The folder has no sound file, so the song stays empty.
        const QStringList expected = byKind ? QStringList{x, y, x, QString()} : QStringList{{}, {}, {}, {}};
        QStringList values;
        for (const QString& path : paths)
            values << Value(map, path);
        EXPECT_EQ(values, expected) << byKind;
        // The returned list has just the entries that were filled, so the song is not counted.
        EXPECT_EQ(filled.size(), byKind ? 3 : 0);
    }
}

TEST(MissingMedia, OnlyReadableRegularFilesInsideTheChosenFolderAreFound)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("new/"));
    ASSERT_TRUE(Touch(dir.filePath(QStringLiteral("secret.jpg"))));
    ASSERT_TRUE(Touch(folder + QStringLiteral("Sub/Pic.JPG")));
    // The owner may read the pipe, so only its type can rule it out. Opening a pipe that has no
    // writer would block.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("pipe.jpg")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("folder.jpg")));
    // Links: to a file outside, to a folder outside, and one that stays inside.
    ASSERT_TRUE(Touch(dir.filePath(QStringLiteral("elsewhere/Pic.jpg"))));
    // A relative target counts from the folder that holds the link, so this one leads to the
    // secret.jpg beside the chosen folder.
    ASSERT_EQ(::symlink("../secret.jpg", QFile::encodeName(folder + QStringLiteral("out.jpg")).constData()), 0);
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), folder + QStringLiteral("Linked")));
    // This link ends inside the chosen folder and is accepted. The result is the path of the link,
    // not of its target.
    ASSERT_EQ(::symlink("Sub/Pic.JPG", QFile::encodeName(folder + QStringLiteral("in.jpg")).constData()), 0);
    struct Case {
        // The components below the chosen folder. Empty ones are skipped, case is ignored, and a
        // ".." is refused even where the path would end inside the folder again.
        QStringList rest;
        QString found;
    } cases[] = {
        {{QStringLiteral("sub"), QStringLiteral("pic.jpg")}, folder + QStringLiteral("Sub/Pic.JPG")},
        {{QString(), QStringLiteral("SUB"), QString(), QStringLiteral("PIC.JPG")}, folder + QStringLiteral("Sub/Pic.JPG")},
        {{QStringLiteral(".."), QStringLiteral("secret.jpg")}, QString()},
        {{QStringLiteral("Sub"), QStringLiteral(".."), QStringLiteral("Sub"), QStringLiteral("Pic.JPG")}, QString()},
        {{QStringLiteral("pipe.jpg")}, QString()},
        {{QStringLiteral("folder.jpg")}, QString()},
        {{QStringLiteral("none.jpg")}, QString()},
        {{}, QString()},
        {{QStringLiteral("out.jpg")}, QString()},
        {{QStringLiteral("linked"), QStringLiteral("pic.jpg")}, QString()},
        {{QStringLiteral("IN.JPG")}, folder + QStringLiteral("in.jpg")},
    };
    // The bar between the components keeps empty ones visible in a failure message.
    for (const Case& c : cases)
        EXPECT_EQ(missing::Resolve(folder, c.rest), c.found) << c.rest.join(QLatin1Char('|')).toStdString();
    // The chosen folder may itself be reached through a link.
    const QString alias = dir.filePath(QStringLiteral("alias"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("new")), alias));
    // The result keeps the link's own spelling of the folder, so it still begins with the path
    // that was chosen.
    EXPECT_EQ(missing::Resolve(alias + QLatin1Char('/'), {QStringLiteral("Sub"), QStringLiteral("Pic.JPG")}),
              alias + QStringLiteral("/Sub/Pic.JPG"));
}

TEST(MissSearch, AProjectWhoseMediaFolderMovedIsRepairedWhileItOpens)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("Holiday/Beach.JPG"));
    ASSERT_TRUE(Touch(picture));
    const QString project = dir.filePath(QStringLiteral("trip.ovt"));
    {
        CMainDoc writer(false);
        ASSERT_TRUE(writer.OnNewDocument());
        // The project stores the picture's path as it is now, which the move below then makes
        // invalid.
        writer.GetProject().GetGroup(0)->SetMenuPicture(picture);
        ASSERT_TRUE(writer.OnSaveDocument(project));
    }
    // The folder moved, and its names lost their capitals on the way.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("moved"))));
    ASSERT_TRUE(QFile::rename(picture, dir.filePath(QStringLiteral("moved/beach.jpg"))));
    // The dialog services are registered before the project is opened, since opening it has to
    // bring up the search dialog.
    RegisterDialogServices();
    CMainDoc doc(false);
    ASSERT_TRUE(doc.OnNewDocument());
    {
        // The answer is set up first because OnOpenDocument returns only after the search dialog
        // has closed. It plays the user: select the old folder, choose the new one, then press OK.
        dlgtest::ModalAnswer<CDlgMissSearch> answering([&](CDlgMissSearch& search) {
            QTreeWidgetItem* holiday = search.GetTree()->findItems(QStringLiteral("Holiday"), Qt::MatchRecursive).value(0);
            ASSERT_NE(holiday, nullptr);
            search.GetTree()->setCurrentItem(holiday);
            // Choosing the folder opens a second dialog within the first, which needs its own
            // answer.
            FileDialogAnswer folder(dir.filePath(QStringLiteral("moved")));
            search.OnSearch();
            search.GetOkButton()->click();
        });
        ASSERT_TRUE(doc.OnOpenDocument(project));
        EXPECT_TRUE(answering.used);
    }
    EXPECT_EQ(doc.GetProject().GetGroup(0)->GetMenuPicture(), dir.filePath(QStringLiteral("moved/beach.jpg")));
    // The repaired path differs from the one in the saved file, so the document has to count as
    // changed.
    EXPECT_TRUE(doc.IsModified());
    // The services are shared by the process, so they are removed for whatever runs next.
    SetDialogServices(nullptr);
}

} // namespace
