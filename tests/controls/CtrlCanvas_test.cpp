/*
 * Drives a canvas widget and its guide-snapping variant with simulated mouse and key events and
 * checks the rectangles, selection, pictures and notices that result. A Fixture puts one canvas
 * into an Owner window, and the canvas reports back to it by a message whose codes pile up in
 * notes until a test clears them. Mouse points are client pixels, while object rectangles are in
 * unscaled units, so expected values are pointer distances divided by the scale. The guide tests
 * check the snapping arithmetic on a bare manager first, then through drags.
 */
#include "controls/CtrlCanvas.h"
#include "controls/CtrlCanvasWithGuide.h"
#include "platform/PostMessage.h"
#include "tests/controls/ReviewPictures.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kCanvasMessage = 0x0400 + 1;

class Owner : public platform::MessageHandler<QWidget> {
public:
    // Pairs of WParam code and LParam object address, in order of arrival. The address is kept for
    // comparison only and is never followed.
    std::vector<std::pair<qint64, const void*>> notes;
    std::vector<qint64> Codes() const
    {
        std::vector<qint64> codes;
        for (const auto& n : notes)
            codes.push_back(n.first);
        return codes;
    }

protected:
    void OnMessage(const platform::MessageEvent& m) override
    {
        if (m.Message() == kCanvasMessage)
            notes.emplace_back(m.WParam(), reinterpret_cast<const void*>(m.LParam()));
    }
};

class Box : public CCtrlCanvasObj {
public:
    Box(CCtrlCanvas* canvas, CanvasRect r, QColor color = Qt::red) : CCtrlCanvasObj(canvas), m_color(color) { SetRect(r); }
    int activations = 0;
    bool Draw(QPainter& painter, bool selected, double sx, double sy) override
    {
        const CanvasRect r = GetScaledRect(sx, sy);
        painter.fillRect(r.ToQRect(), m_color);
        if (selected) {
            painter.setPen(Qt::white);
            // A one-pixel QPainter outline lands one pixel beyond a QRect's right and bottom edge;
            // the -1 adjustment keeps the frame inside the filled area.
            painter.drawRect(r.ToQRect().adjusted(0, 0, -1, -1));
        }
        return true;
    }
    bool Activate() override
    {
        ++activations;
        return true;
    }

private:
    QColor m_color;
};

// Shows one canvas per fixture, in a window 20 pixels larger so that a margin of 10 is left all
// round. Add gives up ownership of the object to the canvas and returns a plain pointer, which is
// good only as long as the object stays there.
template <class Canvas>
struct Fixture {
    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    Canvas* canvas = new Canvas;
    explicit Fixture(double scale = 1.0, QSize size = {400, 300})
    {
        owner->resize(size + QSize(20, 20));
        canvas->Create(QRect(QPoint(10, 10), size), owner.get(), QStringLiteral("No picture"), kCanvasMessage);
        canvas->SetScale(scale, scale);
        owner->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }
    Box* Add(CanvasRect r, QColor color = Qt::red)
    {
        auto box = std::make_unique<Box>(canvas, r, color);
        Box* raw = box.get();
        canvas->AddObject(std::move(box));
        return raw;
    }
    void Press(QPoint p, Qt::KeyboardModifiers keys = {}) { QTest::mousePress(canvas, Qt::LeftButton, keys, p); }
    void Move(QPoint p) { QTest::mouseMove(canvas, p); }
    void Release(QPoint p, Qt::KeyboardModifiers keys = {}) { QTest::mouseRelease(canvas, Qt::LeftButton, keys, p); }
    // Releases at the last point of the path, so the release itself adds no distance. An empty
    // path releases where it was pressed, which is how Click is made. The modifier keys go with
    // press and release, not with the moves.
    void Drag(QPoint from, std::vector<QPoint> path, Qt::KeyboardModifiers keys = {})
    {
        Press(from, keys);
        for (QPoint p : path)
            Move(p);
        Release(path.empty() ? from : path.back(), keys);
    }
    void Click(QPoint p, Qt::KeyboardModifiers keys = {}) { Drag(p, {}, keys); }
    std::vector<CCtrlCanvasObj*> Selected() const { return canvas->Selection(); }
};

} // namespace

