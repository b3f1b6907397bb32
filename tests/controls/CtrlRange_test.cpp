// The range bar.
#include "controls/CtrlRange.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/controls/ReviewPictures.h"

using listtest::MoveHeld;
using listtest::Press;
using listtest::Release;

namespace {

// A range bar over 0..10 with 2..8 selected, in a shown window. Each notification is stored as a
// tuple of message number, changed part (1 start, 2 end, 3 both) and end flag, which is 1 for a
// release and 0 while things still move.
struct Fixture {
    QWidget window;
    CCtrlRange* range;
    std::vector<std::tuple<unsigned, int, int>> notes;
    explicit Fixture(QSize size = QSize(220, 20))
    {
        window.resize(size.width() + 20, size.height() + 40);
        range = new CCtrlRange;
        range->Create(&window, QRect(QPoint(10, 10), size), 7, 1124);
        range->SetRange(0, 10);
        range->SetSelection(2, 8);
        // Connected after the range and selection are set, so whatever those calls report does not
        // reach the notes.
        QObject::connect(range, &CCtrlRange::RangeNotify,
                         [this](unsigned m, int change, int end) { notes.emplace_back(m, change, end); });
        listtest::ShowActive(window);
    }
    // One press, one held move and one release at the same target, all in the bar's own
    // coordinates. The exact note counts below depend on there being a single move.
    void Drag(const QPoint& from, int toX)
    {
        Press(range, from);
        MoveHeld(range, QPoint(toX, from.y()));
        Release(range, QPoint(toX, from.y()));
    }
};

} // namespace

// Drags each part far past both ends, 500 pixels either way, and expects the value at which it
// must stop. With 2..8 selected and a gap of 1, the start stops at 8 - 1 = 7 and the end at 2 + 1
// = 3; the band is 6 wide, so it stops at 0..6 or 4..10.
TEST(CtrlRange, DraggingKeepsTheGapAndTheRange)
{
    struct Case {
        int part; // 0 start thumb, 1 end thumb, 2 band
        int toX;
        double start;
        double end;
    };
    const Case cases[] = {
        {0, 500, 7, 8},   // the start stops one gap before the end
        {0, -500, 0, 8},
        {1, -500, 2, 3},
        {1, 500, 2, 10},
        {2, -500, 0, 6},  // the band keeps its width
        {2, 500, 4, 10},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.range->SetMinGap(1);
        // The band is gripped halfway between the inner edges of the two thumbs, so the press
        // cannot land on either of them.
        const QPoint from = c.part == 0 ? f.range->StartThumbRect().center()
                            : c.part == 1 ? f.range->EndThumbRect().center()
                                          : QPoint((f.range->StartThumbRect().right() + f.range->EndThumbRect().left()) / 2, 10);
        f.notes.clear();
        f.Drag(from, c.toX);
        EXPECT_DOUBLE_EQ(f.range->Start(), c.start) << c.part << " " << c.toX;
        EXPECT_DOUBLE_EQ(f.range->End(), c.end) << c.part << " " << c.toX;
        // One note from the move and one from the release.
        ASSERT_EQ(f.notes.size(), 2u);
        EXPECT_EQ(f.notes.back(), std::make_tuple(1124u, c.part + 1, 1)); // the release
        EXPECT_EQ(std::get<2>(f.notes.front()), 0);
    }
    // A release always reports, even when nothing moved.
    Fixture f;
    Press(f.range, f.range->EndThumbRect().center());
    Release(f.range, f.range->EndThumbRect().center());
    EXPECT_EQ(f.notes, (std::vector<std::tuple<unsigned, int, int>>{{1124u, 2, 1}}));
}

