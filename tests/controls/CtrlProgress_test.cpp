/*
 * Paints real progress bars, both the shaded and the text kind, and compares their pixels,
 * rectangles and return values with worked numbers. Each test puts its bars into one host window,
 * shows it, then changes position, range or text and grabs the widget again. Bars are children of
 * the host's widget, so their pointers hold only while the host lives. The last test saves a
 * picture for a person to look at and compares no pixels.
 */
#include "controls/CtrlProgress.h"
#include "controls/SysColors.h"
#include "tests/controls/QStringPrint.h"
#include "tests/controls/ReviewPictures.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Grabs the whole widget anew on each call, so the pixel shows the state at that moment. The mask
// drops the alpha byte, which lets an opaque pixel compare equal to a plain 0xRRGGBB number or to
// Rgb().
QRgb At(QWidget& w, int x, int y)
{
    return review::Grab(w).pixel(x, y) & 0xFFFFFF;
}

QRgb Rgb(const QColor& c)
{
    return c.rgb() & 0xFFFFFF;
}

// Counts its paints.
class CountingTxt : public CCtrlProgTxt {
public:
    using CCtrlProgTxt::CCtrlProgTxt;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        CCtrlProgTxt::paintEvent(e);
    }
};

// Owns the top-level widget; the bars hang on it as Qt children and are deleted with it. Bars
// added before Show() appear together with the window, while one added later needs its own show().
struct Host {
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    explicit Host(QSize size) { widget->resize(size); }
    template <class T>
    T* Add(QRect rect)
    {
        auto* bar = new T(widget.get());
        bar->setGeometry(rect);
        return bar;
    }
    // ASSERT_TRUE needs a function returning void, and its failure leaves only this function, not
    // the test that called it.
    void Show()
    {
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    }
};

} // namespace

TEST(CtrlProgMac, ShadesOfTheBaseColour)
{
    struct Case {
        QRgb base, light1, light2, light3, dark1, dark2;
    };
    // Each step adds or subtracts 0x33 per channel, starting from the previous shade, and a
    // channel that would leave 0..255 keeps its value. For 0x1E64DC the green goes 64, 97, CA, FD
    // upwards; downwards it goes to 31 and stays there, since 0x31 - 0x33 is negative. Blue DC
    // cannot rise and red 1E cannot fall.
    for (const Case c : {Case{0xF0F0F0, 0xF0F0F0, 0xF0F0F0, 0xF0F0F0, 0xBDBDBD, 0x8A8A8A},
                         Case{0x1E64DC, 0x5197DC, 0x84CADC, 0xB7FDDC, 0x1E31A9, 0x1E3176}}) {
        const ProgShades s = CCtrlProgMac::DeriveShades(QColor(c.base));
        EXPECT_EQ(Rgb(s.light1), c.light1) << std::hex << c.base;
        EXPECT_EQ(Rgb(s.light2), c.light2);
        EXPECT_EQ(Rgb(s.light3), c.light3);
        EXPECT_EQ(Rgb(s.dark1), c.dark1);
        EXPECT_EQ(Rgb(s.dark2), c.dark2);
    }
    const ProgShades s = CCtrlProgMac::DeriveShades(Qt::red);
    const QColor shadow = controls::SysColor(controls::ColorBtnShadow);
    const QColor dark = controls::SysColor(controls::Color3DDkShadow);
    // The midpoint is taken from a signed difference, so it also works when the second colour is
    // the darker one: 128 and 0 give 128 + (-128 >> 1) = 64.
    EXPECT_EQ(s.middleShadow.red(), (shadow.red() + ((dark.red() - shadow.red()) >> 1)) & 0xFF);
}

