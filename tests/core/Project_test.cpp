/*
 * Exercises a project that owns groups, which own albums, which hold slides, through its public
 * calls. Tests build a small tree in memory, change it, and compare indices, names, notifications,
 * sizes or stored bytes with values worked out by hand. Ownership moves down the tree by
 * unique_ptr, while change messages climb from album to group to project listeners. Serialization
 * tests store a project to bytes and load them into a second one under a chosen version. Several
 * tests write application settings or set the global context, so a setting has to be written
 * before the code that reads it runs.
 */
#include "core/Project.h"

#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/Slide.h"
#include "tests/core/ArchiveTestClasses.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps a running total, so tests compare differences between two moments and not absolute counts.
struct CountingListener : IProjectListener {
    int calls = 0;
    void OnProjectChanged() override { ++calls; }
};

// Keeps the sender of each message, which shows whether a group reports itself or the album that
// changed.
struct RecordingItemListener : IProjItemListener {
    std::vector<CProjItem*> items;
    void OnItemChanged(CProjItem* item) override { items.push_back(item); }
};

// Builds the expected name from the same UI text that the model uses, so the tests hold for
// whatever wording that text has. With n = 2, the "%d" in the text becomes "2".
QString DefaultName(unsigned id, int n)
{
    return LoadUiText(id).replace("%d", QString::number(n));
}

// The suffix picks the item type, and the comparison is case-sensitive, so ".MP4" would give a
// picture. An empty path leaves a slide without items, which is enough where a test needs only a
// slide count or a duration.
CSlide MakeSlide(double display, double transition, const QString& path = QString())
{
    CSlide slide;
    slide.SetDisplayDuration(display);
    slide.SetTransitionDuration(transition);
    if (path.endsWith(".mp4"))
        slide.AddItem(CVideo(path));
    else if (!path.isEmpty())
        slide.AddItem(CImage(path));
    return slide;
}

// A project of groups holding albums with the given names.
void Fill(CProject& project, const std::vector<std::vector<QString>>& groups)
{
    // An empty inner list still adds a group, and the project then gives that group an album of
    // its own. Ownership moves into the tree here, so tests fetch their pointers from the project
    // afterwards.
    for (const auto& albums : groups) {
        auto group = std::make_unique<CAlbumGrp>();
        for (const QString& name : albums) {
            auto album = std::make_unique<CAlbum>();
            album->SetName(name);
            group->AddAlbum(std::move(album));
        }
        project.AddGroup(std::move(group));
    }
}

QByteArray Write(CProject& project)
{
    return StoredBytes(project);
}

// The version comes from the document and not from the bytes, so one byte array can be read as
// different versions. The document is declared before the archive that points to it and therefore
// outlives it. Exceptions from loading pass on to the caller.
void Read(CProject& project, const QByteArray& bytes, double version = kProjectVersion)
{
    FakeArchiveDocument doc;
    doc.version = version;
    CMemFile file(bytes.constData(), std::size_t(bytes.size()));
    CArchive ar(file, CArchive::load, &doc);
    project.Serialize(ar);
}

TEST(ProjectTest, DefaultNamesTakeTheFirstFreeNumber)
{
    const QString group1 = DefaultName(10304, 1);
    // If the text were missing, the expected names would be empty too and the comparisons below
    // would prove little, so the test stops here.
    ASSERT_FALSE(group1.isEmpty());
    CProject project;
    CAlbumGrp* first = project.AddNewGroup();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), group1);
    ASSERT_EQ(first->GetAlbumCount(), 1);
    EXPECT_EQ(first->GetAlbum(0)->GetName(), DefaultName(10338, 1));
    EXPECT_EQ(first->GetAlbum(0)->GetGroup(), first);

    // Numbers 1 and 2 are now taken in lower and upper case and 3 as it is, so the next free one
    // is 4 only if case is ignored. After the third group is renamed, 3 is the smallest gap and is
    // used again.
    first->SetName(DefaultName(10304, 1).toLower());
    project.AddNewGroup(DefaultName(10304, 2).toUpper());
    CAlbumGrp* third = project.AddNewGroup(DefaultName(10304, 3));
    EXPECT_EQ(project.AddNewGroup()->GetName(), DefaultName(10304, 4)); // case-insensitive
    third->SetName("Mine");
    EXPECT_EQ(project.AddNewGroup()->GetName(), DefaultName(10304, 3)); // freed by renaming
    // Five groups exist by now, yet this counter still says 1: default names come from a search
    // for a free name, not from the counter.
    EXPECT_EQ(project.GetNextGroupNumber(), 1);

    EXPECT_EQ(first->AddNewAlbum()->GetName(), DefaultName(10338, 2));
    EXPECT_EQ(first->AddNewAlbum("Named")->GetName(), "Named");

    // Adds a group and returns its album, which comes last in the project-wide order because the
    // new group is appended.
    CAlbum* album = project.AddNewGroupAlbum();
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(project.IndexOfAlbum(album), project.GetAlbumCount() - 1);
}

