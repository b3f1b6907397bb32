/*
 * Drives the preview dialog with a small project on disk and in memory, and checks which albums it
 * queues, which menu page it shows and how it handles menu music. The fixture builds the project
 * and its pictures in a temporary folder; a test adjusts the project or its menu and then opens
 * the dialog on a pointer to that project. Actions reach the dialog as direct Navigate calls, as
 * simulated mouse input on its canvas, or as message events sent in the place of the players.
 * Albums are compared by their project-wide index, so expected queues can be written as plain
 * lists.
 */
#include "dialogs/DlgPreview.h"
#include "editors/CtrlPreviewAlbum.h"
#include "controls/CtrlSlider.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "core/Slide.h"
#include "media/AudioPlay.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/media/AudioTestSources.h"
#include "tests/support/TestSupport.h"
#include "util/AppContext.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

// A project of two groups: the first of four albums (the third without slides), the second
// of one album; main and chapter pages.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallAppModelHooks();
        WriteSettingInt(QStringLiteral("AspRatio"), 0);
        doc = std::make_unique<CMainDoc>(true);
        ASSERT_TRUE(doc->OnNewDocument());
        CAlbumGrp* first = project().GetGroup(0);
        // Counting starts at 1 because a new group already holds one album. Three more make four,
        // with project-wide indexes 0 to 3, so the only album of the second group gets index 4.
        for (int a = 1; a < 4; ++a)
            first->AddNewAlbum();
        project().AddNewGroup();
        // Album 2 gets no slide. The tests rely on that twice: queues must leave it out, and a
        // link to it must start nothing.
        for (int a = 0; a < project().GetAlbumCount(); ++a)
            if (a != 2)
                AddSlide(project().GetAlbum(a), a);
        // The flags decide whether there are menu pages at all; a later test sets them to 0 after
        // this setup to get a project without any. The items are bound only now, when all groups
        // and albums exist.
        menu().SetFlags(3);
        menu().RebindMenuItems(3);
    }
    void TearDown() override
    {
        // The dialog works on a pointer to the project inside the document, so it has to go first.
        dialog.reset();
        doc.reset();
    }
    void AddSlide(CAlbum* album, int n)
    {
        QImage picture(80, 60, QImage::Format_RGB32);
        // The hue depends on the album index (0, 60, 180 and 240 for albums 0, 1, 3 and 4), so no
        // two albums share a colour.
        picture.fill(QColor::fromHsv(n * 60 % 360, 200, 220));
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(n));
        picture.save(path);
        CSlide slide;
        slide.SetDisplayDuration(0.4);
        slide.AddItem(CAlbumItem(path));
        album->AddSlide(slide);
    }
    QString Tone(double seconds)
    {
        // One second gives 8000 samples at 8000 per second. The peak of 6000 stays well inside the
        // 16-bit range. The file name is fixed, so a second tone in the same test would overwrite
        // the first.
        std::vector<int> samples(static_cast<size_t>(8000 * seconds));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int>(6000 * std::sin(2 * M_PI * 440.0 * double(i) / 8000));
        const QString path = dir.filePath(QStringLiteral("tone.wav"));
        EXPECT_TRUE(audiotest::WriteWav(path, 8000, 1, 16, samples));
        return path;
    }
    void Open()
    {
        // Changes that must be there when the dialog is built have to be made before this call. To
        // open a second time, reset the old dialog first: the assignment builds the new one before
        // it destroys the one it replaces.
        dialog = std::make_unique<CDlgPreview>(&project());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    CProject& project() { return doc->GetProject(); }
    CProjMenu& menu() { return *project().GetMenu(); }
    // Turns the queued album pointers into project-wide indexes, keeping the order of play.
    std::vector<int> QueueIndexes()
    {
        std::vector<int> indexes;
        for (CAlbum* album : dialog->Queue())
            indexes.push_back(project().IndexOfAlbum(album));
        return indexes;
    }
    // Returns the first visible button with the wanted action, or null. The cast is unchecked, so
    // it relies on the canvas holding nothing but menu objects.
    CCtrlCanvasObj* ObjectOfAction(int wanted)
    {
        for (CCtrlCanvasObj* o : dialog->Canvas()->Objects()) {
            int action = 0;
            static_cast<CMenuObj*>(o)->GetItem()->GetAction(&action);
            if (action == wanted && !static_cast<CMenuObj*>(o)->GetItem()->IsHidden())
                return o;
        }
        return nullptr;
    }
    QPoint Centre(CCtrlCanvasObj* o)
    {
        // The canvas has separate horizontal (true) and vertical (false) scales; both are needed
        // to get from page units to the pixels that mouse events use.
        return o->GetScaledRect(dialog->Canvas()->GetScale(true), dialog->Canvas()->GetScale(false)).ToQRect().center();
    }

    QTemporaryDir dir;
    std::unique_ptr<CMainDoc> doc;
    std::unique_ptr<CDlgPreview> dialog;
};

} // namespace

