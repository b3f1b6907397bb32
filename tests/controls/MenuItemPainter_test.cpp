/*
 * Checks the colours, image variants, measurements and pixels of flat menu items. The first cases
 * compare returned values directly, while the painting cases fill a MenuItemState and a MenuLook,
 * have the Paint helper draw one item off screen and read pixels back. Many expected colours are
 * themselves computed with TintColor and ShadeColor, so the literal table in the first case is
 * what pins those two down.
 */
#include "controls/MenuItemPainter.h"
#include "controls/SysColors.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace menupaint;

TEST(MenuColours, TintAndShadeTruncatePerChannel)
{
    struct Case {
        QColor in;
        double factor;
        QColor tint;
        QColor shade;
    };
    // Tint moves each channel towards 255 and shade towards 0, dropping the fraction: 100 tinted
    // by 0.5 is 100 + 77.5, so 177, and 255 shaded by 0.5 is 127. A factor of 1.0 still counts and
    // gives pure white or black.
    const Case cases[] = {
        {QColor(100, 0, 255), 0.5, QColor(177, 127, 255), QColor(50, 0, 127)},
        {QColor(10, 20, 30), 1.0, QColor(255, 255, 255), QColor(0, 0, 0)},
        {QColor(200, 100, 0), 0.25, QColor(213, 138, 63), QColor(150, 75, 0)},
        {QColor(10, 20, 30), 0.0, QColor(10, 20, 30), QColor(10, 20, 30)},  // no change
        {QColor(10, 20, 30), 1.5, QColor(10, 20, 30), QColor(10, 20, 30)},  // no change
        {QColor(10, 20, 30), -0.2, QColor(10, 20, 30), QColor(10, 20, 30)}, // no change
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TintColor(c.in, c.factor), c.tint) << c.factor;
        EXPECT_EQ(ShadeColor(c.in, c.factor), c.shade) << c.factor;
    }
}

TEST(MenuColours, TintedLookUnlessThemed)
{
    // Both looks are compared with the system colours read here, so the case holds under whatever
    // palette the test machine has.
    const MenuLook plain = MenuLook::Flat(false);
    const MenuLook themed = MenuLook::Flat(true);
    const QColor face = controls::SysColor(controls::ColorBtnFace);
    const QColor highlight = controls::SysColor(controls::ColorHighlight);
    EXPECT_EQ(plain.face, TintColor(face, 0.25));
    EXPECT_EQ(themed.face, face);
    EXPECT_EQ(plain.selection, TintColor(highlight, 0.85));
    EXPECT_EQ(themed.selection, TintColor(highlight, 0.7));
    EXPECT_EQ(plain.background, ShadeColor(controls::SysColor(controls::ColorWindow), 0.02));
}

TEST(MenuImages, VariantsKeepFacePixelsAndRecolourTheRest)
{
    const QColor face(192, 192, 192);
    const QColor shadow(128, 128, 128);
    // RGB32 pixels are opaque, so an alpha of 0 in a variant must have been put there by the
    // function that made it.
    QImage img(3, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, face.rgb());
    img.setPixel(1, 0, qRgb(30, 60, 90));  // mean 60
    img.setPixel(2, 0, qRgb(255, 0, 0));   // mean 85

    const QImage faded = MakeFadedImage(img, face);
    const QImage shade = MakeShadowImage(img, face, shadow);
    const QImage disabled = MakeDisabledImage(img, face, shadow);
    for (const QImage* v : {&faded, &shade, &disabled})
        EXPECT_EQ(qAlpha(v->pixel(0, 0)), 0) << "face pixels are transparent";

    EXPECT_EQ(QColor(faded.pixel(1, 0)), TintColor(QColor(30, 60, 90), 0.3));
    // The shadow is a flat silhouette: two quite different source pixels end in the same colour.
    EXPECT_EQ(QColor(shade.pixel(1, 0)), TintColor(shadow, 0.49));
    EXPECT_EQ(QColor(shade.pixel(2, 0)), TintColor(shadow, 0.49));
    EXPECT_EQ(QColor(MakeShadowImage(img, face, shadow, true).pixel(2, 0)), shadow);
    // The mean of the channels becomes the tint factor, so brighter pixels turn out paler. For
    // mean 60, a shadow channel of 128 becomes 128 + 127 * 60 / 255, cut to 157.
    EXPECT_EQ(QColor(disabled.pixel(1, 0)), TintColor(shadow, 60 / 255.0));
    EXPECT_EQ(QColor(disabled.pixel(2, 0)), TintColor(shadow, 85 / 255.0));
}

