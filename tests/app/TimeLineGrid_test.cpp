/*
 * Drives a shown CTimeLineGrid with mouse, key, drag and slider input and compares the result with
 * worked-out orders, durations and pixels. The fixture fills the grid with cells tied to slides,
 * and a FakeOwner records what the grid reports back. Metrics and default durations are fixed
 * before any cell is added, because the expected numbers rest on them. Reports of a chosen
 * position may come after the call that causes them, so tests wait for those.
 */
#include "app/TimeLineGrid.h"

#include "app/MusicTimeline.h"
#include "controls/CtrlSliderMac.h"
#include "core/AppModelHooks.h"
#include "core/Slide.h"
#include "tests/support/TestSupport.h"
#include "util/Settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Stands in for the grid's owner: it keeps the last change and drop and the full list of
// positions, and does nothing for the other calls.
struct FakeOwner : ITimeLineGridOwner {
    int changed = 0;
    bool effectOnly = false;
    // Starts at -2 because -1 is itself used as a column number, as in the position reported for
    // the album's start.
    int changedColumn = -2;
    std::vector<std::pair<int, int>> positions;
    QStringList dropped;
    int dropIndex = -1;
    void OnGridSlidesChanged(bool effect, int column) override
    {
        ++changed;
        effectOnly = effect;
        changedColumn = column;
    }
    void OnGridDeleteSelected() override {}
    void OnGridCopy() override {}
    void OnGridPaste() override {}
    bool OnGridCanPaste() override { return false; }
    void OnGridPositionChosen(int column, int part) override { positions.emplace_back(column, part); }
    void OnGridRightClick(int, const QPoint&) override {}
    void OnGridDoubleClick(int) override {}
    void OnGridFilesDropped(const QStringList& paths, int index) override
    {
        dropped = paths;
        dropIndex = index;
    }
};

// Fixed sizes keep the pixel results independent of the fonts and style of the machine; 141 is the
// column width used throughout the tests.
CellMetrics FixedMetrics()
{
    CellMetrics m;
    m.margin = 2;
    m.icon = QSize(36, 36);
    m.textHeight = 14;
    m.defaultWidth = 141;
    return m;
}

// A grid of slides named by their first place, with the given durations.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallAppModelHooks();
        // These defaults show up in later results: a display duration typed as 0 becomes 5.0, and
        // the end cell counts for 3 s.
        WriteSettingInt(QStringLiteral("PicDelay"), 5);
        WriteSettingInt(QStringLiteral("EffDelay"), 3);
        grid = std::make_unique<CTimeLineGrid>(nullptr, &owner);
        grid->SetMetrics(FixedMetrics());
        // Wide enough for three whole columns with some pixels to spare, which the paging and
        // visible range tests depend on.
        grid->resize(3 * 141 + 60, 126 + CTimeLineGrid::kBandHeight + 30);
        grid->show();
        grid->activateWindow();
        // Input and geometry need a window that is really on screen, so the test stops if it
        // doesn't appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    // Appends slides with one cell each. Cell and slide get the same durations, so that a later
    // difference can only come from the grid. The slides vector owns the slides; the cells hold
    // plain pointers.
    void AddSlides(int count, double display = 2.0, double transition = 1.0)
    {
        for (int i = 0; i < count; ++i) {
            slides.push_back(std::make_unique<CSlide>());
            CGridCellImage* cell = grid->InsertCell(-1);
            cell->slide = slides.back().get();
            cell->SetName(QString::number(i));
            cell->SetDisplayDuration(display);
            cell->SetTransitionDuration(transition);
            slides.back()->SetDisplayDuration(display);
            slides.back()->SetTransitionDuration(transition);
        }
        // The size has not changed, so Qt would send no resize event by itself; sending one makes
        // the grid handle it with the new cells in place.
        QResizeEvent resize(grid->size(), grid->size());
        QApplication::sendEvent(grid.get(), &resize);
    }
    QString Order() const
    {
        QString order;
        // Stops one short to leave out the end cell; c + 1 also keeps the loop from running on an
        // empty grid.
        for (int c = 0; c + 1 < grid->GetColumnCount(); ++c)
            order += grid->Cell(c)->GetName();
        return order;
    }
    // Names the selected cells in the order SelectedColumns gives, with E for the end cell, so a
    // wrongly selected end cell shows up in the comparison.
    QString Selected() const
    {
        QString selected;
        for (int c : grid->SelectedColumns())
            selected += grid->Cell(c)->IsEndCell() ? QStringLiteral("E") : grid->Cell(c)->GetName();
        return selected;
    }
    // A point at half the cell's height, with fraction measured from its left edge. Below 0.5 it
    // lies in the left half, which matters for the side a drop goes to.
    QPoint CellPoint(int column, double fraction) const
    {
        const QRect r = grid->CellRect(column);
        return QPoint(r.left() + int(r.width() * fraction), r.center().y());
    }
    void Click(int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // 0.7 of a 141 pixel cell is about 98, well past the 39 pixels of the transition part.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, CellPoint(column, 0.7));
    }

    // Declared before grid, which holds a pointer to it, so it is destroyed after the grid.
    FakeOwner owner;
    std::unique_ptr<CTimeLineGrid> grid;
    std::vector<std::unique_ptr<CSlide>> slides;
};

} // namespace