TEST(ProjectTest, ProjectWideAlbumIndices)
{
    CProject project;
    // Project-wide indices run through the groups in order: "a" is 0, "b" is 1, the album supplied
    // for the empty group is 2 and "c" is 3.
    Fill(project, {{"a", "b"}, {}, {"c"}});
    ASSERT_EQ(project.GetGroupCount(), 3);
    EXPECT_EQ(project.GetGroup(1)->GetAlbumCount(), 1); // an empty group gets an album
    EXPECT_EQ(project.GetAlbumCount(), 4);
    EXPECT_EQ(project.GetAlbum(3)->GetName(), "c");
    EXPECT_EQ(project.GetAlbum(4), nullptr);
    EXPECT_EQ(project.GetAlbum(-1), nullptr);
    EXPECT_EQ(project.GetGroup(3), nullptr);
    EXPECT_EQ(project.IndexOfAlbum(project.GetAlbum(2)), 2);

    EXPECT_EQ(project.GetCurrentAlbumIndex(), -1);
    // Selecting an album by pointer also selects its group: "c" sits in group 2 and has the
    // project-wide index 3.
    EXPECT_EQ(project.SetCurrentAlbum(project.GetAlbum(3)), 1);
    EXPECT_EQ(project.GetCurrentGroupIndex(), 2);
    EXPECT_EQ(project.GetCurrentAlbumIndex(), 3);
    // An album from outside the project is refused with 0, and the former selection is dropped
    // rather than kept.
    CAlbum foreign;
    EXPECT_EQ(project.SetCurrentAlbum(&foreign), 0);
    EXPECT_EQ(project.GetCurrentGroupIndex(), -1);
    EXPECT_EQ(project.GetCurrentAlbumIndex(), -1);

    EXPECT_EQ(project.GetGroup(0)->GetCurrentAlbum(), project.GetAlbum(0)); // none current: the first

    // Albums with slides.
    EXPECT_EQ(project.GetNextNonEmptyAlbum(nullptr), nullptr);
    // These slides have no items. An album counts as non-empty as soon as it holds a slide,
    // whatever the slide contains.
    project.GetAlbum(1)->AddSlide(MakeSlide(1, 1));
    project.GetAlbum(3)->AddSlide(MakeSlide(1, 1));
    // Null starts the walk at the beginning. It then goes from 1 to 3, passing the empty album 2
    // in the middle group, and ends with null after the last match. An album from elsewhere has no
    // place in the walk and gives null as well.
    EXPECT_EQ(project.GetNextNonEmptyAlbum(nullptr), project.GetAlbum(1));
    EXPECT_EQ(project.GetNextNonEmptyAlbum(project.GetAlbum(1)), project.GetAlbum(3));
    EXPECT_EQ(project.GetNextNonEmptyAlbum(project.GetAlbum(3)), nullptr);
    EXPECT_EQ(project.GetNextNonEmptyAlbum(&foreign), nullptr);
    CAlbumGrp* group = project.GetGroup(0);
    EXPECT_EQ(group->FindNonEmptyAlbum(0, false), project.GetAlbum(1));
    EXPECT_EQ(group->GetNextNonEmptyAlbum(project.GetAlbum(1), false), nullptr);
    // With wrapping on, the search goes round the group and comes back to the album it started
    // from, the only one there with slides.
    EXPECT_EQ(group->GetNextNonEmptyAlbum(project.GetAlbum(1), true), project.GetAlbum(1));
    EXPECT_EQ(group->GetSlideCount(), 1);
}

