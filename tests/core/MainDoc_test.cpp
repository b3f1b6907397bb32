/*
 * Tests how CMainDoc saves, opens, undoes and reports changes, using real files in a temporary
 * folder. The fixture gives a document scripted prompts and dialogs, whose answers a test sets
 * beforehand and whose recorded questions and errors it checks afterwards. Projects to open are
 * mostly written by a second CMainDoc, so what is read has passed through the file. Change notices
 * are followed from items and slides up to the document, its undo history, project listeners and
 * views. Views that live in a test are taken off the fixture's document before they go out of
 * scope.
 */
#include "FakeDialogs.h"
#include "ModelTestSupport.h"

#include "core/ArchiveFile.h"
#include "core/BurnInfo.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "core/Slide.h"

#include <gtest/gtest.h>

#include "util/AppContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {

class FakePrompts : public IDocumentPrompts {
public:
    QStringList errors;
    QStringList questions;
    SaveAnswer answer = saveNo;
    // Left empty, it stands for a user who cancels the file choice.
    QString savePath;

    void ReportError(const QString& text) override { errors << text; }
    SaveAnswer AskSaveChanges(const QString& text) override
    {
        questions << text;
        return answer;
    }
    QString ChooseSavePath(const QString&) override { return savePath; }
};

class CountingListener : public IProjectListener {
public:
    int calls = 0;
    void OnProjectChanged() override { ++calls; }
};

class CountingView : public IDocumentView {
public:
    std::vector<int> hints;
    // Sender and hint object hold the values of the latest update, while hints collects the whole
    // sequence.
    IDocumentView* sender = nullptr;
    void* hintObject = nullptr;
    // Called after the update is recorded, so a test can look at the document, or remove another
    // view, in the middle of an update.
    std::function<void()> onUpdate;
    void OnDocumentUpdate(IDocumentView* from, int hint, void* object) override
    {
        hints.push_back(hint);
        sender = from;
        hintObject = object;
        if (onUpdate)
            onUpdate();
    }
};

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Opening for writing empties an existing file, so a path can be reused for the next case; a
    // short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList GroupNames(const CMainDoc& doc)
{
    QStringList names;
    for (int i = 0; i < doc.GetProject().GetGroupCount(); ++i)
        names << doc.GetProject().GetGroup(i)->GetName();
    return names;
}

class MainDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // folder or its new document.
        ASSERT_TRUE(dir.isValid());
        doc.SetPrompts(&prompts);
        ASSERT_TRUE(doc.OnNewDocument());
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A saved project of the given number of groups (one album each).
    QString SaveGroups(int groups, const char* name = "show.ovt")
    {
        CMainDoc writer(false);
        writer.OnNewDocument();
        // A new document already has one group, so the loop starts at 1: for three groups it adds
        // "Group 2" and "Group 3".
        for (int i = 1; i < groups; ++i)
            writer.GetProject().AddNewGroup(QStringLiteral("Group %1").arg(i + 1));
        // The last album is made current so that a test can tell the stored choice from a fall
        // back to the first album.
        writer.GetProject().SetCurrentAlbum(writer.GetProject().GetAlbum(groups - 1));
        const QString path = Path(name);
        EXPECT_TRUE(writer.OnSaveDocument(path));
        return path;
    }

    // Members are destroyed in reverse order: doc goes first, while the prompts it points to, the
    // fake dialogs and the folder still exist. Keep doc last.
    QTemporaryDir dir;
    ScopedFakeDialogs dialogs;
    FakePrompts prompts;
    CMainDoc doc{false};
};