TEST(CtrlProgMac, FillFollowsThePosition)
{
    Host host(QSize(260, 140));
    auto* bar = host.Add<CCtrlProgMac>(QRect(10, 10, 200, 20));
    bar->SetBarColor(QColor(0x1E64DC));
    const ProgShades& s = bar->Shades();
    const QRgb face = Rgb(controls::SysColor(controls::ColorBtnFace));
    host.Show();

    // at the lower bound only the face shows
    const QImage empty = review::Grab(*bar);
    for (int x = 0; x < 200; x += 7)
        ASSERT_EQ(empty.pixel(x, 10) & 0xFFFFFF, face) << x;

    // at the upper bound the shading fills the width; the shadow columns fall beyond it
    bar->SetPos(100);
    EXPECT_EQ(bar->BarRect(), QRect(0, 0, 200, 20));
    EXPECT_EQ(At(*bar, 100, 10), Rgb(s.light3));
    EXPECT_EQ(At(*bar, 199, 10), Rgb(s.dark2));
    EXPECT_EQ(At(*bar, 198, 10), Rgb(s.dark1));
    EXPECT_EQ(At(*bar, 100, 2), Rgb(s.light1));

    // A quarter of the range fills a quarter of the 200 pixels, 50, so column 100 is face again.
    bar->SetPos(25);
    EXPECT_EQ(bar->BarRect().width(), 50);
    EXPECT_EQ(At(*bar, 100, 10), face);
    EXPECT_EQ(bar->SetPos(500), 25) << "returns the previous position";
    EXPECT_EQ(bar->GetPos(), 100) << "kept inside the range";

    // an empty range shows nothing done, and nothing breaks
    bar->SetRange(0, 0);
    // With equal bounds the share done has no divisor; the width must come out as 0.
    EXPECT_EQ(bar->BarRect().width(), 0);
    EXPECT_EQ(At(*bar, 2, 10), face);

    // vertical: filled from the bottom
    auto* vertical = host.Add<CCtrlProgMac>(QRect(220, 10, 20, 100));
    vertical->SetVertical(true);
    vertical->SetPos(40);
    // The host is already visible, and Qt does not show a child added to a visible parent by
    // itself.
    vertical->show();
    // 40 of 100 on a bar 100 high fills 40 rows, so the filled part begins at row 60.
    EXPECT_EQ(vertical->BarRect(), QRect(0, 60, 20, 40));
    EXPECT_EQ(At(*vertical, 10, 30), face);
    EXPECT_NE(At(*vertical, 10, 80), face);
    vertical->SetPos(3);
    EXPECT_EQ(At(*vertical, 10, 98), Rgb(vertical->Shades().base)) << "under 4 pixels: a plain base-coloured block";
    EXPECT_EQ(At(*vertical, 10, 99), Rgb(vertical->Shades().dark1));
}

TEST(CtrlProgMac, StripesMoveWithTheTimer)
{
    Host host(QSize(240, 40));
    auto* bar = host.Add<CCtrlProgMac>(QRect(10, 10, 200, 16));
    host.Show();
    // Striping starts only after Show(), whose wait runs the event loop; a timer started earlier
    // could already have moved the phase, and the counts below rely on starting at 0.
    bar->SetStriped(true);
    EXPECT_EQ(bar->BarRect(), QRect(0, 0, 200, 16)) << "the whole bar is striped";
    const QImage before = review::Grab(*bar);
    for (int i = 0; i < 19; ++i)
        bar->StripeStep();
    EXPECT_EQ(bar->Phase(), 19);
    bar->StripeStep();
    EXPECT_EQ(bar->Phase(), 0) << "the pattern repeats every 20 steps";
    EXPECT_EQ(review::Grab(*bar), before);
    bar->StripeStep();
    const QImage moved = review::Grab(*bar);
    EXPECT_NE(moved, before);
    // Column x + 1 now must equal column x before. Only 150 of the 200 columns are compared, which
    // leaves out the right end.
    EXPECT_EQ(moved.copy(1, 0, 150, 16), before.copy(0, 0, 150, 16)) << "one pixel to the right per step";
    // The 21 steps made by hand leave the phase at 1, so a higher value can come only from the
    // timer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->Phase() > 1; }, 5000)) << "the timer steps";
    bar->SetStriped(false);
}

