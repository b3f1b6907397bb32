// The multi-picture slide wizard on slides of generated pictures with a test effect that
// lays three pictures side by side: the picture count kept within the effect's range, the
// effect page, the rendered video that becomes the slide's picture, and Cancel.

#include "Effects/IEffect.h"
#include "editors/CtrlSlidePreview.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlEditMasked.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlLabel.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AppModelHooks.h"
#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "core/WindowServices.h"
#include "dialogs/DlgColorPicker.h"
#include "dialogs/DlgMultiPic.h"
#include "dialogs/DlgMultiPicConf.h"
#include "dialogs/DlgMultiPicPic.h"
#include "controls/CtrlRange.h"
#include "controls/CtrlSlider.h"
#include "dialogs/DlgPicConfTimeline.h"
#include "editors/CtrlPanZoom.h"
#include "render/AlbumFrameSrc.h"
#include "media/VideoBackends.h"
#include "controls/CtrlTabPanel.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfGen.h"
#include "dialogs/DlgPicConfPageBkg.h"
#include "dialogs/DlgRenderFmt.h"
#include "dialogs/DlgYesNo.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/output/Probe.h"
#include "util/AppContext.h"
#include "util/NumberRange.h"
#include "util/Settings.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Box = dlgtest::ModalAnswer<CCtrlMsgBox>;
using Wizard = dlgtest::ModalAnswer<CDlgMultiPic>;
using Question = dlgtest::ModalAnswer<CDlgYesNo>;

// An effect is named by its library's path, a colon and the effect's own name. Slides store this
// string, and both the manager's FindEffect and GetMultiEffect work with the same form, so the two
// constants must match what the loaded libraries report.
const QString kLayout = QStringLiteral(TEST_LAYOUT_EFFECT) + QStringLiteral(":Test Layout");
const QString kSettings = QStringLiteral(TEST_SETTINGS_EFFECT) + QStringLiteral(":Test Settings");

class MultiPicTest : public ::testing::Test {
protected:
    // Runs once before the tests of this fixture. Both libraries are loaded here by explicit path
    // because a slide that merely names a library does not get it loaded; without this step slides
    // using kLayout or kSettings would lose their effect as soon as the wizard opened them.
    static void SetUpTestSuite()
    {
        InstallAppModelHooks();
        RegisterVideoBackends();
        CEffectMgr* manager = GetAppContext().GetEffectMgr();
        ASSERT_NE(manager, nullptr);
        // Each library has to report 1 here, otherwise the suite stops before a test can fail for
        // a misleading reason.
        ASSERT_EQ(manager->LoadChosenEffectFile(QStringLiteral(TEST_LAYOUT_EFFECT), kEffectMulti), 1);
        ASSERT_EQ(manager->LoadChosenEffectFile(QStringLiteral(TEST_SETTINGS_EFFECT), kEffectMulti), 1);
    }

    // Writes four plain pictures, p0.png to p3.png, in red, green, blue and white. The first three
    // are colours that ColourAt can tell apart, so a rendered frame shows which picture landed
    // where. The fixture is built anew for each test, so a test may work with its files freely.
    MultiPicTest()
    {
        const QColor colours[] = {QColor(230, 20, 20), QColor(20, 200, 20), QColor(20, 20, 230), Qt::white};
        for (int i = 0; i < 4; ++i) {
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(colours[i]);
            pictures << dir.filePath(QStringLiteral("p%1.png").arg(i));
            picture.save(pictures.back());
        }
    }

    // A slide of the first n pictures with the test layout.
    std::unique_ptr<CSlide> Multi(int n, const QString& effect = kLayout)
    {
        auto slide = std::make_unique<CSlide>();
        // Two seconds with no transition make the slide's total length exactly 2.0, the figure
        // that the duration and frame count checks build on. A test that needs a transition sets
        // it on the returned slide.
        slide->SetDisplayDuration(2.0);
        slide->SetTransitionDuration(0.0);
        slide->SetMultiEffect(effect);
        // Only four pictures exist, so n may go from 0 to 4. With 0 the slide has no items at all,
        // a case the picture count test uses.
        for (int i = 0; i < n; ++i)
            slide->AddItem(CImage(pictures[i]));
        return slide;
    }

    // Pending events are handled first so that layout and painting have caught up with the last
    // change before the picture is taken. It hides the helper of the same name in dlgtest, hence
    // the qualified call inside.
    static void SaveReview(QWidget& widget, const QString& name)
    {
        QApplication::processEvents();
        dlgtest::SaveReview(widget, name);
    }

    // Removed from disk with the fixture, so slides, wizards and videos that use these paths must
    // not outlive the test body.
    QTemporaryDir dir;
    QStringList pictures;
};

// The kind of the colour at a point of a decoded picture: 'r', 'g', 'b' or '?'.
char ColourAt(const AVFrame& frame, double fx, double fy)
{
    // Reads the two chroma planes, which have half the frame's width and height, so the position
    // is halved: at fx 0.5 in a frame 720 wide, 360 becomes chroma column 180. Rows are stepped by
    // linesize, which may be larger than the visible width. This holds for 4:2:0 frames with 8
    // bits per sample.
    const int x = static_cast<int>(frame.width * fx) / 2;
    const int y = static_cast<int>(frame.height * fy) / 2;
    const int u = frame.data[1][y * frame.linesize[1] + x];
    const int v = frame.data[2][y * frame.linesize[2] + x];
    // Red shows as high V, blue as high U and green as both low. The thresholds leave a wide
    // margin for compression loss; grey, white and black have both values near 128 and end up as
    // '?'.
    if (v > 180 && u < 140)
        return 'r';
    if (u > 180 && v < 150)
        return 'b';
    if (u < 100 && v < 100)
        return 'g';
    return '?';
}

