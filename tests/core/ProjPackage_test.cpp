/*
 * Tests packing a project with its media into one zip file, and importing albums from another
 * project file. The naming tests drive CPackageMap directly; the others build a small project in a
 * temporary folder, pack it and read the result back through an outside Python zip reader,
 * CZipReader or CMainDoc. Dialogs, file choosers and message boxes are scoped fakes, so a test
 * sets the answer first, runs the command and then looks at what was asked or reported. The import
 * tests derive from the package fixture and share its folder and fakes.
 */
#include "FakeDialogs.h"
#include "ModelTestSupport.h"
#include "PackageTestSupport.h"

#include "core/MainDoc.h"
#include "core/ProjPackage.h"
#include "core/Project.h"
#include "util/Folders.h"
#include "util/UiText.h"
#include "util/ZipReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace packagetest;

namespace {

// The two lists run in parallel: paths[i] is added in turn and must be given names[i]. Order
// matters, because each name depends on the names handed out before it.
struct NamingCase {
    const char* label;
    std::vector<const char*> paths;
    std::vector<const char*> names;
};

// GoogleTest finds this through the argument's namespace, so a failing case prints its label
// instead of the raw bytes of the struct.
void PrintTo(const NamingCase& c, std::ostream* os)
{
    *os << c.label;
}

class PackageNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(PackageNaming, EntryNamesAreUniqueWithoutRegardToCase)
{
    CPackageMap map;
    const NamingCase& c = GetParam();
    // One map serves the whole case, so a later path meets the names taken by the earlier ones.
    for (std::size_t i = 0; i < c.paths.size(); ++i) {
        const QString path = QString::fromUtf8(c.paths[i]);
        EXPECT_EQ(map.AddMedia(path), QString::fromUtf8(c.names[i])) << c.paths[i];
        // Looking up the added path must give the same entry name behind the package root:
        // "/b/X.JPG", added as X_0.JPG, is found as Z:\Files\X_0.JPG.
        EXPECT_EQ(map.GetPackagedPath(path), QStringLiteral("Z:\\Files\\") + QString::fromUtf8(c.names[i]));
    }
}

// In suffixTaken the second x.jpg takes x_0.jpg, so the third file, really called x_0.jpg,
// collides and becomes x_0_0.jpg. In counterRises X_0.jpg equals x_0.jpg when case is ignored, so
// the counter moves on to X_1.jpg. In noDot the whole name serves as stem and as extension, which
// gives readme_0.readme. The labels become part of the test names, so they must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PackageNaming,
    ::testing::Values(
        NamingCase{"case", {"/a/x.jpg", "/b/X.JPG"}, {"x.jpg", "X_0.JPG"}},
        NamingCase{"suffixTaken", {"/a/x.jpg", "/b/x.jpg", "/c/x_0.jpg"}, {"x.jpg", "x_0.jpg", "x_0_0.jpg"}},
        NamingCase{"counterRises", {"/a/x.jpg", "/b/x.jpg", "/c/X.jpg"}, {"x.jpg", "x_0.jpg", "X_1.jpg"}},
        NamingCase{"noDot", {"/a/README", "/b/readme"}, {"README", "readme_0.readme"}},
        NamingCase{"windowsPaths", {"C:\\A\\x.jpg", "C:\\B\\X.JPG"}, {"x.jpg", "X_0.JPG"}},
        NamingCase{"samePathOnce", {"/a/x.jpg", "/a/x.jpg"}, {"x.jpg", "x.jpg"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PackagePaths, UnknownAndEmptyPathsAndRootStripping)
{
    CPackageMap map;
    EXPECT_EQ(map.GetPackagedPath(QString()), QString());
    // A path that was never added still gets a package form, made from its file name alone. That
    // is how a picture missing on disk can be named in a packed project.
    EXPECT_EQ(map.GetPackagedPath(QStringLiteral("/gone/pic.png")), QStringLiteral("Z:\\Files\\pic.png"));
    EXPECT_EQ(StripPackageRoot(QStringLiteral("Z:\\Files\\a.jpg")), QStringLiteral("Files\\a.jpg"));
    EXPECT_EQ(StripPackageRoot(QStringLiteral("z:\\Files\\a.jpg")), QStringLiteral("Files\\a.jpg"));
    // A path outside the package root comes back unchanged.
    EXPECT_EQ(StripPackageRoot(QStringLiteral("/home/a.jpg")), QStringLiteral("/home/a.jpg"));
}

// The paths are map keys, so the list is sorted and a path used twice appears once. Two results
// can therefore be compared directly, whatever the order of the slides.
QStringList MediaPaths(const CProject& project)
{
    QMap<QString, int> paths;
    project.CollectPaths(paths);
    return paths.keys();
}

// The four media paths of the built project, each under the unpacked Files/ folder, every
// packed one there.
void ExpectUnpackedMedia(const QStringList& paths, const QString& unpacked)
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(paths.size(), 4);
    for (const QString& path : paths) {
        EXPECT_TRUE(path.startsWith(unpacked + QStringLiteral("/Files/"))) << qPrintable(path);
        // The missing picture has no file to pack, so only its folder is checked. Its path must
        // still have been moved along with the others.
        if (!path.endsWith(QStringLiteral("missing.png"))) {
            EXPECT_TRUE(QFile::exists(path)) << qPrintable(path);
        }
    }
}

// Gives each test its own folder and fakes. Members are destroyed in reverse order, so the fakes
// go before the folder is removed.
class PackageTest : public ::testing::Test {
protected:
    // A failed ASSERT in here keeps the test body from running, so the tests can rely on the
    // folders.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("b")));
        // Packages go to a folder apart from the media, so that listing it shows whatever packing
        // left behind.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // Two pictures of the same name in two folders, a sound file and a missing picture.
    void BuildProject(CProject& project)
    {
        // The two pictures differ in size, 16 by 12 and 8 by 6, so their bytes differ and a test
        // can tell which one was stored under which entry name.
        ASSERT_TRUE(modeltest::WritePicture(Path(QStringLiteral("a/x.jpg")), 16, 12));
        ASSERT_TRUE(modeltest::WritePicture(Path(QStringLiteral("b/X.JPG")), 8, 6));
        ASSERT_TRUE(WriteFile(Path(QStringLiteral("a/song.mp3")), QByteArray("not really a song")));
        CAlbum* album = project.AddNewGroupAlbum();
        ASSERT_NE(album, nullptr);
        // x.jpg comes before X.JPG, so it keeps its name and the second becomes X_0.JPG. The
        // expected entry lists depend on this order.
        album->AddItemSlide(CImage(Path(QStringLiteral("a/x.jpg"))));
        album->AddItemSlide(CImage(Path(QStringLiteral("b/X.JPG"))));
        // The folder "gone" is never created, so this path can't exist.
        album->AddItemSlide(CImage(Path(QStringLiteral("gone/missing.png"))));
        album->InsertMusic(CMusicFile(Path(QStringLiteral("a/song.mp3"))));
    }

    QTemporaryDir dir;
    ScopedFakeDialogs dialogs;
    ScopedFakeServices services;
};

TEST_F(PackageTest, PackageHoldsStoredMediaAndAProjectThatResolvesWhereUnpacked)
{
    // Without Python the archive can't be checked independently, which is a skip and not a
    // failure.
    if (!HavePython())
        GTEST_SKIP() << "python3 is needed to check the archive";
    CProject project;
    BuildProject(project);
    const QString package = Path(QStringLiteral("out/show.zip"));
    // This test never saves show.ovt. The project's entry in the archive is named after that path.
    ASSERT_TRUE(WriteProjectPackage(project, Path(QStringLiteral("show.ovt")), package));

    // Another zip implementation reads it: stored entries, good checksums.
    const auto [code, listing] = ListZip(package);
    ASSERT_EQ(code, 0) << qPrintable(listing);
    QStringList names;
    // Each line must split into three fields, so an entry name with a space in it would fail the
    // size check.
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(' '));
        ASSERT_EQ(fields.size(), 3);
        // The second field is the compression method, and 0 means the entry is stored without
        // compression.
        EXPECT_EQ(fields[1], QStringLiteral("0")) << qPrintable(line);
        names << fields[0];
    }
    // The sort puts capitals before small letters, hence X_0.JPG ahead of song.mp3. missing.png
    // has no entry, which leaves three media and the project.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Files/X_0.JPG"), QStringLiteral("Files/song.mp3"),
                                  QStringLiteral("Files/x.jpg"), QStringLiteral("show.ovt")}));
    // Only the finished package is left in the folder.
    EXPECT_EQ(QDir(Path(QStringLiteral("out"))).entryList(QDir::Files), QStringList{QStringLiteral("show.zip")});

    // Unpacked anywhere, the project finds every packed medium under Files/.
    const QString unpacked = Path(QStringLiteral("elsewhere/deeper"));
    // The target lies two levels down in folders that don't exist yet, far from where the media
    // came from.
    ASSERT_TRUE(UnpackZip(package, unpacked));
    CMainDoc doc(false);
    ASSERT_TRUE(doc.OnOpenDocument(unpacked + QStringLiteral("/show.ovt")));
    ExpectUnpackedMedia(MediaPaths(doc.GetProject()), unpacked);
    // The 8 by 6 picture must be the one behind the suffixed name; swapped contents would pass the
    // name checks above.
    EXPECT_EQ(ReadFile(unpacked + QStringLiteral("/Files/X_0.JPG")), ReadFile(Path(QStringLiteral("b/X.JPG"))));
    // The project being packed keeps its own paths.
    EXPECT_TRUE(MediaPaths(project).contains(Path(QStringLiteral("a/x.jpg"))));
}

