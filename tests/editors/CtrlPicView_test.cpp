/*
 * Checks the picture view, its crop variant and the picture dialog in real windows, comparing
 * sizes, state and grabbed pixels with values worked out beforehand. Input files are made on the
 * spot and loaded first, with 1 or 0 coming back for success or failure. Fitting after a resize is
 * delayed, so a check of the refitted picture waits for its new size instead of reading it at
 * once. A counting subclass shows that a run of resizes costs a single fit.
 */
#include "editors/CtrlPicView.h"
#include "editors/DlgPicView.h"

#include "media/VideoBackends.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/media/VideoFixtures.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A picture of four coloured quarters: red, green / blue, white.
QString MakePicture(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, QColor(200, 30, 30));
    // w - w / 2 gives any odd pixel to the right and bottom quarters, so the four fills cover the
    // whole image, whose memory starts uninitialised. An 800 by 600 picture gets quarters of 400
    // by 300.
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(30, 200, 30));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(30, 30, 200));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(240, 240, 240));
    p.end();
    const QString path = dir.filePath(name);
    // A function that returns a value cannot use a fatal ASSERT. After a failed save the path
    // still goes back, and the caller's check on LoadPicture stops the test.
    EXPECT_TRUE(image.save(path));
    return path;
}

// Holds one view inside a top-level widget. The widget is the view's Qt parent and deletes it, so
// the raw pointer is valid only as long as the holder and must not be deleted separately.
template <class View>
struct Window {
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    View* view;

    explicit Window(QSize size, bool keepAspect = true)
    {
        widget->resize(size);
        // The view is made before show(), so it becomes visible together with its parent; a child
        // added later would need a show() of its own.
        view = new View(widget.get(), QStringLiteral("No picture"), keepAspect);
        view->setGeometry(QRect(QPoint(0, 0), size));
        widget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    }
    QImage Grab() const { return review::Grab(*view); }
};

struct PicViewTest : testing::Test {
    QTemporaryDir dir;
};

// A view that counts its fits, that is its decodes.
template <class Base>
struct CountingView : Base {
    using Base::Base;
    int fits = 0;
    // Counts only calls that arrive by virtual dispatch on the finished object; one made in the
    // base constructor would not reach this override.
    bool FitToRect(const QRect& rect) override
    {
        ++fits;
        return Base::FitToRect(rect);
    }
};

// A drag-resize: 24 sizes, one every 30 ms, each painted; then quiet.
template <class View>
void ResizeLikeADrag(const QString& path)
{
    Window<CountingView<View>> w(QSize(300, 200));
    ASSERT_EQ(w.view->LoadPicture(path), 1);
    // Loading may fit the picture too, so the count starts again from zero here.
    w.view->fits = 0;
    for (int step = 1; step <= 24; ++step) {
        // Runs from 304 by 203 up to 396 by 272, the size awaited below.
        w.view->resize(300 + 4 * step, 200 + 3 * step);
        w.view->repaint();
        // qWait runs the event loop, so a delayed fit could fire between two steps. None may,
        // which means the view's quiet period has to be longer than these pauses.
        QTest::qWait(30);
    }
    EXPECT_EQ(w.view->fits, 0); // nothing decoded while the size keeps changing
    ASSERT_TRUE(testsupport::WaitFor([&] { return w.view->FittedSize() == QSize(396, 272); }, 5000));
    QTest::qWait(150);
    EXPECT_EQ(w.view->fits, 1);
    // The height is the limit: 396 wide would need 297 rows, so the picture takes 272 rows and 272
    // * 4 / 3 = 362.67, cut to 362 columns.
    EXPECT_EQ(w.view->Picture().size(), QSize(362, 272));
}

} // namespace

TEST_F(PicViewTest, FitsThePictureCentredOrStretched)
{
    const QString path = MakePicture(dir, QStringLiteral("wide.png"), 800, 600);
    Window<CCtrlPicView> w(QSize(400, 400));
    ASSERT_EQ(w.view->LoadPicture(path), 1);
    EXPECT_EQ(w.view->GetPath(), path);
    EXPECT_EQ(w.view->Picture().size(), QSize(400, 300));
    // The 300 rows are centred in 400, leaving (400 - 300) / 2 = 50 above. Window point (100, 120)
    // is therefore picture point (100, 70), in the red quarter, and (300, 300) is (300, 250), in
    // the light one.
    EXPECT_EQ(w.view->PictureOrigin(), QPoint(0, 50));
    const QImage shown = w.Grab();
    EXPECT_EQ(QColor(shown.pixel(200, 20)), QColor(Qt::black)); // the background above it
    EXPECT_NEAR(QColor(shown.pixel(100, 120)).red(), 200, 3);
    EXPECT_NEAR(QColor(shown.pixel(300, 300)).blue(), 240, 3);

    // A resize re-fits once the resizing settles.
    w.view->resize(200, 300);
    ASSERT_TRUE(testsupport::WaitFor([&] { return w.view->Picture().width() == 200; }, 5000));
    EXPECT_EQ(w.view->Picture().size(), QSize(200, 150));

    Window<CCtrlPicView> stretched(QSize(400, 400), false);
    ASSERT_EQ(stretched.view->LoadPicture(path), 1);
    EXPECT_EQ(stretched.view->Picture().size(), QSize(400, 400));
}