TEST_F(MultiPicTest, PictureCountFollowsTheEffectsRange)
{
    CEffect* layout = GetAppContext().GetEffectMgr()->FindEffect(kEffectMulti, kLayout, false);
    ASSERT_NE(layout, nullptr);
    // One row per case: the starting number of pictures, whether the effect is handed over or
    // looked up from the slide, the requested change, and then what must come back. The test
    // effect takes exactly three pictures, which is why each starting count other than three has
    // to be corrected or questioned.
    struct Row {
        int items;
        bool given;
        int change;
        int answer; // the box's button: 0 none expected, else its index
        int result, itemsAfter, changeAfter;
    } rows[] = {
        {4, false, 0, 1, 1, 3, 0},  // looked up: a warning, the fourth removed
        {4, true, 0, 2, 0, 4, 0},   // given: asked, No keeps all four
        {4, true, 0, 1, 1, 3, 0},   // given: Yes removes the fourth
        {1, false, 0, 0, 1, 3, 0},  // too few: placeholders fill up
        {0, false, 0, 0, 1, 3, 0},  // none: the effect's default count
        {3, false, 1, 1, 0, 3, 0},  // no room for one more
        {3, false, -1, 1, 0, 3, 0}, // none can go
    };
    for (const Row& r : rows) {
        auto slide = Multi(r.items);
        int boxes = 0;
        Box box([&](CCtrlMsgBox& b) {
            ++boxes;
            // The answer column counts buttons from one, so that 0 can mean that no box is
            // expected: answer 2 clicks Buttons()[1].
            b.Buttons()[std::size_t(r.answer - 1)]->click();
        });
        // A change of 0 is passed as a null pointer, meaning that nothing is to be added or
        // removed. The local copy then stays 0, and the comparison with changeAfter says something
        // only in the rows with a change.
        int change = r.change;
        EXPECT_EQ(CheckPictureCount(*slide, r.given ? layout : nullptr, r.change ? &change : nullptr), r.result)
            << r.items << r.given << r.change;
        EXPECT_EQ(slide->CountItems(-1), r.itemsAfter) << r.items << r.given << r.change;
        EXPECT_EQ(change, r.changeAfter);
        // Counting the boxes also catches a question that is asked twice, or one that is skipped
        // although the result happens to be right.
        EXPECT_EQ(boxes, r.answer ? 1 : 0) << r.items << r.given << r.change;
        // Where the count grew, the last item must be a placeholder and not a repeated picture.
        if (r.itemsAfter > r.items) {
            EXPECT_EQ(slide->GetItem(r.itemsAfter - 1)->GetKind(), CAlbumItem::kindSample);
        }
    }
    // Without an effect any number goes, at least one: one of three may go and leaves room
    // for removing two; removing all three is refused.
    auto free = Multi(3, QString());
    // On return the same variable holds the remaining room in the direction asked for: three
    // pictures with a minimum of one leave room for two, so -1 comes back as -2.
    int change = -1;
    EXPECT_EQ(CheckPictureCount(*free, nullptr, &change), 1);
    EXPECT_EQ(change, -2);
    change = 40;
    EXPECT_EQ(CheckPictureCount(*free, nullptr, &change), 1);
    EXPECT_GE(change, 40);
    int boxes = 0;
    // Set up only after the two calls that must pass without a box, so the count below belongs to
    // the refusal alone.
    Box box([&](CCtrlMsgBox& b) {
        ++boxes;
        b.Buttons().front()->click();
    });
    // Three minus three would leave none. The refusal returns 0, sets the change to 0 and leaves
    // the slide's pictures untouched.
    change = -3;
    EXPECT_EQ(CheckPictureCount(*free, nullptr, &change), 0);
    EXPECT_EQ(change, 0);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(free->CountItems(-1), 3);
}

TEST_F(MultiPicTest, FinishRendersTheSlideIntoItsVideo)
{
    auto slide = Multi(3);
    const QString output = dir.filePath(QStringLiteral("multi.mpg"));
    CDlgMultiPic wizard;
    wizard.SetSlide(slide.get(), false);
    // exec() blocks, so the steps of the user are prepared beforehand and run while the wizard is
    // open. The checks inside go page by page, from the effect page through Next to the output
    // page and Finish.
    Wizard answer([&](CDlgMultiPic& w) {
        EXPECT_EQ(w.GetActiveIndex(), CDlgMultiPic::kPageEffect);
        CDlgMultiPicEff* page = w.GetEffectPage();
        // An effect of a library the user chose carries the library's name.
        EXPECT_EQ(page->EffectBox()->currentText(), QStringLiteral("test_render_layout:Test Layout"));
        EXPECT_EQ(page->EffectBox()->itemText(page->EffectBox()->count() - 1), QStringLiteral("Custom"));
        // The test effect's lowest and highest picture counts are both 3, hence the odd looking
        // range.
        EXPECT_EQ(page->EffectInfo()->GetText(), QStringLiteral("(3 to 3 pictures)"));
        EXPECT_DOUBLE_EQ(page->DurationBox()->GetValue(), 2.0);
        EXPECT_FALSE(w.GetButton(CDlgWizard::kIdBack)->isEnabled());
        SaveReview(w, QStringLiteral("multipic_effect"));
        w.GetButton(CDlgWizard::kIdNext)->click();
        EXPECT_EQ(w.GetActiveIndex(), CDlgMultiPic::kPageOutput);
        auto* format = static_cast<CDlgRenderMpgAvi*>(w.GetOutputPage()->GetFormatPage());
        // The format is fixed explicitly instead of relying on what the page shows at first,
        // because the number of frames checked at the end depends on it.
        format->GetTvList()->setCurrentIndex(1);
        format->GetKindList()->setCurrentIndex(CDlgRenderMpgAvi::kDvd);
        w.SetOutputPath(output);
        SaveReview(w, QStringLiteral("multipic_output"));
        w.GetButton(CDlgWizard::kIdFinish)->click();
    });
    EXPECT_EQ(wizard.exec(), kWizardFinished);
    // Finish leaves two traces of the file in the slide: the path of the rendered video and a main
    // item that points to the same file. The source pictures and the effect must remain, or the
    // slide could not be opened in the wizard again.
    EXPECT_EQ(slide->GetRenderedVideoPath(), output);
    ASSERT_NE(slide->GetMainItem(), nullptr);
    EXPECT_EQ(slide->GetMainItem()->GetPath(), output);
    EXPECT_EQ(slide->CountItems(-1), 3); // the pictures stay for the next edit
    EXPECT_EQ(slide->GetMultiEffect(), kLayout);

    // The video: 2 s at 25 frames, each frame the three pictures side by side.
    int frames = 0;
    std::string middle;
    ASSERT_TRUE(probe::ForEachVideoFrame(output.toStdString(), [&](const AVFrame& frame) {
        // The counter is compared before it is raised, so 25 picks the 26th of 50 frames, about
        // halfway through. The points at 0.2, 0.5 and 0.8 of the width fall into the left, middle
        // and right picture, which gives "rgb" for the first three pictures in order.
        if (frames++ == 25)
            middle = {ColourAt(frame, 0.2, 0.5), ColourAt(frame, 0.5, 0.5), ColourAt(frame, 0.8, 0.5)};
    }));
    EXPECT_EQ(frames, 50);
    EXPECT_EQ(middle, "rgb");
}