TEST_F(MainDocTest, SavedFileStartsWithTheHeader)
{
    const QString path = Path("header.ovt");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    const QByteArray bytes = ReadAll(path);
    const QByteArray folder = (dir.path() + QLatin1Char('/')).toUtf8();
    // The expected bytes give the folder's length in a single byte, so a very long temporary path
    // stops the test here and does not end in a misleading mismatch.
    ASSERT_LT(folder.size(), 255);
    // The byte 05 is the length of the version text "18.00" after it; the folder follows in the
    // same way, as a length byte and UTF-8 text.
    QByteArray expected = QByteArray::fromHex("BABEFACE05") + "18.00";
    expected += char(folder.size());
    expected += folder;
    expected += QByteArray(4, '\0'); // not packaged
    EXPECT_EQ(bytes.left(expected.size()), expected);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(MainDocTest, RelativePathWritesTheAbsoluteSavingFolder)
{
    const QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("rel")));
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // The result is kept and checked only after the current folder is restored. An ASSERT here
    // would return at once and leave the whole test process in a folder that is about to be
    // deleted.
    const bool saved = doc.OnSaveDocument(QStringLiteral("rel/show.ovt"));
    QDir::setCurrent(oldCurrent);
    ASSERT_TRUE(saved);
    CMainDoc reader(false);
    ASSERT_TRUE(reader.OnOpenDocument(Path("rel/show.ovt")));
    // The saved folder is absolute and ends in a slash although the path given was relative.
    EXPECT_EQ(reader.GetSavedFolder(), dir.filePath(QStringLiteral("rel")) + QLatin1Char('/'));
}

TEST_F(MainDocTest, SaveAndOpenRoundTrip)
{
    doc.GetProject().AddNewGroup(QStringLiteral("Summer"));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.IsUnchanged());
    const QString path = Path("round.ovt");
    ASSERT_TRUE(doc.OnSaveDocument(path));

    CMainDoc reader(false);
    reader.SetPrompts(&prompts);
    ASSERT_TRUE(reader.OnOpenDocument(path));
    EXPECT_EQ(GroupNames(reader), GroupNames(doc));
    EXPECT_FALSE(reader.IsModified());
    EXPECT_TRUE(reader.IsUnchanged());
    // The single entry is the state as opened, so there is no step to undo.
    EXPECT_EQ(reader.GetUndoCount(), 1);
    EXPECT_EQ(reader.GetSavedFolder(), dir.path() + QLatin1Char('/'));
    // Opened and not changed: closes without the question.
    reader.SetModifiedFlag(true);
    // The modified flag alone does not bring up the question: it was set by hand, with no change
    // behind it.
    EXPECT_TRUE(reader.SaveModified());
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(MainDocTest, SaveQuestionAfterAChange)
{
    doc.GetProject().AddNewGroup();
    const struct {
        IDocumentPrompts::SaveAnswer answer;
        QString savePath;
        bool mayClose;
    } cases[] = {
        {IDocumentPrompts::saveNo, QString(), true},
        {IDocumentPrompts::saveCancel, QString(), false},
        {IDocumentPrompts::saveYes, QString(), false}, // untitled, the user cancels the file choice
        {IDocumentPrompts::saveYes, Path("asked.ovt"), true},
    };
    // All cases run on the same changed document. The first three leave it unsaved, so the
    // question comes up again each time and four are counted; the case that really saves has to be
    // last.
    for (const auto& c : cases) {
        prompts.answer = c.answer;
        prompts.savePath = c.savePath;
        EXPECT_EQ(doc.SaveModified(), c.mayClose) << c.answer;
    }
    EXPECT_EQ(prompts.questions.size(), 4);
    // The path chosen in the prompt becomes the document's own.
    EXPECT_EQ(doc.GetPathName(), Path("asked.ovt"));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(QFile::exists(Path("asked.ovt")));
}

TEST_F(MainDocTest, FailedSaveKeepsTheOldFile)
{
    const QString path = SaveGroups(2);
    const QByteArray before = ReadAll(path);
    // The folder does not exist, so the file cannot be created. Errors are not cleared between the
    // two attempts, so the counts below run on: 1, then 2.
    EXPECT_FALSE(doc.OnSaveDocument(Path("missing-folder/show.ovt")));
    EXPECT_EQ(prompts.errors.size(), 1);
    // A folder where the file should be cannot be replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.ovt")));
    EXPECT_FALSE(doc.OnSaveDocument(Path("taken.ovt")));
    EXPECT_EQ(prompts.errors.size(), 2);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_TRUE(doc.IsModified() || doc.IsUnchanged());
}