TEST_F(GridTest, CellsAddTheEndCellAndLoseItWithTheLastSlide)
{
    EXPECT_EQ(grid->GetColumnCount(), 0);
    AddSlides(1);
    // One slide makes two columns, since the end cell comes with the first slide.
    ASSERT_EQ(grid->GetColumnCount(), 2);
    EXPECT_TRUE(grid->Cell(1)->IsEndCell());
    grid->DeleteColumn(0);
    EXPECT_EQ(grid->GetColumnCount(), 0);
}

// Each case selects cells, marks a drop point and moves the selection there. With 1 and 3 selected
// and the mark on the right half of 4, the rest is 0 2 4 5 and the pair goes in after 4, giving
// 024135. The moved cells must stay selected.
TEST_F(GridTest, DroppingSelectedCellsMovesThemToTheMark)
{
    struct Case {
        std::vector<int> select;
        int target;
        double fraction;
        bool drops;
        QString order;
        QString selected;
    };
    const Case cases[] = {
        {{1, 3}, 4, 0.8, true, QStringLiteral("024135"), QStringLiteral("13")},
        {{1, 3}, 0, 0.2, true, QStringLiteral("130245"), QStringLiteral("13")},
        {{2, 3}, 3, 0.8, false, QStringLiteral("012345"), QStringLiteral("23")}, // onto its own run
        {{2, 3}, 1, 0.2, true, QStringLiteral("023145"), QStringLiteral("23")},  // just left of the run: after it
        {{0}, 6, 0.9, true, QStringLiteral("123450"), QStringLiteral("0")},      // the end cell stays last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.toStdString());
        // The cells point into slides, so they go before the slides are freed.
        grid->DeleteAllColumns();
        slides.clear();
        AddSlides(6);
        // Clears the selection, as the Control clicks below add to what is already selected.
        grid->SelectOnly(-1);
        for (int column : c.select)
            Click(column, Qt::ControlModifier);
        // Reset after the setup, so that only the move itself is counted.
        owner.changed = 0;
        const bool marked = grid->UpdateDropMark(CellPoint(c.target, c.fraction));
        EXPECT_EQ(marked, c.drops);
        if (marked) {
            EXPECT_TRUE(grid->MoveSelectedTo(grid->DropMarkColumn(), grid->DropSide()));
        }
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(Selected(), c.selected);
        // A move of several cells is reported once, and a refused drop is not reported.
        EXPECT_EQ(owner.changed, c.drops ? 1 : 0);
        grid->ClearDropMark();
    }
}

