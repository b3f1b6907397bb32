// The general tab of the slide settings on an album of two videos and two pictures: what it
// shows of each kind, the trim and extra time of a video, the adjustments of a picture,
// copying to the other slides, replacing a missing file, and the multi-picture wizard run
// with a backup that a cancelled run puts back.

#include "controls/CtrlComboBox.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlRange.h"
#include "controls/CtrlSlider.h"
#include "controls/CtrlTabPanel.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AppModelHooks.h"
#include "core/Slide.h"
#include "core/WindowServices.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfGen.h"
#include "dialogs/DlgPicConfPage.h"
#include "editors/CtrlSlidePreview.h"
#include "media/VideoBackends.h"
#include "tests/controls/LayoutChecks.h"
#include "tests/controls/QStringPrint.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/core/ModelTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace {

// Four slides are built for each test in a fresh temporary directory: 0 and 1 hold six-second
// clips, 2 and 3 hold pictures, and the tests rely on these indexes. The directory is declared
// before the album, so the album is destroyed first and the files outlast the slides that name
// them.
class GeneralTabTest : public ::testing::Test {
protected:
    // Runs once before the first fixture is constructed, so the hooks and the video backends are
    // in place when the constructor makes its clips and slides.
    static void SetUpTestSuite()
    {
        InstallAppModelHooks();
        RegisterVideoBackends();
    }

    GeneralTabTest()
    {
        for (int i = 0; i < 2; ++i) {
            const QString video = dir.filePath(QStringLiteral("clip%1.mp4").arg(i));
            // The write stands left of the && so that the second clip is still made after the
            // first has failed, while the flag stays false. A constructor cannot use the ASSERT
            // macros, so the tests that need the clips assert videosMade themselves.
            videosMade = modeltest::WriteVideo(video, 6.0) && videosMade;
            CSlide slide;
            slide.SetTransitionDuration(1.0);
            slide.AddItem(CVideo(video));
            // The fit comes after the transition and the video are set because its result depends
            // on both: the display time is what remains of the played time once the transitions
            // are taken off.
            slide.FitDurationToVideo(-1.0);
            album.AddSlide(slide);
        }
        for (int i = 0; i < 2; ++i) {
            const QString picture = dir.filePath(QStringLiteral("picture%1.png").arg(i));
            modeltest::WritePicture(picture, 200, 150);
            CSlide slide;
            slide.SetDisplayDuration(4.0);
            slide.SetTransitionDuration(1.0);
            slide.AddItem(CImage(picture));
            album.AddSlide(slide);
        }
    }

    // The sheet works on the caller's slide through the pointer, so the slide has to outlive the
    // sheet. Events are processed before returning because the tests go on to read visibility and
    // geometry, which are settled only once the window has been shown and laid out.
    std::unique_ptr<CDlgPicConf> Open(CSlide* slide)
    {
        auto sheet = std::make_unique<CDlgPicConf>();
        sheet->SetSlide(slide);
        sheet->show();
        QApplication::processEvents();
        return sheet;
    }
    // The sheet's general tab, made the active one.
    static CDlgPicConfPage_Gen* General(CDlgPicConf& sheet)
    {
        // The tab is found by its type, so its position may change without breaking this helper.
        // It returns null when no such page exists, which the callers must assert before they use
        // it. The tab change is passed on to the main page explicitly after the panel has
        // switched.
        CDlgPicConfPage& main = *sheet.GetMainPage();
        const auto& pages = main.GetSubPages();
        for (int i = 0; i < static_cast<int>(pages.size()); ++i)
            if (auto* page = dynamic_cast<CDlgPicConfPage_Gen*>(pages[std::size_t(i)])) {
                main.GetTabPanel()->SetActivePage(i);
                main.OnTabChanged(false);
                QApplication::processEvents();
                return page;
            }
        return nullptr;
    }
    static void SaveReview(CDlgPicConf& sheet, const QString& name)
    {
        QApplication::processEvents();
        review::Save(review::Grab(sheet), name, QStringLiteral("dialogs"));
    }
    // Setting the text of a line edit from code does not emit editingFinished, so the signal is
    // sent by hand, as Enter or leaving the field would send it. Without it the page would not be
    // told to take the value.
    static void TypeExtra(CDlgPicConfPage_Gen& page, const QString& text)
    {
        page.ExtraBox()->lineEdit()->setText(text);
        emit page.ExtraBox()->lineEdit()->editingFinished();
    }
    // Moves the selection and then sends the notification the page listens to, with the code
    // saying which part of the range moved. The second value is an end position, not a length: 1
    // and 4 store a trim of 3 s.
    static void Trim(CDlgPicConfPage_Gen& page, double start, double end, int code)
    {
        page.Range()->SetSelection(start, end);
        emit page.Range()->RangeNotify(CDlgPicConfPage_Gen::kMsgRange, code, 1);
    }
    CSlide* Slide(int index) const { return album.GetSlide(index); }

