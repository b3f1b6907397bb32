/*
 * These tests drive an image list that turns picture paths into indices of equally sized images. A
 * path passes through a decoder, the result is fitted into the cell over a background colour, and
 * the index is remembered for the next request. Most cases use a fake decoder that counts its
 * calls, while others write real PNG, BMP and GIF files and read them back through Qt. Create has
 * to come before AddFile, which otherwise returns -1. The default decoder is shared by lists built
 * without their own, so a test that replaces it has to put it back.
 */
#include "controls/CtrlImgList.h"
#include "tests/controls/ReviewPictures.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

// Decodes made-up pictures by name and counts the calls.
struct FakeDecoder {
    std::map<QString, int> calls;
    std::map<QString, QImage> pictures;
    // The returned function holds a pointer to this object, so the fake has to outlive the list.
    // The tests declare it before the list, which destroys it afterwards. An unknown path gives a
    // null image, which stands for a failed read.
    CCtrlImgList::Decoder Function()
    {
        return [this](const QString& path, QSize) {
            ++calls[path];
            const auto it = pictures.find(path);
            return it == pictures.end() ? QImage() : it->second;
        };
    }
};

QImage Filled(QSize size, QColor colour)
{
    // This format has no alpha, so its pixels read back as opaque and compare directly with qRgb
    // values.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(CtrlImgList, DecodesEachPathOnceAndRetriesFailures)
{
    FakeDecoder fake;
    fake.pictures[QStringLiteral("/p/a.jpg")] = Filled(QSize(40, 40), Qt::red);
    fake.pictures[QStringLiteral("/p/b.jpg")] = Filled(QSize(40, 40), Qt::green);
    CCtrlImgList list(fake.Function());
    EXPECT_EQ(list.AddFile(QStringLiteral("/p/a.jpg")), -1) << "not created yet";
    ASSERT_TRUE(list.Create(32, 32, qRgb(255, 255, 255)));
    // Drops whatever the early call on the uncreated list may have counted, so that the counts
    // below start from zero.
    fake.calls.clear();

    EXPECT_EQ(list.AddFile(QStringLiteral("/p/a.jpg")), 0);
    EXPECT_EQ(list.AddFile(QStringLiteral("/p/b.jpg")), 1);
    EXPECT_EQ(list.AddFile(QStringLiteral("/p/a.jpg")), 0);
    EXPECT_EQ(fake.calls[QStringLiteral("/p/a.jpg")], 1) << "the same path decodes once";
    // The fake knows no such name. An index of 0 here would mean that the list had matched the
    // remembered path regardless of case.
    EXPECT_EQ(list.AddFile(QStringLiteral("/p/A.jpg")), -1) << "paths compare exactly";

    EXPECT_EQ(list.AddFile(QStringLiteral("/p/broken.jpg")), -1);
    EXPECT_EQ(list.AddFile(QStringLiteral("/p/broken.jpg")), -1);
    EXPECT_EQ(fake.calls[QStringLiteral("/p/broken.jpg")], 2) << "failures are tried again";
    fake.pictures[QStringLiteral("/p/broken.jpg")] = Filled(QSize(10, 10), Qt::blue);
    // The index is 2, the next after the two good pictures, so the failed attempts have used up no
    // index.
    EXPECT_EQ(list.AddFile(QStringLiteral("/p/broken.jpg")), 2);
    EXPECT_EQ(list.GetImageCount(), 3);
}

TEST(CtrlImgList, WidePictureIsCentredBetweenBackgroundBands)
{
    struct Case {
        QSize picture;
        QRect placed;
    };
    // The picture keeps its proportions and the rest is split evenly: 64x32 is halved to 32x16,
    // and (32 - 16) / 2 puts it at row 8. Small pictures are enlarged to fill the cell. For 1000x3
    // the height would be 0.096, which is raised to 1 so that something remains visible. A side of
    // zero gives an empty rectangle.
    for (const Case c : {Case{QSize(64, 32), QRect(0, 8, 32, 16)}, Case{QSize(32, 64), QRect(8, 0, 16, 32)},
                         Case{QSize(10, 10), QRect(0, 0, 32, 32)}, Case{QSize(1000, 3), QRect(0, 15, 32, 1)},
                         Case{QSize(0, 5), QRect()}})
        EXPECT_EQ(CCtrlImgList::FitRect(c.picture, QSize(32, 32)), c.placed) << c.picture.width() << "x" << c.picture.height();

    FakeDecoder fake;
    fake.pictures[QStringLiteral("wide")] = Filled(QSize(64, 32), QColor(200, 40, 40));
    CCtrlImgList list(fake.Function());
    list.Create(32, 32, qRgb(0, 0, 255));
    ASSERT_EQ(list.AddFile(QStringLiteral("wide")), 0);
    const QImage image = list.Image(0);
    ASSERT_EQ(image.size(), QSize(32, 32));
    // The picture covers rows 8 to 23, so rows 3 and 28 lie in the bands and row 16 in the
    // picture.
    EXPECT_EQ(image.pixel(16, 3), qRgb(0, 0, 255)) << "band above";
    EXPECT_EQ(image.pixel(16, 16), qRgb(200, 40, 40));
    EXPECT_EQ(image.pixel(16, 28), qRgb(0, 0, 255)) << "band below";
    review::Save(image.scaled(128, 128), QStringLiteral("imagelist-wide"));
}

TEST(CtrlImgList, ReadsPictureFilesWithTheDefaultDecoder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tall.png"));
    ASSERT_TRUE(Filled(QSize(300, 600), QColor(20, 160, 60)).save(path));
    CCtrlImgList list;
    list.Create(48, 48, qRgb(255, 255, 255));
    ASSERT_EQ(list.AddFile(path), 0);
    // A 300x600 picture becomes 24x48 and sits in columns 12 to 35. Column 24 therefore shows its
    // green and column 3 the white background.
    EXPECT_EQ(list.Image(0).pixel(24, 24), qRgb(20, 160, 60));
    EXPECT_EQ(list.Image(0).pixel(3, 24), qRgb(255, 255, 255));
    EXPECT_EQ(list.AddFile(dir.filePath(QStringLiteral("missing.png"))), -1);

    // an installed default decoder takes over
    int calls = 0;
    CCtrlImgList::SetDefaultDecoder([&calls](const QString&, QSize) {
        ++calls;
        return Filled(QSize(8, 8), Qt::black);
    });
    CCtrlImgList other;
    other.Create(16, 16, 0);
    // No such file exists in the directory, so index 0 can only come from the installed decoder.
    EXPECT_EQ(other.AddFile(dir.filePath(QStringLiteral("anything"))), 0);
    EXPECT_EQ(calls, 1);
    // The installed function refers to the local counter. Left in place, it would outlive that
    // variable and also serve the lists of later tests.
    CCtrlImgList::SetDefaultDecoder({});
}

namespace {

// A 32-bit BMP of one colour, its rows stored bottom-up or (a negative height) top-down.
QByteArray Bmp(int width, int height, bool topDown)
{
    // With 32 bits per pixel a row needs no padding to reach a multiple of four bytes. All pixels
    // are equal, so the same data serves both row orders and only the sign of the height differs.
    QByteArray pixels;
    for (int i = 0; i < width * height; ++i)
        pixels += QByteArray::fromHex("3c64c8ff");
    // Writes a number low byte first. The shift keeps the sign, so a height of -2000 comes out as
    // the bytes 30 F8 FF FF.
    auto le = [](qint64 v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
        return out;
    };
    // The file header takes 14 bytes and the info header 40, hence the pixel offset of 54. A
    // 20x2000 picture adds 160000 bytes, for a total of 160054.
    return "BM" + le(54 + pixels.size(), 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(width, 4) +
           le(topDown ? -height : height, 4) + le(1, 2) + le(32, 2) + le(0, 4) + le(pixels.size(), 4) + le(2835, 4) +
           le(2835, 4) + le(0, 8) + pixels;
}

} // namespace

// Qt's reader is asked for the size wanted, whichever way the file stores its rows.
TEST(CtrlImgList, TheQtReaderReadsReducedWhateverTheRowOrder)
{
    QTemporaryDir dir;
    for (bool topDown : {false, true}) {
        const QString path = dir.filePath(topDown ? QStringLiteral("down.bmp") : QStringLiteral("up.bmp"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bmp(20, 2000, topDown));
        // Closing writes out buffered data before the reader opens the same path.
        file.close();
        // Fitting 2000 rows into 48 scales the width of 20 to 0.48, which is raised to 1.
        const QImage picture = CCtrlImgList::ReadWithQt(path, QSize(48, 48));
        EXPECT_EQ(picture.size(), QSize(1, 48)) << (topDown ? "top-down" : "bottom-up");
    }
}

// A GIF tells the size of its first frame: one whose frame tells no size, or less than its
// screen, is read only while its screen is small, and then no larger than asked.
TEST(CtrlImgList, TheQtReaderReadsAPictureLargerThanItTellsOnlyWhenSmall)
{
    QTemporaryDir dir;
    auto gif = [](int width, int height, int frameWidth, int frameHeight) {
        auto le = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
        // The screen, a two-colour table, then the frame.
        return "GIF89a" + le(width) + le(height) + QByteArray::fromHex("800000000000ffffff") + "," + le(0) + le(0) +
               le(frameWidth) + le(frameHeight) + QByteArray::fromHex("00020244010000") + ";";
    };
    // Each frame size appears with both screens, so the screen alone decides the outcome: about
    // 24.5 million pixels are refused and 60000 are read.
    const struct {
        int width, height, frameWidth, frameHeight;
        bool read;
    } cases[] = {
        {11585, 2113, 1, 1, false},
        {300, 200, 1, 1, true},
        {11585, 2113, 73, 0, false},
        {300, 200, 73, 0, true},
    };
    // This limit belongs to the whole process. It is noted before the first read and compared
    // after every one, including the refused ones.
    const int processLimit = QImageReader::allocationLimit();
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("screen.gif"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(gif(c.width, c.height, c.frameWidth, c.frameHeight));
        file.close();
        const QImage picture = CCtrlImgList::ReadWithQt(path, QSize(48, 48));
        EXPECT_EQ(!picture.isNull(), c.read) << c.width << " " << c.frameWidth;
        // A null image has width and height 0, so both bounds also hold for refused files.
        EXPECT_LE(picture.width(), 48);
        EXPECT_LE(picture.height(), 48);
        EXPECT_EQ(QImageReader::allocationLimit(), processLimit) << "Qt's limit is left as it was";
    }
}