TEST(ProjectTest, CurrentIndexWhenAlbumsAndGroupsMoveOrGo)
{
    // Album removal and moves: {albums, current, operation, from, to, current after}.
    enum Op { remove, move };
    const struct {
        Op op;
        int current;
        int from;
        int to;
        int expected;
    } albumCases[] = {
        {remove, 2, 2, 0, 1},  // the current one goes: the one before becomes current
        {remove, 0, 0, 0, -1}, // the first and current one goes
        {remove, 2, 0, 0, 1},  // one before it goes: still the same album
        {remove, 1, 2, 0, 1},  // one after it goes
        {move, 2, 2, 0, 0},    // the current one moves: it stays current
        {move, 1, 2, 0, 1},    // another moves across it: the index stays
        {move, 1, 1, 1, 1},    // no move
        {move, 1, 1, 3, 1},    // out of range
    };
    for (const auto& c : albumCases) {
        CProject project;
        Fill(project, {{"a", "b", "c"}});
        CAlbumGrp* group = project.GetGroup(0);
        // Set by pointer but checked by index below, because removals and moves shift the
        // positions.
        group->SetCurrentAlbum(group->GetAlbum(c.current));
        if (c.op == remove) {
            EXPECT_EQ(group->RemoveAlbum(group->GetAlbum(c.from)), 1);
            EXPECT_EQ(group->GetAlbumCount(), 2);
        } else {
            // A move reports 1 only if it really happens: source and target differ and the target
            // lies within the three albums.
            EXPECT_EQ(group->MoveAlbum(c.from, c.to), c.from != c.to && c.to < 3 ? 1 : 0);
        }
        // Removal follows the album, but a move of another album leaves the index alone. With "b"
        // current at 1, moving "c" from 2 to 0 gives c, a, b, and index 1 now means "a".
        EXPECT_EQ(group->GetCurrentAlbumIndex(), c.expected) << c.op << ' ' << c.current << ' ' << c.from;
    }

    // Groups follow the same rules as albums. The row with source -1 checks that an invalid move
    // changes nothing, and removing the current group 0 gives -1 although two groups remain.
    const struct {
        Op op;
        int current;
        int from;
        int to;
        int expected;
    } groupCases[] = {
        {move, 2, 2, 0, 0},
        {move, 1, 2, 0, 1},
        {move, 0, 0, 2, 2},
        {move, 0, -1, 2, 0},
        {remove, 2, 2, 0, 1},  // the current group goes: the index stays on the list
        {remove, 0, 0, 0, -1},
        {remove, 2, 0, 0, 1},
        {remove, 0, 1, 0, 0},
    };
    for (const auto& c : groupCases) {
        CProject project;
        Fill(project, {{"a"}, {"b"}, {"c"}});
        // Both levels get a selection, the project's group and the group's own album, so that the
        // album index below has something to resolve.
        project.SetCurrentAlbum(project.GetGroup(c.current)->GetAlbum(0));
        project.GetGroup(c.current)->SetCurrentAlbum(project.GetGroup(c.current)->GetAlbum(0));
        if (c.op == remove)
            EXPECT_EQ(project.RemoveGroup(project.GetGroup(c.from)), 1);
        else
            project.MoveGroup(c.from, c.to);
        EXPECT_EQ(project.GetCurrentGroupIndex(), c.expected) << c.op << ' ' << c.current << ' ' << c.from;
        // The current album index never reads a group that is gone.
        const int album = project.GetCurrentAlbumIndex();
        EXPECT_TRUE(album >= -1 && album < project.GetAlbumCount());
    }

    CProject project;
    Fill(project, {{"a"}});
    // Never added to the project, so removal must report 0. The object lives on the stack and must
    // not be deleted by the project.
    CAlbumGrp stray;
    EXPECT_EQ(project.RemoveGroup(&stray), 0);
    EXPECT_EQ(project.RemoveGroup(nullptr), 0);
    EXPECT_EQ(project.GetGroup(0)->RemoveAlbum(nullptr), 0);
}

