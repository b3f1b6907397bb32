/*
 * Tests the slide list's rules without a list control: a fake list keeps its items in a plain
 * container, and the document tied to it records the hints that views receive. The tests write
 * real files into a temporary folder, put them into the list and compare its items with the album,
 * which follows when the list commits. Show() loads the list from the album, so album slides a
 * test starts with have to be added before it. Thumbnails and messages about unreadable files come
 * from later work, so those tests wait for them. The report text and the thumbnail decoration are
 * plain functions and are tested without the fixture.
 */
#include "app/PanelMainList.h"

#include "AppTestSupport.h"
#include "FakeSlideList.h"
#include "app/MainView.h"
#include "app/ShellServices.h"
#include "controls/CtrlMenu.h"
#include "core/Album.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "media/AnyDecoder.h"
#include "tests/core/ModelTestSupport.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QDialog>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <gtest/gtest.h>

using apptest::FakeSlideList;
using apptest::ListDocument;

namespace {

// The member order matters: `doc` is built on `list`, so the list has to exist first and is
// destroyed after it. The folder is declared before both and therefore still exists while they
// shut down.
class SlideListTest : public ::testing::Test {
protected:
    // The name may hold a sub-folder such as "Trip/cover.png", but that folder must have been made
    // before. The path comes back even if writing failed, since EXPECT_TRUE does not end the call.
    QString Picture(const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(modeltest::WritePicture(path, 64, 48));
        return path;
    }
    // The content is the same whatever the suffix, so "broken.jpg" makes a file that has a
    // picture's name and no picture in it. The QFile closes when the function returns, so the text
    // is on disk before a test uses the path.
    QString Text(const QString& name)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        return file.fileName();
    }
    // The list showing the document's album.
    void Show() { list.OnUpdate(kHintReload, nullptr); }

    QTemporaryDir dir;
    FakeSlideList list;
    ListDocument doc{list};
};

} // namespace