// A link to an album queues the albums from there to the end of its group, and a looping group
// goes on with those before the target. Target 1 in the looping group gives 1, 2, 3, 0, and
// without the empty album 2 that leaves 1, 3, 0.
TEST_F(PreviewTest, AlbumLinksQueueTheRestOfTheGroup)
{
    struct Case {
        bool loop;
        int target;
        std::vector<int> queue;
    };
    const std::vector<Case> cases{
        {true, 1, {1, 3, 0}},   // around the looping group, the album without slides left out
        {false, 1, {1, 3}},     // to the end of the group
        {false, 3, {3}},
        {false, 4, {4}},        // the other group
    };
    Open();
    for (const Case& c : cases) {
        // The dialog stays open through all the cases, so the loop flag has to be read at each
        // Navigate and not once at opening.
        project().GetGroup(0)->SetLoop(c.loop);
        dialog->Navigate(CDlgPreview::kPlayAlbum, c.target);
        EXPECT_EQ(QueueIndexes(), c.queue) << c.target << (c.loop ? " looping" : "");
        EXPECT_TRUE(dialog->IsPlayingAlbums());
        EXPECT_EQ(dialog->IsLooping(), c.loop);
        EXPECT_TRUE(dialog->AlbumPreview()->isVisible());
        EXPECT_FALSE(dialog->Canvas()->isVisible());
        EXPECT_TRUE(dialog->MenuButton()->isEnabled());
        // The menu button ends the playing and brings the canvas back, which also puts the dialog
        // into the same state for the next case.
        QTest::mouseClick(dialog->MenuButton(), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_FALSE(dialog->IsPlayingAlbums());
        EXPECT_TRUE(dialog->Canvas()->isVisible());
        EXPECT_FALSE(dialog->MenuButton()->isEnabled());
    }

    // the end of each album plays the next; a looping group starts over after its last
    project().GetGroup(0)->SetLoop(true);
    dialog->Navigate(CDlgPreview::kPlayAlbum, 1);
    const auto ended = [this] {
        // Reports the end of an album without waiting for it to play. sendEvent returns only after
        // the dialog has handled it, so the next album can be read at once.
        platform::MessageEvent end(CDlgPreview::kMsgAlbumState, 1, 0);
        QCoreApplication::sendEvent(dialog.get(), &end);
        return project().IndexOfAlbum(dialog->GetPlayingAlbum());
    };
    EXPECT_EQ(project().IndexOfAlbum(dialog->GetPlayingAlbum()), 1);
    EXPECT_EQ(ended(), 3);
    EXPECT_EQ(ended(), 0);
    EXPECT_EQ(ended(), 1) << "around again";
    project().GetGroup(0)->SetLoop(false);
    dialog->Navigate(CDlgPreview::kPlayAlbum, 3);
    ended();
    EXPECT_FALSE(dialog->IsPlayingAlbums()) << "the menu returns after the last album";

    // links that lead nowhere: an album without slides, one that was deleted
    for (int target : {2, 99}) {
        // Album 2 exists but is empty, and 99 is beyond the five albums. The dialog is idle before
        // each call, so this shows that nothing was started.
        dialog->Navigate(CDlgPreview::kPlayAlbum, target);
        EXPECT_FALSE(dialog->IsPlayingAlbums()) << target;
    }

    // every album with slides, once
    dialog->Navigate(CDlgPreview::kPlayAll, 0);
    // Playing everything crosses the group border in project order and again skips album 2.
    EXPECT_EQ(QueueIndexes(), (std::vector<int>{0, 1, 3, 4}));
    EXPECT_FALSE(dialog->IsLooping());
}

TEST_F(PreviewTest, HoverLightsAButtonAndAClickFollowsIt)
{
    CProjMenuPage* main = menu().GetPage(CProjMenuPage::MainPage, 0);
    // Pure green cannot come from the background below, whose red part never drops under 101 (200
    // - 299 / 3).
    main->SetSelectColor(0x00FF00);
    QImage background(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < background.height(); ++y)
        for (int x = 0; x < background.width(); ++x)
            background.setPixelColor(x, y, QColor(200 - y / 3, 180 - x / 4, 120 + y / 3));
    main->SetBackground(dir.filePath(QStringLiteral("background.png")));
    // The picture is written to the path the page hands back, and before the dialog opens.
    ASSERT_TRUE(background.save(main->GetBackground()));
    Open();
    QTest::qWait(3 * CCtrlCanvas::kRefreshPeriodMs); // the button pictures are made
    CCtrlCanvas* canvas = dialog->Canvas();
    CCtrlCanvasObj* chapterLink = ObjectOfAction(MenuActionChapterPage);
    ASSERT_NE(chapterLink, nullptr) << "the first group has chapter pages";
    QTest::mouseMove(canvas, Centre(chapterLink));
    EXPECT_EQ(canvas->Selection(), std::vector<CCtrlCanvasObj*>{chapterLink});
    const QImage lit = review::Grab(*canvas);
    review::Save(review::Grab(*dialog), QStringLiteral("menu-preview"), QStringLiteral("dialogs"));
    bool green = false;
    const QRect r = chapterLink->GetScaledRect(canvas->GetScale(true), canvas->GetScale(false)).ToQRect();
    // One exactly matching pixel is enough; both loops test the flag, so the first hit ends the
    // whole search.
    for (int y = r.top(); y <= r.bottom() && !green; ++y)
        for (int x = r.left(); x <= r.right() && !green; ++x)
            green = lit.pixelColor(x, y) == QColor(0, 255, 0);
    EXPECT_TRUE(green) << "lit in the page's highlight colour";

    QTest::mouseMove(canvas, QPoint(2, 2));
    EXPECT_EQ(canvas->GetSelectedCount(), 0);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(2, 2));
    // Gives a queued page change the chance to run. Without this the check below could pass merely
    // because it came too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->GetCurrentPage(), 0) << "a click on empty canvas does nothing";

    QTest::mouseMove(canvas, Centre(chapterLink));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, Centre(chapterLink));
    QCoreApplication::processEvents();
    // The link names chapter page 0 within its kind, while the dialog counts pages over all kinds,
    // so the index is converted.
    EXPECT_EQ(dialog->GetCurrentPage(), menu().ToGlobalPageIndex(CProjMenuPage::ChapterPage, 0));
    EXPECT_FALSE(canvas->Objects().empty());
}

