/*
 * Exercises CStyledString, which lays out, measures, draws and serializes styled text, and
 * CStringSet, which searches for several strings at once. The helpers turn drawing into numbers:
 * Blank gives a transparent image, InkBounds finds the box of changed pixels, Near compares
 * colours with a small tolerance, and CountingDevice tallies the work a painter hands over without
 * rasterizing it. Geometry is checked by relations between measured values rather than fixed pixel
 * counts, since glyph sizes depend on the fonts installed. Tests whose input is tabular run one
 * object per row, apart from the alignment test, which reuses one. The archive tests write to
 * memory, read back in the same order and compare the results.
 */
#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/StyledString.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Bounding box of the pixels that differ from the background.
QRect InkBounds(const QImage& image, QRgb background)
{
    // The bounds start inverted, so the first inked pixel sets all four of them, and right stays
    // -1 when no pixel differs. Reading rows as QRgb needs a format of 32 bits per pixel, which
    // Blank supplies.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] == background)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // This QRect constructor takes inclusive corners, so right() and bottom() name the last inked
    // column and row. A single pixel at (3, 5) gives a box of size 1 x 1, and an untouched image
    // gives the null QRect.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Fully transparent 0 is the background value the tests pass to InkBounds, so even opaque black
// counts as ink.
QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    return image;
}

// The same colour but for rounding: an underline drawn with the glyphs of a line or with the
// line may differ by a step of coverage.
bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2 && std::abs(qAlpha(a) - qAlpha(b)) <= 2;
}

// A device of a size that only counts what it is given to draw.
class CountingDevice : public QPaintDevice {
public:
    CountingDevice(int w, int h) : m_w(w), m_h(h) {}
    // The override is const but must return a pointer through which the painter changes the
    // engine, hence the mutable m_engine.
    QPaintEngine* paintEngine() const override { return &m_engine; }
    qint64 PathElements() const { return m_engine.elements; }
    // Number of drawTextItem calls, not of letters: one item may carry a whole run of text, which
    // is why TextWidth is kept beside it.
    int TextItems() const { return m_engine.texts; }
    double TextWidth() const { return m_engine.textWidth; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_w;
        case PdmHeight:
            return m_h;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmWidthMM:
            // Millimetres at 96 dots per inch: 254 / 960 is 25.4 / 96 kept in integers. A width of
            // 800 gives 203200 / 960 = 211 after truncation. The multiplication comes first, as
            // 254 / 960 alone would be 0.
            return m_w * 254 / 960;
        case PdmHeightMM:
            return m_h * 254 / 960;
        default:
            return 0;
        }
    }

private:
    struct Engine : QPaintEngine {
        // Claiming every feature lets QPainter pass paths and text items on as they are instead of
        // emulating them, so the tallies reflect what the text code asked for.
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPath(const QPainterPath& path) override { elements += path.elementCount(); }
        // Polygon points go into the same total as path elements, so an outline counts whichever
        // of the two calls it arrives through.
        void drawPolygon(const QPointF*, int count, PolygonDrawMode) override { elements += count; }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override
        {
            // Counting items alone would let one enormous item pass as cheap; the summed widths
            // expose a long line handed over in one piece.
            ++texts;
            textWidth += item.width();
        }
        Type type() const override { return User; }
        qint64 elements = 0;
        int texts = 0;
        double textWidth = 0.0;
    };
    int m_w;
    int m_h;
    mutable Engine m_engine;
};

// The break goes between lines, not after the last one, so the text has exactly count lines:
// Lines("A", 3) is "A\r\nA\r\nA". A count of 0 gives an empty string.
QString Lines(const QString& line, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += (i ? QStringLiteral("\r\n") : QString()) + line;
    return text;
}

} // namespace

// The key lists face, size, style, text colour, outline width and outline colour, each followed by
// a comma, including the last. GetOutline accepts null for both results and returns false here
// because the default width is 0.
TEST(StyledString, DefaultsAndStyleKey)
{
    CStyledString s;
    EXPECT_EQ(s.GetStyleKey(), QStringLiteral("Arial,12,544,0,0,16777215,"));
    EXPECT_TRUE(s.GetText().isEmpty());
    EXPECT_FALSE(s.GetOutline(nullptr, nullptr));
}