TEST_F(PackageTest, UnpackedPackageSavedAsAProjectKeepsItsMedia)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 is needed to unpack the archive";
    CProject project;
    BuildProject(project);
    const QString package = Path(QStringLiteral("out/show.zip"));
    ASSERT_TRUE(WriteProjectPackage(project, Path(QStringLiteral("show.ovt")), package));
    const QString unpacked = Path(QStringLiteral("unpacked"));
    ASSERT_TRUE(UnpackZip(package, unpacked));

    // Collects the paths a missing-media search asks about. The fake cancels, so no path is
    // replaced by the search itself.
    QStringList searched;
    dialogs->missingSearch = [&searched](QMap<QString, QString>& missing) {
        searched += missing.keys();
        return kIdCancel;
    };
    CMainDoc doc(false);
    ASSERT_TRUE(doc.OnOpenDocument(unpacked + QStringLiteral("/show.ovt")));
    EXPECT_FALSE(doc.IsPackaged());
    const QStringList opened = MediaPaths(doc.GetProject());
    // An edit and its undo keep the unpacked paths too.
    doc.GetProject().AddNewGroup();
    doc.OnEditUndo();
    EXPECT_EQ(MediaPaths(doc.GetProject()), opened);

    // Saving to a folder other than the unpacked one shows that the media are found by their own
    // paths and not by their place beside the project file.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("saved")));
    const QString saved = Path(QStringLiteral("saved/show.ovt"));
    ASSERT_TRUE(doc.OnSaveDocument(saved));
    // Drops what the first opening asked for, so that the count below covers the reopening alone.
    searched.clear();
    CMainDoc reopened(false);
    ASSERT_TRUE(reopened.OnOpenDocument(saved));
    EXPECT_EQ(MediaPaths(reopened.GetProject()), opened);
    ExpectUnpackedMedia(MediaPaths(reopened.GetProject()), unpacked);
    // Only the picture that was never packed is searched for.
    ASSERT_EQ(searched.size(), 1);
    EXPECT_TRUE(searched[0].endsWith(QStringLiteral("/missing.png"))) << qPrintable(searched[0]);
}

