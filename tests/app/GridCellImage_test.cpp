/*
 * Checks the layout, hit testing, edit rules, copying and painting of timeline cells without a
 * grid or a window. Expected rectangles are worked out by hand from the fixed sizes in Metrics,
 * and the drawing test paints into an image and samples its pixels. Tests that build slides
 * install the model hooks first.
 */
#include "app/GridCellImage.h"

#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/Slide.h"
#include "editors/CtrlEffectCombo.h"
#include "media/ThumbMgr.h"
#include "tests/controls/ReviewPictures.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

CellMetrics Metrics(bool icons)
{
    CellMetrics m;
    m.margin = 2;
    // The empty QSize stands for no effect icons; the transition box then has width 0 instead of
    // 39.
    m.icon = icons ? QSize(36, 36) : QSize();
    m.textHeight = 14;
    m.thumb = QSize(96, 96);
    m.defaultWidth = 141;
    return m;
}

} // namespace

TEST(GridCellImage, PartRectanglesFollowTheIconsAndTheThumbnail)
{
    CGridCellImage cell;
    cell.image = 5;
    // The width is 141 less a margin of 2 on both sides. QRect counts its last pixel, so the right
    // edge is 102 + 137 - 1 = 238 and the bottom is 125.
    const QRect inner(102, 0, 137, 126); // a cell at x 100, narrowed by the margin
    struct Case {
        bool icons;
        int part;
        bool exists;
        QRect rect;
    };
    const Case cases[] = {
        // display text: right of the transition box, under the name and the thumbnail
        {true, 0, true, QRect(QPoint(102 + 39, 14 + 96 + 1), QPoint(238, 125))},
        // transition text under the icon, effect icon centred
        {true, 1, true, QRect(102, (126 - 36) / 2 + 36 + 1, 37, 14)},
        {true, 2, true, QRect(102, (126 - 36 - 1) / 2, 37, 37)},
        // without effect icons there is no transition box and no parts 1 and 2
        {false, 0, true, QRect(QPoint(102, 14 + 96 + 1), QPoint(238, 125))},
        {false, 1, false, {}},
        {false, 2, false, {}},
    };
    for (const Case& c : cases) {
        QRect rect;
        EXPECT_EQ(cell.GetPartRect(inner, c.part, Metrics(c.icons), rect), c.exists) << c.part;
        // The rectangle is compared only for a part that exists; for the others just the false
        // result counts.
        if (c.exists) {
            EXPECT_EQ(rect, c.rect) << c.icons << " part " << c.part;
        }
    }
    EXPECT_EQ(Metrics(true).TransitionBoxWidth(), 39);
    EXPECT_EQ(Metrics(false).TransitionBoxWidth(), 0);
    // The 102 pixels left beside the transition box hold the 96 pixel thumbnail.
    EXPECT_EQ(Metrics(true).PictureWidth(), 141 - 39);

    // A cell without an image shows its text over the whole cell.
    cell.image = -1;
    QRect whole;
    ASSERT_TRUE(cell.GetPartRect(inner, 0, Metrics(true), whole));
    EXPECT_EQ(whole, inner);
}

TEST(GridCellImage, ClicksFindTheirPart)
{
    CGridCellImage cell;
    cell.image = 5;
    const CellMetrics m = Metrics(true);
    const QRect inner(2, 0, 137, 126);
    // The box's parts end at x 38 and the display text starts at row 111, so this point is in
    // neither.
    EXPECT_EQ(cell.HitPart(inner, QPoint(90, 60), m), -1);  // the thumbnail opens nothing
    // Inside x 2 to 38 and rows 82 to 95.
    EXPECT_EQ(cell.HitPart(inner, QPoint(10, 90), m), 1);   // transition text
    // The same column, but within the icon's rows 44 to 80.
    EXPECT_EQ(cell.HitPart(inner, QPoint(10, 60), m), 2);   // effect icon
    // Inside x 41 to 138 and rows 111 to 125.
    EXPECT_EQ(cell.HitPart(inner, QPoint(120, 118), m), 0); // display duration
}