// One key and the fields it should yield. When ok is false the remaining members are placeholders
// that the test does not look at.
struct StyleKeyCase {
    const char* key;
    bool ok;
    const char* face;
    std::uint32_t size, style, color;
    int outlineWidth;
    std::uint32_t outlineColor;
};

TEST(StyledString, SetFromStyleKeyTable)
{
    // Numbers follow C prefixes: 0x10 reads as 16 and 010 as octal 8, while a field that is no
    // number, such as abc, reads as 0. Fields past the sixth are ignored, and the face may be
    // empty. The outline width is bounded only from above, so 2147483647 becomes 10000 while the
    // lowest int is kept.
    const StyleKeyCase cases[] = {
        {"Arial,20,288,16777215,0,16777215,", true, "Arial", 20, 288, 16777215, 0, 16777215},
        {"Times,0x10,010,0xFF,-2,0,", true, "Times", 16, 8, 255, -2, 0},
        {"Verdana,abc,1,2,3,4,", true, "Verdana", 0, 1, 2, 3, 4},
        {"Verdana,30,1,2,3,4,extra,", true, "Verdana", 30, 1, 2, 3, 4},
        {",7,1,2,3,4,", true, "", 7, 1, 2, 3, 4},
        // Sizes no text is drawn with are held to the largest that are.
        {"Arial,4294967295,0,0,2147483647,0,", true, "Arial", 7500, 0, 0, 10000, 0},
        {"Arial,7500,0,0,10000,0,", true, "Arial", 7500, 0, 0, 10000, 0},
        {"Arial,7501,0,0,-2147483648,0,", true, "Arial", 7500, 0, 0, INT_MIN, 0},
        // Malformed: fewer than six comma-terminated fields change nothing.
        {"Arial,20,288,", false, nullptr, 0, 0, 0, 0, 0},
        {"Arial,20,288,16777215,0,16777215", false, nullptr, 0, 0, 0, 0, 0},
        {"", false, nullptr, 0, 0, 0, 0, 0},
        {"no commas at all", false, nullptr, 0, 0, 0, 0, 0},
    };
    for (const StyleKeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        CStyledString s;
        const QString before = s.GetStyleKey();
        ASSERT_EQ(s.SetFromStyleKey(QString::fromUtf8(c.key)), c.ok);
        // A rejected key must leave the whole style alone, so the key from before the call is
        // compared instead of single fields.
        if (!c.ok) {
            EXPECT_EQ(s.GetStyleKey(), before);
            continue;
        }
        EXPECT_EQ(s.GetFace(), QString::fromUtf8(c.face));
        EXPECT_EQ(s.GetSize(), c.size);
        EXPECT_EQ(s.GetStyle(), c.style);
        EXPECT_EQ(s.GetColor(), c.color);
        std::uint32_t oc = 0;
        int ow = 0;
        // The result says whether an outline is visible, yet both values are written regardless: a
        // width of -2 returns false and still arrives in ow.
        EXPECT_EQ(s.GetOutline(&oc, &ow), c.outlineWidth > 0);
        EXPECT_EQ(ow, c.outlineWidth);
        EXPECT_EQ(oc, c.outlineColor);
        // The key written back reads to the same style.
        CStyledString again;
        ASSERT_TRUE(again.SetFromStyleKey(s.GetStyleKey()));
        EXPECT_EQ(again.GetStyleKey(), s.GetStyleKey());
    }
}