TEST_F(PackageTest, DocumentCommandAsksForAZipNamedAfterTheDocument)
{
    CMainDoc doc(false);
    ASSERT_TRUE(doc.OnNewDocument());
    BuildProject(doc.GetProject());
    // The document has a path without having been saved; the entry name checked below comes from
    // it.
    doc.SetPathName(Path(QStringLiteral("holiday.ovt")));
    services.controls().savePath = Path(QStringLiteral("out/holiday.zip"));
    ASSERT_TRUE(doc.OnSavePackage());
    // The whole list is compared, so a second prompt would fail as well.
    EXPECT_EQ(services.controls().saveRequests,
              QStringList{QStringLiteral("zip|") + LoadUiText(kTextPackageFileType) + QStringLiteral("|zip")});
    CZipReader reader(Path(QStringLiteral("out/holiday.zip")));
    EXPECT_TRUE(reader.HasFile(QStringLiteral("holiday.ovt")));
    EXPECT_TRUE(services.msgBox().messages.empty());
}

TEST_F(PackageTest, PackagedStreamNamesMediaByPackagePaths)
{
    CProject project;
    BuildProject(project);
    const QString package = Path(QStringLiteral("out/p.zip"));
    // With no project path the entry is named after the text for an untitled document.
    ASSERT_TRUE(WriteProjectPackage(project, QString(), package));
    CZipReader reader(package);
    const QString entry = LoadUiText(kTextUntitled) + QStringLiteral(".ovt");
    ASSERT_TRUE(reader.HasFile(entry));
    // The buffer must have the entry's full size before the read, and the read must return that
    // same count.
    QByteArray stream(static_cast<qsizetype>(reader.GetFileSize(entry)), '\0');
    ASSERT_EQ(reader.ReadFile(entry, stream.data(), stream.size()), stream.size());
    // A document loaded from memory has no folder of its own to move the media to, so the package
    // paths stay visible just as they were written.
    const auto doc = CMainDoc::LoadDocumentFromMemory(stream.constData(), static_cast<std::size_t>(stream.size()));
    ASSERT_NE(doc, nullptr);
    // The flag described the stream; the document read from it is an ordinary project.
    EXPECT_FALSE(doc->IsPackaged());
    EXPECT_EQ(doc->GetSavedFolder(), QStringLiteral("Z:\\"));
    QStringList paths = MediaPaths(doc->GetProject());
    paths.sort();
    // missing.png is named here although the archive holds no such entry.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("Z:\\Files\\X_0.JPG"), QStringLiteral("Z:\\Files\\missing.png"),
                                  QStringLiteral("Z:\\Files\\song.mp3"), QStringLiteral("Z:\\Files\\x.jpg")}));
}