TEST(CtrlProgTxt, PercentageOrOwnText)
{
    Host host(QSize(240, 40));
    auto* bar = host.Add<CountingTxt>(QRect(10, 10, 200, 20));
    host.Show();
    bar->SetPos(33);
    EXPECT_EQ(bar->ShownText(), QStringLiteral("33%"));
    bar->SetRange(0, 3);
    bar->SetPos(2);
    // 2 of 3 is 66.67 percent; the fraction is cut off, not rounded.
    EXPECT_EQ(bar->ShownText(), QStringLiteral("66%"));
    bar->SetText(QStringLiteral("Writing the DVD"));
    EXPECT_EQ(bar->ShownText(), QStringLiteral("Writing the DVD"));
    // A null string ends the own text and brings the percentage back.
    bar->SetText(QString());
    EXPECT_EQ(bar->ShownText(), QStringLiteral("66%"));

    // repaint only when the done width changes, and always after a resize
    bar->SetRange(0, 1000);
    bar->SetPos(500);
    // On 200 pixels, 500 of 1000 is 100 wide and 501 is 100.2, cut to 100, so the second call has
    // nothing new to draw although the position changes.
    const int paints = bar->paints;
    EXPECT_EQ(bar->LastWidth(), 100);
    EXPECT_EQ(bar->SetPos(501), 500);
    EXPECT_EQ(bar->paints, paints) << "same width, no repaint";
    bar->resize(300, 20);
    EXPECT_EQ(bar->LastWidth(), -1);
    // Delivers the paint that the resize left pending, so that it is not counted with the one
    // caused by SetPos below.
    QCoreApplication::processEvents();
    const int afterResize = bar->paints;
    // The position is the same as before, yet the width of -1 differs from the new 150 (300 * 501
    // / 1000, cut), and this forces one immediate paint.
    bar->SetPos(501);
    EXPECT_EQ(bar->paints, afterResize + 1);
    EXPECT_EQ(bar->LastWidth(), 150);

    // the text is drawn inverted over the two parts; an empty range paints nothing
    const QImage look = review::Grab(*bar);
    EXPECT_EQ(look.pixel(5, 2) & 0xFFFFFF, Rgb(controls::SysColor(controls::ColorHighlight)));
    EXPECT_EQ(look.pixel(295, 2) & 0xFFFFFF, Rgb(controls::SysColor(controls::ColorWindow)));
    bar->SetRange(5, 5);
    bar->SetPos(5);
    EXPECT_EQ(bar->ShownText(), QStringLiteral("0%"));
}

TEST(CtrlProgress, ReviewPicture)
{
    Host host(QSize(260, 200));
    const int positions[] = {0, 35, 100};
    // Rows 10, 36 and 62; the striped bar continues the 26-pixel spacing at 88.
    for (int i = 0; i < 3; ++i)
        host.Add<CCtrlProgMac>(QRect(10, 10 + 26 * i, 200, 18))->SetPos(positions[i]);
    auto* striped = host.Add<CCtrlProgMac>(QRect(10, 88, 200, 18));
    striped->SetBarColor(QColor(60, 170, 60));
    auto* vertical = host.Add<CCtrlProgMac>(QRect(225, 10, 20, 120));
    vertical->SetVertical(true);
    vertical->SetPos(60);
    auto* text = host.Add<CCtrlProgTxt>(QRect(10, 118, 200, 20));
    text->SetPos(42);
    auto* own = host.Add<CCtrlProgTxt>(QRect(10, 146, 200, 20));
    own->SetPos(70);
    own->SetText(QStringLiteral("Rendering slide 7 of 10"));
    host.Show();
    striped->SetStriped(true);
    striped->StripeStep();
    striped->SetStriped(false);
    striped->SetStriped(true);
    review::Save(review::Grab(*host.widget), QStringLiteral("progress-bars"));
    // Switched off again once the picture is saved.
    striped->SetStriped(false);
}