TEST_F(SlideListTest, FilesBecomeSlidesAndOthersAreRefused)
{
    Show();
    // A value that AddFile would not return, so that the 0 below shows that it was written.
    int index = -7;
    EXPECT_TRUE(list.AddFile(Picture("a.png"), -1, false, &index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list.items[0].name, "a.png");
    EXPECT_FALSE(list.items[0].type.isEmpty());
    EXPECT_EQ(list.items[0].image, kImagePending);
    // The cast matters for the comparison: the address of the list's ISlideContainer part may
    // differ from the address of the list itself.
    EXPECT_EQ(list.items[0].slide->GetContainer(), static_cast<ISlideContainer*>(&list));

    EXPECT_FALSE(list.AddFile(dir.path(), -1, false));            // a folder
    EXPECT_FALSE(list.AddFile(Text("notes.txt"), -1, false));      // another type
    EXPECT_FALSE(list.AddFile(dir.filePath("gone.jpg"), -1, false)); // no such file
    EXPECT_EQ(list.GetCount(), 1);

    // Index 0 puts the file in front, where -1 appended the first one. The capital suffix also
    // shows that the type check ignores case.
    EXPECT_TRUE(list.AddFile(Picture("b.PNG"), 0, false));
    EXPECT_EQ(list.Paths(), (QStringList{dir.filePath("b.PNG"), dir.filePath("a.png")}));
    // Nothing reached the album without a commit.
    EXPECT_EQ(doc.Album()->GetSlideCount(), 0);
}

TEST_F(SlideListTest, VideoSlidesPlayThroughTheirTransitions)
{
    const QString video = dir.filePath("clip.avi");
    if (!modeltest::WriteVideo(video, 5.0, false))
        GTEST_SKIP() << "no ffmpeg tool";
    // Stands in for the transition of a following slide when the video goes to the end of the
    // list.
    WriteSettingInt(QStringLiteral("EffDelay"), 2);
    ConfigureDecoders();
    Show();
    auto next = std::make_unique<CSlide>();
    next->SetTransitionDuration(4.0);
    ASSERT_TRUE(list.AddSlide(std::move(next), -1, false));

    // The display time is the video's 5 s less its own transition and the next one. Before the 4 s
    // slide, 5 - 2 - 4 = -1 becomes 0 and 5 - 0.5 - 4 leaves 0.5. At the end, 5 - 1 - 2 leaves 2.
    // The list holds one slide, so index 1 is the end just as -1 is.
    struct Case {
        double own;
        int index;
        double display;
    };
    // 5 s of video: before a slide with a 4 s transition nothing is left (not below 0); at
    // the end the following transition is "EffDelay".
    for (const Case& c : {Case{2.0, 0, 0.0}, Case{0.5, 0, 0.5}, Case{1.0, -1, 2.0}, Case{1.0, 1, 2.0}}) {
        CSlide slide;
        slide.AddItem(CVideo(video));
        slide.SetTransitionDuration(c.own);
        // 9 s is none of the expected results, so a call that left the duration alone would fail
        // each case.
        slide.SetDisplayDuration(9.0);
        list.FitVideoDuration(slide, c.index);
        double display = 0.0;
        slide.GetDurations(&display, nullptr, nullptr);
        EXPECT_NEAR(display, c.display, 0.05) << c.own << " " << c.index;
    }
    // Pictures keep their duration.
    CSlide picture;
    picture.AddItem(CImage(Picture("p.png")));
    picture.SetDisplayDuration(7.0);
    list.FitVideoDuration(picture, -1);
    double display = 0.0;
    picture.GetDurations(&display, nullptr, nullptr);
    EXPECT_EQ(display, 7.0);
}

TEST_F(SlideListTest, CommitWritesClonesAndTellsTheViewsOnce)
{
    Show();
    list.AddFile(Picture("a.png"), -1, false);
    list.AddEmptySlide(-1, false);
    list.AddFile(Picture("c.png"), -1, false);
    // Adding without a commit may have left hints behind; from here the record holds what Commit
    // causes.
    doc.hints.clear();
    const int undoBefore = doc.document.GetUndoCount();
    list.Commit();
    CAlbum* album = doc.Album();
    ASSERT_EQ(album->GetSlideCount(), 3);
    EXPECT_EQ(album->GetSlide(0)->GetFilePath(), dir.filePath("a.png"));
    EXPECT_TRUE(album->GetSlide(1)->GetFilePath().isEmpty());
    EXPECT_EQ(album->GetSlide(2)->GetFilePath(), dir.filePath("c.png"));
    // The album's copies are its own.
    EXPECT_NE(album->GetSlide(0), list.items[0].slide);
    EXPECT_EQ(doc.hints, std::vector<int>{kHintSlides});
    EXPECT_TRUE(doc.document.IsModified());
    // The undo history has a limit. While there is room a commit adds one step; once it holds
    // GetLevels() + 1 entries the count stays there, which is what std::min allows for.
    EXPECT_EQ(doc.document.GetUndoCount(), std::min(undoBefore + 1, doc.document.GetLevels() + 1));
    // The hint the list sent itself does not reload it.
    EXPECT_EQ(list.items[0].slide->GetFilePath(), dir.filePath("a.png"));
}

// The list writes its whole content back on a commit, so a slide skipped while loading would be
// lost from the album. The missing file must therefore still become an item, as must the slide
// without any media.
TEST_F(SlideListTest, ReloadKeepsSlidesWhoseMediaAreOffline)
{
    CAlbum* album = doc.Album();
    CSlide offline;
    offline.AddItem(CImage(dir.filePath("unplugged/holiday.jpg")));
    album->AddSlide(offline);
    album->AddSlide(CSlide());
    Show();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.items[0].name, "holiday.jpg");
    list.Commit();
    EXPECT_EQ(album->GetSlideCount(), 2);
    EXPECT_EQ(album->GetSlide(0)->GetFilePath(), dir.filePath("unplugged/holiday.jpg"));
}

TEST_F(SlideListTest, DeleteSelectedCommitsWhatRemains)
{
    Show();
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        list.AddFile(Picture(name), -1, false);
    list.Commit();
    // Items 1 and 3 of a, b, c, d go, which leaves a and c. DeleteSelected commits by itself: the
    // album has two slides below without a call to Commit.
    list.Select({1, 3});
    list.DeleteSelected();
    EXPECT_EQ(list.Paths(), (QStringList{dir.filePath("a.png"), dir.filePath("c.png")}));
    EXPECT_EQ(doc.Album()->GetSlideCount(), 2);
    // Nothing selected: nothing changes.
    list.Select({});
    doc.hints.clear();
    list.DeleteSelected();
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(doc.hints.empty());
}