TEST_F(PackageTest, FailuresAreReportedAndLeaveNothingBehind)
{
    CProject project;
    BuildProject(project);

    // Cancelled: nothing asked further, nothing written.
    services.controls().savePath.clear();
    EXPECT_FALSE(SaveProjectPackage(project, QString(), QStringLiteral("zip"), QStringLiteral("Packages")));
    EXPECT_EQ(services.controls().saveRequests, QStringList{QStringLiteral("zip|Packages|zip")});
    EXPECT_TRUE(services.msgBox().messages.empty());

    struct Case {
        const char* label;
        QString path;
    };
    // A folder bearing the package's own name lets writing start in a usable place and blocks only
    // the final file.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out/taken.zip")));
    const Case cases[] = {
        {"missing folder", Path(QStringLiteral("nowhere/p.zip"))},
        {"a folder in the way", Path(QStringLiteral("out/taken.zip"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared for each case, so that exactly one message per failure can be required.
        services.msgBox().messages.clear();
        services.controls().savePath = c.path;
        EXPECT_FALSE(SaveProjectPackage(project, QString(), QStringLiteral("zip"), QStringLiteral("Packages")));
        ASSERT_EQ(services.msgBox().messages.size(), 1u);
        EXPECT_TRUE(services.msgBox().messages[0].text.contains(c.path));
        EXPECT_EQ(services.msgBox().messages[0].type, kMbIconError);
    }
    // QDir::Files leaves out the folder taken.zip, so an empty list means that no partial package
    // remains.
    EXPECT_EQ(QDir(Path(QStringLiteral("out"))).entryList(QDir::Files), QStringList());
    // The folder in the way must survive the failed attempt.
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("out/taken.zip"))).isDir());
}

