// The tool bar's three looks of one picture strip and their placing on the buttons.
#include "controls/CtrlToolBar.h"

#include <QAction>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

constexpr QRgb kMask = 0xC0C0C0;

// Two 4 x 3 buttons: a red and a blue square on the mask colour, the left column masked.
QImage Strip()
{
    QImage strip(9, 3, QImage::Format_RGB32); // a partial third slice is dropped
    strip.fill(QColor(kMask));
    for (int y = 0; y < 3; ++y)
        for (int x = 1; x < 4; ++x) {
            // Columns 1 to 3 become red and 5 to 7 blue; 0, 4 and 8 keep the mask colour, so
            // column 0 of both slices must come out transparent.
            strip.setPixel(x, y, qRgb(200, 40, 40));
            strip.setPixel(x + 4, y, qRgb(40, 40, 200));
        }
    return strip;
}

QImage Look(const QIcon& icon, QIcon::Mode mode)
{
    // ARGB32 keeps the alpha, by which the tests tell masked pixels from drawn ones.
    return icon.pixmap(QSize(4, 3), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

int Lightness(QRgb p)
{
    return QColor(p).lightness();
}

TEST(CtrlToolBar, ThreeLooksWithTheMaskTransparent)
{
    const std::vector<QIcon> icons = CCtrlToolBar::MakeIcons(Strip(), kMask, 4);
    ASSERT_EQ(icons.size(), 2u);
    const QRgb drawn[2] = {qRgb(200, 40, 40), qRgb(40, 40, 200)};
    for (std::size_t i = 0; i < icons.size(); ++i) {
        // The icon modes carry the looks: Active the picture as drawn, Normal the lightened one,
        // Disabled the grey one.
        const QImage hot = Look(icons[i], QIcon::Active);
        const QImage idle = Look(icons[i], QIcon::Normal);
        const QImage grey = Look(icons[i], QIcon::Disabled);
        for (const QImage* look : {&hot, &idle, &grey})
            EXPECT_EQ(qAlpha(look->pixel(0, 1)), 0) << i;
        EXPECT_EQ(hot.pixel(2, 1), drawn[i] | 0xFF000000u);
        EXPECT_GT(Lightness(idle.pixel(2, 1)), Lightness(drawn[i]));
        const QRgb g = grey.pixel(2, 1);
        EXPECT_EQ(qRed(g), qGreen(g));
        EXPECT_EQ(qGreen(g), qBlue(g));
        // Red gives (40 + 240 + 600) / 10 = 88 and blue (200 + 240 + 120) / 10 = 56, so the
        // disabled look has to be above 108 and 76.
        const int plainGrey = (qBlue(drawn[i]) + 6 * qGreen(drawn[i]) + 3 * qRed(drawn[i])) / 10;
        EXPECT_GT(qRed(g), plainGrey + 20); // lightened after greying
    }
    // A null picture gives an empty list, not icons without content.
    EXPECT_TRUE(CCtrlToolBar::MakeIcons(QImage(), kMask, 4).empty());
}

TEST(CtrlToolBar, ButtonsTakeTheStripInOrderPastSeparatorsAndWidgets)
{
    CCtrlToolBar bar(4, 3);
    QAction* first = bar.addAction(QStringLiteral("first"));
    // The separator and the widget are entries in the bar's action list too. They must not use up
    // a picture, or second would miss the blue one.
    bar.addSeparator();
    bar.addWidget(new QWidget);
    QAction* second = bar.addAction(QStringLiteral("second"));
    QAction* third = bar.addAction(QStringLiteral("third"));
    EXPECT_EQ(bar.iconSize(), QSize(4, 3));
    ASSERT_TRUE(bar.SetImages(Strip(), kMask));
    EXPECT_EQ(Look(first->icon(), QIcon::Active).pixel(2, 1), qRgb(200, 40, 40) | 0xFF000000u);
    EXPECT_EQ(Look(second->icon(), QIcon::Active).pixel(2, 1), qRgb(40, 40, 200) | 0xFF000000u);
    EXPECT_TRUE(third->icon().isNull()); // the strip has two pictures
    EXPECT_FALSE(bar.LoadImages(999999, kMask));
}

} // namespace
