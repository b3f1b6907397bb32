/*
 * Feeds rows of pixels to a tool bar bitmap and compares the words that its idle and disabled
 * chains give back. A chain is a list of processors run over the bitmap in turn: the idle one
 * lightens, the disabled one greys first and then lightens, and pixels of the key colour pass
 * unchanged. A bitmap has to be set before a chain can succeed, and a chain that fails leaves it
 * as it was. The last test saves the looks as one picture.
 */
#include "controls/CtrlTbBmp.h"
#include "tests/controls/ReviewPictures.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr QRgb kKey = 0xFF00FF;

// One row of raw pixel words.
QImage Row(const std::vector<quint32>& words)
{
    QImage image(int(words.size()), 1, QImage::Format_RGB32);
    // Writing whole words through scanLine keeps the top byte as given; QImage::setPixel would
    // force it to 0xFF in this format.
    auto* line = reinterpret_cast<quint32*>(image.scanLine(0));
    for (std::size_t i = 0; i < words.size(); ++i)
        line[i] = words[i];
    return image;
}

quint32 Word(const QImage& image, int x)
{
    // Reads the raw word, since QImage::pixel reports the top byte of RGB32 as 0xFF and would hide
    // what the tests compare.
    return reinterpret_cast<const quint32*>(image.constScanLine(0))[x];
}

// A processor that fails.
struct Failing : C32BitImageProcessor {
    bool Process(const quint32*, int, int, quint32*, int, int) const override { return false; }
};

} // namespace

TEST(CtrlTbBmp, IdleChainLightensTwice)
{
    struct Case {
        quint32 in;
        quint32 out;
    };
    const Case cases[] = {
        {0x12FF00FF, 0x12FF00FF}, // key pixel, fourth byte included
        {0xFFFFFFFF, 0xFFFFFFFF}, // white stays white
        {0xFF000000, 0xFF141414}, // black: 0 -> 10 -> 20 in equal channels
        {0xFF808080, 0xFF949494}, // grey keeps saturation 0: 128 -> 138 -> 148
        {0x00000000, 0xFF141414}, // the fourth byte comes from the white fill
    };
    std::vector<quint32> in;
    for (const Case& c : cases)
        in.push_back(c.in);
    CCtrlTbBmp bitmap(0xFFFFFF);
    bitmap.SetBitmap(Row(in));
    // The key is matched without the fourth byte: 0x12FF00FF counts as 0xFF00FF and keeps its
    // 0x12.
    ASSERT_TRUE(bitmap.MakeIdle(kKey));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Word(bitmap.Bitmap(), int(i)), cases[i].out) << std::hex << cases[i].in;

    // a saturated colour keeps its hue: blue gets 20, then 40 in red and green
    CCtrlTbBmp blue(0xFFFFFF);
    blue.SetBitmap(Row({0xFF0000FF}));
    ASSERT_TRUE(blue.MakeIdle(kKey));
    const quint32 w = Word(blue.Bitmap(), 0);
    EXPECT_EQ(qRed(w), 40);
    EXPECT_EQ(qGreen(w), 40);
    // Blue starts at its maximum; the check leaves room for one step of rounding.
    EXPECT_GE(qBlue(w), 254);
}

TEST(CtrlTbBmp, DisabledChainGreysThenLightens)
{
    CCtrlTbBmp bitmap(0xFFFFFF);
    // red: grey 76, then 96, 116, 136; green: grey 153, then 173, 193, 213
    bitmap.SetBitmap(Row({0xFFFF0000, 0xFF00FF00, 0x34FF00FF, 0xFFFFFFFF}));
    ASSERT_TRUE(bitmap.MakeDisabled(kKey));
    // Red greys to 3 * 255 / 10 = 76, and three steps of 20 make 136, which is 0x88. Green goes
    // from 153 to 213, which is 0xD5.
    EXPECT_EQ(Word(bitmap.Bitmap(), 0), 0xFF888888u);
    EXPECT_EQ(Word(bitmap.Bitmap(), 1), 0xFFD5D5D5u);
    EXPECT_EQ(Word(bitmap.Bitmap(), 2), 0x34FF00FFu) << "key pixels pass every processor";
    EXPECT_EQ(Word(bitmap.Bitmap(), 3) & 0xFFFFFF, 0xFFFFFFu);

    // another background colour fills with a zero fourth byte
    CCtrlTbBmp grey(0x102030);
    grey.SetBitmap(Row({0xFF000000}));
    ASSERT_TRUE(grey.MakeIdle(kKey));
    // The source word has 0xFF on top and the result 0x00, so that byte comes from the fill and
    // not from the pixel.
    EXPECT_EQ(Word(grey.Bitmap(), 0), 0x00141414u);
}

TEST(CtrlTbBmp, ChainResults)
{
    CCtrlTbBmp none(0xFFFFFF);
    EXPECT_FALSE(none.MakeIdle(kKey)) << "no bitmap";
    // Without a bitmap even the empty chain fails, while with one it succeeds.
    EXPECT_FALSE(none.ApplyProcessors({}));

    CCtrlTbBmp bitmap(0xFFFFFF);
    const QImage original = Row({0xFF123456, 0xFF654321});
    bitmap.SetBitmap(original);
    EXPECT_TRUE(bitmap.ApplyProcessors({})) << "an empty chain succeeds";
    EXPECT_EQ(bitmap.Bitmap(), original);
    const CImageGrayer grey(false, 0);
    const Failing failing;
    // The greyer stands before the failing processor, so an unchanged bitmap shows that its
    // half-finished result is not kept.
    EXPECT_FALSE(bitmap.ApplyProcessors({&grey, &failing}));
    EXPECT_EQ(bitmap.Bitmap(), original) << "a failing chain leaves the bitmap";
    // The base class works as a processor by itself and copies the pixels.
    const C32BitImageProcessor copy;
    EXPECT_TRUE(bitmap.ApplyProcessors({&copy}));
    EXPECT_EQ(Word(bitmap.Bitmap(), 0), 0xFF123456u);
}

TEST(CtrlTbBmp, ReviewPicture)
{
    QImage strip(96, 24, QImage::Format_RGB32);
    strip.fill(QColor(0xFF00FF));
    QPainter p(&strip);
    const QColor colours[] = {QColor(200, 30, 30), QColor(30, 150, 40), QColor(20, 60, 200), QColor(240, 180, 20)};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(colours[i]);
        p.setPen(Qt::black);
        p.drawEllipse(QRect(i * 24 + 3, 3, 17, 17));
    }
    // Painting must be over before the strip is handed on, so that the copies hold the finished
    // drawing.
    p.end();
    QImage sheet(96, 72, QImage::Format_RGB32);
    QPainter s(&sheet);
    CCtrlTbBmp idle(0xFFFFFF);
    idle.SetBitmap(strip);
    ASSERT_TRUE(idle.MakeIdle(0xFF00FF));
    CCtrlTbBmp disabled(0xFFFFFF);
    disabled.SetBitmap(strip);
    ASSERT_TRUE(disabled.MakeDisabled(0xFF00FF));
    s.drawImage(0, 0, strip);
    s.drawImage(0, 24, idle.Bitmap());
    s.drawImage(0, 48, disabled.Bitmap());
    s.end();
    review::Save(sheet, QStringLiteral("toolbar-variants"));
}