TEST_F(MultiPicTest, TheWizardWorksOnTheWholeLengthAndCancelPutsTheSlideBack)
{
    // In an album: the slide is followed by another, 1 s transitions.
    CAlbum album;
    {
        // Both local slides end with this block, so the test goes on with the album's slide from
        // GetSlide(0). Its wizard length is expected to be 4 + 1 + 1 = 6 seconds, the last second
        // being the transition into the slide after it.
        auto multi = Multi(3);
        multi->SetDisplayDuration(4.0);
        multi->SetTransitionDuration(1.0);
        album.AddSlide(*multi);
        CSlide after;
        after.SetDisplayDuration(3.0);
        after.SetTransitionDuration(1.0);
        after.AddItem(CImage(pictures[3]));
        album.AddSlide(after);
    }
    CSlide* slide = album.GetSlide(0);
    modeltest::FakeDocument doc;
    // The stored bytes serve as a fingerprint of the whole slide. Comparing them after Cancel
    // covers everything the slide writes, not just the effect and the length that the test
    // changes.
    const QByteArray before = modeltest::StoreObject(slide, &doc);

    // The general page runs the wizard on a backup; the wizard changes effect and length.
    CDlgPicConfPage_Gen page;
    page.SetSlide(slide);
    // The page does not create the wizard itself but asks this factory for it, and runs it on the
    // slide it passes in.
    page.SetWizardFactory([](QWidget*, CSlide& edited) -> std::unique_ptr<QDialog> {
        auto wizard = std::make_unique<CDlgMultiPic>();
        wizard->SetSlide(&edited, false);
        return wizard;
    });
    // With 1 stored, Cancel asks before it throws the changes away; with 0, as in the next test,
    // it closes without a question. The value is deleted at the end so that later tests do not
    // inherit it.
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("DiscardMultiPic"), 1));
    double shownLength = 0.0;
    int questions = 0;
    // Answers the question that opens on top of the wizard when Cancel is clicked, so it has to be
    // in place before the wizard runs. The first button confirms, and the wizard closes.
    Question question([&](CDlgYesNo& box) {
        ++questions;
        box.GetFirstButton()->click();
    });
    Wizard answer([&](CDlgMultiPic& w) {
        CDlgMultiPicEff* eff = w.GetEffectPage();
        // Display + transition + the transition after it.
        shownLength = eff->DurationBox()->GetValue();
        // While the wizard runs the slide is out of its album, and its length is a single figure
        // with no neighbour's transition in it. The check after the wizard makes sure that it is
        // put back into the same container.
        EXPECT_EQ(slide->GetContainer(), nullptr);
        const int custom = eff->EffectBox()->count() - 1;
        eff->EffectBox()->setCurrentIndex(custom);
        // Qt sends activated for a choice made by the user and not for setCurrentIndex, so the
        // test emits it to reach the page's handler.
        emit eff->EffectBox()->activated(custom);
        EXPECT_TRUE(slide->GetMultiEffect().isEmpty());
        eff->DurationBox()->SetValue(0.5);
        // Setting the box's value alone does not reach the slide; the commit does, and it also
        // writes the corrected value back into the box. Here 0.5 becomes 1.0 in both places.
        eff->OnDurationCommitted();
        EXPECT_DOUBLE_EQ(eff->DurationBox()->GetValue(), 1.0); // never below a second
        EXPECT_DOUBLE_EQ(slide->GetTotalDuration(), 1.0);
        // nor beyond what a duration box shows (the box itself takes nine digits)
        eff->DurationBox()->SetWindowText(QStringLiteral("999999999"));
        eff->OnDurationCommitted();
        EXPECT_DOUBLE_EQ(eff->DurationBox()->GetValue(), kSecondsRange.high);
        EXPECT_DOUBLE_EQ(slide->GetTotalDuration(), kSecondsRange.high);
        SaveReview(w, QStringLiteral("multipic_custom"));
        w.GetButton(CDlgWizard::kIdCancel)->click();
    });
    // False tells the caller that the slide is as it was. The checks below confirm this for the
    // container and for each stored byte.
    EXPECT_FALSE(page.RunMultiPictureWizard());
    EXPECT_DOUBLE_EQ(shownLength, 6.0);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(slide->GetContainer(), album.GetSlide(1)->GetContainer());
    EXPECT_EQ(modeltest::StoreObject(slide, &doc), before);
    DeleteProfileValue(QStringLiteral("Settings"), QStringLiteral("DiscardMultiPic"));
}