TEST_F(SlideListTest, FolderTreeMakesOneGroupPerFolderWithMedia)
{
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("Trip/Day 1"));
    ASSERT_TRUE(root.mkpath("Trip/Empty"));
    // The spaces around the name belong to the folder on disk and are gone from the group's name.
    // The leading one also sorts before the "D" of "Day 1", which fits the order of the groups
    // checked below.
    ASSERT_TRUE(root.mkpath("Trip/ Day 2 "));
    Picture("Trip/cover.png");
    Picture("Trip/Day 1/a.png");
    Picture("Trip/Day 1/b.png");
    Text("Trip/Empty/readme.txt");
    Picture("Trip/ Day 2 /c.jpg");
    // A link back up the tree ends instead of going round.
    ASSERT_TRUE(QFile::link(root.filePath("Trip"), root.filePath("Trip/Day 1/loop")));
    Show();
    const int groupsBefore = doc.document.GetProject().GetGroupCount();
    // Four files count: the cover, two in "Day 1" and one in "Day 2". They make three groups,
    // because "Empty" holds no media and gets none, and the link adds nothing a second time.
    EXPECT_EQ(list.AddFolder(root.filePath("Trip"), 0, true, true), 4);
    CProject& project = doc.document.GetProject();
    ASSERT_EQ(project.GetGroupCount(), groupsBefore + 3);
    EXPECT_EQ(project.GetGroup(groupsBefore)->GetName(), "Trip");
    EXPECT_EQ(project.GetGroup(groupsBefore + 1)->GetName(), "Day 2");
    EXPECT_EQ(project.GetGroup(groupsBefore + 2)->GetName(), "Day 1");
    EXPECT_EQ(project.GetGroup(groupsBefore + 2)->GetAlbum(0)->GetSlideCount(), 2);
    EXPECT_EQ(project.GetGroup(groupsBefore)->GetAlbum(0)->GetSlideCount(), 1);
    // The last group made is the current one, and the list shows it.
    EXPECT_EQ(list.GetAlbum(), project.GetGroup(groupsBefore + 2)->GetAlbum(0));
    EXPECT_EQ(list.GetCount(), 2);

    // Without sub-folders: the files of the folder into the list.
    list.OnUpdate(kHintReload, nullptr);
    // The list already shows the two slides of "Day 1", so the same two files appended make four.
    // The link inside that folder is not followed here, as sub-folders are turned off.
    EXPECT_EQ(list.AddFolder(root.filePath("Trip/Day 1"), -1, false, false), 2);
    EXPECT_EQ(list.GetCount(), 4);
}

TEST_F(SlideListTest, ThumbnailsArriveFromTheWorker)
{
    Show();
    for (const char* name : {"a.png", "b.png", "c.png"})
        list.AddFile(Picture(name), -1, false);
    list.AddEmptySlide(-1, false);
    // AddFile takes the file for its suffix; that there is no picture in it shows when the worker
    // tries to read it.
    list.AddFile(Text("broken.jpg"), -1, false);
    list.RefreshThumbnails(true, true);
    ASSERT_NE(list.images, nullptr);
    EXPECT_EQ(list.items[3].image, kImageNoMedia);
    // The broken file gets no thumbnail number, so the wait for item 4 ends when it is no longer
    // pending. Item 3 has nothing to load and was settled before the wait.
    ASSERT_TRUE(apptest::WaitFor([&] {
        return list.items[0].image >= kFirstThumbImage && list.items[1].image >= kFirstThumbImage &&
               list.items[2].image >= kFirstThumbImage && list.items[4].image != kImagePending;
    }));
    EXPECT_EQ(list.items[4].image, kImageNoThumb);
    const QImage thumb = list.images->Image(list.items[0].image);
    EXPECT_EQ(thumb.size(), QSize(kThumbSize, kThumbSize));
    // The fixed images come first.
    EXPECT_EQ(list.images->Image(kImageSlot).size(), QSize(kThumbSize, kThumbSize));
}

