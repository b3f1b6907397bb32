// The transition tab of the slide settings on a three-slide album: the picked transition in
// the slide and in a rendered frame of it, the duration rules, a transition that is not
// installed, the settings dialog and the copy to another slide.
#include "dialogs/DlgPicConfEff.h"

#include "DialogTestSupport.h"
#include "controls/CtrlComboBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "dialogs/DlgEffCustom.h"
#include "editors/CtrlEffectCombo.h"
#include "render/EffectDirector.h"
#include "render/FrameClock.h"
#include "tests/render/LayerReview.h"
#include "util/Settings.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// This folder gives the effect box three entries, among them "Plain Cut", "Wipe Left" and "Wipe
// Down". The entry counts in the tests depend on that.
const QString kPickerSet = QStringLiteral(QUILLARY_TEST_PICKER_DIR "/picker_set");

// Sets up red, blue and green slides, each shown for 3 seconds with a 1 second transition, and
// opens the page on the blue one in the middle. It has a neighbour on both sides: the red one is
// what its transition starts from, and the others serve as targets for copying.
class TransitionPageTest : public ::testing::Test {
protected:
    TransitionPageTest()
        : manager(kPickerSet)
        , images(kPickerSet)
    {
        const Qt::GlobalColor colours[3] = {Qt::red, Qt::blue, Qt::green};
        for (int i = 0; i < 3; ++i) {
            const QString path = renderfix::Save(renderfix::Solid(32, 24, colours[i]),
                                                 QStringLiteral("transition_page%1.png").arg(i));
            CSlide slide;
            slide.SetDisplayDuration(3.0);
            slide.SetTransitionDuration(1.0);
            slide.SetEffect(QStringLiteral("Plain Cut"));
            slide.AddItem(CImage(path));
            album.AddSlide(slide);
        }
        page = std::make_unique<CDlgPicConfPage_Eff>(nullptr, &manager, &images);
        page->resize(640, 160);
        page->SetSlide(album.GetSlide(1));
        page->IsPageShown();
    }

    CSlide& Slide() { return *album.GetSlide(1); }
    void Pick(const QString& name)
    {
        // A missing name makes the assertion leave only this helper; the calling test goes on with
        // the old selection. Qt emits activated only for a choice made by the user, so after
        // setCurrentIndex it is emitted by hand.
        const int index = page->EffectBox()->findText(name, Qt::MatchStartsWith);
        ASSERT_GE(index, 0) << name.toStdString();
        page->EffectBox()->setCurrentIndex(index);
        emit page->EffectBox()->activated(index);
    }
    static void Type(CCtrlComboBox* box, const QString& text)
    {
        // Setting the text does not commit it. The return key does, so its signal is emitted as if
        // the user had finished typing.
        box->setEditText(text);
        emit box->lineEdit()->returnPressed();
    }

    // The page keeps using the manager, the images and the album's slides through pointers. It is
    // declared last so that it is destroyed first.
    CEffectMgr manager;
    CCtrlEffectImgLst images;
    CAlbum album;
    std::unique_ptr<CDlgPicConfPage_Eff> page;
};

TEST_F(TransitionPageTest, APickedTransitionIsInTheSlideAndInItsFrames)
{
    EXPECT_EQ(page->EffectBox()->currentText(), QStringLiteral("Plain Cut"));
    EXPECT_FALSE(page->SettingsButton()->isEnabled());
    Pick(QStringLiteral("Wipe Left"));
    EXPECT_EQ(Slide().GetEffect(), QStringLiteral("Wipe Left"));
    EXPECT_TRUE(page->SettingsButton()->isEnabled());

    // Halfway through the transition into the slide, the left half shows it already.
    CEffect* effect = manager.FindEffect(kEffectTransition, Slide().GetEffect(), true);
    ASSERT_NE(effect, nullptr);
    // The director works on a clone, leaving the manager's own effect untouched. Clone and clock
    // are declared before the director because it holds plain pointers to them.
    EffectClone clone(effect->Clone());
    CTimerGenerate clock;
    clock.SetFrameRate(25.0);
    CEffectDirector director(64, 48, &clock);
    director.SetSlides(&album, 0);
    director.SetEffect(clone.get());
    // The count covers both slides and a little more, so the frame sought lies well inside it.
    // With 75 picture frames and 25 transition frames, which is 3 and 1 seconds at 25 frames a
    // second, the count is 210 and the seek goes to 75 + 12 = 87.
    clock.SetFrameCount(2 * (director.GetPictureFrames() + director.GetEffectFrames()) + 10);
    ASSERT_TRUE(clock.Seek(director.GetPictureFrames() + director.GetEffectFrames() / 2, true));
    CBmpView* frame = director.RenderFrame();
    ASSERT_NE(frame, nullptr);
    // In a frame 64 pixels wide the wipe's edge is near x = 32 at this point, so 8 and 56 lie
    // clearly on either side of it. Channel 0 is blue and channel 2 is red.
    const std::uint32_t left = renderfix::Pixel(*frame, 8, 24), right = renderfix::Pixel(*frame, 56, 24);
    EXPECT_GT(renderfix::Channel(left, 0), 200) << std::hex << left;   // blue: the slide
    EXPECT_GT(renderfix::Channel(right, 2), 200) << std::hex << right; // red: the one before
    renderfix::SaveLayerReview(*frame, QStringLiteral("transition_page_halfway"));
}