TEST(StyledString, LineCountsAndNextLine)
{
    // A CR and LF next to each other, in either order, form one break, while two equal characters
    // form two. So "a\r\n\r" is a pair followed by a lone CR, giving 3 lines. A break at the end
    // opens one more, empty line, and an empty text still has one line.
    const struct {
        const char* text;
        int lines;
    } counts[] = {
        {"", 1}, {"one", 1}, {"a\r\nb", 2}, {"a\n\rb", 2}, {"a\r\rb", 3}, {"a\n\nb", 3},
        {"a\n", 2}, {"a\r\n\r", 3}, {"a\r\n\r\nb", 3},
    };
    for (const auto& c : counts) {
        CStyledString s;
        s.SetText(QString::fromUtf8(c.text));
        EXPECT_EQ(s.GetLineCount(), c.lines) << c.text;
    }

    QString line;
    // GetNextLine returns the index where the following line starts, or -1 when there is none to
    // fetch. A single LF at the end gives -1, whereas CR LF at the end gives 4, the length of the
    // text; a call from there yields an empty line and -1.
    EXPECT_EQ(CStyledString::GetNextLine(QStringLiteral("ab\n"), 0, line), -1);
    EXPECT_EQ(line, QStringLiteral("ab"));
    EXPECT_EQ(CStyledString::GetNextLine(QStringLiteral("ab\r\n"), 0, line), 4);
    EXPECT_EQ(line, QStringLiteral("ab"));
    EXPECT_EQ(CStyledString::GetNextLine(QStringLiteral("ab\r\n"), 4, line), -1);
    EXPECT_TRUE(line.isEmpty());
    EXPECT_EQ(CStyledString::GetNextLine(QStringLiteral("ab\ncd"), 0, line), 3);
    EXPECT_EQ(CStyledString::GetNextLine(QStringLiteral("ab\ncd"), 3, line), -1);
    EXPECT_EQ(line, QStringLiteral("cd"));

    CStyledString chars;
    chars.SetText(QString::fromUtf8("a\xC3\xA5\xF0\x9F\x8E\xB5")); // a, a-ring, one astral character
    // Characters are counted as code points: the astral one takes two UTF-16 units, so a string of
    // four units counts as 3.
    EXPECT_EQ(chars.GetCharCount(), 3);
}