TEST(ProjectTest, DetachingUnlinks)
{
    CProject project;
    Fill(project, {{"a", "b"}, {"c"}});
    CAlbumGrp* group = project.GetGroup(0);
    // Ownership returns to the caller. A second detach of the same album has to give null, or two
    // unique_ptrs would own one object.
    std::unique_ptr<CAlbum> b = group->DetachAlbum(group->GetAlbum(1));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(group->GetAlbumCount(), 1);
    EXPECT_EQ(group->DetachAlbum(b.get()), nullptr);

    CAlbumGrp::AlbumList albums = group->DetachAllAlbums();
    ASSERT_EQ(albums.size(), 1u);
    // Both back pointers must be cleared, since the album can now outlive the group they pointed
    // to.
    EXPECT_EQ(albums[0]->GetGroup(), nullptr);
    EXPECT_EQ(albums[0]->GetListener(), nullptr);

    CProject::GroupList groups = project.DetachAllGroups();
    // The first group has lost all its albums by now but is still counted; emptying a group does
    // not remove it.
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->GetListener(), nullptr);
    EXPECT_EQ(project.GetGroupCount(), 0);
    EXPECT_EQ(project.GetCurrentGroupIndex(), -1);
}

TEST(ProjectTest, ChangesClimbToTheProjectListeners)
{
    CProject project;
    CountingListener listener;
    project.AddListener(&listener);
    // Adding the same listener twice must register it once; otherwise the counts below would
    // double.
    project.AddListener(&listener);
    int before = 0;
    // Returns the notifications since the last query and moves the mark forward, so an expectation
    // covers just the steps between two queries.
    auto calls = [&] {
        const int n = listener.calls - before;
        before = listener.calls;
        return n;
    };

    // A new group with its first album is one change.
    CAlbumGrp* group = project.AddNewGroup();
    EXPECT_EQ(calls(), 1);
    CAlbum* album = group->GetAlbum(0);
    album->NotifyChanged();
    EXPECT_EQ(calls(), 1);
    project.GetBurnInfo()->NotifyChanged();
    project.GetMenu()->NotifyChanged();
    EXPECT_EQ(calls(), 2);
    group->AddNewAlbum();
    group->MoveAlbum(0, 1);
    // After the move the order is new album, old album, so index 0 removes the new one and the
    // pointer in `album` stays valid for the later steps.
    group->RemoveAlbum(group->GetAlbum(0)); // the new one
    ASSERT_EQ(group->GetAlbum(0), album);
    EXPECT_EQ(calls(), 3);

    // The group passes a change on as its own.
    RecordingItemListener parent;
    CAlbumGrp loose;
    loose.SetListener(&parent);
    CAlbum* inner = loose.AddNewAlbum();
    inner->NotifyChanged();
    // The first message comes from adding the album, the second from the album's own notification.
    // The second names the group as sender, not the inner album.
    ASSERT_EQ(parent.items.size(), 2u);
    EXPECT_EQ(parent.items[1], &loose);

    // Suspended: one notification for several changes, none without a change.
    project.SuspendNotifications();
    album->NotifyChanged();
    group->AddNewAlbum();
    project.AddNewGroup();
    project.MoveGroup(0, 1);
    EXPECT_EQ(calls(), 0);
    // Four changes were held back, and resuming delivers them as a single call.
    project.ResumeNotifications();
    EXPECT_EQ(calls(), 1);
    project.SuspendNotifications();
    project.ResumeNotifications();
    EXPECT_EQ(calls(), 0);

    // Operations that do not notify.
    project.RemoveGroup(group);
    project.SetSubtitleColor(0x123456);
    project.GetGroup(0)->SetName("x");
    project.GetGroup(0)->DeleteAllAlbums();
    project.MoveGroup(0, 0);
    // Code that makes one of these changes and wants the listeners to know has to notify them
    // itself.
    EXPECT_EQ(calls(), 0);
}