TEST_F(PackageTest, NewPackageReplacesAnOldOneOnlyWhenComplete)
{
    CProject project;
    BuildProject(project);
    const QString package = Path(QStringLiteral("out/p.zip"));
    // The old content is no zip archive, so finding an entry afterwards proves that the file was
    // replaced.
    ASSERT_TRUE(WriteFile(package, QByteArray("old package")));
    services.controls().savePath = package;
    ASSERT_TRUE(SaveProjectPackage(project, QString(), QStringLiteral("zip"), QStringLiteral("Packages")));
    EXPECT_TRUE(services.msgBox().messages.empty());
    CZipReader reader(package);
    EXPECT_TRUE(reader.HasFile(QStringLiteral("Files/x.jpg")));
}

// ---------------------------------------------------------------------------------------------
// Album import

class ImportTest : public PackageTest {
protected:
    // A project file with two groups ("Trip" of two slides, "Party" of one).
    QString SaveSource()
    {
        // This function returns a value, so it can't use ASSERT, which needs a void function.
        EXPECT_TRUE(modeltest::WritePicture(Path(QStringLiteral("a/p.png")), 8, 8));
        CMainDoc writer(false);
        writer.OnNewDocument();
        CProject& project = writer.GetProject();
        // A new document already has one group with one album; these become "Trip", and only
        // "Party" is added.
        project.GetGroup(0)->SetName(QStringLiteral("Trip"));
        CAlbum* trip = project.GetAlbum(0);
        trip->AddItemSlide(CImage(Path(QStringLiteral("a/p.png"))));
        // The same picture twice makes two slides, so the counts 2 and 1 tell the groups apart.
        trip->AddItemSlide(CImage(Path(QStringLiteral("a/p.png"))));
        CAlbum* party = project.AddNewGroup(QStringLiteral("Party"))->GetAlbum(0);
        party->AddItemSlide(CImage(Path(QStringLiteral("a/p.png"))));
        const QString path = Path(QStringLiteral("source.ovt"));
        EXPECT_TRUE(writer.OnSaveDocument(path));
        return path;
    }

    // Counts change notices, to show that an import of several groups is announced once.
    class Counter : public IProjectListener {
    public:
        int changes = 0;
        void OnProjectChanged() override { ++changes; }
    };
};