TEST_F(GridTest, OtherProgramsDataDropsNothing)
{
    AddSlides(3);
    // Plays a whole drag of the data over the right half of cell 1 and tells whether the grid
    // accepted the enter or the drop.
    auto offer = [&](QMimeData& data) {
        const QPoint at = CellPoint(1, 0.7);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &drop);
        return enter.isAccepted() || drop.isAccepted();
    };
    QMimeData text;
    text.setText(QStringLiteral("/etc/passwd"));
    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    QMimeData foreign;
    foreign.setData(QStringLiteral("application/x-other-program"), "1");
    QMimeData cellsFromElsewhere; // our format, but not from this grid's drag
    cellsFromElsewhere.setData(QString::fromLatin1(CTimeLineGrid::kCellsMime), "2");
    // Gives the grid a selection to move: if the foreign cell data were taken for its own, 0 would
    // land after 1 and the order would be 102.
    Click(0);
    for (QMimeData* data : {&text, &image, &foreign, &cellsFromElsewhere}) {
        EXPECT_FALSE(offer(*data));
        EXPECT_EQ(Order(), QStringLiteral("012"));
    }
    EXPECT_TRUE(owner.dropped.isEmpty());

    QMimeData files;
    // The test never creates this file; the grid just passes the path to its owner.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
    EXPECT_TRUE(offer(files));
    EXPECT_EQ(owner.dropped, QStringList{QStringLiteral("/tmp/a.jpg")});
    EXPECT_EQ(owner.dropIndex, 2); // right half of cell 1
}