TEST_F(MultiPicTest, TheEndOfTheWizardTurnsTheLengthBackIntoADisplayDuration)
{
    CAlbum album;
    // The wizard is run directly here, without the general page and its backup, so the new length
    // survives Cancel and the conversion on closing can be examined.
    auto multi = Multi(3);
    multi->SetDisplayDuration(4.0);
    multi->SetTransitionDuration(1.0);
    album.AddSlide(*multi);
    album.AddSlide(*Multi(3));
    CSlide* slide = album.GetSlide(0);
    // A remembered answer closes at once.
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("DiscardMultiPic"), 0));
    Wizard answer([&](CDlgMultiPic& w) {
        w.GetEffectPage()->DurationBox()->SetValue(8.0);
        w.GetEffectPage()->OnDurationCommitted();
        w.GetButton(CDlgWizard::kIdCancel)->click();
    });
    // No answerer for the discard question exists in this test, because the stored 0 means that
    // none may appear.
    CDlgMultiPic wizard;
    wizard.SetSlide(slide, false);
    EXPECT_EQ(wizard.exec(), CDlgWizard::kIdCancel);
    double display = 0.0;
    double transition = 0.0;
    double next = 0.0;
    slide->GetDurations(&display, &transition, &next);
    EXPECT_DOUBLE_EQ(transition, 1.0);
    // The 8 seconds are the whole length, so both transitions are taken off to get the display
    // duration: with 1 second of its own and 0 for the next slide, 7 would remain.
    EXPECT_DOUBLE_EQ(display, 8.0 - 1.0 - next);
    EXPECT_DOUBLE_EQ(slide->GetTotalDuration(), 8.0);
    DeleteProfileValue(QStringLiteral("Settings"), QStringLiteral("DiscardMultiPic"));
}

TEST(MultiPicConfGrid, SettingsAreLaidOutInAGrid)
{
    // The expected values agree with taking the square root rounded up as the columns and n
    // divided by the columns, rounded up, as the rows: 5 gives 3 columns and 2 rows, with one cell
    // left empty.
    const struct {
        int n, columns, rows;
    } rows[] = {{1, 1, 1}, {2, 2, 1}, {4, 2, 2}, {5, 3, 2}, {6, 3, 2}};
    for (const auto& r : rows) {
        int columns = 0;
        int rowCount = 0;
        CDlgMultiPicEff_Conf::GridOf(r.n, columns, rowCount);
        EXPECT_EQ(columns, r.columns) << r.n;
        EXPECT_EQ(rowCount, r.rows) << r.n;
    }
}

// The wizard shown without a modal run, on its configuration tab or another one.
struct ShownWizard {
    // Uses show() instead of exec(), so control returns to the test, which can then work the pages
    // step by step. The wizard edits the slide passed in, which must therefore live longer than
    // this object; the tests create the slide first.
    explicit ShownWizard(CSlide& slide)
    {
        wizard.SetSlide(&slide, false);
        wizard.show();
        QApplication::processEvents();
        conf = Show<CDlgMultiPicEff_Conf>();
    }
    // Finds the sub-page by its type, makes its tab active and returns it, or returns null when
    // there is no such page. The position in the list of sub-pages doubles as the tab's index, so
    // both must keep the same order.
    template <class Page>
    Page* Show()
    {
        CDlgMultiPicEff* page = wizard.GetEffectPage();
        const auto& pages = page->GetSubPages();
        for (int i = 0; i < static_cast<int>(pages.size()); ++i)
            if (auto* found = dynamic_cast<Page*>(pages[std::size_t(i)])) {
                page->GetTabPanel()->SetActivePage(i);
                // The handler is called directly, so that leaving the old page and filling the new
                // one happen here, before the caller looks at either of them. Several tests rely
                // on this to check what a page keeps when it is left.
                page->OnTabChanged(false);
                QApplication::processEvents();
                return found;
            }
        return nullptr;
    }
    CDlgMultiPic wizard;
    CDlgMultiPicEff_Conf* conf = nullptr;
};

TEST_F(MultiPicTest, ConfigurationTabShowsTheEffectsSettings)
{
    auto slide = Multi(3, kSettings);
    ShownWizard shown(*slide);
    CDlgMultiPicEff_Conf* conf = shown.conf;
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(conf->GetMode(), CDlgMultiPicEff_Conf::kModeSettings);
    ASSERT_EQ(conf->GetSettingCount(), 5);
    EXPECT_EQ(conf->SettingLabel(0)->GetText(), QStringLiteral("Corners"));
    EXPECT_EQ(conf->SettingBox(0)->currentText(), QStringLiteral("Round"));
    // Columns 2 to 5, value 4: the entry "4".
    EXPECT_EQ(conf->SettingBox(1)->currentIndex(), 2);
    EXPECT_EQ(conf->SettingBox(1)->currentText(), QStringLiteral("4"));
    EXPECT_EQ(conf->SettingBox(2)->currentIndex(), 0); // a default outside the range
    // The fourth setting has a range too wide to list in full, so the box stops at the fixed
    // maximum.
    EXPECT_EQ(conf->SettingBox(3)->count(), CDlgMultiPicEff_Conf::kMaxRangeEntries);
    // Five settings: three columns, two rows.
    EXPECT_EQ(conf->SettingLabel(0)->x(), conf->SettingLabel(3)->x());
    // In three columns, index 3 is the first cell of the second row, below index 0, while index 2
    // is still the last cell of the first row.
    EXPECT_LT(conf->SettingLabel(0)->y(), conf->SettingLabel(3)->y());
    EXPECT_EQ(conf->SettingLabel(0)->y(), conf->SettingLabel(2)->y());
    EXPECT_TRUE(conf->SettingBox(4)->isVisible());
    EXPECT_FALSE(conf->Editor()->isVisible());
    EXPECT_TRUE(slide->GetMultiEffectSettings().empty()); // nothing kept until a value is chosen
    SaveReview(shown.wizard, QStringLiteral("multipic_settings"));

    // Entries count up from the low end of the range, so entry 0 of 2 to 5 stands for the value 2.
    conf->SettingBox(1)->setCurrentIndex(0);
    emit conf->SettingBox(1)->activated(0);
    // Choosing one value stores all five, not just the changed one. The others keep what the boxes
    // showed, such as 1 for the first setting.
    ASSERT_EQ(slide->GetMultiEffectSettings().size(), 5u);
    EXPECT_EQ(slide->GetMultiEffectSettings()[1].m_value, 2);
    EXPECT_EQ(slide->GetMultiEffectSettings()[0].m_value, 1);
    // Shown again from what the slide keeps.
    ASSERT_TRUE(conf->IsPageShown());
    EXPECT_EQ(conf->SettingBox(1)->currentText(), QStringLiteral("2"));

    // One picture: the effect has nothing to set.
    auto single = Multi(1, kSettings);
    // The settings an effect offers can depend on the number of pictures: the same effect that has
    // five settings for three pictures has none for one, and the tab shows a note instead of the
    // boxes.
    ShownWizard one(*single);
    EXPECT_EQ(one.conf->GetMode(), CDlgMultiPicEff_Conf::kModeNothing);
    EXPECT_TRUE(one.conf->Note()->isVisible());
    EXPECT_FALSE(one.conf->SettingBox(0)->isVisible());
}

