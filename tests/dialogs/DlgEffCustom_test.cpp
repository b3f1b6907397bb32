// The effect settings dialog built from setting records (rows, size, Default, Random, OK,
// Cancel, huge ranges) and the random-transition set with the random choices that honour it.
#include "dialogs/DlgEffCustom.h"
#include "dialogs/DlgRndCustom.h"

#include "DialogTestSupport.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlLabel.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/EffectConf.h"
#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "editors/CtrlPreviewEffect.h"
#include "tests/support/TestSupport.h"

#include <QListWidget>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

// The build supplies the folder as a string literal, which joins the rest at compile time. The set
// holds three transitions, in list order Wipe Left, Wipe Down and Plain Cut.
const QString kPickerSet = QStringLiteral(QUILLARY_TEST_PICKER_DIR "/picker_set");

// One record for each kind of row: several options, a small range and a single option. The last
// number of each call is the default, and the records start out with it as their value. The dialog
// works directly on the caller's records, so the vector must outlive it and must not be resized
// meanwhile.
std::vector<CEffectSetting> Records()
{
    std::vector<CEffectSetting> records(3);
    records[0].SetNames("Edge", "edge");
    records[0].SetOptions({"Soft", "Hard", "Feathered"}, 1);
    records[1].SetNames("Bands", "bands");
    records[1].SetRange(2, 5, 4);
    records[2].SetNames("Corner", "corner");
    records[2].SetOptions({"Top"}, 0);
    return records;
}

TEST(DlgEffCustom, RowsFollowTheRecords)
{
    std::vector<CEffectSetting> records = Records();
    CDlgEffCustom dialog;
    dialog.SetSettings(records.data(), int(records.size()));
    dialog.SetNote(QStringLiteral("(for every slide)"));
    ASSERT_TRUE(dialog.Create());
    ASSERT_EQ(dialog.Radios(0).size(), 3u);
    EXPECT_TRUE(dialog.Radios(0)[1]->GetCheck());
    EXPECT_FALSE(dialog.Radios(0)[0]->GetCheck());
    ASSERT_NE(dialog.List(1), nullptr);
    const QStringList items = {"2", "3", "4", "5"};
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(dialog.List(1)->itemText(i), items[i]);
    // The list starts at the range's minimum of 2, so the value 4 sits at index 2.
    EXPECT_EQ(dialog.List(1)->currentIndex(), 2);
    EXPECT_EQ(dialog.Label(1)->GetText(), QStringLiteral("Bands:"));
    EXPECT_EQ(dialog.NoteLabel()->GetText(), QStringLiteral("(for every slide)"));
    // Rows of 3 options, a list and 1 option: 50 + 5 x 25 + 3 x 25, and 90 below.
    EXPECT_GE(dialog.width(), CDlgEffCustom::kMinWidth);
    // This adds up to 340: three radio lines, one list and one single option make 5 lines, and
    // each of the 3 records adds another 25.
    EXPECT_EQ(dialog.height(), 50 + 5 * 25 + 3 * 25 + 90);
    EXPECT_TRUE(dlgtest::SaveReview(dialog, QStringLiteral("effect_settings")));

    CDlgEffCustom none;
    none.SetSettings(nullptr, 0);
    EXPECT_FALSE(none.Create());
    // With nothing to set, DoModal has to return at once; a modal loop here would never be
    // answered.
    EXPECT_EQ(none.DoModal(), 0);
}

TEST(DlgEffCustom, ButtonsWriteValidValuesAndCancelRestores)
{
    struct Case {
        const char* what;
        std::function<void(CDlgEffCustom&)> act;
        bool ok;
        // The values expected in the records after the dialog has closed, whether by OK or by
        // Cancel.
        std::int32_t edge, bands;
    } cases[] = {
        {"OK takes the controls",
         [](CDlgEffCustom& d) {
             QTest::mouseClick(d.Radios(0)[2], Qt::LeftButton);
             // Index 0 is the range's minimum, so the record has to receive 2 and not 0.
             d.List(1)->setCurrentIndex(0);
         },
         true, 2, 2},
        {"Default, then OK", [](CDlgEffCustom& d) { d.DefaultButton()->click(); }, true, 1, 4},
        {"Default, then Cancel",
         [](CDlgEffCustom& d) {
             d.List(1)->setCurrentIndex(3);
             // Default would give 1 and 4. Cancel must bring back the 0 and 3 from before the
             // dialog, not the values of the moment before the button.
             d.DefaultButton()->click();
         },
         false, 0, 3},
        {"Random, then Cancel", [](CDlgEffCustom& d) { d.RandomButton()->click(); }, false, 0, 3},
    };
    for (const Case& c : cases) {
        std::vector<CEffectSetting> records = Records();
        // The starting values differ from the defaults 1 and 4, so a restored value cannot be
        // mistaken for a default one.
        records[0].m_value = 0;
        records[1].m_value = 3;
        records[1].m_default = 9; // outside the range: Default leaves it
        records[1].SetValue(3);
        records[1].m_default = 4;
        CDlgEffCustom dialog;
        dialog.SetSettings(records.data(), int(records.size()));
        ASSERT_TRUE(dialog.Create());
        c.act(dialog);
        if (c.ok)
            dialog.OkButton()->click();
        else
            dialog.reject();
        EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected) << c.what;
        EXPECT_EQ(records[0].m_value, c.edge) << c.what;
        EXPECT_EQ(records[1].m_value, c.bands) << c.what;
    }

    // Random shows valid values; a default outside the range stays unused.
    std::vector<CEffectSetting> records = Records();
    // 17 lies outside 2 to 5, so Default must leave the band count at the 4 it already has.
    records[1].m_default = 17;
    CDlgEffCustom dialog;
    dialog.SetSettings(records.data(), int(records.size()));
    ASSERT_TRUE(dialog.Create());
    dialog.DefaultButton()->click();
    EXPECT_EQ(records[1].m_value, 4);
    for (int i = 0; i < 30; ++i) {
        dialog.RandomButton()->click();
        // Random writes to the records at once, without OK. This check is fatal because the next
        // line uses the value as an index.
        ASSERT_TRUE(records[0].AcceptsValue(records[0].m_value));
        EXPECT_TRUE(dialog.Radios(0)[std::size_t(records[0].m_value)]->GetCheck());
        EXPECT_EQ(dialog.List(1)->currentText().toInt(), records[1].m_value);
    }
}