TEST_F(TransitionPageTest, TypedDurationsFollowTheRules)
{
    WriteSettingInt(QStringLiteral("PicDelay"), 2);
    WriteSettingInt(QStringLiteral("EffDelay"), 2);
    // The fixture's page was built before the two settings were written, so it cannot be used to
    // test them.
    CDlgPicConfPage_Eff fresh(nullptr, &manager, &images); // reads the defaults
    fresh.SetSlide(&Slide());
    fresh.IsPageShown();
    // A one with 400 zeros exceeds the largest double, about 1.8e308. The string has a name
    // because the table below keeps only a pointer to its characters.
    const std::string digits = "1" + std::string(400, '0');
    // Zero is a valid transition but not a valid display time, which then falls back to the
    // default of 2. Negative and unreadable entries fall back too, even "-1e400". Reading stops at
    // the first character that does not belong to a number, so "3,5" gives 3 and "1.5s" gives 1.5.
    // The slide stores the rounded number the box shows: "2.3456" becomes 2.35 in both.
    struct Case {
        bool transition;
        const char* typed;
        const char* shown;
        double stored;
    } cases[] = {
        {true, "0", "0.00", 0.0},      {true, "-1", "2.00", 2.0},     {true, "75", "75.00", 75.0},
        {true, "2.3456", "2.35", 2.35}, {true, "1.5s", "1.50", 1.5},   {false, "0", "2.00", 2.0},
        {false, "-1", "2.00", 2.0},     {false, "75", "75.00", 75.0}, {false, "abc", "2.00", 2.0},
        {false, "3,5", "3.00", 3.0},    {false, ".25", "0.25", 0.25},
        // Lengths beyond what the sheet shows, also those too long to read, are the longest.
        {false, "1e20", "99999.99", 99999.99}, {true, "250000", "99999.99", 99999.99},
        {false, "1e400", "99999.99", 99999.99}, {true, digits.c_str(), "99999.99", 99999.99},
        {false, "-1e400", "2.00", 2.0},
    };
    for (const Case& c : cases) {
        CCtrlComboBox* box = c.transition ? fresh.TransitionBox() : fresh.DisplayBox();
        Type(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->currentText(), QString::fromLatin1(c.shown)) << c.typed;
        double display = 0.0, transition = 0.0;
        Slide().GetDurations(&display, &transition, nullptr);
        EXPECT_DOUBLE_EQ(c.transition ? transition : display, c.stored) << c.typed;
    }
    EXPECT_EQ(Slide().GetEffect(), QStringLiteral("Plain Cut"));

    // Showing the slide again lists its values without a list selection.
    Slide().SetDisplayDuration(2.3456);
    fresh.IsPageShown();
    EXPECT_EQ(fresh.DisplayBox()->currentText(), QStringLiteral("2.35"));
    EXPECT_EQ(fresh.DisplayBox()->currentIndex(), -1);
}