TEST_F(MultiPicTest, ALayoutBecomesTheKeyframesOfThePictures)
{
    auto slide = Multi(3);
    ShownWizard shown(*slide);
    CDlgMultiPicEff_Conf* conf = shown.conf;
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(conf->GetMode(), CDlgMultiPicEff_Conf::kModeLayout);
    EXPECT_TRUE(conf->ApplyButton()->isVisible());
    EXPECT_FALSE(conf->WantsMarkers());
    SaveReview(shown.wizard, QStringLiteral("multipic_layout"));

    // Apply writes the effect's layout into the pictures as keyframes and then drops the effect,
    // since from now on the keyframes arrange the pictures.
    QTest::mouseClick(conf->ApplyButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(slide->GetMultiEffect().isEmpty());
    for (int i = 0; i < 3; ++i) {
        const CAlbumItem* item = slide->GetItem(i);
        ASSERT_EQ(item->GetKeyframeCount(), 2) << i;
        // The three pictures sit at -0.3, 0 and 0.3 from the middle, and each grows from zoom 0.3
        // to 0.6 over the slide.
        EXPECT_DOUBLE_EQ(item->GetKeyframe(0)->x, (i - 1) * 0.3) << i;
        EXPECT_DOUBLE_EQ(item->GetKeyframe(0)->zoom, 0.3) << i;
        EXPECT_DOUBLE_EQ(item->GetKeyframe(1)->zoom, 0.6) << i;
    }
    // The effect list shows no effect, the tab the keyframe editor with the item choice.
    CDlgMultiPicEff* page = shown.wizard.GetEffectPage();
    EXPECT_EQ(page->EffectBox()->currentIndex(), page->EffectBox()->count() - 1);
    EXPECT_EQ(conf->GetMode(), CDlgMultiPicEff_Conf::kModeKeyframes);
    EXPECT_TRUE(conf->Editor()->isVisible());
    EXPECT_TRUE(conf->WantsMarkers());
    CCtrlComboBox* items = conf->Editor()->ItemCombo();
    ASSERT_EQ(items->count(), 3);
    EXPECT_TRUE(items->isVisible());
    EXPECT_EQ(items->itemText(1), QStringLiteral("p1.png"));

    // Another item: the editor and the markers follow it.
    items->setCurrentIndex(1);
    // Emitted by hand for the same reason as with the effect list: a change of index made by code
    // does not count as the user's choice.
    emit items->activated(1);
    EXPECT_EQ(conf->GetItemIndex(), 1);
    EXPECT_EQ(conf->Editor()->GetCurrentItem(), slide->GetItem(1));
    // The timeline shows one marker per keyframe of the chosen item, here its start and its end.
    EXPECT_EQ(page->GetTimeline()->GetMarkerCount(), 2);
    // The view commands are remembered for the next activation.
    conf->Editor()->OnCommand(CCtrlPanZoom::kCmdViewChosen);
    QApplication::processEvents();
    EXPECT_EQ(conf->GetViewMode(), 2);
    conf->Editor()->OnCommand(CCtrlPanZoom::kCmdViewAll);
    QApplication::processEvents();
    EXPECT_EQ(conf->GetViewMode(), 1);
    SaveReview(shown.wizard, QStringLiteral("multipic_keyframes"));

    // A longer slide with the keyframes kept at their seconds: every picture ends halfway.
    conf->Editor()->OnCommand(CCtrlPanZoom::kCmdTiming);
    // Keyframe times are fractions of the slide's length. The end keyframe is at 1.0 of 2 seconds;
    // kept at its second while the slide grows to 4, it moves to 2 / 4 = 0.5.
    page->DurationBox()->SetValue(4.0);
    page->OnDurationCommitted();
    EXPECT_DOUBLE_EQ(slide->GetTotalDuration(), 4.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(slide->GetItem(i)->GetKeyframe(1)->time, 0.5) << i;
}

TEST_F(MultiPicTest, PicturesAreAddedReplacedRemovedAndReordered)
{
    auto slide = Multi(3, kSettings);
    // Joins the two keyframes the item already has, so three must remain after the replacement
    // below. The crop is the second thing that has to carry over to the new picture.
    slide->GetItem(0)->AddKeyframe(0.5, 0.1, 0.1, 2.0, 0.0, 1.0);
    slide->GetItem(0)->SetCrop(0.1, 0.1, 0.9, 0.9);
    ShownWizard shown(*slide);
    auto* tab = shown.Show<CDlgMultiPicEff_Pic>();
    ASSERT_NE(tab, nullptr);
    CDlgMultiPicEff_Pic1* panel = tab->ListPanel();
    CCtrlPicList* list = panel->List();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(2, 0), QStringLiteral("p2.png"));
    EXPECT_FALSE(panel->RemoveButton()->isEnabled()); // nothing selected
    SaveReview(shown.wizard, QStringLiteral("multipic_pictures"));

    QStringList chosen;
    int asked = 0;
    // Takes the place of the file dialog: it hands over the files in chosen and returns their
    // number. The list is captured by reference, so the test sets it before each click, and asked
    // records how often the user would have seen the dialog.
    panel->SetChooser([&](QStringList& files) {
        ++asked;
        files << chosen;
        return static_cast<int>(chosen.size());
    });
    // Added at the end.
    chosen = {pictures[3]};
    QTest::mouseClick(panel->AddButton(), Qt::LeftButton);
    ASSERT_EQ(slide->CountItems(-1), 4);
    EXPECT_EQ(slide->GetItem(3)->GetPath(), pictures[3]);
    // A picture replaced by a picture keeps its keyframes and crop.
    panel->SelectOnly(0);
    EXPECT_TRUE(panel->EditButton()->isEnabled());
    chosen = {pictures[2]};
    QTest::mouseClick(panel->ReplaceButton(), Qt::LeftButton);
    EXPECT_EQ(slide->GetItem(0)->GetPath(), pictures[2]);
    EXPECT_EQ(slide->GetItem(0)->GetKeyframeCount(), 3);
    double left = 0.0;
    slide->GetItem(0)->GetCrop(&left, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(left, 0.1);
    // Dragged from the end to the front.
    panel->SelectOnly(3);
    // The order before is p2, p1, p2, p3, since the first picture was replaced by p2. Moving the
    // last row to the front gives p3, p2, p1, p2.
    listtest::DragInList(*list, 3, 0);
    EXPECT_EQ(slide->GetItem(0)->GetPath(), pictures[3]);
    EXPECT_EQ(slide->GetItem(1)->GetPath(), pictures[2]);
    // Two removed with the Delete key.
    panel->SelectOnly(2);
    // Adds row 3 to the selection without clearing row 2. Deleting both leaves p3 and p2.
    list->SetItemState(3, CListCtrl::StateSelected, CListCtrl::StateSelected);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(slide->CountItems(-1), 2);
    EXPECT_EQ(slide->GetItem(1)->GetPath(), pictures[2]);
    EXPECT_EQ(asked, 2);

    // An effect of exactly three pictures: nothing to add, and none can go.
    auto layout = Multi(3);
    ShownWizard fixed(*layout);
    CDlgMultiPicEff_Pic1* full = fixed.Show<CDlgMultiPicEff_Pic>()->ListPanel();
    // This chooser must never be reached, because the effect is full before any file is chosen;
    // the counter stays at 2 from the first half of the test.
    full->SetChooser([&](QStringList&) {
        ++asked;
        return 0;
    });
    int boxes = 0;
    {
        Box box([&](CCtrlMsgBox& b) {
            ++boxes;
            b.Buttons().front()->click();
        });
        QTest::mouseClick(full->AddButton(), Qt::LeftButton);
        // Lets the event loop run while the answerer is still in scope, so that whatever the click
        // has queued is dealt with before the next step begins.
        QTest::qWait(20);
    }
    {
        Box box([&](CCtrlMsgBox& b) {
            ++boxes;
            b.Buttons().front()->click();
        });
        full->SelectOnly(1);
        QTest::mouseClick(full->RemoveButton(), Qt::LeftButton);
    }
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(layout->CountItems(-1), 3);
}

TEST_F(MultiPicTest, PicturesThatCannotBeReadKeepTheirPlaceWithTheFailedPicture)
{
    const QString folder = QFileInfo(pictures[0]).absolutePath();
    const QString broken = folder + QStringLiteral("/broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    auto slide = Multi(3, kSettings);
    // Two different failures are covered: row 1 names a file that does not exist, and row 2 a file
    // that exists but holds no picture. Row 0 stays readable for comparison.
    slide->GetItem(1)->SetPath(folder + QStringLiteral("/gone.png"));
    slide->GetItem(2)->SetPath(broken);
    ShownWizard shown(*slide);
    CDlgMultiPicEff_Pic1* panel = shown.Show<CDlgMultiPicEff_Pic>()->ListPanel();
    CCtrlPicList& list = *panel->List();
    ASSERT_EQ(list.GetItemCount(), 3);
    // The list loads its pictures in the background, so the test waits, for at most ten seconds,
    // until no row is marked as loading. Checking earlier would see the loading mark instead of
    // the result.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int k = 0; k < list.GetItemCount(); ++k)
                if (list.GetItemImage(k) == CCtrlPicList::kImageLoading)
                    return false;
            return true;
        },
        10000));
    // Loaded pictures have indices above the fixed marks, so a larger value than kImageEmpty means
    // that a real thumbnail is shown.
    EXPECT_GT(list.GetItemImage(0), CCtrlPicList::kImageEmpty);
    EXPECT_EQ(list.GetItemImage(1), CCtrlPicList::kImageFailed);
    EXPECT_EQ(list.GetItemImage(2), CCtrlPicList::kImageFailed);
    EXPECT_EQ(list.GetItemText(1, 0), QStringLiteral("gone.png"));
    SaveReview(shown.wizard, QStringLiteral("multipic_failed_pictures"));
    // Nothing of the slide is lost when the list commits.
    panel->Commit();
    ASSERT_EQ(slide->CountItems(-1), 3);
    EXPECT_EQ(slide->GetItem(1)->GetPath(), folder + QStringLiteral("/gone.png"));
    EXPECT_EQ(slide->GetItem(2)->GetPath(), broken);
}