// A hidden button is no button on the disc, so a click on its place leads nowhere here.
TEST_F(PreviewTest, AHiddenButtonLeadsNowhere)
{
    CProjMenuPage* main = menu().GetPage(CProjMenuPage::MainPage, 0);
    CProjMenuPageItem* link = nullptr;
    // The loop runs through all items, but the test for a null link keeps the first play-album
    // button found.
    for (const auto& item : main->GetItems()) {
        int action = 0;
        item->GetAction(&action);
        if (action == MenuActionPlayAlbum && !link)
            link = item.get();
    }
    ASSERT_NE(link, nullptr);
    link->SetHidden(true);
    Open();
    // ObjectOfAction passes over hidden buttons, so the place to click is worked out from the
    // item's own rectangle and the two canvas scales.
    const MenuRect r = link->GetRect();
    CCtrlCanvas* canvas = dialog->Canvas();
    const QPoint centre(int((r.left + r.right) / 2 * canvas->GetScale(true)),
                        int((r.top + r.bottom) / 2 * canvas->GetScale(false)));
    QTest::mouseMove(canvas, centre);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->IsPlayingAlbums());
    EXPECT_EQ(dialog->GetCurrentPage(), 0);
}

// With the flags at 0 the canvas shows a text instead of buttons, and a click anywhere on it acts
// like playing all.
TEST_F(PreviewTest, WithoutMenuPagesAnyClickPlaysEverything)
{
    menu().SetFlags(0);
    Open();
    EXPECT_TRUE(dialog->Canvas()->IsTextShown());
    EXPECT_EQ(dialog->Canvas()->GetText(), LoadUiText(10434));
    QTest::mouseClick(dialog->Canvas(), Qt::LeftButton, {}, QPoint(30, 30));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->IsPlayingAlbums());
    EXPECT_EQ(QueueIndexes(), (std::vector<int>{0, 1, 3, 4}));
}

