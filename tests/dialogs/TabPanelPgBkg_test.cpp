#include "dialogs/TabPanelPgBkg.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlEditMasked.h"
#include "controls/OwnerDrawButton.h"
#include "core/ControlServices.h"
#include "dialogs/DlgColorPicker.h"
#include "tests/editors/ScriptedBrowse.h"
#include "tests/controls/QStringPrint.h"
#include "tests/dialogs/DialogTestSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace colorpick;

namespace {

struct Values {
    int mode = 0; // 0 colour, 1 and 2 picture with its fit
    ColorRef colour = 0;
    QString path;
};

// A page over a plain record, counting the changes it reports.
class RecordPage : public CCtrlTabPanelPg_Bkg {
public:
    using CCtrlTabPanelPg_Bkg::CCtrlTabPanelPg_Bkg;
    Values values;
    int reports = 0;

protected:
    void LoadValues() override
    {
        SetColor(values.colour);
        SetPath(values.path);
        SelectMode(values.mode == 0);
        if (values.mode != 0)
            SetFitMode(values.mode - 1);
    }
    void OnValuesChanged() override
    {
        ++reports;
        values.mode = IsColourMode() ? 0 : GetFitMode() + 1;
        values.colour = GetColor();
        values.path = GetPath();
    }
};

struct BkgPanelTest : testing::Test {
    std::unique_ptr<RecordPage> page;
    ScriptedBrowse* browser = nullptr;

    void SetUp() override
    {
        auto fake = std::make_unique<ScriptedBrowse>();
        browser = fake.get();
        SetSideBarServices(std::move(fake));
        page = std::make_unique<RecordPage>();
        page->resize(420, 150);
    }
    void TearDown() override { SetSideBarServices(nullptr); }

    void Load(const Values& v)
    {
        page->values = v;
        page->IsPageShown();
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
};

} // namespace

TEST_F(BkgPanelTest, CancelledFileDialogsKeepTheModeAndPath)
{
    Load({0, MakeColorRef(1, 2, 3), QString()});
    EXPECT_TRUE(page->IsColourMode());
    EXPECT_FALSE(page->PathBox()->isEnabled());
    // The picture choice without a path asks for one; cancelled, colour mode stays.
    Click(page->PictureChoice());
    EXPECT_EQ(browser->calls, 1);
    EXPECT_TRUE(page->IsColourMode());
    EXPECT_EQ(page->reports, 0);
    // Browsing from colour mode and cancelling keeps colour mode.
    Click(page->BrowseButton());
    EXPECT_TRUE(page->IsColourMode());
    EXPECT_EQ(page->reports, 0);
    // A chosen file goes into the path and switches to the picture.
    browser->answer = {QStringLiteral("/pics/a.jpg")};
    Click(page->BrowseButton());
    EXPECT_FALSE(page->IsColourMode());
    EXPECT_TRUE(page->PathBox()->isEnabled());
    EXPECT_EQ(page->values.mode, 1);
    EXPECT_EQ(page->values.path, QStringLiteral("/pics/a.jpg"));
    EXPECT_EQ(page->reports, 1);
    // Browsing from picture mode and cancelling keeps picture mode and the old path.
    browser->answer.clear();
    Click(page->BrowseButton());
    EXPECT_FALSE(page->IsColourMode());
    EXPECT_EQ(page->GetPath(), QStringLiteral("/pics/a.jpg"));
    EXPECT_EQ(page->reports, 1);
    // Back to the colour and to the picture again: the path is kept, no dialog asks.
    Click(page->ColourChoice());
    EXPECT_EQ(page->values.mode, 0);
    EXPECT_EQ(page->values.path, QStringLiteral("/pics/a.jpg"));
    const int calls = browser->calls;
    Click(page->PictureChoice());
    EXPECT_EQ(browser->calls, calls);
    EXPECT_EQ(page->values.mode, 1);
    // The fit list reports its choice.
    page->FitList()->setFocus();
    QTest::keyClick(page->FitList(), Qt::Key_Down);
    EXPECT_EQ(page->values.mode, 2);
    // The path cannot be typed into.
    page->PathBox()->setFocus();
    QTest::keyClicks(page->PathBox(), QStringLiteral("zz"));
    EXPECT_EQ(page->GetPath(), QStringLiteral("/pics/a.jpg"));
    ASSERT_TRUE(dlgtest::SaveReview(*page, QStringLiteral("background-panel")));
}

TEST_F(BkgPanelTest, TheSwatchOpensTheColourDialog)
{
    Load({1, MakeColorRef(10, 20, 30), QStringLiteral("/pics/b.png")});
    {
        // Cancelled from picture mode: back to the picture, nothing reported.
        dlgtest::ModalAnswer<CDlgColorPicker> answer([](CDlgColorPicker& dlg) {
            EXPECT_EQ(dlg.GetColor(), MakeColorRef(10, 20, 30));
            QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        });
        Click(page->Swatch());
        EXPECT_TRUE(answer.used);
    }
    EXPECT_FALSE(page->IsColourMode());
    EXPECT_EQ(page->reports, 0);
    {
        // OK with the same colour still switches the slide to the colour.
        dlgtest::ModalAnswer<CDlgColorPicker> answer(
            [](CDlgColorPicker& dlg) { QTest::mouseClick(dlg.OkButton(), Qt::LeftButton); });
        Click(page->Swatch());
        EXPECT_TRUE(answer.used);
    }
    EXPECT_EQ(page->reports, 1);
    EXPECT_EQ(page->values.mode, 0);
    EXPECT_EQ(page->values.colour, MakeColorRef(10, 20, 30));
    {
        // A colour typed in the dialog reaches the swatch.
        dlgtest::ModalAnswer<CDlgColorPicker> answer([](CDlgColorPicker& dlg) {
            dlg.HexField()->setFocus();
            dlg.HexField()->SetSel(0, -1);
            QTest::keyClicks(dlg.HexField(), QStringLiteral("3366CC"));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        Click(page->Swatch());
    }
    EXPECT_EQ(page->values.colour, MakeColorRef(0x33, 0x66, 0xCC));
    EXPECT_EQ(page->Swatch()->GetColor(), QColor(0x33, 0x66, 0xCC));
}