TEST_F(MultiPicTest, OneItemIsAdjustedAndCroppedOnItsOwnPanel)
{
    auto slide = Multi(1, kLayout); // two placeholders join the picture
    ShownWizard shown(*slide);
    auto* tab = shown.Show<CDlgMultiPicEff_Pic>();
    ASSERT_NE(tab, nullptr);
    // Opening the wizard has already filled the slide up to the effect's three pictures, so rows 1
    // and 2 are placeholders.
    ASSERT_EQ(slide->CountItems(-1), 3);
    CDlgMultiPicEff_Pic1* panel = tab->ListPanel();
    EXPECT_EQ(panel->List()->GetItemText(1, 0), QStringLiteral("Picture 1"));
    panel->SelectOnly(1);
    EXPECT_FALSE(panel->EditButton()->isEnabled()); // a placeholder has nothing to edit
    panel->SelectOnly(0);
    QTest::mouseClick(panel->EditButton(), Qt::LeftButton);
    CDlgMultiPicEff_Pic2* item = tab->ItemPanel();
    ASSERT_TRUE(item->isVisible());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(item->CurrentItem(), slide->GetItem(0));
    EXPECT_TRUE(item->Brightness()->isVisible());
    // The trim range belongs to clips and stays hidden for a still picture.
    EXPECT_FALSE(item->Range()->isVisible());
    item->Brightness()->setValue(40);
    // The slider counts in hundredths of the stored value: 40 becomes 0.4, and it reaches the
    // slide at once, without leaving the panel.
    EXPECT_DOUBLE_EQ(slide->GetItem(0)->m_brightness, 0.4);
    SaveReview(shown.wizard, QStringLiteral("multipic_item"));

    // Crop opens the wizard's crop page on this item; OK comes back.
    QTest::mouseClick(item->CropButton(), Qt::LeftButton);
    EXPECT_EQ(shown.wizard.GetActiveIndex(), CDlgMultiPic::kPageCrop);
    EXPECT_EQ(shown.wizard.GetCropPage()->GetItem(), slide->GetItem(0));
    SaveReview(shown.wizard, QStringLiteral("multipic_crop"));
    QTest::mouseClick(shown.wizard.GetCropPage()->OkButton(), Qt::LeftButton);
    EXPECT_EQ(shown.wizard.GetActiveIndex(), CDlgMultiPic::kPageEffect);

    // Back: the list again, with the item selected and the adjustment kept.
    QTest::mouseClick(item->BackButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->GetItemIndex(), 0);
    EXPECT_DOUBLE_EQ(slide->GetItem(0)->m_brightness, 0.4);
}