TEST(CtrlCanvas, RoundToIntTakesHalvesAwayFromZero)
{
    // The negative half tells this rule from floor(x + 0.5), which would turn -2.5 into -2; 2.5
    // giving 3 rules out rounding halves to even.
    const std::vector<std::pair<double, int>> cases{{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.49, 0}, {1.5, 2}, {-1.6, -2}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(RoundToInt(value), expected) << value;
}

TEST(CtrlCanvas, ObjectGeometry)
{
    CCtrlCanvas canvas;
    CCtrlCanvasObj object(&canvas);
    object.SetRect({100, 100, 110, 110});
    // Handle 1, the top-left corner, is pulled far past the opposite corner. It stops at 110 - 1 =
    // 109 on both axes instead of turning the rectangle inside out.
    object.DragHandle(1, 500, 500);
    EXPECT_EQ(object.GetRect(), (CanvasRect{109, 109, 110, 110})) << "at least one unit each way";

    object.SetRect({100, 100, 110, 120});
    // Handles run clockwise from the top-left corner, odd numbers on corners and even ones on edge
    // middles: handle 2 is at x (100 + 110) / 2 = 105.
    const std::vector<std::pair<int, QPoint>> handles{{1, {100, 100}}, {2, {105, 100}}, {3, {110, 100}},
                                                      {4, {110, 110}}, {5, {110, 120}}, {6, {105, 120}},
                                                      {7, {100, 120}}, {8, {100, 110}}};
    for (auto [h, point] : handles) {
        QPoint p;
        ASSERT_TRUE(object.GetHandlePoint(h, p));
        EXPECT_EQ(p, point) << "handle " << h;
        // With true as third argument HitTest answers with a handle number, or 0 for a miss; with
        // false it tests the body and answers 1 or 0.
        EXPECT_EQ(object.HitTest(point.x(), point.y(), true, 1.0, 1.0), h);
    }
    QPoint p;
    EXPECT_FALSE(object.GetHandlePoint(9, p));
    EXPECT_EQ(object.HitTest(97, 97, true, 1.0, 1.0), 1) << "three units beyond the corner";
    EXPECT_EQ(object.HitTest(96, 96, true, 1.0, 1.0), 0);
    EXPECT_EQ(object.HitTest(110, 105, false, 1.0, 1.0), 0) << "right edge exclusive";
    EXPECT_EQ(object.HitTest(52, 55, false, 0.5, 0.5), 1) << "client point at half scale";
    EXPECT_EQ(object.GetScaledRect(0.5, 0.25), (CanvasRect{50, 25, 55, 30}));
}

TEST(CtrlCanvas, TheLaterOfTwoOverlappingObjectsIsHitAndDrawnOnTop)
{
    Fixture<CCtrlCanvas> f;
    f.Add({50, 50, 150, 150}, Qt::red);
    Box* top = f.Add({100, 100, 200, 200}, Qt::blue);
    EXPECT_EQ(f.canvas->ObjectFromPoint({120, 120}), top);
    const QImage shot = review::Grab(*f.canvas);
    EXPECT_EQ(shot.pixelColor(120, 120), QColor(Qt::blue));
    EXPECT_EQ(f.owner->Codes(), (std::vector<qint64>{CCtrlCanvas::ObjectAdded, CCtrlCanvas::ObjectAdded}));
}

TEST(CtrlCanvas, SelectToolScripts)
{
    // Three objects; each script runs on a fresh canvas with the first two selected.
    struct Script {
        const char* name;
        std::function<void(Fixture<CCtrlCanvas>&)> run;
        std::vector<int> selected; // indexes into the objects
    };
    // The objects are 40-pixel squares at x 20, 120 and 220, and the bands start at y 5, above
    // them, so that the press hits none. The band from x 40 to 300 crosses object 0 and encloses 1
    // and 2, so just those two end up selected although 0 was selected before.
    const std::vector<Script> scripts{
        {"click on empty canvas empties the selection", [](auto& f) { f.Click({350, 250}); }, {}},
        {"ctrl-click on empty canvas keeps it", [](auto& f) { f.Click({350, 250}, Qt::ControlModifier); }, {0, 1}},
        {"shift-click deselects a selected object", [](auto& f) { f.Click({30, 30}, Qt::ShiftModifier); }, {1}},
        {"shift-click adds an unselected one", [](auto& f) { f.Click({230, 30}, Qt::ShiftModifier); }, {0, 1, 2}},
        {"plain click on one of several leaves it alone", [](auto& f) { f.Click({130, 30}); }, {1}},
        {"plain click on an unselected one selects it alone", [](auto& f) { f.Click({230, 30}); }, {2}},
        {"rubber band selects only whole objects", [](auto& f) { f.Drag({5, 5}, {{100, 80}, {170, 80}}); }, {0, 1}},
        {"rubber band around one object", [](auto& f) { f.Drag({195, 5}, {{300, 100}}); }, {2}},
        {"rubber band cutting through selects nothing", [](auto& f) { f.Drag({40, 5}, {{300, 100}}); }, {1, 2}},
        {"rubber band released without moving selects nothing", [](auto& f) { f.Click({300, 200}); }, {}},
    };
    for (const Script& s : scripts) {
        Fixture<CCtrlCanvas> f;
        std::vector<Box*> boxes{f.Add({20, 20, 60, 60}), f.Add({120, 20, 160, 60}), f.Add({220, 20, 260, 60})};
        f.canvas->Select(boxes[0], false);
        f.canvas->Select(boxes[1], true);
        s.run(f);
        std::vector<CCtrlCanvasObj*> expected;
        for (int i : s.selected)
            expected.push_back(boxes[i]);
        auto got = f.Selected();
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << s.name;
        EXPECT_TRUE(f.canvas->RubberBand().isEmpty()) << s.name;
    }
}

TEST(CtrlCanvas, MoveAndResizeWriteTheRectanglesAndNotify)
{
    Fixture<CCtrlCanvas> f(0.5);
    Box* a = f.Add({40, 40, 120, 120}); // client 20..60
    Box* b = f.Add({200, 40, 280, 120}); // client 100..140
    f.owner->notes.clear();

    f.Drag({30, 30}, {{33, 30}, {33, 35}});
    // The pointer's total way is (3, 5) pixels, which at scale 0.5 makes (6, 10) units: 40 + 6 =
    // 46 and 40 + 10 = 50.
    EXPECT_EQ(a->GetRect(), (CanvasRect{46, 50, 126, 130})) << "3 pixels at half scale are 6 units";
    EXPECT_EQ(b->GetRect(), (CanvasRect{200, 40, 280, 120}));
    EXPECT_EQ(f.owner->Codes(), (std::vector<qint64>{1, 1, 1, 2})) << "each step, the final one, then the end";
    EXPECT_EQ(f.owner->notes.back().second, a);

    // a is the only selected object: its bottom-right handle sits at client (63, 65)
    f.owner->notes.clear();
    f.Drag({64, 66}, {{80, 70}});
    // A resize puts the corner where the pointer is, 80 / 0.5 = 160 and 70 / 0.5 = 140, rather
    // than adding the distance moved; from the old corner (126, 130) that would give (158, 138).
    EXPECT_EQ(a->GetRect(), (CanvasRect{46, 50, 160, 140}));
    // One code for the pointer step and one for the end, without the extra change code that the
    // release of a move sends.
    EXPECT_EQ(f.owner->Codes(), (std::vector<qint64>{1, 2}));

    // the handle reaches beyond the body: a press there resizes, it does not start a band
    f.Drag({81, 70}, {{90, 70}});
    // The body ends at client x 80, so the press at 81 lies outside it and is caught by the
    // handle's margin. The corner goes to 90 / 0.5 = 180, while y 70 leaves the bottom at 140.
    EXPECT_EQ(a->GetRect(), (CanvasRect{46, 50, 180, 140}));
    EXPECT_EQ(f.Selected(), (std::vector<CCtrlCanvasObj*>{a}));

    // a shift-press deselects the object it lands on; the move that follows ends with
    // nothing selected and sends no selection notice
    f.owner->notes.clear();
    f.Drag({40, 40}, {{50, 40}}, Qt::ShiftModifier);
    EXPECT_TRUE(f.Selected().empty());
    EXPECT_EQ(a->GetRect(), (CanvasRect{46, 50, 180, 140}));
    EXPECT_TRUE(f.owner->notes.empty());
}

TEST(CtrlCanvas, DoubleClickActivatesAndDeleteRemovesTheSelection)
{
    Fixture<CCtrlCanvas> f;
    std::vector<Box*> boxes{f.Add({20, 20, 60, 60}), f.Add({120, 20, 160, 60}), f.Add({220, 20, 260, 60}),
                            f.Add({20, 120, 60, 160})};
    f.owner->notes.clear();
    f.Click({30, 30});
    QTest::mouseDClick(f.canvas, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(boxes[0]->activations, 1);
    EXPECT_EQ(f.owner->Codes(), (std::vector<qint64>{CCtrlCanvas::ObjectActivated}));

    f.owner->notes.clear();
    f.canvas->setFocus();
    f.canvas->Select(nullptr, false);
    QTest::keyClick(f.canvas, Qt::Key_Delete);
    EXPECT_TRUE(f.owner->notes.empty()) << "nothing selected, nothing removed";

    for (int i : {0, 1, 2})
        f.canvas->Select(boxes[i], true);
    QTest::keyClick(f.canvas, Qt::Key_Delete);
    EXPECT_EQ(f.owner->Codes(), (std::vector<qint64>{5, 5, 5}));
    EXPECT_EQ(f.canvas->Objects(), (std::vector<CCtrlCanvasObj*>{boxes[3]}));
    EXPECT_TRUE(f.Selected().empty());
}

TEST(CtrlCanvas, BackgroundPictureThatCannotBeReadLeavesTheTextAndTheObjects)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    Fixture<CCtrlCanvas> f;
    Box* box = f.Add({20, 20, 60, 60});
    // The first file exists but holds no picture, the second does not exist. Each round drags the
    // box 10 pixels right, so it ends at 40..80. In the second round the press at (30, 30) is on
    // the box's left edge but 10 pixels from the nearest handles, so it still moves rather than
    // resizes.
    for (const QString& path : {broken, dir.filePath(QStringLiteral("missing.png"))}) {
        EXPECT_FALSE(f.canvas->LoadPicture(path));
        EXPECT_FALSE(f.canvas->HasPicture());
        f.Drag({30, 30}, {{40, 30}});
        const QImage shot = review::Grab(*f.canvas);
        EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::black)) << "the text on its ground";
    }
    EXPECT_EQ(box->GetRect(), (CanvasRect{40, 20, 80, 60})) << "the page stays editable";

    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(QColor(0, 128, 0));
    const QString good = dir.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(picture.save(good));
    EXPECT_TRUE(f.canvas->LoadPicture(good));
    EXPECT_EQ(review::Grab(*f.canvas).pixelColor(390, 290), QColor(0, 128, 0)) << "stretched over the canvas";
}