    QTemporaryDir dir;
    CAlbum album;
    bool videosMade = true;
};

TEST(GeneralTabValues, ExtraTimeTextAndSliderPositions)
{
    // The number at the front counts and what follows it is dropped, so "3.00 s" gives 3. A comma
    // works as the decimal point, and negative or unreadable text gives 0. The exponent is not
    // read as part of the number: "1e400" gives 1, not an overflow.
    const struct {
        const char* text;
        double seconds;
    } texts[] = {{"2.5", 2.5}, {"2,25", 2.25}, {" 7", 7.0}, {"3.00 s", 3.0}, {"-2", 0.0},
                 {"abc", 0.0}, {"", 0.0},      {".5", 0.5}, {"1e400", 1.0}};
    for (const auto& t : texts)
        EXPECT_DOUBLE_EQ(CDlgPicConfPage_Gen::ParseExtraTime(QString::fromUtf8(t.text)), t.seconds) << t.text;

    // Slider positions are hundredths, rounded with halves going away from zero and then held
    // within -100 to 100: 0.125 is 12.5 and becomes 13, -0.125 becomes -13, and 1.5 stops at 100.
    const struct {
        double value;
        int position;
    } positions[] = {{-0.25, -25}, {0.125, 13}, {-0.125, -13}, {0.994, 99}, {1.5, 100}, {-3.0, -100}};
    for (const auto& p : positions)
        EXPECT_EQ(CDlgPicConfPage_Gen::ToSliderPos(p.value), p.position) << p.value;
}