// Slides that show one file alike share one thumbnail image: 10,000 of them held one each.
TEST_F(SlideListTest, SlidesOfOneFileShareOneThumbnail)
{
    Show();
    const QString shared = Picture(QStringLiteral("shared.png"));
    for (int i = 0; i < 4; ++i)
        list.AddFile(shared, -1, false);
    list.AddFile(Picture(QStringLiteral("other.png")), -1, false);
    // A quarter turn on the fourth slide: the same file, but no longer the same thumbnail.
    list.items[3].slide->GetItem(0)->m_rotation = 1;
    list.RefreshThumbnails(true, true);
    ASSERT_TRUE(apptest::WaitFor([&] {
        for (const auto& item : list.items)
            if (item.image < kFirstThumbImage)
                return false;
        return true;
    }));
    // Compares addresses, not colours. Copies of a QImage share one pixel buffer until one is
    // changed, so equal pointers mean that both slides use the same stored image, while equal
    // pictures held twice would differ here.
    const auto pixels = [&](int slide) { return list.images->Image(list.items[std::size_t(slide)].image).constBits(); };
    EXPECT_EQ(pixels(1), pixels(0));
    EXPECT_EQ(pixels(2), pixels(0));
    // Turned, or of another file, it has an image of its own.
    EXPECT_NE(pixels(3), pixels(0));
    EXPECT_NE(pixels(4), pixels(0));
    EXPECT_NE(list.images->Image(list.items[3].image), list.images->Image(list.items[0].image));
}

// A pasted file ends in one of four ways: good, taken but unreadable, missing, or refused for its
// type. The first two become slides, so 1 + 4 gives the five counted below. The other two leave no
// slide and appear in the message.
TEST_F(SlideListTest, PastedFilesThatCannotBeReadOrTakenOrAreNotThereAreToldInOneMessage)
{
    Show();
    const QString good = Picture("good.png");
    QFile whole(good);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    auto write = [&](const char* name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    QByteArray noise(4096, 0);
    // A fixed formula instead of random bytes, so each run sees the same file: byte 0 is 13, and
    // byte 1 is (7919 + 13) % 251 = 151.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    // These have suffixes the list accepts, so the failure comes when the content is read.
    const QStringList unreadable{write("empty.jpg", {}), write("noise.png", noise), write("cut.png", bytes.left(80)),
                                 write("drawing.wmf", noise.left(512))};
    const QStringList refused{Text("notes.txt"), write("song.xyz", noise.left(64))};
    // A link to nothing, and a name of a file since moved away.
    const QStringList missing{dir.filePath("link.jpg"), dir.filePath("moved.txt")};
    // The link exists while its target does not. "moved.txt" shows the order of the checks: it is
    // reported as missing, although its type would be refused as well.
    ASSERT_TRUE(QFile::link(dir.filePath("deleted.jpg"), missing[0]));
    QList<QUrl> urls;
    for (const QString& path : QStringList{good} + unreadable + missing + refused)
        urls << QUrl::fromLocalFile(path);
    // The clipboard takes ownership in setMimeData, so the object is not deleted here.
    auto* data = new QMimeData;
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);

    apptest::BoxAnswerer box(IDOK);
    list.Paste();
    // Every file that could be taken is a slide; the message comes once they were read.
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(doc.Album()->GetSlideCount(), 5);
    ASSERT_TRUE(apptest::WaitFor([&] { return !box.texts.empty(); }));
    SlideFileReport expected;
    expected.unreadable = unreadable;
    expected.missing = missing;
    expected.refused = refused;
    EXPECT_EQ(box.texts.front(), SlideFileReportText(expected));
    EXPECT_FALSE(box.texts.front().contains(QStringLiteral("good.png")));
    for (const QString& path : unreadable + missing + refused)
        EXPECT_TRUE(box.texts.front().contains(path)) << path.toStdString();

    // Good files alone: no word.
    data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(Picture("fine.png"))});
    QGuiApplication::clipboard()->setMimeData(data);
    list.Paste();
    // That no message comes cannot be waited for as an event, so the test gives one 300 ms to
    // appear. The count stays at the 1 of the first paste.
    QTest::qWait(300);
    EXPECT_EQ(box.texts.size(), 1u);
}