TEST_F(TransitionPageTest, ATransitionThatIsNotInstalledKeepsItsName)
{
    Slide().SetEffect(QStringLiteral("Gone Away"));
    page->IsPageShown();
    EXPECT_EQ(page->EffectBox()->currentText(), QStringLiteral("Gone Away (not installed)"));
    EXPECT_EQ(page->EffectBox()->count(), 4);
    EXPECT_FALSE(page->SettingsButton()->isEnabled());
    // Changing another value and then storing the tab must leave the transition alone. The slide
    // keeps the bare name, without the "(not installed)" that the box adds.
    Type(page->DisplayBox(), QStringLiteral("5"));
    page->ApplyToSlide(nullptr);
    EXPECT_EQ(Slide().GetEffect(), QStringLiteral("Gone Away"));
    page->ApplyToSlide(album.GetSlide(2)); // the name travels to another slide
    EXPECT_EQ(album.GetSlide(2)->GetEffect(), QStringLiteral("Gone Away"));

    Pick(QStringLiteral("Wipe Down"));
    EXPECT_EQ(Slide().GetEffect(), QStringLiteral("Wipe Down"));
    EXPECT_EQ(page->EffectBox()->count(), 3);
    EXPECT_EQ(page->EffectBox()->currentText(), QStringLiteral("Wipe Down"));

    // The next slide shows its own transition; the stand-in entry is gone.
    page->SetSlide(album.GetSlide(0));
    page->IsPageShown();
    EXPECT_EQ(page->EffectBox()->currentText(), QStringLiteral("Plain Cut"));
}

TEST_F(TransitionPageTest, ALibraryNamedByTheProjectIsNeverLoaded)
{
    // A project names a transition in a library outside the plug-in folder.
    const QString outside = QStringLiteral(QUILLARY_TEST_PICKER_DIR "/picker_malformed/picker.so:Sound Records");
    Slide().SetEffect(outside);
    // The number of known effects is taken before the page sees the name. Showing it, storing it
    // and even asking the manager for it directly must leave that number unchanged, while the
    // slide keeps the name as it was.
    const int before = manager.GetSize();
    page->IsPageShown();
    EXPECT_EQ(page->EffectBox()->currentText(), outside + QStringLiteral(" (not installed)"));
    page->ApplyToSlide(nullptr);
    EXPECT_EQ(Slide().GetEffect(), outside);
    EXPECT_EQ(manager.FindEffect(kEffectTransition, outside, true), nullptr);
    EXPECT_EQ(manager.GetSize(), before);
}

TEST_F(TransitionPageTest, SettingsDialogWritesTheSlideOnlyOnOk)
{
    Pick(QStringLiteral("Wipe Left"));
    {
        // The dialog's values are changed before it is cancelled, so an early write to the slide
        // would show up as settings that are no longer empty. Each answer has its own block, so it
        // is gone before the next one is set up.
        dlgtest::ModalAnswer<CDlgEffCustom> cancel([](CDlgEffCustom& d) {
            d.RandomButton()->click();
            d.reject();
        });
        page->OnSettings();
        EXPECT_TRUE(cancel.used);
    }
    EXPECT_TRUE(Slide().GetEffectSettings().empty());
    {
        dlgtest::ModalAnswer<CDlgEffCustom> ok([](CDlgEffCustom& d) {
            QTest::mouseClick(d.Radios(0)[2], Qt::LeftButton);
            d.List(1)->setCurrentIndex(1);
            d.OkButton()->click();
        });
        page->OnSettings();
        EXPECT_TRUE(ok.used);
    }
    ASSERT_EQ(Slide().GetEffectSettings().size(), 2u);
    EXPECT_EQ(Slide().GetEffectSettings()[0].m_value, 2);
    // The second setting stores the value belonging to the chosen list entry and not its position:
    // index 1 stands for 3 here.
    EXPECT_EQ(Slide().GetEffectSettings()[1].m_value, 3);
    // Opened again, the dialog starts from the slide's values.
    {
        // Starts at -1, so the check also fails if the dialog never opens.
        int shown = -1;
        dlgtest::ModalAnswer<CDlgEffCustom> look([&](CDlgEffCustom& d) {
            shown = d.List(1)->currentIndex();
            d.reject();
        });
        page->OnSettings();
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(TransitionPageTest, CopiedToAnotherSlide)
{
    Pick(QStringLiteral("Wipe Down"));
    Type(page->TransitionBox(), QStringLiteral("1.25"));
    Type(page->DisplayBox(), QStringLiteral("6"));
    // The target began as "Plain Cut" with 1 and 3 seconds, so all three expected values differ
    // from what it had and must come from this call.
    page->ApplyToSlide(album.GetSlide(0));
    double display = 0.0, transition = 0.0;
    album.GetSlide(0)->GetDurations(&display, &transition, nullptr);
    EXPECT_EQ(album.GetSlide(0)->GetEffect(), QStringLiteral("Wipe Down"));
    EXPECT_DOUBLE_EQ(transition, 1.25);
    EXPECT_DOUBLE_EQ(display, 6.0);
}

} // namespace