TEST(ProjectTest, RoundTripOfAWholeProject)
{
    // Written before the project is created, because the constructor takes the subtitle colour
    // from this setting.
    ASSERT_TRUE(WriteSettingInt("SubClr", 0x00FF00));
    CProject project;
    EXPECT_EQ(project.GetSubtitleColor(), 0x00FF00u);
    Fill(project, {{"Spring", "Summer"}, {"Winter"}});
    CAlbumGrp* first = project.GetGroup(0);
    CAlbumGrp* second = project.GetGroup(1);
    first->SetName("Year");
    second->SetName("Cold");
    first->SetMenuPicture("/p/year.png");
    // The title is passed by pointer, so it needs a named string.
    const QString title = "Our year";
    second->SetMenuTitle(&title);
    second->SetLoop(5);
    first->AddNewAlbum(); // advances nothing, but stores the group's counter
    CAlbum* summer = first->GetAlbum(1);
    summer->AddSlide(MakeSlide(3.0, 1.0, "/p/sun.jpg"));
    summer->AddSlide(MakeSlide(5.0, 2.0, "/p/sea.mp4"));
    CMusicFile music;
    music.SetPath("/m/song.mp3", true);
    summer->InsertMusic(music);
    summer->SetMusicVolume(80);
    // Makes group 0 and album 1 current, and both indices must survive the round trip.
    project.SetCurrentAlbum(summer);
    project.SetSubtitleOutlineColor(0x0000FF);
    project.GetBurnInfo()->SetOutputFolder("/out/show");

    const QByteArray bytes = Write(project);
    CProject read;
    Read(read, bytes);

    ASSERT_EQ(read.GetGroupCount(), 2);
    EXPECT_EQ(read.GetCurrentGroupIndex(), 0);
    EXPECT_EQ(read.GetCurrentAlbumIndex(), 1);
    EXPECT_EQ(read.GetSubtitleColor(), 0x00FF00u);
    EXPECT_EQ(read.GetSubtitleOutlineColor(), 0x0000FFu);
    // The folder was set without a trailing slash and is returned with one.
    EXPECT_EQ(read.GetBurnInfo()->GetOutputFolder(), "/out/show/");
    for (int g = 0; g < 2; ++g) {
        const CAlbumGrp* a = project.GetGroup(g);
        const CAlbumGrp* b = read.GetGroup(g);
        EXPECT_EQ(b->GetListener(), &read);
        EXPECT_EQ(b->GetName(), a->GetName());
        // These flags tell whether a title or picture is the group's own or a fallback. They are
        // compared as well, since a fallback written out as an own value would return the same
        // text.
        int ownA = 0;
        int ownB = 0;
        EXPECT_EQ(b->GetMenuTitle(&ownB), a->GetMenuTitle(&ownA));
        EXPECT_EQ(ownB, ownA);
        EXPECT_EQ(b->GetMenuPicture(&ownB), a->GetMenuPicture(&ownA));
        EXPECT_EQ(ownB, ownA);
        EXPECT_EQ(b->GetLoop(), a->GetLoop());
        EXPECT_EQ(b->GetNextAlbumNumber(), a->GetNextAlbumNumber());
        EXPECT_EQ(b->GetCurrentAlbumIndex(), a->GetCurrentAlbumIndex());
        ASSERT_EQ(b->GetAlbumCount(), a->GetAlbumCount());
        for (int i = 0; i < a->GetAlbumCount(); ++i) {
            const CAlbum* x = a->GetAlbum(i);
            const CAlbum* y = b->GetAlbum(i);
            // Parent and listener must be the group that was read, not the source's group.
            EXPECT_EQ(y->GetGroup(), b);
            EXPECT_EQ(y->GetListener(), b);
            EXPECT_EQ(y->GetName(), x->GetName());
            EXPECT_EQ(y->GetSlideCount(), x->GetSlideCount());
            EXPECT_DOUBLE_EQ(y->GetDuration(), x->GetDuration());
            EXPECT_EQ(y->GetMusicCount(), x->GetMusicCount());
            EXPECT_EQ(y->GetMusicVolume(), x->GetMusicVolume());
            EXPECT_EQ(y->GetMenuPicture(), x->GetMenuPicture());
        }
    }
    const CAlbum* readSummer = read.GetAlbum(1);
    EXPECT_EQ(readSummer->GetMusicList().front().GetPath(), "/m/song.mp3");
    EXPECT_EQ(readSummer->GetSlide(1)->GetMainItem()->GetKind(), CAlbumItem::kindVideo);
    // Storing the copy again has to give identical bytes, which also covers stored fields that the
    // comparisons above leave out.
    EXPECT_EQ(Write(read), bytes);

    // Later changes in the read groups reach the project's listeners.
    CountingListener listener;
    read.AddListener(&listener);
    // Index 2 is the album added to the first group after "Spring" and "Summer".
    read.GetAlbum(2)->NotifyChanged();
    EXPECT_EQ(listener.calls, 1);
}