TEST_F(GeneralTabTest, VideoTrimAndExtraTimeAreStoredAndKeepTheGap)
{
    ASSERT_TRUE(videosMade);
    CSlide* slide = Slide(0);
    CAlbumItem* item = slide->GetMainItem();
    // Three decimals on purpose: the box shows two, so a page that wrote its own rounded text back
    // would be caught by the exact comparison further down.
    item->SetExtraTime(1.234);
    slide->FitDurationToVideo(-1.0);
    auto sheet = Open(slide);
    CDlgPicConfPage_Gen* page = General(*sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(sheet->GetMainPage()->GetTabPanel()->GetActivePage(), 0); // the first tab

    EXPECT_TRUE(page->Range()->isVisible());
    EXPECT_FALSE(page->Brightness()->isVisible());
    EXPECT_FALSE(page->MissingLabel()->isVisible());
    EXPECT_EQ(page->InfoLabel()->GetText(), QStringLiteral("clip0.mp4\n64 x 48\n0:06 s"));
    // The first line is the start of the trim and the second its length, not its end. The two look
    // alike while the clip is untrimmed; after trimming to 1 s .. 4 s the second line reads 0:03.
    EXPECT_EQ(page->TrimLabel()->GetText(), QStringLiteral("0:00 s\n0:06 s"));
    // The tolerance allows for an encoded clip that is not exactly six seconds long.
    EXPECT_NEAR(page->Range()->Maximum(), 6.0, 0.05);
    EXPECT_EQ(page->ExtraBox()->currentText(), QStringLiteral("1.23"));
    // One item: nothing for the multi-picture wizard.
    EXPECT_FALSE(page->MultiPictureButton()->isEnabled());
    SaveReview(*sheet, QStringLiteral("sheet_general_video"));

    // Trimming to 1 s .. 4 s stores the trim, the clip's own sound follows, the slide fits.
    Trim(*page, 1.0, 4.0, CCtrlRange::ChangeStart);
    double start = 0.0;
    double length = 0.0;
    item->GetTrim(&start, &length);
    EXPECT_DOUBLE_EQ(start, 1.0);
    EXPECT_DOUBLE_EQ(length, 3.0);
    EXPECT_EQ(page->TrimLabel()->GetText(), QStringLiteral("0:01 s\n0:03 s"));
    double display = 0.0;
    double transition = 0.0;
    slide->GetDurations(&display, &transition, nullptr);
    // Played: 3 s of clip + the extra time, untouched and so kept as stored (the box shows it
    // rounded), less the transitions before and after.
    EXPECT_NEAR(display, 3.0 + 1.234 - 2.0, 1e-9);
    // Starts at 1 so that the check for 0 passes only if GetAudio really wrote the value.
    int separate = 1;
    const CMusicFile& sound = item->GetAudio(&separate);
    EXPECT_EQ(separate, 0);
    double soundStart = 0.0;
    sound.GetTrim(&soundStart, nullptr);
    EXPECT_DOUBLE_EQ(soundStart, 1.0);

    // Typed extra times: a negative or a text stores 0, one beyond what the sheet shows (or too
    // long to read) the longest; the box shows what was kept.
    const std::string digits = "1" + std::string(400, '0');
    const struct {
        const char* typed;
        double stored;
        const char* shown;
    } extras[] = {{"2.5", 2.5, "2.50"},     {"-3", 0.0, "0.00"}, {"soon", 0.0, "0.00"}, {"12,75", 12.75, "12.75"},
                  {"123456789", 99999.99, "99999.99"}, {digits.c_str(), 99999.99, "99999.99"}};
    for (const auto& e : extras) {
        TypeExtra(*page, QString::fromUtf8(e.typed));
        EXPECT_DOUBLE_EQ(item->GetExtraTime(), e.stored) << e.typed;
        EXPECT_EQ(page->ExtraBox()->currentText(), QString::fromUtf8(e.shown)) << e.typed;
    }
    // The gap that the range keeps: the time the transitions take.
    TypeExtra(*page, QStringLiteral("1"));
    // The total less the display time leaves the two one-second transitions, hence 2 s. A trim
    // shorter than this could leave the slide no time of its own between them.
    const double gap = slide->GetTotalDuration() - [&] {
        double d = 0.0;
        slide->GetDurations(&d, nullptr, nullptr);
        return d;
    }();
    EXPECT_NEAR(gap, 2.0, 1e-9);
    // Dragging the end thumb onto the start thumb stops the gap short of it.
    QApplication::processEvents();
    CCtrlRange* range = page->Range();
    range->setFocus();
    // The thumb positions are read after the events have been processed, since typing the extra
    // time may have changed the layout or the range.
    const QPoint from = range->EndThumbRect().center();
    const QPoint to = range->StartThumbRect().center();
    QTest::mousePress(range, Qt::LeftButton, {}, from);
    // The move is built by hand to carry the held left button in its button state. As in any move
    // event, the button that caused it is none; the pressed one is given separately.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), range->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(range, &move);
    QTest::mouseRelease(range, Qt::LeftButton, {}, to);
    item->GetTrim(&start, &length);
    // The length may miss the gap by a small tolerance, but the total may not. The typed extra
    // second counts towards the total, so a clip trimmed to about 2 s still gives a slide of about
    // 3 s.
    EXPECT_GE(length, gap - 0.05);
    EXPECT_GE(slide->GetTotalDuration(), gap);
}

TEST_F(GeneralTabTest, PictureAdjustmentsRoundTripAndAutoLevelsResetThem)
{
    CSlide* slide = Slide(2);
    CAlbumItem* item = slide->GetMainItem();
    // Adjustments are stored as fractions and shown as hundredths, so these two must appear on the
    // sliders as -25 and 40.
    item->m_brightness = -0.25;
    item->m_contrast = 0.4;
    auto sheet = Open(slide);
    CDlgPicConfPage_Gen* page = General(*sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->Brightness()->isVisible());
    EXPECT_FALSE(page->Range()->isVisible());
    // A picture has no length, so the third line holds a dash; the line itself stays, which keeps
    // the three values beside their captions.
    EXPECT_EQ(page->InfoLabel()->GetText(), QStringLiteral("picture0.png\n200 x 150\n-"));
    EXPECT_EQ(page->Brightness()->value(), -25);
    EXPECT_EQ(page->Contrast()->value(), 40);
    SaveReview(*sheet, QStringLiteral("sheet_general_picture"));

    // Stored again unchanged (leaving the tab commits it): the values stay.
    page->ApplyToSlide(nullptr);
    EXPECT_DOUBLE_EQ(item->m_brightness, -0.25);
    EXPECT_DOUBLE_EQ(item->m_contrast, 0.4);
    // Moving the slider writes to the item at once, with no call to ApplyToSlide in between.
    page->Brightness()->setValue(30);
    EXPECT_DOUBLE_EQ(item->m_brightness, 0.3);

    // Automatic levels and the manual adjustments exclude each other. The first click sets the
    // flag, returns both values to 0 and greys the sliders; the second clears the flag and frees
    // the sliders again.
    QTest::mouseClick(page->AutoLevels(), Qt::LeftButton);
    EXPECT_EQ(item->m_bAutoLevels, 1);
    EXPECT_DOUBLE_EQ(item->m_brightness, 0.0);
    EXPECT_DOUBLE_EQ(item->m_contrast, 0.0);
    EXPECT_FALSE(page->Brightness()->isEnabled());
    QTest::mouseClick(page->AutoLevels(), Qt::LeftButton);
    EXPECT_EQ(item->m_bAutoLevels, 0);
    EXPECT_TRUE(page->Contrast()->isEnabled());
}

// A long file name keeps to its one line, shortened in the middle, so that the frame size and
// the length stay level with their captions; the whole path is the tool tip.
TEST_F(GeneralTabTest, ALongFileNameKeepsToItsLineBesideItsCaption)
{
    const QString stem = QStringLiteral("Summer holiday at the lake with the whole family, day three (edited)");
    struct Case {
        const char* name;
        QString path;
        bool video;
    };
    const Case cases[] = {{"picture", dir.filePath(stem + QStringLiteral(".png")), false},
                          {"video", dir.filePath(stem + QStringLiteral(".mp4")), true}};
    for (const Case& c : cases) {
        // Declared before the sheet in the loop body, so the sheet, which holds a pointer to this
        // slide, is destroyed first.
        CSlide slide;
        slide.SetDisplayDuration(3.0);
        if (c.video) {
            ASSERT_TRUE(modeltest::WriteVideo(c.path, 2.0));
            slide.AddItem(CVideo(c.path));
        } else {
            modeltest::WritePicture(c.path, 200, 150);
            slide.AddItem(CImage(c.path));
        }
        auto sheet = Open(&slide);
        CDlgPicConfPage_Gen* page = General(*sheet);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(layoutcheck::ClippedLabels(*page), QStringList()) << c.name;
        // The three lines are the name, the frame size and the length. A name broken by a line
        // feed would give a fourth and push the other two below their captions.
        const QStringList lines = page->InfoLabel()->GetText().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3) << c.name;
        const QString name = lines.front();
        // The start and the end of the name must both survive, with the ellipsis character U+2026
        // between them. Shortening at the right would lose the closing part and the extension.
        EXPECT_TRUE(name.startsWith(QStringLiteral("Summer"))) << c.name;
        EXPECT_TRUE(name.endsWith(c.video ? QStringLiteral(").mp4") : QStringLiteral(").png"))) << c.name;
        EXPECT_TRUE(name.contains(QChar(0x2026))) << c.name;
        EXPECT_EQ(page->InfoLabel()->toolTip(), c.path) << c.name;
        SaveReview(*sheet, QStringLiteral("sheet_general_long_name_%1").arg(QLatin1String(c.name)));
    }
}