// What the item panel changes stays in the slide when the user moves to another tab, for a
// picture's adjustments and for a clip's trim.
TEST_F(MultiPicTest, ItemPanelEditsStayWhenTheTabChanges)
{
    const QString clip = dir.filePath(QStringLiteral("clip.avi"));
    ASSERT_TRUE(modeltest::WriteVideo(clip, 4.0, false));
    // Each row names an edit, the item it applies to, how it is made and how it is checked. The
    // check is a function of its own because it runs several times: right after the edit and again
    // each time the tab has been left.
    const struct Row {
        const char* edit;
        int item;
        std::function<void(CDlgMultiPicEff_Pic2&)> change;
        std::function<void(const CAlbumItem&)> check;
    } rows[] = {
        {"brightness", 0, [](CDlgMultiPicEff_Pic2& p) { p.Brightness()->setValue(40); },
         [](const CAlbumItem& i) { EXPECT_DOUBLE_EQ(i.m_brightness, 0.4); }},
        {"contrast", 1, [](CDlgMultiPicEff_Pic2& p) { p.Contrast()->setValue(-30); },
         [](const CAlbumItem& i) { EXPECT_DOUBLE_EQ(i.m_contrast, -0.3); }},
        {"trim", 2,
         [](CDlgMultiPicEff_Pic2& p) {
             p.Range()->SetSelection(1.0, 3.0);
             // The band is set first and then reported, so the panel reads the new ends when the
             // signal arrives. From 1.0 to 3.0 in a clip of 4 seconds gives a start of 1 and a
             // length of 2.
             emit p.Range()->RangeNotify(1124, CCtrlRange::ChangeBand, 1);
         },
         [](const CAlbumItem& i) {
             double start = 0.0;
             double length = 0.0;
             i.GetTrim(&start, &length);
             EXPECT_NEAR(start, 1.0, 1e-6);
             EXPECT_NEAR(length, 2.0, 1e-6);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.edit);
        auto slide = Multi(2, QString());
        // The clip becomes item 2, after the two pictures, which is the index used in the trim
        // row. No effect is set, so no picture count forces an item out.
        slide->AddItem(CVideo(clip));
        ShownWizard shown(*slide);
        auto* tab = shown.Show<CDlgMultiPicEff_Pic>();
        ASSERT_NE(tab, nullptr);
        tab->ListPanel()->SelectOnly(r.item);
        QTest::mouseClick(tab->ListPanel()->EditButton(), Qt::LeftButton);
        ASSERT_TRUE(tab->ItemPanel()->isVisible());
        ASSERT_EQ(tab->ItemPanel()->CurrentItem(), slide->GetItem(r.item));
        r.change(*tab->ItemPanel());
        r.check(*slide->GetItem(r.item));
        // The second round matters because coming back fills the panel from the slide again, and
        // leaving it a second time must not write anything older over the edit.
        for (int round = 0; round < 2; ++round) { // away to another tab, and back and away again
            ASSERT_NE(shown.Show<CDlgPicConfPage_Bkg>(), nullptr);
            r.check(*slide->GetItem(r.item));
            ASSERT_NE(shown.Show<CDlgMultiPicEff_Pic>(), nullptr);
        }
        EXPECT_EQ(slide->CountItems(-1), 3);
    }
}

// The slide's keyframes, moved by a longer slide while the pictures list is shown, stay
// moved when the user leaves the list for another tab or for one picture's panel.
TEST_F(MultiPicTest, TheListPanelKeepsWhatChangedInTheSlideMeanwhile)
{
    // There are two ways out of the list, and each one must leave the slide's newer keyframes
    // alone.
    const struct Row {
        const char* leave;
        std::function<void(ShownWizard&, CDlgMultiPicEff_Pic&)> to;
    } rows[] = {
        {"another tab", [](ShownWizard& shown, CDlgMultiPicEff_Pic&) { shown.Show<CDlgPicConfPage_Bkg>(); }},
        {"the item panel",
         [](ShownWizard&, CDlgMultiPicEff_Pic& tab) {
             tab.ListPanel()->SelectOnly(1);
             QTest::mouseClick(tab.ListPanel()->EditButton(), Qt::LeftButton);
             EXPECT_TRUE(tab.ItemPanel()->isVisible());
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.leave);
        auto slide = Multi(3, QString());
        ShownWizard shown(*slide);
        ASSERT_NE(shown.conf, nullptr);
        // Has to be switched on before the length changes; it is what makes the end keyframes move
        // from 1.0 to 0.5 when 2 seconds become 4.
        shown.conf->Editor()->OnCommand(CCtrlPanZoom::kCmdTiming); // keyframes keep their seconds
        auto* tab = shown.Show<CDlgMultiPicEff_Pic>();
        ASSERT_NE(tab, nullptr);
        CDlgMultiPicEff* page = shown.wizard.GetEffectPage();
        page->DurationBox()->SetValue(4.0);
        page->OnDurationCommitted();
        // Makes sure that the change has reached the slide while the list is shown. Otherwise the
        // checks after leaving would not test anything.
        ASSERT_DOUBLE_EQ(slide->GetItem(1)->GetKeyframe(1)->time, 0.5);
        r.to(shown, *tab);
        // A list that wrote back the items as they were when it was filled would put the end
        // keyframes at 1.0 again.
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(slide->GetItem(i)->GetKeyframe(1)->time, 0.5) << i;
    }
}

// A background colour picked on the background tab shows behind the pictures in the preview
// and in the frames the slide renders into, whatever arranges the pictures.
TEST_F(MultiPicTest, TheBackgroundColourShowsInThePreviewAndTheRender)
{
    // Three ways of arranging the pictures are covered: an effect named without a library path, an
    // effect from a loaded library, and the pictures' own keyframes.
    const struct Row {
        const char* name;
        QString effect;
    } rows[] = {{"grid", QStringLiteral("Picture Grid")}, {"layout", kLayout}, {"keyframes", QString()}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto slide = Multi(3, r.effect);
        // Pictures at a third of the frame leave its corners to the background.
        if (r.effect.isEmpty())
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < slide->GetItem(i)->GetKeyframeCount(); ++k) {
                    // Each keyframe gets the same place and size, so the pictures stand still and
                    // the corners are free in each frame, not just in the first.
                    slide->GetItem(i)->GetKeyframe(k)->x = (i - 1) * 0.3;
                    slide->GetItem(i)->GetKeyframe(k)->zoom = 0.3;
                }
        ShownWizard shown(*slide);
        // The last entry of the list means no effect. It must be selected exactly when the row
        // names none; this also stops a row whose effect was not found from passing as a keyframe
        // case.
        ASSERT_EQ(shown.wizard.GetEffectPage()->EffectBox()->currentIndex() ==
                      shown.wizard.GetEffectPage()->EffectBox()->count() - 1,
                  r.effect.isEmpty());
        auto* background = shown.Show<CDlgPicConfPage_Bkg>();
        ASSERT_NE(background, nullptr);
        {
            dlgtest::ModalAnswer<CDlgColorPicker> answer([](CDlgColorPicker& picker) {
                picker.HexField()->setFocus();
                // Selects the old text so that the typed digits replace it instead of being added
                // to it.
                picker.HexField()->SetSel(0, -1);
                QTest::keyClicks(picker.HexField(), QStringLiteral("20C040"));
                QTest::mouseClick(picker.OkButton(), Qt::LeftButton);
            });
            QTest::mouseClick(background->Panel()->Swatch(), Qt::LeftButton);
            // Proves that the click on the swatch really opened the colour dialog.
            ASSERT_TRUE(answer.used);
        }
        EXPECT_EQ(background->Panel()->Swatch()->GetColor(), QColor(0x20, 0xC0, 0x40));
        EXPECT_EQ(slide->m_bkMode, 0);
        // A few pixels in from the edge, the point is clear of the frame's border and still far
        // outside the pictures.
        const QColor corner = shown.wizard.GetEffectPage()->GetPreview()->GrabFrame().pixelColor(3, 3);
        EXPECT_EQ(corner, QColor(0x20, 0xC0, 0x40)) << corner.name().toStdString();
        SaveReview(shown.wizard, QStringLiteral("multipic_background_") + QString::fromLatin1(r.name));

        // The frames the wizard renders the slide into.
        shown.Show<CDlgMultiPicEff_Pic>();
        // The frames are made only after the background tab has been left, so the colour has to be
        // in the slide itself and not just in that page.
        CSlideFrameSrc source;
        source.SetSlide(slide.get(), nullptr);
        const int size[2] = {320, 240};
        ASSERT_EQ(source.Open(size, 1.0, 25.0, 1, nullptr), 1);
        int stride = 0;
        const std::uint8_t* pixels = source.GetFrame(0, &stride);
        ASSERT_NE(pixels, nullptr);
        // Skips three pixels of four bytes each in the first stored row, so the stride is not
        // needed. The first stored row is the bottom one of the picture.
        const std::uint8_t* rendered = pixels + 3 * 4; // a bottom corner
        // The bytes of a pixel are stored as blue, green, red, so they are read in reverse to
        // build the colour.
        EXPECT_EQ(QColor(rendered[2], rendered[1], rendered[0]), QColor(0x20, 0xC0, 0x40));
    }
}

TEST_F(MultiPicTest, AnEffectNamedByTheSlideNeverLoadsALibraryFromElsewhere)
{
    // A slide (from a project or a clip show) naming a library outside the plug-in folder.
    const QString copy = dir.filePath(QStringLiteral("elsewhere.so"));
    // The copy contains the same effect as the library loaded for the suite, so the path is the
    // only difference: it is not a missing or broken library that keeps the effect from being
    // found.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_SETTINGS_EFFECT), copy));
    CEffectMgr* manager = GetAppContext().GetEffectMgr();
    const int before = manager->GetEffectCount(kEffectMulti, true);
    auto slide = Multi(3, copy + QStringLiteral(":Test Settings"));
    ShownWizard shown(*slide);
    // An unchanged count shows that opening the wizard did not load the library along the way; a
    // lookup by name alone could not tell this apart from an effect that was loaded and then
    // ignored.
    EXPECT_EQ(manager->GetEffectCount(kEffectMulti, true), before);
    EXPECT_EQ(manager->FindEffect(kEffectMulti, copy + QStringLiteral(":Test Settings"), true), nullptr);
    // The name is dropped: the slide is edited without an effect.
    EXPECT_TRUE(slide->GetMultiEffect().isEmpty());
    CCtrlComboBox* effects = shown.wizard.GetEffectPage()->EffectBox();
    EXPECT_EQ(effects->currentIndex(), effects->count() - 1);
    // Without an effect the slide falls back to the keyframe editor, as if the user had chosen the
    // last entry of the list.
    EXPECT_EQ(shown.conf->GetMode(), CDlgMultiPicEff_Conf::kModeKeyframes);
}

} // namespace