// However large a background file is, Qt's reader gives the canvas at most what it asks for:
// twice its size, at least twice a 720 x 576 frame.
TEST(CtrlCanvas, LargeBackgroundsAreReadReduced)
{
    QTemporaryDir dir;
    // The limit is the larger of twice the 400 x 300 canvas and 1440 x 1152, and the aspect ratio
    // is kept. 6000 x 3000 shrinks by 1440 / 6000 = 0.24 to 1440 x 720; 1000 x 5000 by 1152 / 5000
    // = 0.2304, and 230.4 becomes 230. 800 x 600 fits and is not enlarged.
    const struct {
        QSize file;
        QSize held;
    } cases[] = {
        {{6000, 3000}, {1440, 720}},
        {{1000, 5000}, {230, 1152}},
        {{800, 600}, {800, 600}},
    };
    Fixture<CCtrlCanvas> f;
    for (const auto& c : cases) {
        QImage picture(c.file, QImage::Format_ARGB32);
        picture.fill(QColor(20, 40, 200));
        const QString path = dir.filePath(QStringLiteral("big.png"));
        ASSERT_TRUE(picture.save(path));
        ASSERT_TRUE(f.canvas->LoadPicture(path));
        EXPECT_EQ(f.canvas->GetPictureSize(), c.held) << c.file.width() << "x" << c.file.height();
        EXPECT_EQ(review::Grab(*f.canvas).pixelColor(200, 150), QColor(20, 40, 200));
    }
}