// Files that do not open leave the document as it was, with one error report.
TEST_F(MainDocTest, BadFilesFailAndLeaveTheDocument)
{
    const QByteArray good = ReadAll(SaveGroups(3, "good.ovt"));
    QByteArray futureVersion = good;
    // Four leading bytes and the length byte come first, so the version text fills positions 5 to
    // 9. The replacement has the same length and moves nothing behind it.
    futureVersion.replace(5, 5, "19.00");
    QByteArray lyingCount = good;
    lyingCount.append(QByteArray(8, '\xff'));
    // The cases break the file at different depths: "magic" differs from a good start in its first
    // byte, "header-only" ends right after the version text (4 + 1 + 5 = 10 bytes), and
    // "truncated" stops halfway through the file.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"magic", QByteArray::fromHex("00BEFACE0531382E3030")},
        {"truncated", good.left(good.size() / 2)},
        {"header-only", good.left(10)},
        {"future", futureVersion},
        {"garbage", QByteArray(64, '\x7f')},
    };
    // An added group and a path of its own make the document differ from a fresh one, so a failed
    // open that reset or half replaced it would show in the checks below.
    doc.GetProject().AddNewGroup(QStringLiteral("Keep"));
    doc.SetPathName(Path("kept.ovt"));
    const QStringList names = GroupNames(doc);
    const int undo = doc.GetUndoCount();
    for (const auto& c : cases) {
        const QString path = Path(c.name);
        ASSERT_TRUE(WriteAll(path, c.bytes));
        // Cleared for each file, so the check asks for exactly one report per failure.
        prompts.errors.clear();
        EXPECT_FALSE(doc.OnOpenDocument(path)) << c.name;
        EXPECT_EQ(prompts.errors.size(), 1) << c.name;
        EXPECT_EQ(GroupNames(doc), names) << c.name;
        EXPECT_EQ(doc.GetUndoCount(), undo) << c.name;
        EXPECT_TRUE(doc.IsModified()) << c.name;
        EXPECT_FALSE(doc.IsUnchanged()) << c.name;
        EXPECT_EQ(doc.GetPathName(), Path("kept.ovt")) << c.name;
    }
    prompts.errors.clear();
    EXPECT_FALSE(doc.OnOpenDocument(Path("no-such-file.ovt")));
    // A folder is refused like a file that does not exist, with a report of its own.
    EXPECT_FALSE(doc.OnOpenDocument(dir.path()));
    EXPECT_EQ(prompts.errors.size(), 2);
}

// A file older than version 15 is opened only when the user agrees.
TEST_F(MainDocTest, OldVersionQuestion)
{
    // Version 14 with a body that ends early: declining fails silently, accepting reads
    // on and fails with the report.
    const QByteArray old = QByteArray::fromHex("BABEFACE05") + "14.00" + QByteArray(3, '\0');
    const QString path = Path("old.ovt");
    ASSERT_TRUE(WriteAll(path, old));
    const struct {
        int answer;
        int errors;
    } cases[] = {{kIdNo, 0}, {kIdYes, 1}};
    // Both answers go through the same question; they differ in whether reading goes on, and so in
    // whether there is an error to report.
    for (const auto& c : cases) {
        dialogs->answer = c.answer;
        dialogs->questions.clear();
        prompts.errors.clear();
        EXPECT_FALSE(doc.OnOpenDocument(path));
        ASSERT_EQ(dialogs->questions.size(), 1u);
        EXPECT_EQ(dialogs->questions[0].key, QStringLiteral("WarnOldOVT"));
        EXPECT_EQ(prompts.errors.size(), c.errors) << c.answer;
        // Declined or failed, the open leaves the new document with its one group.
        EXPECT_EQ(doc.GetProject().GetGroupCount(), 1);
    }
}