TEST_F(GeneralTabTest, ApplyingToTheAlbumCopiesTrimBetweenVideosAndAdjustmentsBetweenPictures)
{
    ASSERT_TRUE(videosMade);
    {
        // The block closes the sheet before the other slides are examined, so what is checked is
        // what the album keeps and not a state that needs an open sheet.
        auto sheet = Open(Slide(0));
        CDlgPicConfPage_Gen* page = General(*sheet);
        ASSERT_NE(page, nullptr);
        Trim(*page, 2.0, 5.0, CCtrlRange::ChangeBand);
        TypeExtra(*page, QStringLiteral("0.5"));
        // Sent to the main page as a command, so the copying takes the same route as the sheet's
        // own command and reaches the album from there, rather than calling the tab's ApplyToSlide
        // directly.
        controls::SendCommand(sheet->GetMainPage(), CDlgPicConfPage::kApplyPageContainer);
    }
    double start = 0.0;
    double length = 0.0;
    Slide(1)->GetMainItem()->GetTrim(&start, &length);
    EXPECT_DOUBLE_EQ(start, 2.0);
    EXPECT_DOUBLE_EQ(length, 3.0);
    EXPECT_DOUBLE_EQ(Slide(1)->GetMainItem()->GetExtraTime(), 0.5);
    // The command covers the picture slides too, so zeros here show that the trim and the extra
    // time were held back from items of the other kind.
    for (int i : {2, 3}) {
        Slide(i)->GetMainItem()->GetTrim(&start, &length);
        EXPECT_DOUBLE_EQ(start, 0.0) << i; // a picture has no trim
        EXPECT_DOUBLE_EQ(length, 0.0) << i;
        EXPECT_DOUBLE_EQ(Slide(i)->GetMainItem()->GetExtraTime(), 0.0) << i;
    }
    {
        auto sheet = Open(Slide(2));
        CDlgPicConfPage_Gen* page = General(*sheet);
        ASSERT_NE(page, nullptr);
        page->Contrast()->setValue(-60);
        controls::SendCommand(sheet->GetMainPage(), CDlgPicConfPage::kApplyPageContainer);
    }
    EXPECT_DOUBLE_EQ(Slide(3)->GetMainItem()->m_contrast, -0.6);
    for (int i : {0, 1})
        EXPECT_DOUBLE_EQ(Slide(i)->GetMainItem()->m_contrast, 0.0) << i; // videos keep theirs
}