TEST(SlideFileReport, LongListsNameTheFirstFilesAndCountTheRest)
{
    SlideFileReport report;
    // Of 30 names the text lists the first 12, numbers 0 to 11, and its last line counts the other
    // 30 - 12 = 18.
    for (int i = 0; i < 30; ++i)
        report.unreadable << QStringLiteral("/p/%1.jpg").arg(i);
    const QString text = SlideFileReportText(report);
    EXPECT_TRUE(text.startsWith(LoadUiText(10583)));
    EXPECT_TRUE(text.contains(QStringLiteral("/p/11.jpg")));
    EXPECT_FALSE(text.contains(QStringLiteral("/p/12.jpg")));
    EXPECT_TRUE(text.endsWith(FormatUiText(10585, QStringLiteral("18"))));
    EXPECT_EQ(SlideFileReportText({}), QString());
}

TEST(SlideThumbs, TurnedAndMirroredLikeTheSlide)
{
    // 2 x 1: red, blue. A quarter turn with both mirrors is three quarter turns, unmirrored.
    QImage thumb(2, 1, QImage::Format_RGB32);
    thumb.setPixel(0, 0, qRgb(255, 0, 0));
    thumb.setPixel(1, 0, qRgb(0, 0, 255));
    ThumbDecoration decoration;
    decoration.rotation = 1;
    decoration.flipH = decoration.flipV = true;
    const QImage turned = DecorateThumb(thumb, decoration);
    ASSERT_EQ(turned.size(), QSize(1, 2));
    // 270 degrees clockwise brings the right-hand pixel to the top, so blue ends above red.
    const QImage expected = thumb.transformed(QTransform().rotate(270));
    EXPECT_EQ(turned.pixel(0, 0), expected.pixel(0, 0));
    EXPECT_EQ(turned.pixel(0, 1), expected.pixel(0, 1));
    EXPECT_EQ(turned.pixel(0, 0), qRgb(0, 0, 255));

    // A slide's own thumbnail shows what the slide shows: the picture mirrored as kept, then
    // turned, whichever the turn.
    QImage picture(3, 2, QImage::Format_RGB32);
    // The six pixels get the reds 0, 40, 80, 100, 140 and 180. All differ, so a pixel in the wrong
    // place shows whatever the turn or mirror.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            picture.setPixel(x, y, qRgb(40 * x + 100 * y, 0, 0));
    for (int rotation = 0; rotation < 4; ++rotation)
        for (int flips = 0; flips < 4; ++flips) {
            CSlide slide;
            slide.AddItem(CImage(QStringLiteral("/p/picture.png")));
            CAlbumItem* item = slide.GetMainItem();
            item->m_rotation = rotation;
            // Bit 0 of `flips` mirrors left to right and bit 1 top to bottom: 2 gives flipH 0 and
            // flipV 1. With four turns this makes 16 cases.
            item->m_flipH = flips & 1;
            item->m_flipV = flips >> 1;
            const QImage shown = DecorateThumb(picture, DecorationOf(slide));
            const QImage seen = picture.mirrored(item->m_flipH != 0, item->m_flipV != 0)
                                    .transformed(QTransform().rotate(90.0 * rotation));
            ASSERT_EQ(shown.size(), seen.size());
            for (int y = 0; y < seen.height(); ++y)
                for (int x = 0; x < seen.width(); ++x)
                    EXPECT_EQ(qRed(shown.pixel(x, y)), qRed(seen.pixel(x, y))) << rotation << " " << flips;
        }

    // Marks in the lower left corner: captions first, the sound beside them.
    QImage white(96, 96, QImage::Format_RGB32);
    white.fill(Qt::white);
    ThumbDecoration marks;
    marks.hasCaptions = marks.hasSound = true;
    const QImage marked = DecorateThumb(white, marks);
    const QRgb paper = qRgb(255, 255, 255);
    EXPECT_NE(marked.pixel(2, 82), paper);
    EXPECT_NE(marked.pixel(20, 82), paper);
    EXPECT_EQ(marked.pixel(2, 78), paper);
    ThumbDecoration soundOnly;
    soundOnly.hasSound = true;
    // Without captions the sound mark moves 18 pixels left into the first place, so its pixel at x
    // = 2 equals the one seen at x = 20 beside the captions.
    EXPECT_EQ(DecorateThumb(white, soundOnly).pixel(2, 82), marked.pixel(20, 82));
    EXPECT_EQ(DecorateThumb(white, soundOnly).pixel(20, 82), paper);
}