class MissingMediaTest : public MainDocTest {
protected:
    // A saved project whose first group shows a picture that is then deleted.
    QString SaveWithMissingPicture(int groups = 1)
    {
        picture = Path("beach.jpg");
        EXPECT_TRUE(WriteAll(picture, "jpeg"));
        CMainDoc writer(false);
        writer.OnNewDocument();
        for (int i = 1; i < groups; ++i)
            writer.GetProject().AddNewGroup();
        writer.GetProject().GetGroup(0)->SetMenuPicture(picture);
        const QString path = Path("missing.ovt");
        EXPECT_TRUE(writer.OnSaveDocument(path));
        // Deleted only after the save, so the project file holds a path that was good when written
        // and the reader is the one to find it missing.
        EXPECT_TRUE(QFile::remove(picture));
        return path;
    }
    // The path as stored in the project, for tests to compare with what the search is given and
    // what the document keeps.
    QString picture;
};

// A picture whose name holds a '\' is there, as it is: no search comes up, and the project
// opens unchanged.
TEST_F(MissingMediaTest, APictureNamedWithABackslashIsNoMissingPicture)
{
    // The literal holds a single backslash, which is an ordinary character in a file name where
    // '/' separates folders. Where it is a separator, the folder "beach" does not exist and the
    // write below stops the test.
    picture = Path("beach\\sunset.jpg");
    ASSERT_TRUE(WriteAll(picture, "jpeg"));
    CMainDoc writer(false);
    writer.OnNewDocument();
    CSlide slide;
    // The same path is used for a slide item and, below, for the group's menu picture, so both
    // kinds of reference are read back.
    slide.AddItem(CImage(picture));
    writer.GetProject().GetAlbum(0)->AddSlide(slide);
    writer.GetProject().GetGroup(0)->SetMenuPicture(picture);
    const QString path = Path("backslash.ovt");
    ASSERT_TRUE(writer.OnSaveDocument(path));

    int searches = 0;
    dialogs->missingSearch = [&](QMap<QString, QString>&) { return ++searches, kIdCancel; };
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(searches, 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetProject().GetGroup(0)->GetMenuPicture(), picture);
    const CSlide* read = doc.GetProject().GetAlbum(0)->GetSlide(0);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->GetMainItem(), nullptr);
    EXPECT_EQ(read->GetMainItem()->GetPath(), picture);
    EXPECT_TRUE(read->GetMainItem()->FileExists());
}

TEST_F(MissingMediaTest, CancelledSearchKeepsThePath)
{
    const QString path = SaveWithMissingPicture();
    int searches = 0;
    dialogs->missingSearch = [&](QMap<QString, QString>& missing) {
        ++searches;
        EXPECT_EQ(missing.keys(), QStringList{picture}); // as stored, case and all
        return kIdCancel;
    };
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(searches, 1);
    // Cancelling still opens the project, with the old path in place, but the document counts as
    // changed.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.IsUnchanged());
    EXPECT_EQ(doc.GetProject().GetGroup(0)->GetMenuPicture(), picture);
}

TEST_F(MissingMediaTest, RelocatedPictureIsReadWithItsNewPath)
{
    // Two groups make two albums, so there is a choice of album to offer after the open.
    const QString path = SaveWithMissingPicture(2);
    const QString moved = Path("moved.jpg");
    ASSERT_TRUE(WriteAll(moved, "jpeg"));
    int searches = 0, lists = 0;
    dialogs->selectSet = [&](CSelectSetBase&) { return ++lists, kIdCancel; };
    dialogs->missingSearch = [&](QMap<QString, QString>& missing) {
        ++searches;
        // The values are changed in place in the map the reader handed over; kIdOk then makes it
        // read the file again with the new paths.
        for (QString& value : missing)
            value = moved;
        return kIdOk;
    };
    ASSERT_TRUE(doc.OnOpenDocument(path));
    // The second read finds moved.jpg, so it does not search again.
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(lists, 1); // the album choice follows the second read only
    EXPECT_EQ(doc.GetProject().GetGroup(0)->GetMenuPicture(), moved);
    EXPECT_TRUE(doc.IsModified());
    // The replacements serve this one open and are not kept in the document afterwards.
    EXPECT_TRUE(doc.GetReplaceMap().IsEmpty());
}