TEST_F(GeneralTabTest, AMissingFileIsReplacedThroughTheChooser)
{
    // This slide stays outside the album and must outlive the sheet opened on it. Its picture path
    // is never written to disk, which is what makes the file missing.
    CSlide lone;
    lone.SetDisplayDuration(3.0);
    const QString gone = dir.filePath(QStringLiteral("gone.jpg"));
    lone.AddItem(CImage(gone));
    lone.GetMainItem()->m_rotation = 1;
    auto sheet = Open(&lone);
    CDlgPicConfPage_Gen* page = General(*sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->MissingLabel()->isVisible());
    EXPECT_TRUE(page->MissingReplaceButton()->isVisible());
    EXPECT_FALSE(page->InfoLabel()->isVisible());
    EXPECT_FALSE(page->Brightness()->isVisible());
    SaveReview(*sheet, QStringLiteral("sheet_general_missing"));

    QString asked;
    // The page tells the chooser whether it wants a video, and an empty path in return means
    // cancelled: the item must then keep its old path.
    page->SetFileChooser([&](bool video) {
        asked = video ? QStringLiteral("video") : QStringLiteral("picture");
        return QString(); // cancelled
    });
    QTest::mouseClick(page->MissingReplaceButton(), Qt::LeftButton);
    EXPECT_EQ(asked, QStringLiteral("picture"));
    EXPECT_EQ(lone.GetMainItem()->GetPath(), gone);

    // A picture of the fixture serves as the replacement because it exists on disk, so the page
    // can go from the missing notice to the adjustments.
    const QString found = album.GetSlide(3)->GetMainItem()->GetPath();
    page->SetFileChooser([&](bool) { return found; });
    QTest::mouseClick(page->MissingReplaceButton(), Qt::LeftButton);
    EXPECT_EQ(lone.GetMainItem()->GetPath(), found);
    EXPECT_EQ(lone.GetMainItem()->m_rotation, 1); // the item keeps its settings
    EXPECT_EQ(sheet->GetPathBox()->text(), found);
    EXPECT_TRUE(page->Brightness()->isVisible());
    EXPECT_FALSE(page->MissingLabel()->isVisible());
}