// ---- guides --------------------------------------------------------------------------

TEST(CtrlCanvasGuideMgr, SnapsToTheNearestCandidate)
{
    struct Case {
        const char* name;
        std::vector<int> candidates;
        std::vector<int> moving;
        int distance;
        int delta;
        int snapped;
        std::vector<int> aligned;
    };
    // A guide snaps when its distance to a candidate is smaller than the snap distance, not equal
    // to it: 50 + 49 = 99 is 1 away from 100 and snaps, 50 + 48 = 98 is 2 away and does not. With
    // three moving guides, 107 brings 90 to 197, 3 short of 200, so the delta for all of them
    // becomes 110.
    const std::vector<Case> cases{
        {"one pixel short snaps", {100}, {50}, 2, 49, 50, {100}},
        {"two pixels short does not", {100}, {50}, 2, 48, 48, {}},
        {"a tie goes to the candidate above", {96, 104}, {50}, 5, 50, 54, {104}},
        {"best over all moving guides", {200}, {10, 50, 90}, 5, 107, 110, {200}},
        {"snapping off still shows exact lines", {100}, {50}, 0, 50, 50, {100}},
        {"snapping off moves freely", {100}, {50}, 0, 49, 49, {}},
        {"no candidates", {}, {50}, 5, 3, 3, {}},
    };
    for (const Case& c : cases) {
        CCtrlCanvasGuideMgr mgr;
        mgr.SetSnapDistance(c.distance);
        for (int p : c.candidates)
            mgr.AddGuide(p);
        std::vector<CCtrlCanvasGuide*> moving;
        for (int p : c.moving)
            moving.push_back(mgr.AddGuide(p));
        // The moving guides live in the same manager as the candidates, and BeginMove takes them
        // out of the comparison. Otherwise the last case would snap 50 + 3 = 53 back to the
        // guide's own start at 50.
        mgr.BeginMove(moving);
        EXPECT_EQ(mgr.Snap(c.delta), c.snapped) << c.name;
        std::vector<int> aligned;
        EXPECT_EQ(mgr.GetAlignedPositions(aligned), !c.aligned.empty()) << c.name;
        EXPECT_EQ(aligned, c.aligned) << c.name;
    }
}