TEST(GridCellImage, EndCellAndVideoSlidesKeepTheirDisplay)
{
    InstallAppModelHooks();
    CGridCellEnd end;
    // The end cell ignores a display duration, which is why its total below is the transition's
    // 1.5 alone.
    end.SetDisplayDuration(5.0);
    EXPECT_EQ(end.GetDisplayDuration(), 0.0);
    EXPECT_FALSE(end.CanEditDisplay());
    EXPECT_TRUE(end.CanEditTransition());
    EXPECT_FALSE(end.HasPictureFrame());
    end.SetTransitionDuration(1.5);
    EXPECT_EQ(end.GetTotalDuration(), 1.5);

    CSlide video;
    video.AddItem(CVideo(QStringLiteral("/tmp/clip.mp4")));
    // Stops here if the slide is not taken for a video, as the check on its display would then
    // prove nothing.
    ASSERT_TRUE(video.IsVideo());
    CGridCellImage cell;
    cell.slide = &video;
    EXPECT_FALSE(cell.CanEditDisplay()); // a video plays as long as it lasts
    CSlide picture;
    cell.slide = &picture;
    EXPECT_TRUE(cell.CanEditDisplay());
}

TEST(GridCellImage, CopyTakesEverythingShown)
{
    CGridCellImage from;
    from.SetName(QStringLiteral("beach.jpg"));
    from.SetImageOverride(3);
    from.SetDisplayDuration(4.25);
    from.SetTransitionDuration(0.5);
    from.SetEffect(QStringLiteral("Fade"));
    // The target is an end cell because it starts without a picture frame, so a true value
    // afterwards can only have come from the copy.
    CGridCellEnd to;
    to.CopyFrom(from);
    EXPECT_EQ(to.GetName(), QStringLiteral("beach.jpg"));
    EXPECT_EQ(to.GetTransitionDuration(), 0.5);
    EXPECT_EQ(to.GetTransitionText(), CellDurationText(0.5));
    EXPECT_EQ(to.GetEffect(), QStringLiteral("Fade"));
    EXPECT_TRUE(to.HasPictureFrame()); // copied, like the rest
    EXPECT_EQ(from.GetText(), CellDurationText(4.25));
}

TEST(GridCellImage, DrawsTransitionNameThumbnailAndStackBadge)
{
    InstallAppModelHooks();
    const CellMetrics m = Metrics(true);
    CThumbImageList thumbs;
    for (int i = 0; i < 5; ++i)
        thumbs.Add(QImage());
    QImage thumb(96, 96, QImage::Format_RGB32);
    thumb.fill(QColor(0x30, 0x80, 0x30));
    // The index comes from Add, so the test does not depend on how the entries before it were
    // numbered.
    const int thumbIndex = thumbs.Add(thumb);

    CSlide multi;
    for (int i = 0; i < 4; ++i)
        multi.AddItem(CAlbumItem(QStringLiteral("/tmp/p%1.jpg").arg(i)));
    CGridCellImage cell;
    cell.slide = &multi;
    cell.image = thumbIndex;
    cell.SetName(QStringLiteral("a rather long picture name.jpg"));
    cell.SetDisplayDuration(3.0);
    CGridCellEnd end;
    end.state |= kCellSelected;

    CellPaint paint;
    paint.metrics = &m;
    paint.effectIcons = &CCtrlEffectImgLst::GetInstance();
    paint.thumbs = &thumbs;
    // Room for two cells of 141 by 126 side by side. A new QImage has undefined pixels, hence the
    // white fill.
    QImage picture(2 * 141, 126, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The block ends the painter before the image is saved and read.
        QPainter p(&picture);
        cell.Draw(p, QRect(0, 0, 141, 126), paint);
        end.Draw(p, QRect(141, 0, 141, 126), paint);
    }
    review::Save(picture, QStringLiteral("timeline_cells"), QStringLiteral("app"));
    // The thumbnail sits right of the transition box, under the name.
    EXPECT_EQ(picture.pixelColor(2 + 39 + 30, 14 + 30), QColor(0x30, 0x80, 0x30));
    // The badge's top card is white with the count in black.
    const QRect card(2 + 39 + 96 - 20 - 4, 14 + 96 - 20 - 4, 20, 20);
    bool dark = false;
    for (int y = card.top() + 3; y < card.bottom() - 2; ++y)
        for (int x = card.left() + 3; x < card.right() - 2; ++x)
            dark = dark || qGray(picture.pixel(x, y)) < 100;
    EXPECT_TRUE(dark);
}