TEST(ProjectTest, DamagedStreamsThrow)
{
    CProject project;
    Fill(project, {{"a", "b"}, {"c"}});
    project.GetAlbum(0)->AddSlide(MakeSlide(1, 1, "/p/a.jpg"));
    const QByteArray bytes = Write(project);
    // The cuts fall at nothing at all, early in the stream, after a third and just before the last
    // byte. A short stream must end in the end-of-file cause, never in a half-read project that
    // looks complete.
    for (qsizetype cut : {qsizetype(0), qsizetype(6), bytes.size() / 3, bytes.size() - 1}) {
        CProject read;
        try {
            Read(read, bytes.left(cut));
            ADD_FAILURE() << cut;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::endOfFile) << cut;
        }
    }
    // One version below and one above the accepted range. The bytes themselves are intact, so the
    // refusal comes from the version alone.
    for (double version : {0.0, 19.0}) {
        CProject read;
        try {
            Read(read, bytes, version);
            ADD_FAILURE() << version;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::badSchema) << version;
        }
    }
    // A current group index outside the list reads as none.
    QByteArray bad = bytes;
    // Byte 4 belongs to the stored index, and the changed value matches neither of the two groups.
    // Loading carries on with -1 instead of throwing.
    bad[4] = char(9);
    CProject read;
    Read(read, bad);
    EXPECT_EQ(read.GetCurrentGroupIndex(), -1);
    EXPECT_EQ(read.GetCurrentAlbumIndex(), -1);
}

TEST(ProjectTest, ClearKeepsListeners)
{
    CProject project;
    CountingListener listener;
    project.AddListener(&listener);
    Fill(project, {{"a"}, {"b"}});
    project.SetCurrentAlbum(project.GetAlbum(1));
    project.GetBurnInfo()->SetOutputFolder("/out");
    project.SetSubtitleColor(1);
    project.Clear();
    EXPECT_EQ(project.GetGroupCount(), 0);
    EXPECT_EQ(project.GetCurrentGroupIndex(), -1);
    EXPECT_EQ(project.GetSubtitleColor(), 0xFFFFFFu);
    // The flag is set when the folder is a default, which shows that the folder set above is gone
    // without knowing the default path.
    int isDefault = 0;
    project.GetBurnInfo()->GetOutputFolder(&isDefault);
    EXPECT_EQ(isDefault, 1);
    // Counted after clearing, so that just the new group's notification can raise the number.
    const int before = listener.calls;
    project.AddNewGroup();
    EXPECT_GT(listener.calls, before);
}