TEST(CtrlRange, SettersOrderAndClamp)
{
    Fixture f;
    // Bounds given in the wrong order are swapped.
    f.range->SetRange(10, 0);
    EXPECT_DOUBLE_EQ(f.range->Minimum(), 0);
    EXPECT_DOUBLE_EQ(f.range->Maximum(), 10);
    f.notes.clear();
    f.range->SetSelection(-5, 20);
    EXPECT_DOUBLE_EQ(f.range->Start(), 0);
    EXPECT_DOUBLE_EQ(f.range->End(), 10);
    // Both ends had to be clamped and each is reported by itself. The later call with 3 and 4
    // changes both ends too but stays inside the range, and it reports nothing.
    EXPECT_EQ(f.notes, (std::vector<std::tuple<unsigned, int, int>>{{1124u, 1, 0}, {1124u, 2, 0}}));
    f.notes.clear();
    f.range->SetSelection(3, 4);
    EXPECT_TRUE(f.notes.empty());

    Fixture reversed;
    reversed.range->SetReversed(true);
    // Reversing stores values with their sign turned, which also swaps the ends: 0..10 becomes
    // -10..0 and the selection 2..8 becomes -8..-2. Range and selection are set again here, after
    // the switch.
    reversed.range->SetRange(0, 10);
    reversed.range->SetSelection(2, 8);
    EXPECT_DOUBLE_EQ(reversed.range->Minimum(), -10);
    EXPECT_DOUBLE_EQ(reversed.range->Maximum(), 0);
    EXPECT_DOUBLE_EQ(reversed.range->Start(), -8);
    EXPECT_DOUBLE_EQ(reversed.range->End(), -2);
}

TEST(CtrlRange, ArrowKeysStepByOnePixel)
{
    Fixture f; // 180 pixels of track for 0..10
    f.range->setFocus();
    // One pixel is worth 10 / 180, about 0.056, so the first Left turns 2..8 into about
    // 1.944..7.944. Both ends shift together.
    const double pixel = 10.0 / 180;
    QTest::keyClick(f.range, Qt::Key_Left);
    EXPECT_NEAR(f.range->Start(), 2 - pixel, 1e-9);
    EXPECT_NEAR(f.range->End(), 8 - pixel, 1e-9);
    QTest::keyClick(f.range, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(f.range->End(), 8, 1e-9);
    f.range->SetSelection(4, 10);
    f.notes.clear();
    // The end already sits at the maximum. The start must not move either, or the selection would
    // shrink; the key is still reported, once and for both ends.
    QTest::keyClick(f.range, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(f.range->End(), 10);
    EXPECT_DOUBLE_EQ(f.range->Start(), 4);
    EXPECT_EQ(f.notes, (std::vector<std::tuple<unsigned, int, int>>{{1124u, 3, 0}}));
    f.notes.clear();
    QTest::keyClick(f.range, Qt::Key_Up); // not this layout's keys
    QTest::keyClick(f.range, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_TRUE(f.notes.empty());
}

TEST(CtrlRange, NoRangeOrNoTrackDividesByNothing)
{
    // The range is a single value in all three rounds, so value-to-pixel scaling has a zero span.
    // The smaller sizes also take the track away: the 220-pixel bar has 180 of track, so 40 pixels
    // go elsewhere, more than the 30 of the second size.
    for (const QSize size : {QSize(220, 20), QSize(30, 20), QSize(0, 0)}) {
        Fixture f(size);
        f.range->SetRange(5, 5);
        f.range->SetSelection(5, 5);
        f.Drag(QPoint(2, 5), 200);
        f.range->setFocus();
        QTest::keyClick(f.range, Qt::Key_Right);
        EXPECT_DOUBLE_EQ(f.range->Start(), 5);
        EXPECT_DOUBLE_EQ(f.range->End(), 5);
        // Only runs the painting code; the image is dropped.
        review::Grab(*f.range);
    }
}

TEST(CtrlRange, Look)
{
    Fixture f(QSize(300, 18));
    // The marked band 1..5 overlaps only the lower part of the selection 2..8. That is why the
    // pixel just right of the start thumb has the marked colour, while the one just left of the
    // end thumb, near 8, has the plain blue.
    f.range->SetMarkedBand(1, 5, true);
    f.range->setFocus();
    const QImage image = review::Grab(*f.range);
    const QPoint band(f.range->EndThumbRect().left() - 3, 2);
    EXPECT_EQ(QColor(image.pixel(band)), QColor(0, 0, 255));
    const int marked = f.range->StartThumbRect().right() + 4;
    EXPECT_EQ(QColor(image.pixel(marked, 2)), QColor(255, 255, 150));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(255, 255, 255));
    review::Save(image.scaled(image.size() * 3), QStringLiteral("range-bar-x3"));

    Fixture vertical(QSize(24, 200));
    vertical.range->SetHorizontal(false);
    // The thumb is 18 pixels long although the bar is 24 wide, so its length is not simply the
    // bar's thickness.
    EXPECT_EQ(vertical.range->ThumbSize(), 18);
    EXPECT_EQ(vertical.range->StartThumbRect().height(), 18);
    review::Save(review::Grab(*vertical.range).scaled(QSize(72, 600)), QStringLiteral("range-bar-vertical-x3"));
}