// The views are told as the open project's contents go, while its groups still exist; the
// search then runs with nothing of the old project shown and the document being read.
TEST_F(MissingMediaTest, TheViewsLetGoBeforeTheSearchShows)
{
    const QString path = SaveWithMissingPicture();
    // Kept as a bare pointer to check that the group still exists when the views are first told;
    // it must not be used after that update.
    const CAlbumGrp* old = doc.GetProject().GetGroup(0);
    const QString oldName = old->GetName();
    CountingView view;
    doc.AddView(&view);
    QStringList told;
    view.onUpdate = [&] {
        // Records the first update only. By the next one the old group is gone, and reading its
        // name through the pointer would touch freed memory.
        if (told.isEmpty())
            told << QStringLiteral("%1 groups, the old one named %2")
                        .arg(doc.GetProject().GetGroupCount())
                        .arg(old->GetName());
    };
    bool reading = false;
    dialogs->missingSearch = [&](QMap<QString, QString>&) {
        // Taken here because the state lasts only while the file is being read; after the open it
        // is false again.
        reading = doc.IsReading();
        // One update has come so far, the one for the old contents going.
        EXPECT_EQ(view.hints, std::vector<int>{CMainDoc::kHintAll});
        return kIdCancel;
    };
    ASSERT_TRUE(doc.OnOpenDocument(path));
    // The project already reports no groups while the old group object can still be asked for its
    // name.
    EXPECT_EQ(told, QStringList{QStringLiteral("0 groups, the old one named %1").arg(oldName)});
    EXPECT_TRUE(reading);
    EXPECT_FALSE(doc.IsReading());
    doc.RemoveView(&view);
}

// Undo and Redo restore silently: no album choice, no missing-media search.
TEST_F(MissingMediaTest, UndoShowsNoDialogs)
{
    const QString path = SaveWithMissingPicture();
    {
        CMainDoc writer(false);
        // The preset answer to the search is cancel, so the missing path is written back to the
        // file by the save below.
        ASSERT_TRUE(writer.OnOpenDocument(path));
        writer.GetProject().AddNewGroup();
        writer.GetProject().AddNewGroup();
        ASSERT_TRUE(writer.OnSaveDocument(path));
    }
    // The counters are installed after the writer is done, so its own search is not counted.
    int searches = 0, lists = 0;
    dialogs->missingSearch = [&](QMap<QString, QString>&) { return ++searches, kIdCancel; };
    dialogs->selectSet = [&](CSelectSetBase&) { return ++lists, kIdCancel; };
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(lists, 1);
    // The file holds three groups; this adds a fourth, Undo returns to three and Redo to four.
    // Both restore a project with a missing picture and several albums, which did bring up the two
    // dialogs on opening.
    doc.GetProject().AddNewGroup();
    doc.OnEditUndo();
    doc.OnEditRedo();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(doc.GetProject().GetGroupCount(), 4);
}

TEST_F(MainDocTest, AlbumChoiceAfterOpen)
{
    const QString path = SaveGroups(3); // the last album is current
    // The list always has the second album chosen: cancelled, the stored current album 2 stays;
    // accepted, it becomes 1.
    const struct {
        int result;
        int choose;
        int current;
    } cases[] = {{kIdCancel, 1, 2}, {kIdOk, 1, 1}};
    for (const auto& c : cases) {
        std::vector<bool> initiallyChosen;
        dialogs->selectSet = [&](CSelectSetBase& list) {
            EXPECT_TRUE(list.IsSingleChoice());
            for (auto& item : list.Items()) {
                // The initial marks are recorded before being cleared, and all are cleared because
                // a single-choice list should hold one chosen item.
                initiallyChosen.push_back(item.chosen);
                item.chosen = false;
            }
            list.Items()[c.choose].chosen = true;
            return c.result;
        };
        ASSERT_TRUE(doc.OnOpenDocument(path));
        // The list starts on the first album although the file's current album is the last.
        EXPECT_EQ(initiallyChosen, (std::vector<bool>{true, false, false}));
        EXPECT_EQ(doc.GetProject().GetCurrentAlbumIndex(), c.current) << c.result;
    }
}