TEST(DlgEffCustom, RangeOfMillionsGetsANumberBox)
{
    std::vector<CEffectSetting> records(1);
    records[0].SetNames("Seed", "seed");
    records[0].SetRange(0, 5000000, 10);
    CDlgEffCustom dialog;
    dialog.SetSettings(records.data(), 1);
    ASSERT_TRUE(dialog.Create());
    // A list would need 5000001 entries, so a range this large has no list and gets a spin box
    // instead.
    EXPECT_EQ(dialog.List(0), nullptr);
    ASSERT_NE(dialog.NumberBox(0), nullptr);
    EXPECT_EQ(dialog.NumberBox(0)->value(), 10);
    dialog.NumberBox(0)->setValue(4999999);
    dialog.OkButton()->click();
    EXPECT_EQ(records[0].m_value, 4999999);
}

// The exclusions live in one configuration shared by the whole process. Clearing them in TearDown,
// which also runs after a fatal failure, keeps one test's choices out of the next.
class RandomSetTest : public ::testing::Test {
protected:
    void TearDown() override { CEffectConf::Get().ClearExcluded(); }
};

TEST_F(RandomSetTest, NoneTickedWarnsAndChangesNothing)
{
    CEffectConf::Get().ClearExcluded();
    // The exclusion is set before the dialog is built, so its entry has to appear unticked in the
    // list.
    CEffectConf::Get().ExcludeEffect(QStringLiteral("Plain Cut"));
    CDlgRndCustom dialog(nullptr, kPickerSet);
    dialog.CreateAll();
    QListWidget* list = dialog.GetList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
    dialog.show();
    QString warning;
    // The answer must be in place before the click on OK, because the click does not return until
    // the warning is closed.
    dlgtest::ModalAnswer<CCtrlMsgBox> box([&](CCtrlMsgBox& b) {
        warning = b.text();
        b.done(IDOK);
    });
    dialog.GetOkButton()->click();
    EXPECT_TRUE(box.used);
    EXPECT_FALSE(warning.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    // The exclusions are as they were before: had the empty choice been stored, Wipe Left would be
    // excluded too.
    EXPECT_TRUE(CEffectConf::Get().IsExcluded(QStringLiteral("Plain Cut")));
    EXPECT_FALSE(CEffectConf::Get().IsExcluded(QStringLiteral("Wipe Left")));
}

TEST_F(RandomSetTest, RandomChoicesUseOnlyTheTickedTransitions)
{
    CEffectConf::Get().ClearExcluded();
    CDlgRndCustom dialog(nullptr, kPickerSet);
    dialog.CreateAll();
    dialog.show();
    QListWidget* list = dialog.GetList();
    list->setCurrentRow(1); // the preview plays the selected transition
    EXPECT_EQ(dialog.GetShownEntry(), 1);
    EXPECT_TRUE(dialog.GetPreview()->IsPlaying());
    list->item(1)->setCheckState(Qt::Unchecked); // Wipe Down out: the select-all box undecided
    EXPECT_EQ(dialog.GetSelectAll()->GetCheck(), 2);
    // The preview shows the placeholder slides (no album is open) once its first frame is drawn.
    testsupport::WaitFor([&] {
        // A black pixel in the middle means that no frame has been drawn yet. The outcome of the
        // wait is not checked, since it only serves the picture.
        const QImage shot = review::Grab(*dialog.GetPreview());
        return shot.pixel(shot.width() / 2, shot.height() / 2) != qRgb(0, 0, 0);
    }, 3000);
    EXPECT_TRUE(dlgtest::SaveReview(dialog, QStringLiteral("random_transitions")));
    dialog.GetOkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    CEffectMgr manager(kPickerSet);
    std::set<QString> drawn;
    // If both remaining transitions are equally likely, 100 draws practically never miss one of
    // them.
    for (int i = 0; i < 100; ++i) {
        CSlide slide;
        slide.SetRandomEffect(&manager);
        drawn.insert(slide.GetEffect());
    }
    // Comparing the whole set checks two things: Wipe Down was never drawn, and both others were.
    EXPECT_EQ(drawn, (std::set<QString>{QStringLiteral("Wipe Left"), QStringLiteral("Plain Cut")}));
}

} // namespace