TEST_F(PicViewTest, ARunOfResizesRefitsOnceAfterTheLast)
{
    const QString path = MakePicture(dir, QStringLiteral("drag.png"), 800, 600);
    ResizeLikeADrag<CCtrlPicView>(path);
    ResizeLikeADrag<CCtrlPicViewCrop>(path);
}

TEST_F(PicViewTest, AFileThatCannotBeDecodedLeavesTheViewEmptyWithItsText)
{
    const QString path = dir.filePath(QStringLiteral("broken.jpg"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The space after the second hex escape ends it; a hex digit in that place would be read as
    // part of the escape.
    f.write("\xFF\xD8 not a picture at all");
    f.close();
    Window<CCtrlPicView> w(QSize(200, 100));
    w.view->SetBkColor(0x00FFFFFF); // white: the text shows black
    EXPECT_EQ(w.view->LoadPicture(path), 0);
    EXPECT_TRUE(w.view->GetPath().isEmpty());
    EXPECT_TRUE(w.view->Picture().isNull());
    EXPECT_EQ(w.view->LoadPicture(dir.filePath(QStringLiteral("missing.png"))), 0);
    const QImage shown = w.Grab();
    bool dark = false;
    // Row 50 is the middle of the 100 pixel high view. One dark pixel on it is enough, which keeps
    // the check independent of the font.
    for (int x = 0; x < shown.width() && !dark; ++x)
        dark = qGray(shown.pixel(x, 50)) < 100;
    EXPECT_TRUE(dark); // the text across the middle
    // An empty path counts as success, unlike the two files that could not be loaded.
    EXPECT_EQ(w.view->LoadPicture(QString()), 1);
}

TEST_F(PicViewTest, AVideoShowsItsPosterFrame)
{
    RegisterVideoBackends();
    vidfix::Shape shape;
    shape.seconds = 2.0;
    const QString path = vidfix::Make(QStringLiteral("poster.mpg"), shape, vidfix::Mpeg2Ps());
    ASSERT_FALSE(path.isEmpty());
    Window<CCtrlPicView> w(QSize(320, 320));
    ASSERT_EQ(w.view->LoadPicture(path), 1);
    EXPECT_EQ(w.view->Picture().size(), QSize(320, 240));
    // Frame 25 (at 1 s): left half for 25 / 16 = 1, right half for 25 % 16 = 9.
    const QImage& poster = w.view->Picture();
    // Columns 80 and 240 are the middles of the two 160 pixel halves, well away from the edge
    // between them.
    const int left = qGray(poster.pixel(80, 120));
    const int right = qGray(poster.pixel(240, 120));
    EXPECT_GT(right, left + 60);
}

TEST_F(PicViewTest, CropViewDrawsAndDragsTheRectangleInsideThePicture)
{
    const QString path = MakePicture(dir, QStringLiteral("crop.png"), 800, 600);
    Window<CCtrlPicViewCrop> w(QSize(400, 400));
    // A crop set before the picture shows is kept for it.
    w.view->SetCrop(0.1, -0.1, 0.5, 0.5);
    ASSERT_EQ(w.view->LoadPicture(path), 1);
    double f[4];
    w.view->GetCrop(&f[0], &f[1], &f[2], &f[3]);
    EXPECT_NEAR(f[0], 0.1, 1.0 / 400);
    EXPECT_NEAR(f[1], -0.1, 1.0 / 300);
    EXPECT_NEAR(f[2], 0.5, 1.0 / 400);
    EXPECT_NEAR(f[3], 0.5, 1.0 / 300);
    // The first two values move the centre from the picture's own, as fractions of its size: 200 +
    // 0.1 * 400 = 240 and 150 - 0.1 * 300 = 120. Half of 400 by 300 is 200 by 150, hence 140 to
    // 340 across and 45 to 195 down.
    EXPECT_EQ(w.view->CropRect(), (cropgeom::Rect{140, 45, 340, 195}));

    // Outside the rectangle the picture shows 38 lighter; inside as it is.
    const QImage& pic = w.view->Picture();
    const QImage& bright = w.view->BrightPicture();
    EXPECT_EQ(qRed(bright.pixel(10, 10)), std::min(255, qRed(pic.pixel(10, 10)) + 38));
    EXPECT_EQ(qRed(bright.pixel(390, 290)), 255); // 240 + 38 saturates
    QImage shown = w.Grab();
    // Window rows lie 50 below picture rows. Picture point (10, 10) is outside the crop rectangle
    // and (240, 100) inside it.
    EXPECT_EQ(shown.pixel(10, 60), bright.pixel(10, 10));
    EXPECT_EQ(shown.pixel(240, 150), pic.pixel(240, 100));
    ASSERT_TRUE(review::Save(shown, QStringLiteral("crop-view"), QStringLiteral("bars")));

    // Drag the bottom-right handle out past the picture: the rectangle stops at its edges.
    const QRect r = w.view->CropRectInWindow();
    // Three pixels in from the corner is still on the handle. The four moves add 240 each way,
    // which would put the corner at 580, 435 without the limit of 400, 300.
    QPoint at = r.bottomRight() - QPoint(3, 3);
    QTest::mousePress(w.view, Qt::LeftButton, {}, at);
    EXPECT_EQ(w.view->GetMouseState(), CCtrlPicViewCrop::StateResizing);
    for (int i = 0; i < 4; ++i) {
        at += QPoint(60, 60);
        QTest::mouseMove(w.view, at);
    }
    QTest::mouseRelease(w.view, Qt::LeftButton, {}, at);
    EXPECT_EQ(w.view->CropRect(), (cropgeom::Rect{140, 45, 400, 300}));

    // Lock to 16:9: the rectangle shrinks about its centre and a handle drag keeps it.
    w.view->SetAspect(16.0 / 9.0);
    cropgeom::Rect c = w.view->CropRect();
    EXPECT_NEAR(static_cast<double>(c.Width()) / c.Height(), 16.0 / 9.0, 0.02);
    at = w.view->CropRectInWindow().topLeft() + QPoint(2, 2);
    QTest::mousePress(w.view, Qt::LeftButton, {}, at);
    QTest::mouseMove(w.view, at + QPoint(-300, -20));
    QTest::mouseRelease(w.view, Qt::LeftButton, {}, at + QPoint(-300, -20));
    c = w.view->CropRect();
    EXPECT_EQ(c.left, 0);
    EXPECT_LE(c.right, 400);
    EXPECT_GE(c.top, 0);
    EXPECT_NEAR(static_cast<double>(c.Width()) / c.Height(), 16.0 / 9.0, 0.02);

    // Moving the rectangle beyond the top-left corner keeps it at 0, 0.
    w.view->SetAspect(0);
    w.view->SetCrop(0, 0, 0.5, 0.5);
    at = w.view->CropRectInWindow().center();
    QTest::mousePress(w.view, Qt::LeftButton, {}, at);
    EXPECT_EQ(w.view->GetMouseState(), CCtrlPicViewCrop::StateMoving);
    QTest::mouseMove(w.view, at - QPoint(500, 500));
    QTest::mouseRelease(w.view, Qt::LeftButton, {}, at - QPoint(500, 500));
    EXPECT_EQ(w.view->CropRect(), (cropgeom::Rect{0, 0, 200, 150}));

    // The whole picture draws without the lighter surround.
    w.view->SetCrop(0, 0, 1, 1);
    shown = w.Grab();
    EXPECT_EQ(shown.pixel(100, 100), pic.pixel(100, 50));
}

TEST_F(PicViewTest, AnUntouchedCropComesBackExactlyAfterRefits)
{
    const QString path = MakePicture(dir, QStringLiteral("exact.png"), 800, 600);
    Window<CCtrlPicViewCrop> w(QSize(400, 400));
    ASSERT_EQ(w.view->LoadPicture(path), 1);
    w.view->SetCrop(0.123456, -0.05, 0.333, 0.4);
    // A tiny window rounds the rectangle to few pixels; the fractions stay as they were set.
    w.view->resize(40, 40);
    // The small fit has to happen before the next resize, or the two resizes could merge into one
    // fit and the rounding would go untested.
    ASSERT_TRUE(testsupport::WaitFor([&] { return w.view->Picture().width() == 40; }, 5000));
    w.view->resize(400, 400);
    ASSERT_TRUE(testsupport::WaitFor([&] { return w.view->Picture().width() == 400; }, 5000));
    double f[4];
    w.view->GetCrop(&f[0], &f[1], &f[2], &f[3]);
    EXPECT_EQ(f[0], 0.123456);
    EXPECT_EQ(f[1], -0.05);
    EXPECT_EQ(f[2], 0.333);
    EXPECT_EQ(f[3], 0.4);
    EXPECT_NEAR(w.view->CropRect().Width(), 133, 1);
}

TEST_F(PicViewTest, PictureDialogFollowsItsSize)
{
    const QString path = MakePicture(dir, QStringLiteral("dialog.png"), 800, 600);
    CDlgPicView dlg;
    dlg.resize(400, 400);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_EQ(dlg.SetPicture(path), 1);
    EXPECT_EQ(dlg.windowTitle(), path);
    EXPECT_EQ(dlg.View()->size(), QSize(400, 400));
    dlg.resize(600, 300);
    // The view follows the dialog at once, while its picture is fitted later and has to be waited
    // for.
    EXPECT_EQ(dlg.View()->size(), QSize(600, 300));
    ASSERT_TRUE(testsupport::WaitFor([&] { return dlg.View()->Picture().height() == 300; }, 5000));
    EXPECT_EQ(dlg.View()->Picture().size(), QSize(400, 300));
}