TEST_F(MainDocTest, UndoAcrossEdits)
{
    // Attached before the renames, yet it hears of restores alone: four undos with two updates
    // each and one for the fifth, nine in all.
    CountingView view;
    doc.AddView(&view);
    CProject& project = doc.GetProject();
    auto rename = [&](const QString& name) {
        project.GetGroup(0)->SetName(name);
        // This notice is what records the snapshot, one for each rename; without it there would be
        // no state to go back to.
        project.NotifyChanged();
    };
    // The group is looked up again on each call because a restore replaces the groups, while the
    // project object stays the same.
    auto name = [&] { return project.GetGroup(0)->GetName(); };
    for (const char* n : {"a", "b", "c", "d", "e"})
        rename(QString::fromLatin1(n));
    // Four steps back; the fifth restores nothing but still marks and refreshes.
    for (const char* expected : {"d", "c", "b", "a", "a"}) {
        // Cleared before each step, so the check shows that Undo itself sets the flag, even when
        // nothing is restored.
        doc.SetModifiedFlag(false);
        doc.OnEditUndo();
        EXPECT_EQ(name(), QString::fromLatin1(expected));
        EXPECT_TRUE(doc.IsModified());
    }
    // Each restore tells the views twice: as the old contents go, and once restored.
    EXPECT_EQ(view.hints, std::vector<int>(4 * 2 + 1, CMainDoc::kHintAll));
    EXPECT_FALSE(doc.CanUndo());
    doc.OnEditRedo();
    // The undos ended at "a", so one Redo gives "b" and leaves "c" to "e" ahead, which the next
    // rename discards.
    EXPECT_EQ(name(), QStringLiteral("b"));
    // A new change after Undo ends Redo.
    rename(QStringLiteral("x"));
    EXPECT_FALSE(doc.CanRedo());
    doc.OnEditRedo();
    EXPECT_EQ(name(), QStringLiteral("x"));
    doc.OnEditUndo();
    EXPECT_EQ(name(), QStringLiteral("b"));
    doc.RemoveView(&view);
}

// A project of one album whose slide holds a picture item and a caption.
QString SaveSlideProject(CMainDoc& writer, const QString& path)
{
    // The picture lies beside the project file and stays there, so opening the project finds it
    // and leaves the document unmodified.
    const QString picture = QFileInfo(path).dir().filePath(QStringLiteral("beach.png"));
    EXPECT_TRUE(modeltest::WritePicture(picture, 8, 6));
    writer.OnNewDocument();
    CSlide slide;
    slide.AddItem(CImage(picture));
    slide.AddCaption(CTextCaption());
    writer.GetProject().GetAlbum(0)->AddSlide(slide);
    EXPECT_TRUE(writer.OnSaveDocument(path));
    // The writer still holds the project after the save, so a test can go on taking slides from
    // it.
    return path;
}

TEST_F(MainDocTest, ItemEditInsideAnOpenedAlbumReachesTheDocument)
{
    CMainDoc writer(false);
    const QString path = SaveSlideProject(writer, Path("slides.ovt"));
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_FALSE(doc.IsModified());
    ASSERT_EQ(doc.GetUndoCount(), 1);
    CountingListener listener;
    doc.GetProject().AddListener(&listener);

    CAlbumItem* item = doc.GetProject().GetAlbum(0)->GetSlide(0)->GetItem(0);
    ASSERT_NE(item, nullptr);
    // Setting the field tells nobody; the NotifyChanged call after it carries the change from the
    // item up to the document.
    item->m_rotation = 1;
    item->NotifyChanged();
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.IsUnchanged());
    // The state as opened plus one snapshot for the edit. A notice passed on twice would show here
    // or in the listener's count.
    EXPECT_EQ(doc.GetUndoCount(), 2);
    EXPECT_EQ(listener.calls, 1);
    // The snapshot holds the edit: undo takes it back.
    doc.OnEditUndo();
    // Fetched anew from the project, since Undo rebuilds the slides and the earlier item pointer
    // may no longer be valid.
    EXPECT_EQ(doc.GetProject().GetAlbum(0)->GetSlide(0)->GetItem(0)->m_rotation, 0);
}

