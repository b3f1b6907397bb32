#include "app/PictureServices.h"
#include "controls/CtrlCanvas.h"
#include "controls/CtrlImgList.h"
#include "tests/media/LargePictures.h"
#include "tests/media/PictureFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Image lists read the formats of the media engine once the program installs its decoder,
// whichever way up the file stores its rows.
TEST(PictureServices, ImageListsReadTheEnginesFormatsTheRightWayUp)
{
    InstallPictureServices();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fixtures::Raster quadrants = fixtures::Quadrants(64, 32);
    const struct {
        const char* name;
        fixtures::Bytes bytes;
    } cases[] = {{"top-down.pcx", fixtures::EncodePcx(quadrants)}, {"bottom-up.tga", fixtures::EncodeTga(quadrants)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(fixtures::WriteFile(path, c.bytes));
        CCtrlImgList list;
        ASSERT_TRUE(list.Create(32, 32, qRgb(255, 255, 255)));
        const QImage thumb = list.DecodeThumb(path);
        ASSERT_FALSE(thumb.isNull());
        // 64x32 fitted into 32x32: rows 8 to 23, red and green above blue and white.
        EXPECT_EQ(thumb.pixelColor(4, 2), QColor(Qt::white));
        EXPECT_EQ(thumb.pixelColor(4, 10), QColor(Qt::red));
        EXPECT_EQ(thumb.pixelColor(28, 10), QColor(Qt::green));
        EXPECT_EQ(thumb.pixelColor(4, 21), QColor(Qt::blue));
        EXPECT_GE(list.AddFile(path), 0);
    }
    CCtrlImgList::SetDefaultDecoder({});
}

// The menu canvas reads its background through the engine at twice its own size: a picture of
// many megapixels is not read whole.
TEST(PictureServices, CanvasReadsItsBackgroundAtAboutItsSize)
{
    InstallPictureServices();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(fixtures::WriteFile(path, largepictures::PngOfOneColour(11585, 1, 0)));
    CCtrlCanvas canvas;
    canvas.resize(720, 576);
    ASSERT_TRUE(canvas.LoadPicture(path));
    EXPECT_GE(canvas.GetPictureSize().height(), 1152);
    EXPECT_LT(canvas.GetPictureSize().height(), 2 * 1152);
    CCtrlCanvas::SetDefaultDecoder({});
}