TEST_F(SlideListTest, ContextMenuGreysWhatTheItemCannotDo)
{
    Show();
    list.AddFile(Picture("a.png"), -1, false);
    list.AddEmptySlide(-1, false);
    // A command that is not in the menu has no owner and counts as not enabled, so a false result
    // covers both a greyed and an absent item.
    auto enabled = [](CCtrlMenu& menu, int command) {
        const auto [owner, position] = menu.FindItem(command);
        return owner && owner->Menu()->actions().at(position)->isEnabled();
    };
    list.Select({0});
    std::unique_ptr<CCtrlMenu> picture = list.BuildContextMenu(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(enabled(*picture, 32873));
    EXPECT_FALSE(enabled(*picture, 32784)); // the project has no DVD menu
    EXPECT_FALSE(enabled(*picture, 32794)); // one selected
    EXPECT_FALSE(enabled(*picture, 32855)); // no slide settings sheet
    {
        // The menu asks whether the dialogs are there and does not open one while it is built, so
        // returning null is enough to enable the command.
        struct NoDialogs : ISlideDialogs {
            std::unique_ptr<QDialog> CreateSlideSettings(QWidget*, CSlide&) override { return nullptr; }
            bool HasMultiPicture() const override { return false; }
            std::unique_ptr<QDialog> CreateMultiPicture(CSlide&, bool) override { return nullptr; }
        };
        GetShellServices().slideDialogs = std::make_unique<NoDialogs>();
        EXPECT_TRUE(enabled(*list.BuildContextMenu(0), 32855));
        GetShellServices().slideDialogs.reset();
    }

    // With the project's menu switched on, what stays greyed below is due to the empty slide; the
    // last check shows the same command enabled for the picture.
    doc.document.GetProject().GetMenu()->SetFlags(1);
    list.Select({0, 1});
    std::unique_ptr<CCtrlMenu> empty = list.BuildContextMenu(1);
    for (int command : {32784, 33064, 32873, 32832})
        EXPECT_FALSE(enabled(*empty, command)) << command;
    EXPECT_TRUE(enabled(*empty, 32794));
    EXPECT_TRUE(enabled(*list.BuildContextMenu(0), 32784));
}

TEST_F(SlideListTest, MenuPictureGoesToTheGroupOrTheAlbum)
{
    Show();
    list.AddFile(Picture("a.png"), -1, true);
    list.Select({0});
    CAlbum* album = doc.Album();
    CProjMenu* menu = doc.document.GetProject().GetMenu();
    list.UseAsMenuPicture(); // no DVD menu: nothing
    int own = 0;
    album->GetMenuPicture(&own);
    EXPECT_EQ(own, 0);

    menu->SetFlags(1);
    doc.hints.clear();
    list.UseAsMenuPicture();
    EXPECT_EQ(album->GetGroup()->GetMenuPicture(&own), dir.filePath("a.png"));
    EXPECT_EQ(own, 1);
    EXPECT_EQ(doc.hints, std::vector<int>{kHintSlides});
    EXPECT_TRUE(doc.document.IsModified());

    menu->SetFlags(3);
    // A different picture is put in first, so the last check can tell that the group's picture was
    // replaced.
    album->GetGroup()->SetMenuPicture(dir.filePath("other.png"));
    list.UseAsMenuPicture();
    EXPECT_EQ(album->GetMenuPicture(&own), dir.filePath("a.png"));
    EXPECT_EQ(own, 1);
    // The group's only album: the group's picture is the album's again.
    EXPECT_EQ(album->GetGroup()->GetMenuPicture(), dir.filePath("a.png"));
}