TEST_F(MainDocTest, SlidesReportHoweverTheyEnteredTheAlbum)
{
    CMainDoc writer(false);
    SaveSlideProject(writer, Path("slides.ovt"));
    // Belongs to the writer's project, so the writer has to outlive the roads that use it.
    const CSlide& model = *writer.GetProject().GetAlbum(0)->GetSlide(0);
    ASSERT_TRUE(doc.OnOpenDocument(Path("slides.ovt")));
    CProject& project = doc.GetProject();
    CountingListener listener;
    project.AddListener(&listener);
    // Looked up on each use, because the last road undoes and so replaces the album.
    auto album = [&] { return project.GetAlbum(0); };

    // One way for a slide to get into the album. The function returns the slide as the album holds
    // it, not the source it came from, since the album's slide is the one that must report.
    struct Road {
        const char* label;
        std::function<CSlide*()> enter;
    };
    // The roads run in this order on the same document, so the undo at the end has the earlier
    // changes to step back from.
    const Road roads[] = {
        {"read", [&] { return album()->GetSlide(0); }},
        {"insert", [&] { return album()->AddSlide(model, 0); }},
        {"pasted from a stream",
         [&] {
             // Writes the model to memory and reads it back as a new object. The storing archive
             // is flushed and closed before the file is rewound, so the loading one finds complete
             // data.
             CMemFile file;
             {
                 CArchive ar(file, CArchive::store);
                 ar.WriteObject(const_cast<CSlide*>(&model));
                 ar.Flush();
             }
             file.SeekToBegin();
             CArchive ar(file, CArchive::load);
             // This object is freed when the function returns; the slide to test is the one
             // AddSlide gives back.
             std::unique_ptr<CSlide> pasted = ar.ReadObjectAs<CSlide>(&CSlide::classCSlide);
             return album()->AddSlide(*pasted);
         }},
        {"item slide", [&] { return album()->AddItemSlide(*model.GetItem(0)); }},
        {"import (copy of an album)",
         [&] {
             // The album's own group is remembered and set again after the copy, so that its
             // changes still travel up to this project whatever the copy did to that link.
             CAlbumGrp* group = album()->GetGroup();
             album()->CopyFrom(*writer.GetProject().GetAlbum(0));
             album()->SetGroup(group);
             return album()->GetSlide(0);
         }},
        {"undo",
         [&] {
             doc.OnEditUndo();
             return album()->GetSlide(0);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.label);
        CSlide* slide = road.enter();
        ASSERT_NE(slide, nullptr);
        ASSERT_GT(slide->CountItems(), 0);
        const int undoSteps = doc.GetUndoCount();
        // Both are reset after the slide has entered, so changes made on the way in are not
        // counted.
        listener.calls = 0;
        doc.SetModifiedFlag(false);
        // A change of an item, and one of the slide itself (as for a caption edited in
        // place), each reach the document once.
        slide->GetItem(0)->NotifyChanged();
        EXPECT_EQ(listener.calls, 1);
        slide->NotifyChanged();
        EXPECT_EQ(listener.calls, 2);
        EXPECT_TRUE(doc.IsModified());
        // Two notices add two snapshots until the history is full. With four levels it holds five:
        // a count of 1 grows to 3, while 4 stops at 5.
        EXPECT_EQ(doc.GetUndoCount(), std::min(undoSteps + 2, doc.GetLevels() + 1));
    }
}

TEST_F(MainDocTest, PathNameUpdatesViews)
{
    CountingView view;
    doc.AddView(&view);
    doc.SetPathName(Path("named.ovt"));
    // A new path has a hint of its own, so a view can tell it from a change of contents.
    EXPECT_EQ(view.hints, std::vector<int>{CMainDoc::kHintPathChanged});
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("named.ovt"));
    // Gives the document a second group, which the new document must drop again.
    doc.GetProject().AddNewGroup();
    // A new document is untitled, unchanged and has no undo step.
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(doc.GetPathName().isEmpty());
    EXPECT_EQ(doc.GetProject().GetGroupCount(), 1);
    EXPECT_TRUE(doc.IsUnchanged());
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_FALSE(doc.CanUndo());
    doc.RemoveView(&view);
}