TEST(MenuGeometry, MeasureAndImagePlacement)
{
    EXPECT_EQ(MeasureItem(true, 100, QSize(16, 15), 19), QSize(0, 3));
    // Width is text plus image width plus 15: 100 + 16 + 15 = 131. Height is the larger of image
    // height plus 7 and the last argument, so 22 wins over 19 but loses to 25 below.
    EXPECT_EQ(MeasureItem(false, 100, QSize(16, 15), 19), QSize(131, 22));
    EXPECT_EQ(MeasureItem(false, 100, QSize(16, 15), 25), QSize(131, 25));
    EXPECT_EQ(MeasureItem(false, 40, QSize(24, 24), 19), QSize(79, 31));

    struct Case {
        QRect item;
        QSize image;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 100, 22), QSize(16, 15), QPoint(4, 4)},    // centred: (23-16)/2 rounded, (22-15)/2 rounded
        {QRect(5, 40, 100, 31), QSize(24, 24), QPoint(9, 44)},
        {QRect(0, 0, 100, 10), QSize(16, 15), QPoint(4, 0)},    // taller image: at the top
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImagePosition(c.item, c.image.width() + 7, c.image), c.expected);
}

namespace {

QImage Paint(const MenuItemState& item, const MenuLook& look, QSize imageSize = QSize(16, 15))
{
    QImage img(160, 22, QImage::Format_RGB32);
    // A fill that the looks under test do not use, so an unpainted pixel cannot pass for a painted
    // one.
    img.fill(Qt::magenta);
    QPainter p(&img);
    DrawItemFlat(p, img.rect(), item, imageSize, look);
    return img;
}

} // namespace

TEST(MenuPainting, SelectionBoxNeverOnGrayedItems)
{
    MenuLook look = MenuLook::Flat();
    look.background = QColor(250, 250, 250);
    look.selection = QColor(200, 220, 255);
    look.face = QColor(230, 230, 230);
    MenuItemState item;
    item.text = QStringLiteral("&Open\tCtrl+O");
    const QPoint probe(150, 11); // right end of the item, clear of the text

    item.selected = true;
    EXPECT_EQ(QColor(Paint(item, look).pixel(probe)), look.selection);
    // The item stays selected here, so this shows graying winning over selection.
    item.grayed = true;
    EXPECT_EQ(QColor(Paint(item, look).pixel(probe)), look.background);
    item.selected = false;
    const QImage idle = Paint(item, look);
    EXPECT_EQ(QColor(idle.pixel(probe)), look.background);
    EXPECT_EQ(QColor(idle.pixel(5, 11)), look.face) << "image column";
}

TEST(MenuPainting, CheckedItemsShowAFramedCellOrACheckBox)
{
    MenuLook look = MenuLook::Flat();
    look.highlight = QColor(0, 0, 200);
    look.text = QColor(0, 0, 0);
    MenuItemState item;
    item.text = QStringLiteral("Loop");
    item.checked = true;
    // without an image: a check box filled with the highlight tinted by 0.85, with a tick
    QImage noImage = Paint(item, look);
    EXPECT_EQ(QColor(noImage.pixel(2, 2)), TintColor(look.highlight, 0.85));
    EXPECT_EQ(QColor(noImage.pixel(1, 1)), look.highlight) << "cell frame";
    bool tick = false;
    for (int y = 1; y < 21; ++y)
        for (int x = 1; x < 21; ++x)
            tick |= QColor(noImage.pixel(x, y)) == look.text;
    EXPECT_TRUE(tick);

    // with an image: the image in the framed cell and no tick
    QImage picture(16, 15, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0, 180, 0));
    // All four variants point to the same picture, so the result does not depend on which one the
    // painter picks.
    item.normal = item.faded = item.shadow = item.disabled = &picture;
    const QImage withImage = Paint(item, look);
    bool black = false;
    for (int y = 1; y < 21; ++y)
        for (int x = 1; x < 21; ++x)
            black |= QColor(withImage.pixel(x, y)) == look.text;
    EXPECT_FALSE(black);
    EXPECT_EQ(QColor(withImage.pixel(11, 11)), QColor(0, 180, 0));
    EXPECT_EQ(QColor(withImage.pixel(1, 1)), look.highlight);
}