// Part 1 of a cell is its transition duration and part 0 its display duration. An edit opened on
// one selected cell is applied to all the selected ones when it is confirmed, and dropped on
// Escape.
TEST_F(GridTest, ChoiceAppliesToEverySelectedCellAndEscapeChangesNothing)
{
    AddSlides(5);
    for (int column : {0, 2, 3})
        Click(column, Qt::ControlModifier);
    ASSERT_EQ(Selected(), QStringLiteral("023"));

    ASSERT_TRUE(grid->EditCellPart(2, 1, kKeyPageDown));
    ASSERT_TRUE(grid->Chooser());
    QTest::keyClicks(grid->Chooser()->lineEdit(), QStringLiteral("3"));
    QTest::keyClick(grid->Chooser()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(owner.changed, 0);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(grid->Cell(c)->GetTransitionDuration(), 1.0);

    ASSERT_TRUE(grid->EditCellPart(2, 1, kKeyPageDown));
    QTest::keyClicks(grid->Chooser()->lineEdit(), QStringLiteral("3"));
    QTest::keyClick(grid->Chooser()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(owner.changed, 1);
    EXPECT_FALSE(owner.effectOnly);
    // The column is the one edited, though 0 and 3 changed with it in the same single report.
    EXPECT_EQ(owner.changedColumn, 2);
    for (int c = 0; c < 5; ++c) {
        const double expected = (c == 0 || c == 2 || c == 3) ? 3.0 : 1.0;
        EXPECT_EQ(grid->Cell(c)->GetTransitionDuration(), expected) << c;
        double transition = 0.0;
        // The new value must reach the slide as well as the cell that shows it.
        slides[std::size_t(c)]->GetDurations(nullptr, &transition, nullptr);
        EXPECT_EQ(transition, expected) << c;
    }

    // 0 (or less) as a display duration is the default display duration.
    ASSERT_TRUE(grid->EditCellPart(3, 0, kKeyPageDown));
    QTest::keyClicks(grid->Chooser()->lineEdit(), QStringLiteral("0"));
    // Tab confirms the entry just as Return does.
    QTest::keyClick(grid->Chooser()->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(grid->Cell(0)->GetDisplayDuration(), 5.0);
    // Cell 1 is not selected and keeps the 2.0 it was given.
    EXPECT_EQ(grid->Cell(1)->GetDisplayDuration(), 2.0);
    EXPECT_EQ(grid->Cell(3)->GetDisplayDuration(), 5.0);

    // The end cell never opens the display chooser; a locked grid opens none.
    EXPECT_FALSE(grid->EditCellPart(5, 0));
    grid->SetLocked(true);
    EXPECT_FALSE(grid->EditCellPart(1, 1));
}

TEST_F(GridTest, ADefaultTypedInTakesThePreferencesAsTheyAreNow)
{
    AddSlides(2);
    // Changed in the preferences after the grid was built.
    WriteSettingInt(QStringLiteral("PicDelay"), 8);
    WriteSettingInt(QStringLiteral("EffDelay"), 6);
    struct Case {
        int part;
        const char* typed;
        double expected;
    };
    // Part 0 takes its default from PicDelay and part 1 from EffDelay. Getting 5.0 or 3.0 here
    // would mean that the grid kept the values from its construction.
    for (const Case& c : {Case{0, "0", 8.0}, Case{1, "-1", 6.0}}) {
        SCOPED_TRACE(c.part);
        ASSERT_TRUE(grid->EditCellPart(1, c.part, kKeyPageDown));
        QTest::keyClicks(grid->Chooser()->lineEdit(), QString::fromLatin1(c.typed));
        QTest::keyClick(grid->Chooser()->lineEdit(), Qt::Key_Return);
        const CGridCellImage* cell = grid->Cell(1);
        EXPECT_EQ(c.part == 0 ? cell->GetDisplayDuration() : cell->GetTransitionDuration(), c.expected);
    }
}

TEST_F(GridTest, TimeMapsToPixelsAcrossTransitionsAndPictures)
{
    AddSlides(2, 4.0, 2.0); // slides of 2 s transition + 4 s picture, end cell 3 s
    grid->Cell(1)->SetTransitionDuration(0.0);
    // Of each 141 pixel column, the first 39 stand for the transition and the other 102 for the
    // picture, whatever their lengths in seconds. At 4.0 s the first picture is half over: 39 +
    // 102 / 2 = 90. Cell 1 begins at 6.0 s with no transition, so 8.0 s is half of its picture:
    // 141 + 39 + 51 = 231.
    const int b = 39, w = 141;
    struct Case {
        double t;
        int x;
    };
    const Case cases[] = {
        {0.0, 0}, {1.0, b / 2}, {2.0, b}, {4.0, b + (w - b) / 2}, {6.0, w}, // zero transition: the left edge
        {8.0, w + b + (w - b) / 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid->TimeToX(c.t, false), c.x) << c.t;
    // -1 asks for the whole grid: 6 s for the first slide, 4 s for the second and 3 s for the end
    // cell, 13 s in all.
    EXPECT_DOUBLE_EQ(grid->TotalTime(-1), 2 + 4 + 0 + 4 + 3);
    EXPECT_DOUBLE_EQ(grid->TotalTime(0), 6.0);
    const CTimeLineGrid::TimeRange range = grid->GetVisibleTimeRange();
    EXPECT_EQ(range.t0, 0.0);
    EXPECT_TRUE(range.edge); // the end cell is in view
    // With false as the second argument, a time outside the view gives a marker instead of a
    // point: -2 before it and -1 after it.
    EXPECT_EQ(grid->TimeToX(-1.0, false), -2);
    EXPECT_EQ(grid->TimeToX(range.t1 + 1.0, false), -1);
    // Times far beyond the view (a music fade of 2^31 s read from a project) map to points
    // outside it that an int holds, on their side of the view.
    for (const double far : {7.2e10, 1e300}) {
        // Converting a double that an int can't hold is undefined in C++, so the result has to be
        // limited before the conversion.
        EXPECT_GT(grid->TimeToX(far, true), grid->width()) << far;
        EXPECT_LT(grid->TimeToX(-far, true), 0) << far;
    }

    // Cells of no length at all map without dividing by zero.
    for (int c = 0; c < grid->GetColumnCount(); ++c) {
        grid->Cell(c)->SetTransitionDuration(0.0);
        grid->Cell(c)->SetDisplayDuration(0.0);
    }
    // With every duration at 0, each time maps to the left edge, even one past the end.
    EXPECT_EQ(grid->TimeToX(0.0, true), 0);
    EXPECT_EQ(grid->TimeToX(5.0, true), 0);
}

TEST_F(GridTest, SliderSnapsToMarksAndScrollsAPageAtTheLast)
{
    AddSlides(8);
    const std::vector<int> marks = grid->Marks();
    ASSERT_GE(marks.size(), 4u);
    EXPECT_EQ(marks[0], 0);
    // Each column has two marks, one at its left edge and one at its picture; 141 is where column
    // 1 starts.
    EXPECT_EQ(marks[1], 2 + 39);
    EXPECT_EQ(marks[2], 141);
    // Exactly half-way between two marks goes to the right one.
    const int half = (marks[1] + marks[2]) / 2;
    // The marks 41 and 141 are 100 apart, so 91 is an exact middle. An odd distance would round it
    // and spoil the tie.
    ASSERT_EQ((marks[2] - marks[1]) % 2, 0);
    grid->OnSliderScroll(CTimeLineGrid::ThumbPosition, half);
    EXPECT_EQ(grid->ThumbPos(), marks[2]);
    EXPECT_EQ(grid->MarkIndex(), 2);
    grid->OnSliderScroll(CTimeLineGrid::ThumbPosition, half - 1);
    // One pixel to the left, at 90, the nearer mark is 41.
    EXPECT_EQ(grid->ThumbPos(), marks[1]);
    // The report may come later than the scroll call, so the test waits for it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !owner.positions.empty(); }));
    EXPECT_EQ(owner.positions.back(), std::make_pair(0, 1)); // column 0's picture

    // Line right from the last visible mark scrolls the grid by one page.
    grid->OnSliderScroll(CTimeLineGrid::ThumbPosition, marks.back());
    // Taken before the scroll, as the expected column is counted from it.
    const int first = grid->FirstVisibleColumn();
    grid->OnSliderScroll(CTimeLineGrid::LineRight, grid->ThumbPos());
    const int visible = grid->viewport()->width() / 141;
    // Eight slides and the end cell make 9 columns. With three in view, a page from column 0 leads
    // to min(0 + 3, 9 - 3) = 3; the second term stops the grid where the last column is in view.
    EXPECT_EQ(grid->FirstVisibleColumn(), std::min(first + visible, grid->GetColumnCount() - visible));
    EXPECT_FALSE(grid->Slider()->IsThumbHidden());

    // Stepping to the start puts the thumb on column -1's end: the album's start.
    owner.positions.clear();
    // The grid has scrolled a page by now, yet this one step must bring back column 0.
    grid->Step(-1, false);
    EXPECT_EQ(grid->FirstVisibleColumn(), 0);
    EXPECT_EQ(grid->ThumbPos(), 0);
    // The list was emptied before the step, so an older report can't end this wait.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !owner.positions.empty(); }));
    EXPECT_EQ(owner.positions.back(), std::make_pair(-1, 0));
}

TEST_F(GridTest, ClickingOneCellPutsTheSliderOnItsPicture)
{
    AddSlides(4);
    Click(2);
    // Column 2 starts at 282, and its picture mark lies 41 further on, at 323.
    EXPECT_EQ(grid->ThumbPos(), 2 * 141 + 2 + 39);
    // With two marks per column, the list runs 0, 41, 141, 182, 282, 323, so the picture of column
    // 2 has index 5.
    EXPECT_EQ(grid->MarkIndex(), 5);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !owner.positions.empty(); }));
    EXPECT_EQ(owner.positions.back(), std::make_pair(2, 1));
}