TEST(ProjectTest, DiscUsageEstimate)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("pic.jpg");
    const QString video = dir.filePath("clip.mp4");
    // The sizes test the rounding to units of 2048 bytes: 2049 bytes need 2 units, and 4096 bytes
    // fill exactly 2.
    for (const auto& [path, size] : {std::pair{picture, 2049}, std::pair{video, 4096}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }

    CProject project;
    EXPECT_EQ(project.EstimateDiscUsage(0), 0);
    ASSERT_TRUE(WriteSettingString("Prelude", picture));
    // Keeps the prelude out of the first estimates although its path is set.
    ASSERT_TRUE(WriteSettingInt("HasPrelude", 0));
    EXPECT_EQ(project.EstimateDiscUsage(2), 0);

    Fill(project, {{"a"}});
    CAlbum* album = project.GetAlbum(0);
    // The album's closing transition adds 2 s to the slide's 2 s display and 2 s transition, which
    // makes 6 s.
    const double end = 2.0;
    album->SetTransition(nullptr, &end);
    album->AddSlide(MakeSlide(2.0, 2.0, picture));
    // VCD: 6 s at 145630 bytes/s.
    EXPECT_EQ(project.EstimateDiscUsage(0), 426);
    EXPECT_EQ(project.EstimateDiscUsage(1), 426 + 2);
    album->AddSlide(MakeSlide(0.0, 0.0, video)); // no time, only its file
    EXPECT_EQ(project.EstimateDiscUsage(1), 426 + 2);
    EXPECT_EQ(project.EstimateDiscUsage(2), 426 + 2 + 2);
    // A file that does not exist adds nothing and does not make the estimate fail.
    album->AddSlide(MakeSlide(0.0, 0.0, dir.filePath("gone.jpg")));
    EXPECT_EQ(project.EstimateDiscUsage(2), 426 + 2 + 2);

    // The prelude counts when switched on.
    ASSERT_TRUE(WriteSettingInt("HasPrelude", 1));
    std::unique_ptr<CAlbum> prelude = CProject::GetPreludeAlbum();
    ASSERT_NE(prelude, nullptr);
    EXPECT_EQ(prelude->GetName(), LoadUiText(10143));
    const int rate = CProject::GetStreamRate(0, 1, 0, 0, 0);
    // Rounds the duration to whole seconds, then the bytes, and cuts the division by 2048. The
    // prelude is converted apart from the album, so its units are simply added to 426.
    const int preludeUnits = int((double(rate) * int(prelude->GetDuration() + 0.5) + 0.5) / 2048);
    EXPECT_EQ(project.EstimateDiscUsage(0), 426 + preludeUnits);
    // With this path no prelude album is made, so the last estimate can be compared with 426
    // although the switch is still on.
    ASSERT_TRUE(WriteSettingString("Prelude", dir.filePath("notes.txt")));
    EXPECT_EQ(CProject::GetPreludeAlbum(), nullptr);

    // Background music raises the album's rate.
    CMusicFile silence(QString{});
    album->InsertMusic(silence);
    EXPECT_GT(project.EstimateDiscUsage(0), 426);
}

TEST(ProjectTest, ModelHooksServeTheApplicationContext)
{
    InstallAppModelHooks();
    CProject project;
    Fill(project, {{"a"}, {"b", "c"}});
    // The context holds a plain pointer to this local project, so it is reset at the end of the
    // test, before the project is destroyed.
    GetAppContext().SetProject(&project);
    EXPECT_EQ(GetCurrentAlbum(), nullptr);
    project.SetCurrentAlbum(project.GetAlbum(2));
    EXPECT_EQ(GetCurrentAlbum(), project.GetAlbum(2));
    IAppModelHooks* hooks = GetAppContext().GetModelHooks();
    ASSERT_NE(hooks, nullptr);
    // "c" is album 1 of group 1, and one album lies before that group, so its project-wide index
    // is 2.
    EXPECT_EQ(hooks->GetCurrentAlbumIndex(project), 2);
    EXPECT_EQ(hooks->GetAlbum(project, 1), project.GetAlbum(1));
    GetAppContext().SetProject(nullptr);
}

TEST(ProjectTest, MenuSourceFollowsGroupsAndAlbums)
{
    CProject project;
    Fill(project, {{"a"}, {"b", "c"}});
    IMenuSource& source = project;
    EXPECT_EQ(source.GetGroupCount(), 2);
    EXPECT_EQ(source.GetAlbumCount(1), 2);
    EXPECT_EQ(source.GetFirstAlbumIndex(1), 1);
    int group = -1;
    int album = -1;
    // Splits a project-wide index into group and position: group 1 starts at index 1, so 2 becomes
    // position 2 - 1 = 1. Index 3 is past the end and is refused.
    EXPECT_TRUE(source.FindAlbum(2, &group, &album));
    EXPECT_EQ(group, 1);
    EXPECT_EQ(album, 1);
    EXPECT_FALSE(source.FindAlbum(3, &group, &album));
    source.SetAlbumMenuTitle(1, 1, "Title C");
    EXPECT_EQ(source.GetAlbumMenuTitle(1, 1), "Title C");
    EXPECT_FALSE(source.AlbumHasSlides(1, 1));
    project.GetAlbum(2)->AddSlide(MakeSlide(1, 1, "/p/c.jpg"));
    EXPECT_TRUE(source.GroupHasSlides(1));
    // The group has no picture of its own here and takes the one from its first slide.
    EXPECT_EQ(source.GetGroupMenuPicture(1), "/p/c.jpg");
    // An index without a group gives an empty name.
    EXPECT_EQ(source.GetGroupName(5), QString());
}

} // namespace