TEST(CtrlCanvasWithGuide, DraggingSnapsByATableOfPositions)
{
    // The fixed object spans x 100..200 (centre 150) and y 100..140 (centre 120); the
    // dragged one is 40 wide and 20 high, pressed at its top-left + (10, 10).
    struct Case {
        QPoint to; // where the pointer goes
        QPoint left_top; // where the dragged object ends, client pixels
        bool lineX;
        bool lineY;
    };
    // The pointer sits 10 inside the object, so x 159 means left 149, which snaps to 150. For x 71
    // the left is 61 and the right edge 101, pulled to 100, hence 60. For y 121 the centre is 121,
    // pulled to 120, hence top 110.
    const std::vector<Case> cases{
        {{159, 310}, {150, 300}, true, false},  // left one short of the centre line: snaps
        {{158, 310}, {148, 300}, false, false}, // two short: free
        {{71, 310}, {60, 300}, true, false},    // right edge one short of 100
        {{310, 121}, {300, 110}, false, true},  // vertical centre 120 one short... snaps to 120
        {{310, 310}, {300, 300}, false, false},
    };
    for (const Case& c : cases) {
        Fixture<CCtrlCanvasWithGuide> f(1.0, {500, 400});
        f.canvas->SetSnapDistance(2);
        f.Add({100, 100, 200, 140});
        Box* moving = f.Add({300, 300, 340, 320});
        f.Press({310, 310});
        f.Move(c.to);
        const CanvasRect r = moving->GetRect();
        EXPECT_EQ(QPoint(r.left, r.top), c.left_top) << c.to.x() << "," << c.to.y();
        EXPECT_EQ(!f.canvas->LinesX().empty(), c.lineX) << c.to.x() << "," << c.to.y();
        EXPECT_EQ(!f.canvas->LinesY().empty(), c.lineY) << c.to.x() << "," << c.to.y();
        f.Release(c.to);
        EXPECT_TRUE(f.canvas->LinesX().empty() && f.canvas->LinesY().empty()) << "no lines after release";
    }
}

TEST(CtrlCanvasWithGuide, LinesFollowTheDragAndTheScale)
{
    Fixture<CCtrlCanvasWithGuide> f(1.0, {500, 400});
    f.canvas->SetSnapDistance(2);
    f.Add({100, 100, 200, 140});
    Box* moving = f.Add({300, 300, 340, 320});
    f.Press({310, 310});
    f.Move({159, 310}); // left edge onto x 150
    EXPECT_EQ(f.canvas->LinesX(), (std::vector<int>{150}));
    f.Move({159, 250}); // straight up: the x lines of the last horizontal step stay
    EXPECT_EQ(f.canvas->LinesX(), (std::vector<int>{150}));
    const QImage shot = review::Grab(*f.canvas);
    review::Save(shot, QStringLiteral("canvas-guides"));
    EXPECT_NE(shot.pixelColor(150, 20), QColor(Qt::black)) << "the line is drawn across the canvas";
    f.Release({159, 250});
    EXPECT_EQ(moving->GetRect().left, 150) << "snapped onto the centre line";

    // a lone object never snaps; its guides follow a scale change
    Fixture<CCtrlCanvasWithGuide> g(1.0, {500, 400});
    g.canvas->SetSnapDistance(2);
    Box* lone = g.Add({100, 100, 140, 120});
    g.Drag({110, 110}, {{111, 110}});
    // With a snap distance of 2 the step to 101 would fall back to 100 if the object's own
    // starting guides counted.
    EXPECT_EQ(lone->GetRect().left, 101);
    g.canvas->SetScale(0.5, 0.5);
    // At scale 0.5 the span 101..141 gives 50.5, 60.5 and 70.5 for left, centre and right, and
    // each half is rounded up. True asks for the x guides, false for the y guides.
    EXPECT_EQ(g.canvas->GuidePositions(lone, true), (std::array<int, 3>{51, 61, 71}));
    EXPECT_EQ(g.canvas->GuidePositions(lone, false), (std::array<int, 3>{50, 55, 60}));
}