// A wizard stand-in: edits the slide as a wizard would, then ends with the given result.
class FakeWizard : public QDialog {
public:
    FakeWizard(CSlide& slide, int result)
        : m_slide(slide), m_result(result)
    {
    }

protected:
    // The edits are made while the dialog is being shown, thus after the page has created it and
    // while it is running, as a user's edits would be.
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        m_slide.SetTransitionDuration(0.0);
        m_slide.SetDisplayDuration(17.0);
        // Timing, keyframes, an item's adjustment and the number of items are all changed, so a
        // backup that covers just some of them would be found out.
        m_slide.GetItem(0)->AddKeyframe(0.5, 0.1, 0.2, 1.5, 0.0, 1.0);
        m_slide.GetItem(1)->m_brightness = 0.7;
        m_slide.AddItem(CImage(QStringLiteral("/elsewhere/extra.png")));
        // The zero timer puts off the end until control is back in the event loop, after the show
        // event has returned. With the dialog as its context, the call is dropped if the dialog is
        // gone by then.
        QTimer::singleShot(0, this, [this] { done(m_result); });
    }

private:
    CSlide& m_slide;
    int m_result;
};

TEST_F(GeneralTabTest, MultiPictureWizardRunsOnABackupThatCancelPutsBack)
{
    ASSERT_TRUE(videosMade);
    // A multi-picture slide: two pictures, shown as its rendered video.
    CSlide multi;
    multi.SetDisplayDuration(5.0);
    multi.SetTransitionDuration(1.5);
    multi.AddItem(CImage(Slide(2)->GetMainItem()->GetPath()));
    multi.AddItem(CImage(Slide(3)->GetMainItem()->GetPath()));
    multi.SetRenderedVideo(Slide(0)->GetMainItem()->GetPath());
    album.AddSlide(multi);
    // The new slide follows the four of the fixture, so its index is 4. The sheet and the checks
    // below use the album's slide, not the local one.
    CSlide* slide = Slide(4);
    auto sheet = Open(slide);
    CDlgPicConfPage_Gen* page = General(*sheet);
    ASSERT_NE(page, nullptr);
    // A video's own sound takes the video's trim when it is first asked for.
    slide->GetMainItem()->GetAudio(nullptr);
    modeltest::FakeDocument doc;
    // The snapshot is taken once the sheet is open and the sound has been asked for, so changes
    // from either are already in it. Later differences can then come only from what follows. The
    // same document serves both snapshots.
    const QByteArray before = modeltest::StoreObject(slide, &doc);
    ASSERT_TRUE(page->Range()->isVisible()); // the rendered video
    EXPECT_TRUE(page->MultiPictureButton()->isEnabled()); // the sheet's own wizard
    // Without a wizard the button stays greyed.
    page->SetWizardFactory(nullptr);
    // Asked again after the factory has changed and before the button is read, so that the button
    // is judged on a page that is up to date.
    ASSERT_TRUE(page->IsPageShown());
    EXPECT_FALSE(page->MultiPictureButton()->isEnabled());

    int runs = 0;
    int result = QDialog::Rejected;
    // The result is captured by reference, so changing the variable later makes the same factory
    // deliver a wizard that finishes. The slide handed over is the live one, which is why a
    // cancelled run needs the backup.
    page->SetWizardFactory([&](QWidget*, CSlide& edited) -> std::unique_ptr<QDialog> {
        EXPECT_EQ(&edited, slide);
        ++runs;
        return std::make_unique<FakeWizard>(edited, result);
    });
    ASSERT_TRUE(page->IsPageShown());
    ASSERT_TRUE(page->MultiPictureButton()->isEnabled());
    SaveReview(*sheet, QStringLiteral("sheet_general_multi"));

    QTest::mouseClick(page->MultiPictureButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(modeltest::StoreObject(slide, &doc), before); // exactly as before
    // The contents must be put back into the same slide object. Swapping in another would leave
    // the preview and the sheet with a pointer to the old one.
    EXPECT_EQ(sheet->GetMainPage()->GetPreview()->GetSlide(), slide);

    // Now the edits are kept: two pictures and the one the wizard added make three items.
    result = kWizardFinished;
    EXPECT_TRUE(page->RunMultiPictureWizard());
    EXPECT_EQ(slide->CountItems(-1), 3);
    EXPECT_DOUBLE_EQ(slide->GetItem(1)->m_brightness, 0.7);
}

} // namespace