TEST_F(MainDocTest, ViewUpdatesCarryTheirSenderAndHintObject)
{
    CountingView a, b, c;
    for (CountingView* view : {&a, &b, &c})
        doc.AddView(view);
    CSlide changed;
    // The view passed as sender is left out, as it made the change itself. The hint number has no
    // meaning here; it only has to arrive unchanged.
    doc.UpdateAllViews(&a, 8451, &changed);
    EXPECT_TRUE(a.hints.empty());
    for (CountingView* view : {&b, &c}) {
        EXPECT_EQ(view->hints, std::vector<int>{8451});
        EXPECT_EQ(view->sender, &a);
        EXPECT_EQ(view->hintObject, &changed);
    }
    // A view removed by another one while the views are told hears nothing more.
    b.onUpdate = [&] { doc.RemoveView(&c); };
    // With no sender all views are told, a included. The views were added in the order a, b, c, so
    // b removes c before its turn and c keeps the one hint from before.
    doc.UpdateAllViews(nullptr, CMainDoc::kHintAll);
    EXPECT_EQ(a.hints, std::vector<int>{CMainDoc::kHintAll});
    EXPECT_EQ(c.hints.size(), 1u);
    // c has already been removed by b's callback.
    doc.RemoveView(&a);
    doc.RemoveView(&b);
}

TEST_F(MainDocTest, LoadFromMemory)
{
    const QByteArray good = ReadAll(SaveGroups(2));
    // Takes the same bytes as a saved file and hands the new document to the caller; bytes that
    // cannot be read give an empty pointer, as below.
    std::unique_ptr<CMainDoc> loaded = CMainDoc::LoadDocumentFromMemory(good.constData(), good.size());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetProject().GetGroupCount(), 2);
    QByteArray bad = good;
    bad[0] = 0;
    EXPECT_FALSE(CMainDoc::LoadDocumentFromMemory(bad.constData(), bad.size()));
    EXPECT_FALSE(CMainDoc::LoadDocumentFromMemory(good.constData(), 0));
}

TEST(MainDocRegistration, RegisteredDocumentIsTheContextsDocument)
{
    {
        // Passing true registers the document as the active one. The inner block ends its life
        // before the last checks, which show that it takes itself off again.
        CMainDoc doc(true);
        EXPECT_EQ(CMainDoc::GetActiveDoc(), &doc);
        EXPECT_EQ(GetAppContext().GetProject(), &doc.GetProject());
        // The default output folder is named after the document; subtitles take its colours.
        doc.SetPathName(QDir::tempPath() + QStringLiteral("/My Show.ovt"));
        // The folder name is the file name without its path and extension.
        EXPECT_EQ(MakeFolderName(), QStringLiteral("My Show"));
        doc.GetProject().SetSubtitleColor(0x123456);
        // A newly made subtitle takes its colour from the registered document without being given
        // one.
        EXPECT_EQ(CSlide::CSubtitle().GetColor(), 0x123456u);
    }
    EXPECT_EQ(CMainDoc::GetActiveDoc(), nullptr);
    EXPECT_TRUE(MakeFolderName().isEmpty());
}

} // namespace