TEST_F(PreviewTest, MenuMusicLoopsAndTheSizeIsRemembered)
{
    // Clears the stored frame so that a size kept from an earlier run cannot affect the first
    // opening.
    WriteSettingString(QStringLiteral("FramePreview"), QString());
    CMusicFile& music = menu().GetPage(CProjMenuPage::MainPage, 0)->GetMusic();
    music.SetPath(Tone(1.0), true);
    Open();
    EXPECT_GT(dialog->GetMusicLength(), 0.9);
    EXPECT_TRUE(dialog->Slider()->isEnabled());
    ASSERT_TRUE(testsupport::WaitFor([this] { return dialog->MusicPlayer().IsPlaying(); }, 5000));
    // the music ran out by itself: it starts again
    platform::MessageEvent stopped(CDlgPreview::kMsgMusicStopped, 0, 0);
    // Sent by hand, so the test need not wait for the one-second tone to run out.
    QCoreApplication::sendEvent(dialog.get(), &stopped);
    EXPECT_TRUE(dialog->MusicPlayer().IsPlaying());
    // the slider follows the music
    const float half = 0.5f;
    // The position is a fraction whose float bits travel inside an integer parameter. Half way
    // gives 50, so the slider counts in percent.
    platform::MessageEvent position(CDlgPreview::kMsgMusicPosition, std::bit_cast<std::uint32_t>(half), 0);
    QCoreApplication::sendEvent(dialog.get(), &position);
    EXPECT_NEAR(dialog->Slider()->value(), 50, 1);

    // a page without music leaves the slider off
    dialog->Navigate(CDlgPreview::kChapterPage, 0);
    EXPECT_EQ(dialog->GetMusicLength(), 0.0);
    EXPECT_FALSE(dialog->Slider()->isEnabled());

    dialog->resize(500, 420);
    dialog->close();
    // The old dialog is closed and gone before the next is built, so the size can only come back
    // through the settings.
    dialog.reset();
    Open();
    EXPECT_EQ(dialog->size(), QSize(500, 420));
    // Asks for more than the dialog allows; it must stay within 800 by 600.
    dialog->resize(1200, 900);
    EXPECT_LE(dialog->width(), 800);
    EXPECT_LE(dialog->height(), 600);
}
