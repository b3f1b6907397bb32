/*
 * Drives the colour field, slider and well as one wired group, using simulated keys and mouse
 * drags as well as direct rendering. The field holds the x, y and z units of the current colour;
 * the slider changes z through its target, and the field passes the resulting colour to the well.
 * Tests therefore act on one control and read the outcome from another.
 */
#include "dialogs/ColorPickerCtrls.h"

#include "tests/dialogs/DialogTestSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace colorpick;

namespace {

// The window owns the three controls as their Qt parent, so the raw pointers stay valid as long as
// this struct lives and must not be deleted separately.
struct Controls {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    CDlgColorPicker_ColorSelector* field;
    CDlgColorPicker_ColorSlider* slider;
    CDlgColorPicker_ColorWell* well;

    explicit Controls(int mode, int fieldSize = 262)
    {
        window->resize(fieldSize + 80, fieldSize + 20);
        field = new CDlgColorPicker_ColorSelector(window.get());
        field->setGeometry(5, 5, fieldSize, fieldSize);
        slider = new CDlgColorPicker_ColorSlider(window.get());
        slider->setGeometry(fieldSize + 10, 0, 40, 270);
        well = new CDlgColorPicker_ColorWell(0, window.get());
        well->setGeometry(fieldSize + 50, 5, 20, 20);
        field->SetTargets(slider, well);
        slider->SetTarget(field);
        field->SetMode(mode);
        slider->SetMode(mode | CDlgColorPicker_ColorSlider::kInverted);
        window->show();
        QApplication::setActiveWindow(window.get());
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

// Converts field units to a widget pixel, with y growing upwards. In a mode whose maximum is 1000,
// x = 500 lands halfway across. Multiplying before dividing keeps the integer result from
// collapsing to 0.
QPoint FieldPoint(const CDlgColorPicker_ColorSelector& field, int x, int y)
{
    const QRect f = field.FieldRect();
    return QPoint(f.left() + (f.right() - f.left()) * x / field.GetXMax(),
                  f.bottom() - (f.bottom() - f.top()) * y / field.GetYMax());
}

} // namespace

TEST(ColorPickerControls, FieldKeysMoveToTheCornersAndByOneUnit)
{
    Controls c(ModeRed);
    c.field->setFocus();
    struct Step {
        Qt::Key key;
        int x, y;
    };
    // The steps build on each other, so their order matters. The first four visit the corners;
    // then Right is held at 255, Left gives 254, and the last Down is held at 0.
    const Step steps[] = {{Qt::Key_Home, 0, 255},   {Qt::Key_End, 0, 0},   {Qt::Key_PageUp, 255, 255},
                          {Qt::Key_PageDown, 255, 0}, {Qt::Key_Right, 255, 0}, {Qt::Key_Left, 254, 0},
                          {Qt::Key_Up, 254, 1},     {Qt::Key_Down, 254, 0}, {Qt::Key_Down, 254, 0}};
    for (const Step& s : steps) {
        QTest::keyClick(c.field, s.key);
        EXPECT_EQ(c.field->GetX(), s.x) << s.key;
        EXPECT_EQ(c.field->GetY(), s.y) << s.key;
    }
    EXPECT_EQ(c.well->GetColor(), MakeColorRef(0, 0, 254)); // red 0, green y, blue x
    // The slider moves by 1 and 10 and sets the red channel (its top is 255).
    c.slider->setFocus();
    QTest::keyClick(c.slider, Qt::Key_End);
    EXPECT_EQ(c.field->GetZ(), 0);
    QTest::keyClick(c.slider, Qt::Key_Up);
    EXPECT_EQ(c.field->GetZ(), 1);
    QTest::keyClick(c.slider, Qt::Key_PageUp);
    EXPECT_EQ(c.field->GetZ(), 11);
    QTest::keyClick(c.slider, Qt::Key_Home);
    EXPECT_EQ(c.field->GetZ(), 255);
    // The field kept x = 254 and y = 0 while the slider moved, so only red differs from the
    // earlier colour.
    EXPECT_EQ(c.well->GetColor(), MakeColorRef(255, 0, 254));
}

TEST(ColorPickerControls, DraggingTheFieldAndTheSliderIsHeldToTheirRanges)
{
    Controls c(ModeHue);
    const QRect f = c.field->FieldRect();
    // A drag that leaves the field at its top right ends at full saturation and brightness.
    QTest::mousePress(c.field, Qt::LeftButton, {}, FieldPoint(*c.field, 500, 500));
    QTest::mouseMove(c.field, QPoint(f.right() + 40, f.top() - 30));
    QTest::mouseRelease(c.field, Qt::LeftButton, {}, QPoint(f.right() + 40, f.top() - 30));
    EXPECT_EQ(c.field->GetX(), 1000);
    EXPECT_EQ(c.field->GetY(), 1000);
    // Pure red also shows that the drag left the hue at 0.
    EXPECT_EQ(c.well->GetColor(), MakeColorRef(255, 0, 0));
    // The slider's top is the largest hue, its bottom 0; beyond the ends it holds.
    const QRect g = c.slider->GradientRect();
    QTest::mousePress(c.slider, Qt::LeftButton, {}, QPoint(g.center().x(), g.top() + g.height() / 2));
    // With about 270 pixels for 3599 units, one pixel is worth some 13 units, so the middle cannot
    // be expected to give exactly 1800.
    EXPECT_NEAR(c.field->GetZ(), 1800, 10);
    QTest::mouseMove(c.slider, QPoint(g.center().x(), g.bottom() + 50));
    QTest::mouseRelease(c.slider, Qt::LeftButton, {}, QPoint(g.center().x(), g.bottom() + 50));
    EXPECT_EQ(c.field->GetZ(), 0);
    // The inverted slider counts its position from the top, so hue 0 at the bottom is position
    // 3599 - 0.
    EXPECT_EQ(c.slider->GetPos(), 3599);
}

TEST(ColorPickerControls, PaintedGradientsFollowTheMode)
{
    // Blue mode: the slider shows the current red and green with blue from 0 at the bottom
    // to 255 at the top.
    Controls c(ModeBlue);
    c.field->SetColor(MakeColorRef(40, 90, 0));
    c.slider->Render();
    const QImage& slider = c.slider->Picture();
    const QRect g = c.slider->GradientRect();
    const QRgb bottom = slider.pixel(g.center().x(), g.top() + g.height() - 1);
    const QRgb top = slider.pixel(g.center().x(), g.top());
    EXPECT_EQ(qRed(bottom), 40);
    EXPECT_EQ(qGreen(bottom), 90);
    EXPECT_EQ(qBlue(bottom), 0);
    EXPECT_EQ(qRed(top), 40);
    EXPECT_EQ(qGreen(top), 90);
    // Leaves room for integer gradient steps that stop short of 255.
    EXPECT_GE(qBlue(top), 250);

    // Saturation mode, a field of 100 pixels across: each row is a hue sweep that repeats its
    // colour at the five inner segment joins.
    Controls s(ModeSaturation, 106);
    s.field->SetColor(MakeColorRef(255, 0, 0));
    s.field->Render();
    const QImage& field = s.field->Picture();
    const QRect f = s.field->FieldRect();
    const int n = f.width();
    ASSERT_EQ(n, 100);
    for (int k = 1; k < 6; ++k) {
        // For n = 100 the joins fall at 16, 33, 50, 66 and 83 from the left edge; k = 0 and 6
        // would be the outer ends.
        const int join = f.left() + k * n / 6;
        EXPECT_EQ(field.pixel(join - 1, f.top()), field.pixel(join, f.top())) << k;
    }
    EXPECT_EQ(field.pixel(f.left(), f.bottom()) & 0xFFFFFF, 0u); // brightness 0 at the bottom
    dlgtest::SaveReview(*s.window, QStringLiteral("colour-controls-saturation"));
}

TEST(ColorPickerControls, ATinyFieldAndSliderTakeClicksWithoutHarm)
{
    // A control of 106 pixels leaves a field 100 wide, so 6 go to the border and a control of 5
    // has no room left for a field. Clicks and rendering must cope with that, and x and y stay 0.
    Controls c(ModeHue, 5);
    c.slider->resize(12, 12);
    QTest::mouseClick(c.field, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(c.slider, Qt::LeftButton, {}, QPoint(5, 5));
    c.field->Render();
    c.slider->Render();
    EXPECT_EQ(c.field->GetX(), 0);
    EXPECT_EQ(c.field->GetY(), 0);
}