TEST(StyledString, AlignmentPlacesTheBlock)
{
    CStyledString s;
    s.SetText(QStringLiteral("Holiday\nin the hills"));
    s.SetStyle(SsLeft | SsTop);
    // The left and top aligned block is the reference for the cases below; alignment may move it
    // but must not change its size.
    const QRect natural = s.MeasureText(nullptr, true);
    ASSERT_GT(natural.width(), 10);
    ASSERT_GT(natural.height(), 10);
    EXPECT_EQ(natural.topLeft(), QPoint(0, 0));

    const QRect box(10, 20, 400, 300);
    const int w = natural.width();
    const int h = natural.height();
    // MeasureText places the block around the origin and RenderText inside the box, whose right
    // edge is 10 + 400 = 410 and bottom edge 20 + 300 = 320. Halves are integer divisions, so an
    // odd width truncates: for w = 101 the centred block measures from -50 and is placed at 10 +
    // 299 / 2 = 159.
    const struct {
        std::uint32_t style;
        QPoint measuredAt; // relative to the origin
        QPoint placedAt;   // inside the box
    } cases[] = {
        {SsLeft | SsTop, {0, 0}, {10, 20}},
        {SsCenter | SsTop, {-(w / 2), 0}, {10 + (400 - w) / 2, 20}},
        {SsRight | SsTop, {-w, 0}, {410 - w, 20}},
        {SsLeft | SsMiddle, {0, -(h / 2)}, {10, 20 + (300 - h) / 2}},
        {SsLeft | SsBottom, {0, -h}, {10, 320 - h}},
        {SsRight | SsBottom, {-w, -h}, {410 - w, 320 - h}},
        // Values outside the masks' named ones lay out centred but do not move the block.
        {0x30 | 0x180, {0, 0}, {10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        s.SetStyle(c.style);
        const QRect measured = s.MeasureText(nullptr, true);
        EXPECT_EQ(measured.size(), natural.size());
        EXPECT_EQ(measured.topLeft(), c.measuredAt);
        // RenderText replaces the rectangle it is given with the placed block, so each case starts
        // from a fresh copy of the box.
        QRect r = box;
        s.RenderText(nullptr, r, false, true);
        EXPECT_EQ(r.size(), natural.size());
        EXPECT_EQ(r.topLeft(), c.placedAt);
    }

    // An empty text measures 1 x 1, not 0 x 0.
    CStyledString empty;
    EXPECT_EQ(empty.MeasureText(nullptr, true).size(), QSize(1, 1));
}

TEST(StyledString, OutlineGrowsTheInkByItsWidth)
{
    CStyledString s;
    s.SetText(QStringLiteral("Outline"));
    s.SetFace(QStringLiteral("Arial"));
    s.SetSize(40);
    s.SetStyle(SsCenter | SsMiddle);
    s.SetColor(0x0000FF);
    s.SetOutlineColor(0x00FF00);

    const QRect box(0, 0, 400, 160);
    // The lambda changes s itself, so the width of the latest draw stays set for whatever is
    // measured afterwards.
    auto draw = [&](int width) {
        s.SetOutlineWidth(width);
        QImage image = Blank(box.width(), box.height());
        QPainter p(&image);
        s.DrawInRect(p, box, true);
        return image;
    };
    const QImage plain = draw(0);
    const QImage negative = draw(-4);
    const QImage outlined = draw(8);
    EXPECT_EQ(plain, negative); // a width of 0 or less draws no outline

    const QRect inkPlain = InkBounds(plain, 0);
    const QRect inkOutlined = InkBounds(outlined, 0);
    ASSERT_FALSE(inkPlain.isEmpty());
    ASSERT_TRUE(inkOutlined.contains(inkPlain));
    // The pen is centred on the glyph edges: half the width outside each side.
    EXPECT_GE(inkPlain.left() - inkOutlined.left(), 2);
    // Half of a width of 8 is 4, and the range from 2 to 8 leaves room around it for antialiasing
    // and rounding.
    EXPECT_LE(inkPlain.left() - inkOutlined.left(), 8);
    EXPECT_GE(inkOutlined.right() - inkPlain.right(), 2);
    EXPECT_LE(inkOutlined.right() - inkPlain.right(), 8);
    EXPECT_GE(inkPlain.top() - inkOutlined.top(), 2);
    EXPECT_LE(inkPlain.top() - inkOutlined.top(), 8);

    // An outline far wider than the letters (from a file) reaches no further than their
    // height: what it costs to draw follows the text, not the number.
    const int height = s.MeasureText(nullptr, true).height();
    const QRect inkWide = InkBounds(draw(200000), 0);
    EXPECT_TRUE(inkPlain.adjusted(-height, -height, height, height).contains(inkWide));
    // InkBounds cannot reach past the image, so containment alone might hold just because the
    // image cuts the ink off. A clear left column shows that the outline itself ends inside.
    EXPECT_GT(inkWide.left(), 0);
}

TEST(StyledString, FitSize)
{
    CStyledString s;
    s.SetText(QStringLiteral("Fit me"));
    s.SetSize(20);
    // A factor of 1 succeeds without changing the size; a factor of 0 is refused and also leaves
    // it alone.
    EXPECT_TRUE(s.FitSize(1.0));
    EXPECT_EQ(s.GetSize(), 20u);
    EXPECT_FALSE(s.FitSize(0.0));
    EXPECT_EQ(s.GetSize(), 20u);

    const int h0 = s.MeasureText(nullptr, true).height();
    ASSERT_TRUE(s.FitSize(2.0));
    // Sizes are whole numbers and font heights do not scale exactly, hence the tolerance: for h0 =
    // 30 the target is 60, give or take 30 / 4 + 2 = 9.
    EXPECT_NEAR(s.MeasureText(nullptr, true).height(), 2 * h0, h0 / 4 + 2);

    // A width of 0 sets no limit on the width, so only the height of 100 steers the size.
    ASSERT_TRUE(s.FitToRect(0, 100));
    EXPECT_NEAR(s.MeasureText(nullptr, true).height(), 100, 15);
    // With a narrow width the width decides.
    ASSERT_TRUE(s.FitToRect(60, 400));
    EXPECT_LE(s.MeasureText(nullptr, true).width(), 70);
    // Below 6 points the size stays.
    const std::uint32_t before = s.GetSize();
    // A height of 2 would call for a size under the minimum, so the call fails and must not leave
    // a half-applied size behind.
    EXPECT_FALSE(s.FitToRect(0, 2));
    EXPECT_EQ(s.GetSize(), before);
}

// A text of 200,000 lines (from a file) is higher than an int holds at a large size: it
// measures and fits by its whole height.
TEST(StyledString, ATextHigherThanAnIntMeasuresAndFits)
{
    CStyledString s;
    s.SetSize(7500);
    s.SetText(Lines(QStringLiteral("A"), 100000));
    // Half the lines give a reference height. If the height of the full text wrapped round to a
    // negative int, it would fall below this and fail the comparison.
    const int half = s.MeasureText(nullptr, true).height();
    s.SetText(Lines(QStringLiteral("A"), 200000));
    EXPECT_GE(s.MeasureText(nullptr, true).height(), half);
    ASSERT_TRUE(s.FitSize(0.5));
    // Half of 7500 is 3750. Landing near it shows that the fit scales the whole height, not one
    // cut down to the range of an int.
    EXPECT_NEAR(s.GetSize(), 3750, 200);
}

// Only what can reach the device is laid out and drawn: a text of many lines, or a line of
// many letters, far larger than the page costs what the page shows.
TEST(StyledString, DrawsOnlyWhatReachesTheDevice)
{
    // The box lies inside the 800 x 600 device and is far smaller than each text, so the block
    // spills over its edges on the way to being centred.
    const QRect box(80, 60, 640, 64);
    const struct {
        const char* name;
        QString text;
        std::uint32_t size;
        int outline;
    } cases[] = {
        {"many lines", Lines(QStringLiteral("A"), 20000), 7500, 50},
        {"many lines, no outline", Lines(QStringLiteral("A"), 20000), 7500, 0},
        {"a long line", QString(20000, u'A'), 200, 8},
        {"a long line, no outline", QString(20000, u'A'), 200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStyledString s;
        s.SetText(c.text);
        s.SetSize(c.size);
        s.SetStyle(SsCenter | SsMiddle);
        s.SetOutlineWidth(c.outline);
        CountingDevice device(800, 600);
        {
            // The inner block ends painting before the tallies are read.
            QPainter painter(&device);
            s.DrawInRect(painter, box, true);
        }
        // One letter in the same font is the unit of cost for outlines. If it had 11 elements the
        // limit would be 440, against 220,000 for all 20,000 letters.
        QPainterPath letter;
        letter.addText(QPointF(), s.CreateFont(true), QStringLiteral("A"));
        if (c.outline > 0) {
            // The lower bound matters as much as the upper one: a version that draws nothing would
            // otherwise pass as the cheapest.
            EXPECT_GT(device.PathElements(), 0);
            EXPECT_LE(device.PathElements(), 40 * letter.elementCount());
        } else {
            const int advance = QFontMetrics(s.CreateFont(true)).horizontalAdvance(u'A');
            EXPECT_GT(device.TextItems(), 0);
            EXPECT_LE(device.TextItems(), 8);
            // Each of the 8 items allowed may span the device plus a letter overhanging either
            // side. With an advance of 130 that is 8 * (800 + 260) = 8480, while the whole line
            // would be 2,600,000 wide.
            EXPECT_LE(device.TextWidth(), 8 * (800 + 2 * advance));
        }
    }
}

// What reaches the device is drawn as the whole text draws it.
TEST(StyledString, DrawingWhatReachesTheDeviceShowsTheSame)
{
    QString mixed;
    for (int i = 0; i < 100; ++i)
        mixed += (i ? QStringLiteral("\n") : QString()) +
                 (i % 7 == 3 ? QString(150, u'W') : QStringLiteral("Line %1 of the title").arg(i));
    const struct {
        const char* name;
        QString text;
        std::uint32_t style;
        QRect box;
        int outline;
        bool underline;
    } cases[] = {
        {"many lines, bottom", Lines(QStringLiteral("Holiday"), 500), SsCenter | SsBottom, {20, 20, 360, 260}, 6, false},
        {"many lines, middle", Lines(QStringLiteral("Holiday"), 500), SsLeft | SsMiddle, {20, 20, 360, 260}, 0, false},
        {"many lines above", Lines(QStringLiteral("Holiday"), 500), SsRight | SsTop, {20, -9000, 360, 260}, 3, false},
        {"a long line off the left", QString(1000, u'x'), SsLeft | SsTop, {-9000, 40, 360, 260}, 4, false},
        {"a long line, centred", QStringLiteral("Wide letters ").repeated(80), SsCenter | SsMiddle, {20, 20, 360, 260}, 0, true},
        {"a long line, centred, outline", QStringLiteral("Wide letters ").repeated(80), SsCenter | SsMiddle, {20, 20, 360, 260}, 5, true},
        {"right to left", QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ").repeated(150), SsRight | SsMiddle, {20, 20, 360, 260}, 3, false},
        {"lines of every width", mixed, SsCenter | SsMiddle, {20, 20, 360, 260}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStyledString s;
        s.SetText(c.text);
        s.SetSize(40);
        s.SetStyle(c.underline ? c.style | SsUnderline : c.style);
        s.SetColor(0x2040E0);
        s.SetOutlineWidth(c.outline);
        s.SetOutlineColor(0xF0F0F0);
        QImage drawn = Blank(400, 300);
        {
            QPainter painter(&drawn);
            s.DrawInRect(painter, c.box, true);
        }
        // A picture records the whole text; played onto the image it shows all of it.
        QPicture whole;
        {
            // The recording is complete only once its painter has ended, which the inner block
            // ensures before the picture is played back.
            QPainter painter(&whole);
            s.DrawInRect(painter, c.box, true);
        }
        QImage expected = Blank(400, 300);
        {
            QPainter painter(&expected);
            painter.drawPicture(0, 0, whole);
        }
        // Two blank images would agree as well, so the reference must show something for the
        // comparison to mean anything.
        ASSERT_FALSE(InkBounds(expected, 0).isEmpty());
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differing += !Near(drawn.pixel(x, y), expected.pixel(x, y));
        // The tolerance applies to each colour channel within Near; not one pixel may exceed it.
        EXPECT_EQ(differing, 0);
    }
}

TEST(StyledString, DrawToBitmapAndCharCells)
{
    CStyledString s;
    s.SetSize(20);
    s.SetColor(0xFFFFFF);
    s.SetOutlineColor(0x000000);
    QImage image = Blank(300, 100);
    // With no text the call reports false and must leave the image untouched, which the next line
    // confirms.
    EXPECT_FALSE(s.DrawToBitmap(image, 4, true));
    EXPECT_EQ(InkBounds(image, 0), QRect());

    s.SetText(QStringLiteral("Top"));
    s.SetStyle(SsLeft | SsBottom); // drawn top-aligned whatever the vertical style
    ASSERT_TRUE(s.DrawToBitmap(image, 4, true));
    const QRect ink = InkBounds(image, 0);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_EQ(ink.top(), 0); // the opaque background starts at the top
    // The 4 passed to DrawToBitmap is the left offset of the drawn block.
    EXPECT_EQ(ink.left(), 4);
    EXPECT_LE(ink.bottom(), s.MeasureText(nullptr, true).height());

    s.SetText(QString::fromUtf8("Ab\xF0\x9F\x8E\xB5")); // A, b, one astral character (two units)
    // The -1 in each slot marks it as not written. A measured character leaves 0 or more, and the
    // third may be 0 if the font gives it no width.
    int widths[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    QImage cells = Blank(300, 100);
    ASSERT_NE(s.DrawCharCells(cells, widths, 3, 2, true), 0);
    EXPECT_GT(widths[0], 0);
    EXPECT_GT(widths[1], 0);
    EXPECT_GE(widths[2], 0);
    EXPECT_EQ(widths[3], -1); // only as many as fit
    CStyledString none;
    EXPECT_EQ(none.DrawCharCells(cells, widths, 8, 2, true), 0);
}

TEST(StyledString, ExpandTokensTable)
{
    // Inserted values are not searched again: where %P becomes a euro sign and 5, and the euro
    // sign is itself a token for EUR, only the sign in the original text turns into EUR. In
    // "[%AB]" the match on %A completes first, so its value is inserted and B is copied as plain
    // text.
    const struct {
        const char* text;
        std::vector<std::pair<const char*, const char*>> tokens;
        const char* expected;
    } cases[] = {
        {"Slide %N of %T", {{"%N", "3"}, {"%T", "12"}}, "Slide 3 of 12"},
        {"", {{"%N", "3"}}, ""},
        {"no tokens here", {}, "no tokens here"},
        {"%N%N", {{"%N", "x"}}, "xx"},
        // Of two tokens where one is a prefix of the other, the shorter one wins.
        {"[%AB]", {{"%A", "x"}, {"%AB", "y"}}, "[xB]"},
        // A broken start restarts behind it.
        {"%%T!", {{"%T", "V"}}, "%V!"},
        {"abcabd", {{"abd", "Z"}}, "abcZ"},
        // Whole characters are compared: U+00A5 and U+00E5 share their low 7 bits with '%'.
        {"\xC2\xA5" "50 \xC3\xA5r %T", {{"%T", "V"}}, "\xC2\xA5" "50 \xC3\xA5r V"},
        {"\xC2\xA5\xC3\xA5", {{"%", "P"}}, "\xC2\xA5\xC3\xA5"},
        {"Caf\xC3\xA9 \xE2\x82\xAC %P", {{"%P", "\xE2\x82\xAC" "5"}, {"\xE2\x82\xAC", "EUR"}}, "Caf\xC3\xA9 EUR \xE2\x82\xAC" "5"},
        {"\xF0\x9F\x8E\xB5 %S \xF0\x9F\x8E\xB6", {{"\xF0\x9F\x8E\xB5", "note"}, {"%S", "song"}}, "note song \xF0\x9F\x8E\xB6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CStyledString s;
        s.SetText(QString::fromUtf8(c.text));
        // QMap orders its entries by key, so the order of tokens within a case has no influence on
        // the result.
        QMap<QString, QString> map;
        for (const auto& [token, value] : c.tokens)
            map.insert(QString::fromUtf8(token), QString::fromUtf8(value));
        EXPECT_EQ(s.ExpandTokens(map), QString::fromUtf8(c.expected));
        EXPECT_EQ(s.GetText(), QString::fromUtf8(c.text)); // unchanged
    }
}

TEST(StringSet, IndicesAndCapacity)
{
    CStringSet set(64);
    ASSERT_TRUE(set.Add(QStringLiteral("cat")));
    ASSERT_TRUE(set.Add(QStringLiteral("dog")));
    int index = -1;
    // Results are the start of the match in the searched text, and index receives the number of
    // the string in order of adding: dog, added second, is found at 2 with index 1. FindNext
    // carries on from where the set stopped, without being given the text again, and returns -1
    // once nothing is left.
    EXPECT_EQ(set.FindFirst(QStringLiteral("a dog and a cat"), &index), 2);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(set.FindNext(&index), 12);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(set.FindNext(&index), -1);
    // Adding a string again gives its ending the new position.
    ASSERT_TRUE(set.Add(QStringLiteral("cat")));
    EXPECT_EQ(set.FindFirst(QStringLiteral("cat"), &index), 0);
    // The first two strings took 0 and 1, so the repeated one reports 2 in place of its former 0.
    EXPECT_EQ(index, 2);

    CStringSet full(64);
    // The limit is on the total length: this string leaves room for exactly one more character,
    // which y takes, so z is refused. The refused string does not count in GetSize, and searching
    // still works afterwards.
    ASSERT_TRUE(full.Add(QString(CStringSet::kMaxTotal - 1, u'x')));
    EXPECT_TRUE(full.Add(QStringLiteral("y")));
    EXPECT_FALSE(full.Add(QStringLiteral("z")));
    EXPECT_EQ(full.GetSize(), 2);
    EXPECT_EQ(full.FindFirst(QStringLiteral("zzy"), &index), 2);
    EXPECT_EQ(index, 1);
}

// A size or an outline width beyond what any text is drawn with reads as the bound; the
// values within it read as written.
TEST(StyledString, SizesReadFromAStreamAreHeldToTheirBounds)
{
    // The first pair is written and the second is expected back. Only upper bounds apply to the
    // outline width, so INT_MIN comes back unchanged, and a size of 0 is kept too.
    struct Case {
        std::uint32_t size;
        int outline;
        std::uint32_t readSize;
        int readOutline;
    };
    const Case cases[] = {
        {28, 3, 28, 3},
        {CStyledString::kMaxSize, CStyledString::kMaxOutlineWidth, CStyledString::kMaxSize,
         CStyledString::kMaxOutlineWidth},
        {UINT32_MAX, INT_MAX, CStyledString::kMaxSize, CStyledString::kMaxOutlineWidth},
        {CStyledString::kMaxSize + 1, 100000, CStyledString::kMaxSize, CStyledString::kMaxOutlineWidth},
        {0, INT_MIN, 0, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.outline));
        CStyledString s;
        s.SetText(QStringLiteral("Harbour"));
        s.SetSize(c.size);
        s.SetOutlineWidth(c.outline);
        CMemFile file;
        {
            CArchive ar(file, CArchive::store);
            s.Serialize(ar);
            // Flushing pushes what the archive has buffered into the memory file before its bytes
            // are taken.
            ar.Flush();
        }
        const QByteArray bytes = file.Data();
        // The byte array is declared before the file built over its data, so it outlives it.
        CMemFile in(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        CArchive ar(in, CArchive::load);
        CStyledString read;
        read.Serialize(ar);
        EXPECT_EQ(read.GetSize(), c.readSize);
        int outline = 0;
        read.GetOutline(nullptr, &outline);
        EXPECT_EQ(outline, c.readOutline);
    }
}

TEST(StyledString, ArchiveRoundTrip)
{
    CStyledString s;
    s.SetText(QString::fromUtf8("Sommer \xC3\xA5r\r\nzwei"));
    s.SetFromStyleKey(QStringLiteral("Verdana,28,290,255,3,65280,"));

    CMemFile file;
    {
        CArchive ar(file, CArchive::store);
        s.Serialize(ar);
        // The same text goes in twice, first as a bare body and then as an object. Reading must
        // follow that order, since the second read starts where the first one stopped.
        ar.WriteObject(&s);
        ar.Flush();
    }
    const QByteArray bytes = file.Data();
    CMemFile in(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    CArchive ar(in, CArchive::load);
    CStyledString body;
    body.Serialize(ar);
    EXPECT_EQ(body.GetText(), s.GetText());
    EXPECT_EQ(body.GetStyleKey(), s.GetStyleKey());
    // The bare body is read into an existing instance, whereas here the archive creates the object
    // and the class descriptor states which type is expected.
    auto object = ar.ReadObjectAs<CStyledString>(&CStyledString::classCStyledString);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetText(), s.GetText());
    EXPECT_EQ(object->GetStyleKey(), s.GetStyleKey());

    // A truncated body fails as a short stream and leaves the target as it was.
    CMemFile cut(bytes.constData(), 10);
    CArchive arCut(cut, CArchive::load);
    CStyledString target;
    try {
        target.Serialize(arCut);
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::endOfFile);
    }
    // Comparing with a fresh instance shows that no field read before the failure has reached the
    // target.
    EXPECT_EQ(target.GetStyleKey(), CStyledString().GetStyleKey());
    EXPECT_TRUE(target.GetText().isEmpty());
}
