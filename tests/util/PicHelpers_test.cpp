/*
 * Checks the picture helpers: the bitmap header, resizing for an image list, and frame drawing.
 * The header and resize tests run tables of cases, while the frame test visits each pixel of a few
 * small images. Resize input comes from a two-coloured picture, so a wrong scale on the horizontal
 * axis shows up as a colour on the wrong side of the middle. The tests share no state.
 */
#include "util/PicHelpers.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(PicHelpers, BitmapInfoHeader)
{
    // The image size is the padded row times the height, and stays positive for top-down bitmaps,
    // whose height is stored negated. A row is padded to a multiple of four bytes: 3 pixels at 24
    // bits take 9 bytes, padded to 12, and two rows give 24.
    const struct {
        int w, h, bits;
        bool bottomUp;
        std::int32_t height;
        std::uint32_t sizeImage;
    } cases[] = {
        {10, 4, 32, true, 4, 160},
        {10, 4, 32, false, -4, 160},
        {10, 4, 24, true, 4, 32 * 4}, // 30 bytes a row padded to 32
        {3, 2, 24, false, -2, 12 * 2},
        {4, 1, 24, true, 1, 12},
    };
    for (const auto& c : cases) {
        BitmapInfo info;
        // Junk is put in first, so the zero checks below prove that the call clears the header and
        // colours instead of relying on a fresh structure.
        info.header.clrUsed = 99;
        info.colors[0] = 0x12345678;
        MakeBitmapInfo(c.w, c.h, info, c.bits, c.bottomUp);
        EXPECT_EQ(info.header.size, 40u);
        EXPECT_EQ(info.header.width, c.w);
        EXPECT_EQ(info.header.height, c.height);
        EXPECT_EQ(info.header.planes, 1);
        EXPECT_EQ(info.header.bitCount, c.bits);
        EXPECT_EQ(info.header.sizeImage, c.sizeImage) << c.w << "x" << c.h << "@" << c.bits;
        EXPECT_EQ(info.header.compression, 0u);
        EXPECT_EQ(info.header.clrUsed, 0u);
        EXPECT_EQ(info.colors[0], 0u);
    }
}

// A picture whose left half is red and right half blue.
QImage TwoHalves(int w, int h, QImage::Format format)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    // The right part takes the remainder, so an odd width leaves no unpainted column.
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    p.end();
    return img.convertToFormat(format);
}

TEST(PicHelpers, ResizeScalesEachAxisToTheRequestedSize)
{
    // 32-bit input comes out as RGB32, both 24-bit layouts keep their byte order, and the 16-bit
    // and indexed formats become RGB888.
    const struct {
        QImage::Format in;
        QImage::Format out;
    } formats[] = {
        {QImage::Format_RGB32, QImage::Format_RGB32},
        {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32},
        {QImage::Format_ARGB32, QImage::Format_RGB32},
        {QImage::Format_RGB888, QImage::Format_RGB888},
        {QImage::Format_BGR888, QImage::Format_BGR888},
        {QImage::Format_RGB16, QImage::Format_RGB888},
        {QImage::Format_Indexed8, QImage::Format_RGB888},
    };
    const QSize sizes[] = {{40, 30}, {100, 20}, {7, 90}, {1, 1}, {400, 300}};
    for (const auto& f : formats) {
        const QImage src = TwoHalves(80, 60, f.in);
        for (const QSize& size : sizes) {
            const QImage out = ResizeForImageList(src, size.width(), size.height());
            ASSERT_FALSE(out.isNull());
            EXPECT_EQ(out.size(), size);
            EXPECT_EQ(out.format(), f.out) << f.in;
            // Widths of 1 to 3 leave no columns clear of the blended seam, so there only the size
            // and format are checked.
            if (size.width() < 4)
                continue;
            // The halves stay halves on both sides of the requested width (away from the
            // blended seam, which widens with the factor).
            const int y = size.height() / 2;
            // Enlarging 80 to 400 gives a seam of 5 + 2 = 7, so columns 193 and 206 are sampled;
            // shrinking to 40 gives 0 + 2, so columns 18 and 21.
            const int seam = size.width() / src.width() + 2;
            EXPECT_EQ(out.pixelColor(0, y), QColor(Qt::red)) << size.width() << "x" << size.height();
            EXPECT_EQ(out.pixelColor(size.width() / 2 - seam, y), QColor(Qt::red));
            EXPECT_EQ(out.pixelColor(size.width() / 2 + seam - 1, y), QColor(Qt::blue));
            EXPECT_EQ(out.pixelColor(size.width() - 1, y), QColor(Qt::blue));
        }
    }
}

TEST(PicHelpers, ResizeOfThirtyTwoBitsScalesStoredColourAndIgnoresAlpha)
{
    // A half-transparent grey, premultiplied: the stored bytes are scaled as they are and
    // the result is opaque.
    QImage src(8, 8, QImage::Format_ARGB32_Premultiplied);
    // Undoing the premultiplication would turn 64 into about 128, so reading 64 back shows the
    // stored bytes were used. The comparison with qRgb also demands full alpha.
    src.fill(qRgba(64, 64, 64, 128));
    const QImage out = ResizeForImageList(src, 4, 4);
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.pixel(1, 1), qRgb(64, 64, 64));
    EXPECT_FALSE(out.hasAlphaChannel());
}

TEST(PicHelpers, ResizeFailsOnEmptyInput)
{
    const QImage pic = TwoHalves(10, 10, QImage::Format_RGB32);
    // A null source, a zero width and a negative height each give a null image.
    EXPECT_TRUE(ResizeForImageList(QImage(), 10, 10).isNull());
    EXPECT_TRUE(ResizeForImageList(pic, 0, 10).isNull());
    EXPECT_TRUE(ResizeForImageList(pic, 10, -1).isNull());
}

TEST(PicHelpers, FrameCoversExactlyTheOuterEdge)
{
    // The 5x4 image has a 3x2 interior that must stay white; in the other two sizes each pixel
    // lies on an edge.
    for (const QSize size : {QSize(5, 4), QSize(1, 1), QSize(2, 3)}) {
        QImage img(size, QImage::Format_RGB888);
        img.fill(Qt::white);
        DrawImageFrame(img, Qt::black);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const bool edge = x == 0 || y == 0 || x == size.width() - 1 || y == size.height() - 1;
                EXPECT_EQ(img.pixelColor(x, y), edge ? QColor(Qt::black) : QColor(Qt::white)) << x << "," << y;
            }
        }
    }
    QImage none;
    DrawImageFrame(none, Qt::black); // nothing to draw on, no crash
}

} // namespace
