#include "dialogs/DlgColorPicker.h"

#include "controls/CtrlEditMasked.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/OwnerDrawButton.h"
#include "tests/controls/QStringPrint.h"
#include "tests/dialogs/DialogTestSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace colorpick;

namespace {

// A picker shown and active, as the user sees it.
struct Picker {
    std::unique_ptr<CDlgColorPicker> dlg;

    explicit Picker(ColorRef colour)
        : dlg(std::make_unique<CDlgColorPicker>(colour, nullptr))
    {
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }

    // Empties the field and types the text into it, then moves the focus away.
    void Type(CCtrlEdit* edit, const QString& text, bool leave = false)
    {
        edit->setFocus();
        edit->SetSel(0, -1);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        if (leave)
            dlg->Field()->setFocus();
        QApplication::processEvents();
    }
};

} // namespace

TEST(DlgColorPicker, OpensOnTheColourInEveryFieldAndOkReturnsIt)
{
    Picker p(MakeColorRef(255, 128, 0));
    EXPECT_EQ(p.dlg->HexField()->text(), QStringLiteral("FF8000"));
    EXPECT_EQ(p.dlg->HueField()->GetValue(), 30.12);
    EXPECT_EQ(p.dlg->SaturationField()->text(), QStringLiteral("100"));
    EXPECT_EQ(p.dlg->BrightnessField()->text(), QStringLiteral("100"));
    EXPECT_EQ(p.dlg->RgbField(1)->text(), QStringLiteral("128"));
    EXPECT_EQ(p.dlg->ModeButton(ModeHue)->GetCheck(), 1);
    EXPECT_EQ(p.dlg->Field()->GetMode(), ModeHue);
    EXPECT_EQ(p.dlg->Slider()->GetPos(), 3599 - 302);
    ASSERT_TRUE(dlgtest::SaveReview(*p.dlg, QStringLiteral("colour-picker")));

    QTest::mouseClick(p.dlg->OkButton(), Qt::LeftButton);
    EXPECT_EQ(p.dlg->result(), QDialog::Accepted);
    EXPECT_EQ(p.dlg->GetColor(), MakeColorRef(255, 128, 0));
}

TEST(DlgColorPicker, TypedTextsDriveTheColourAndOnlyValidValuesStay)
{
    Picker p(MakeColorRef(10, 20, 30));
    // Hexadecimal: short texts are padded on the left; other characters are refused.
    p.Type(p.dlg->HexField(), QStringLiteral("8"));
    EXPECT_EQ(p.dlg->GetColor(), MakeColorRef(0, 0, 8));
    EXPECT_EQ(p.dlg->RgbField(2)->text(), QStringLiteral("8")); // the other groups follow
    EXPECT_EQ(p.dlg->HexField()->text(), QStringLiteral("8"));  // the typed group keeps its text
    p.Type(p.dlg->HexField(), QStringLiteral("g1-Z2ab3c4d"));
    EXPECT_EQ(p.dlg->HexField()->text(), QStringLiteral("12AB3C"));
    EXPECT_EQ(p.dlg->GetColor(), MakeColorRef(0x12, 0xAB, 0x3C));

    // Red, green and blue: whole numbers 0..255, a larger one read as 255 and corrected
    // when the field is left; no sign, no letters.
    p.Type(p.dlg->RgbField(0), QStringLiteral("-3x00"), true);
    EXPECT_EQ(p.dlg->RgbField(0)->text(), QStringLiteral("255"));
    EXPECT_EQ(Red(p.dlg->GetColor()), 255);
    EXPECT_EQ(p.dlg->HexField()->text(), QStringLiteral("FFAB3C"));

    // Hue above 359 is read as 359, saturation above 100 as 100 percent.
    p.Type(p.dlg->BrightnessField(), QStringLiteral("100"));
    p.Type(p.dlg->SaturationField(), QStringLiteral("150"));
    p.Type(p.dlg->HueField(), QStringLiteral("400"), true);
    EXPECT_EQ(p.dlg->GetColor(), HsvToColorRef(359, 1.0, 1.0));
    EXPECT_EQ(p.dlg->HueField()->GetValue(), 359.0);
    EXPECT_EQ(p.dlg->SaturationField()->GetValue(), 100.0);

    // An emptied field reads as 0.
    p.Type(p.dlg->RgbField(1), QString(), true);
    EXPECT_EQ(Green(p.dlg->GetColor()), 0);

    QTest::mouseClick(p.dlg->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(p.dlg->result(), QDialog::Rejected);
}

TEST(DlgColorPicker, SwitchingModesKeepsTheColour)
{
    const ColorRef colours[] = {MakeColorRef(255, 128, 0), MakeColorRef(17, 200, 99), MakeColorRef(0, 0, 0),
                                MakeColorRef(255, 255, 255), MakeColorRef(1, 2, 3)};
    for (ColorRef c : colours) {
        Picker p(c);
        for (int mode : {ModeRed, ModeSaturation, ModeGreen, ModeBrightness, ModeBlue, ModeHue}) {
            QTest::mouseClick(p.dlg->ModeButton(mode), Qt::LeftButton);
            EXPECT_EQ(p.dlg->Field()->GetMode(), mode);
            EXPECT_EQ(p.dlg->Slider()->GetMode(), mode);
            EXPECT_EQ(p.dlg->ModeButton(mode)->GetCheck(), 1);
            EXPECT_EQ(p.dlg->GetColor(), c) << "mode " << mode;
            EXPECT_EQ(p.dlg->Slider()->GetValue(), p.dlg->Field()->GetZ());
        }
    }
}