TEST_F(ImportTest, ChosenAlbumsBecomeNewGroupsNamedLikeTheirOldGroups)
{
    const QString source = SaveSource();
    struct Case {
        const char* label;
        std::vector<bool> choice; // empty: cancel
        QStringList groups;       // the new groups
        std::vector<int> slides;
    };
    const Case cases[] = {
        {"all", {true, true}, {QStringLiteral("Trip"), QStringLiteral("Party")}, {2, 1}},
        {"second", {false, true}, {QStringLiteral("Party")}, {1}},
        {"cancel", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QStringList offered;
        // Set anew in each round, because it refers to that round's case and offered list.
        dialogs->selectSet = [&](CSelectSetBase& list) {
            for (const auto& item : list.Items()) {
                offered << item.text;
                EXPECT_TRUE(item.chosen);
            }
            EXPECT_FALSE(list.IsSingleChoice());
            // Cancel must return before the loop below, which would index an empty choice.
            if (c.choice.empty())
                return kIdCancel;
            // The choice needs one entry for each offered item, here two.
            for (std::size_t i = 0; i < list.Items().size(); ++i)
                list.Items()[i].chosen = c.choice[i];
            return kIdOk;
        };
        CProject target;
        // The target's own group sits at index 0, so imported groups start at 1. It is added
        // before the listener, so its creation isn't counted.
        target.AddNewGroupAlbum();
        Counter counter;
        target.AddListener(&counter);
        // The result is the number of groups added: {false, true} gives 1, cancelling gives 0.
        EXPECT_EQ(ImportAlbumsFromFile(target, source), static_cast<int>(c.groups.size()));
        EXPECT_EQ(offered, (QStringList{QStringLiteral("Trip"), QStringLiteral("Party")}));
        ASSERT_EQ(target.GetGroupCount(), 1 + c.groups.size());
        for (int i = 0; i < c.groups.size(); ++i) {
            const CAlbumGrp* group = target.GetGroup(i + 1);
            EXPECT_EQ(group->GetName(), c.groups[i]);
            ASSERT_EQ(group->GetAlbumCount(), 1);
            // The album must point to its new group, not to the one it had in the source project.
            EXPECT_EQ(group->GetAlbum(0)->GetGroup(), group);
            EXPECT_EQ(group->GetAlbum(0)->GetSlideCount(), c.slides[i]);
        }
        // One change for the whole import.
        EXPECT_EQ(counter.changes, c.groups.isEmpty() ? 0 : 1);
        EXPECT_TRUE(services.msgBox().messages.empty());
    }
}

TEST_F(ImportTest, UnreadableAndDamagedFilesAreReportedAndImportNothing)
{
    // The fake accepts whatever is offered, so an empty import comes from the file and not from a
    // cancelled choice.
    dialogs->selectSet = [](CSelectSetBase&) { return kIdOk; };
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("empty.ovt")), QByteArray()));
    // The literal is split after \x05 because the digits that follow would otherwise be read as
    // part of the escape. The length 12 drops the last of its 13 characters, so the data breaks
    // off early.
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("damaged.ovt")), QByteArray("\xBA\xBE\xFA\xCE\x05" "18.00\x02Z:", 12)));
    struct Case {
        const char* label;
        QString path;
    };
    const Case cases[] = {
        {"missing", Path(QStringLiteral("none.ovt"))},
        {"empty", Path(QStringLiteral("empty.ovt"))},
        {"damaged", Path(QStringLiteral("damaged.ovt"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        services.msgBox().messages.clear();
        CProject target;
        target.AddNewGroupAlbum();
        EXPECT_EQ(ImportAlbumsFromFile(target, c.path), 0);
        // The target keeps the one group it had.
        EXPECT_EQ(target.GetGroupCount(), 1);
        ASSERT_EQ(services.msgBox().messages.size(), 1u);
        EXPECT_TRUE(services.msgBox().messages[0].text.contains(c.path));
        EXPECT_EQ(services.msgBox().messages[0].type, kMbIconError);
    }
}

TEST_F(ImportTest, DocumentCommandBrowsesTheProjectFolderRemembersItAndRefreshesOnce)
{
    const QString source = SaveSource();
    dialogs->selectSet = [](CSelectSetBase&) { return kIdOk; };
    // Records the hints in order of arrival, so that full refreshes can be counted.
    struct View : IDocumentView {
        std::vector<int> hints;
        void OnDocumentUpdate(IDocumentView*, int hint, void*) override { hints.push_back(hint); }
    } view;
    CMainDoc doc(false);
    ASSERT_TRUE(doc.OnNewDocument());
    doc.AddView(&view);

    // Cancelled browse: nothing.
    EXPECT_EQ(doc.OnImportAlbums(), 0);
    EXPECT_TRUE(view.hints.empty());

    services.bars().chosen = QStringList{source};
    // Both source groups arrive, and with the new document's own group that makes three.
    EXPECT_EQ(doc.OnImportAlbums(), 2);
    EXPECT_EQ(services.bars().extensions, QStringList{QStringLiteral("ovt")});
    EXPECT_EQ(doc.GetProject().GetGroupCount(), 3);
    // Only the full refresh is counted; other hints may come as well.
    EXPECT_EQ(std::count(view.hints.begin(), view.hints.end(), CMainDoc::kHintAll), 1);
    QString remembered;
    ASSERT_TRUE(GetUserFolder(kUserProjects, remembered, true));
    // Both sides are resolved first, since a temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(remembered).canonicalPath(), QDir(dir.path()).canonicalPath());
    doc.RemoveView(&view);
}

} // namespace
