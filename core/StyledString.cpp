/*
 * Lays out, measures and draws a text that carries its own face, size, alignment, colour and
 * outline, and saves and restores those settings. Measuring and drawing share one layout routine,
 * which works out the text block, writes it back into the caller's rectangle and then paints if
 * asked. The fitting methods measure repeatedly to find a font size, and the bitmap methods use
 * the outline colour as a background. Drawing asks for its colours through the virtual getters, so
 * a subclass can supply others, while copying, storing and style keys use the fields themselves. A
 * string set, searched as a character tree, backs the replacement of tokens in the text.
 */
#include "core/StyledString.h"

#include "core/Archive.h"

#include <QColor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

const CRuntimeClass CStyledString::classCStyledString = {
    "CStyledString", kModelClassSchema, &CreateObjectOf<CStyledString>, nullptr};

namespace {

// Initialised only for its side effect: registering the class before the registry is asked for it.
// Nothing reads the value.
[[maybe_unused]] const bool registered = CClassRegistry::Instance().Register(CStyledString::classCStyledString);

// Pixel heights beyond this gain nothing and make font engines slow.
constexpr std::uint32_t kMaxPixelSize = CStyledString::kMaxPixelSize;
constexpr int kMaxCharCells = 8192;
// Text blocks are placed in 64 bits; the rectangles handed back keep within this.
constexpr std::int64_t kMaxExtent = std::int64_t(1) << 29;

// Red sits in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue; the top byte is ignored.
QColor FromColorRef(std::uint32_t c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

int ScreenDpiY()
{
    // A screen can be asked for only when the application object is a GUI one; without it, or when
    // the reported value is not positive, 96 is used.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const int dpi = qRound(screen->logicalDotsPerInchY());
            if (dpi > 0)
                return dpi;
        }
    }
    return 96;
}

// The lines of the text; CR LF and LF CR are one break each.
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    const int n = static_cast<int>(text.size());
    int begin = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(begin, i - begin);
        // Only two different break characters form a pair: CR LF is skipped as one, while LF LF
        // stays two breaks with an empty line between.
        if (i + 1 < n && text[i + 1] != c && (text[i + 1] == u'\r' || text[i + 1] == u'\n'))
            ++i;
        begin = i + 1;
    }
    // The rest is added even when empty, so an empty text gives one line and a trailing break
    // gives an empty last line. GetLineCount counts the same way.
    lines << text.mid(begin);
    return lines;
}

int BoundExtent(std::int64_t v)
{
    return static_cast<int>(std::clamp(v, -kMaxExtent, kMaxExtent));
}

QFontMetrics Metrics(const QFont& font, QPainter* painter)
{
    // Measures for the painter's device when there is one, since its resolution can differ from
    // the screen's. A painter that is not active has no device.
    return painter && painter->device() ? QFontMetrics(font, painter->device()) : QFontMetrics(font);
}

std::int64_t BlockHeight(const QFontMetrics& fm, qsizetype lines)
{
    // The gap between lines is not wanted below the last one: three lines with spacing 20 and
    // leading 2 are 58 high.
    return std::max<std::int64_t>(0, std::int64_t(lines) * fm.lineSpacing() - fm.leading());
}

// What the painter's device shows, in the painter's coordinates and grown by reach on every
// side; none for devices that record what they are given.
std::optional<QRectF> SeenArea(const QPainter& painter, int reach)
{
    const QPaintDevice* device = painter.device();
    // With no area returned the caller draws every line in full, which a recording needs, as it
    // may be replayed at another size or place.
    if (!device || device->devType() == QInternal::Picture || device->devType() == QInternal::Printer ||
        device->width() <= 0 || device->height() <= 0)
        return std::nullopt;
    bool invertible = false;
    // The inverse transform takes device pixels back to the coordinates the text is placed in. A
    // transform that flattens everything has no inverse, so no area can be told.
    const QTransform toPainter = painter.combinedTransform().inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    QRectF area = toPainter.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping())
        area &= painter.clipBoundingRect();
    return area.adjusted(-reach, -reach, reach, reach);
}

// The glyphs of the line whose origins lie in the area, laid out as the whole line is: added
// to the path when there is one, else drawn.
void DrawSeenPart(QPainter& painter, QPainterPath* path, const QFont& font, const QString& line,
                  const QPointF& origin, const QRectF& seen)
{
    // The whole line is shaped before glyphs are dropped, so kerning, ligatures and text direction
    // come out as they would for the full line.
    QTextLayout layout(line, font, painter.device());
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(painter.layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (textLine.isValid())
        textLine.setLineWidth(0);
    layout.endLayout();
    if (!textLine.isValid())
        return;
    // The origin is on the baseline but glyph positions count from the top of the layout, hence
    // the ascent is taken off.
    const QPointF at(origin.x(), origin.y() - textLine.ascent());
    // With odd-even filling, places where neighbouring glyphs overlap would turn into holes.
    if (path)
        path->setFillRule(Qt::WindingFill);
    for (const QGlyphRun& run : textLine.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        QList<quint32> keptGlyphs;
        QList<QPointF> keptPositions;
        for (qsizetype k = 0; k < glyphs.size() && k < positions.size(); ++k) {
            // Only the horizontal position is tested; the caller has already chosen the lines by
            // height.
            const double x = at.x() + positions[k].x();
            if (x < seen.left() || x > seen.right())
                continue;
            keptGlyphs << glyphs[k];
            keptPositions << at + positions[k];
        }
        if (keptGlyphs.isEmpty())
            continue;
        if (path) {
            const QRawFont raw = run.rawFont();
            for (qsizetype k = 0; k < keptGlyphs.size(); ++k)
                path->addPath(raw.pathForGlyph(keptGlyphs[k]).translated(keptPositions[k]));
        } else {
            // Positions given whole: the underline is drawn where the glyphs are.
            QGlyphRun part = run;
            part.setGlyphIndexes(keptGlyphs);
            part.setPositions(keptPositions);
            painter.drawGlyphRun(QPointF(), part);
        }
    }
    // Glyph outlines hold no underline, so the path gets it as a rectangle, cut to the seen part
    // of the line. The branch that draws glyph runs needs no such step.
    if (path && font.underline()) {
        const QFontMetricsF fm(font, painter.device());
        const double left = std::max(origin.x(), seen.left());
        const double right = std::min(origin.x() + textLine.naturalTextWidth(), seen.right());
        if (right > left)
            path->addRect(left, origin.y() + fm.underlinePos(), right - left, fm.lineWidth());
    }
}

std::uint32_t RoundSize(double v)
{
    // Written as a negation so that NaN gives 0 too.
    if (!(v > 0.0))
        return 0;
    const double r = v + 0.5;
    // Converting a double too large for the type is undefined, so such sizes stop at the largest
    // value.
    if (r >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(r);
}

// Base 0 also takes hexadecimal with 0x and octal with a leading 0. A field without digits gives
// 0, and "-1" wraps to 0xFFFFFFFF, which turns back into -1 when cast to int.
std::uint32_t ParseUnsigned(const QString& field)
{
    const QByteArray bytes = field.toLatin1();
    return static_cast<std::uint32_t>(std::strtoull(bytes.constData(), nullptr, 0));
}

} // namespace

// The outline is off because its width is 0, yet its white colour already serves as the background
// of the bitmap methods.
CStyledString::CStyledString()
    : m_face(QStringLiteral("Arial")), m_size(12), m_style(SsCenter | SsBottom), m_color(0), m_outlineWidth(0),
      m_outlineColor(0xFFFFFF)
{
}

CStyledString::CStyledString(const CStyledString& other) : CStyledString()
{
    CopyFrom(other);
}

CStyledString& CStyledString::operator=(const CStyledString& other)
{
    CopyFrom(other);
    return *this;
}

CStyledString::~CStyledString() = default;

// Takes the fields, not the results of GetColor and GetOutline, so colours that a subclass gets
// from elsewhere are not written into the copy.
void CStyledString::CopyFrom(const CStyledString& other)
{
    if (&other == this)
        return;
    m_text = other.m_text;
    m_face = other.m_face;
    m_size = other.m_size;
    m_style = other.m_style;
    m_color = other.m_color;
    m_outlineWidth = other.m_outlineWidth;
    m_outlineColor = other.m_outlineColor;
}

// The order and width of the fields are the stored format, so both branches must change together.
void CStyledString::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteString(m_text);
        ar.WriteString(m_face);
        ar.WriteUInt32(m_size);
        ar.WriteUInt32(m_style);
        ar.WriteUInt32(m_color);
        ar.WriteInt32(m_outlineWidth);
        ar.WriteUInt32(m_outlineColor);
    } else {
        // Everything is read into locals first; a read that throws leaves the object as it was.
        QString text = ar.ReadString();
        QString face = ar.ReadString();
        const std::uint32_t size = ar.ReadUInt32();
        const std::uint32_t style = ar.ReadUInt32();
        const std::uint32_t color = ar.ReadUInt32();
        const int outlineWidth = ar.ReadInt32();
        const std::uint32_t outlineColor = ar.ReadUInt32();
        m_text = std::move(text);
        m_face = std::move(face);
        m_size = BoundSize(size);
        m_style = style;
        m_color = color;
        m_outlineWidth = BoundOutlineWidth(outlineWidth);
        m_outlineColor = outlineColor;
        // Style and colours are taken as read, but a size or outline width that had to be bounded
        // is reported to the archive.
        if (m_size != size || m_outlineWidth != outlineWidth)
            ar.ReportReplacedValue();
    }
}

// The colour is handed out even when the result is false, because the bitmap methods need it as a
// background whatever the width. Either pointer may be null.
bool CStyledString::GetOutline(std::uint32_t* color, int* width) const
{
    if (color)
        *color = m_outlineColor;
    if (width)
        *width = m_outlineWidth;
    return m_outlineWidth > 0;
}

// Counts a surrogate pair once by leaving out its second half. Break characters count as well, so
// CR LF adds two.
int CStyledString::GetCharCount() const
{
    int count = 0;
    for (const QChar c : m_text) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

// Must follow the same break rules as SplitLines, as MeasureHeight relies on this count to agree
// with what Render lays out.
int CStyledString::GetLineCount() const
{
    int lines = 1;
    const int n = static_cast<int>(m_text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = m_text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        ++lines;
        if (i + 1 < n && m_text[i + 1] != c && (m_text[i + 1] == u'\r' || m_text[i + 1] == u'\n'))
            ++i;
    }
    return lines;
}

// Fills in the line at pos and returns where the next one starts, or -1 when there is none. With
// "ab", CR LF, "cd", position 0 gives "ab" and returns 4; position 4 gives "cd" and returns -1. A
// pos outside the text is clamped.
int CStyledString::GetNextLine(const QString& text, int pos, QString& line)
{
    const int n = static_cast<int>(text.size());
    pos = std::clamp(pos, 0, n);
    int end = pos;
    while (end < n && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    line = text.mid(pos, end - pos);
    if (end >= n)
        return -1;
    const QChar c = text[end];
    if (end + 1 < n && text[end + 1] != c && (text[end + 1] == u'\r' || text[end + 1] == u'\n'))
        return end + 2;
    return end + 1 < n ? end + 1 : -1;
}

QFont CStyledString::CreateFont(bool antialiased, std::uint32_t sizeOverride) const
{
    // Without a face the system font is returned as it is: size, style bits and the antialiasing
    // choice have no effect.
    if (m_face.isEmpty())
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QFont font(m_face.left(31));
    const std::uint64_t points = sizeOverride ? sizeOverride : m_size;
    // A point is 1/72 inch, and adding 36 rounds to the nearest pixel: 12 points at 96 dpi give
    // (1152 + 36) / 72 = 16. An override can be as large as 32 bits allow, so the product needs
    // 64.
    const std::uint64_t pixels = (points * static_cast<std::uint64_t>(ScreenDpiY()) + 36) / 72;
    font.setPixelSize(static_cast<int>(std::clamp<std::uint64_t>(pixels, 1, kMaxPixelSize)));
    font.setWeight((m_style & SsBold) ? QFont::Bold : QFont::Normal);
    font.setItalic((m_style & SsItalic) != 0);
    font.setUnderline((m_style & SsUnderline) != 0);
    font.setStyleStrategy(antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

void CStyledString::RenderText(QPainter* painter, QRect& rect, bool draw, bool antialiased,
                               std::uint32_t sizeOverride) const
{
    Render(painter, rect, draw, antialiased, sizeOverride, m_style, false);
}

// On entry rect is the frame to align in; on return it is the text block, whether or not anything
// was drawn. Nothing is wrapped or clipped to the frame, so a larger block sticks out of it. When
// opaque, the block is filled with the outline colour and no outline is drawn.
void CStyledString::Render(QPainter* painter, QRect& rect, bool draw, bool antialiased,
                           std::uint32_t sizeOverride, std::uint32_t style, bool opaque) const
{
    const QFont font = CreateFont(antialiased, sizeOverride);
    const QFontMetrics fm = Metrics(font, painter);
    const QStringList lines = SplitLines(m_text);

    // The block as the layout makes it, from the rectangle's top left; worked out in 64 bits,
    // as a text of many lines is higher than a rectangle holds.
    std::vector<int> widths;
    widths.reserve(static_cast<std::size_t>(lines.size()));
    int blockWidth = 0;
    for (const QString& line : lines) {
        widths.push_back(std::max(0, fm.horizontalAdvance(line)));
        blockWidth = std::max(blockWidth, widths.back());
    }
    const int lineStep = fm.lineSpacing();
    const std::int64_t blockHeight = BlockHeight(fm, lines.size());

    const std::uint32_t horz = style & SsHorzMask;
    const std::uint32_t vert = style & SsVertMask;
    // Edges are computed as position plus width, because QRect::right() and bottom() lie one less
    // than that.
    const std::int64_t rectRight = std::int64_t(rect.x()) + rect.width();
    const std::int64_t rectBottom = std::int64_t(rect.y()) + rect.height();
    std::int64_t left = rect.x();
    std::int64_t top = rect.y();
    // A frame at x 10, 100 wide, with a block of 40 gives left = 10 + (110 - 50) / 2 = 40 when
    // centred and 70 when right-aligned. A block wider than the frame makes the difference
    // negative and moves left out of the frame.
    if (horz == SsCenter)
        left += (rectRight - (left + blockWidth)) / 2;
    else if (horz == SsRight)
        left += rectRight - (left + blockWidth);
    if (vert == SsMiddle)
        top += (rectBottom - (top + blockHeight)) / 2;
    else if (vert == SsBottom)
        top += rectBottom - (top + blockHeight);
    // Only the rectangle handed back is bounded; the lines below are still placed from the full
    // 64-bit left and top.
    rect = QRect(BoundExtent(left), BoundExtent(top), BoundExtent(blockWidth), BoundExtent(blockHeight));

    // Measuring ends here, so it also works without a painter.
    if (!draw || !painter)
        return;

    painter->save();
    painter->setFont(font);
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
    painter->setRenderHint(QPainter::TextAntialiasing, antialiased);
    std::uint32_t outlineColor = 0;
    int outlineWidth = 0;
    const bool outlined = GetOutline(&outlineColor, &outlineWidth) && !opaque;
    if (opaque)
        painter->fillRect(rect, FromColorRef(outlineColor));
    // An outline wider than the letters are high only hides them: what it costs to draw
    // stays bounded by the text's size.
    const int penWidth = outlined ? std::min(BoundOutlineWidth(outlineWidth), std::max(1, fm.height())) : 0;

    // Only the lines, and the letters of a line, that can reach the device are laid out.
    const int count = static_cast<int>(lines.size());
    int first = 0;
    int last = count - 1;
    // Glyphs can start outside the visible area and still reach into it, so the area grows by the
    // largest letter plus the pen.
    const int reach = std::max(fm.height(), fm.maxWidth()) + penWidth;
    const std::optional<QRectF> seen = SeenArea(*painter, reach);
    if (seen && lineStep > 0) {
        // Line i covers top + i * lineStep to one step further. With top 0, step 20 and a seen
        // range of 100 to 200, from is 4 and to is 10.
        const double from = std::ceil((seen->top() - double(top) - lineStep) / lineStep);
        const double to = std::floor((seen->bottom() - double(top)) / lineStep);
        // The limits let first reach count and last reach -1, so the loop does not run when no
        // line can be seen.
        first = static_cast<int>(std::clamp(from, 0.0, double(count)));
        last = static_cast<int>(std::clamp(to, -1.0, double(count - 1)));
    }

    QPainterPath path;
    const QColor textColor = FromColorRef(GetColor());
    painter->setPen(textColor);
    for (int i = first; i <= last; ++i) {
        // Each line is aligned by its own width inside the block; the block itself was aligned to
        // the frame above.
        const int width = widths[static_cast<std::size_t>(i)];
        std::int64_t x = left;
        if (horz == SsRight)
            x += blockWidth - width;
        else if (horz != SsLeft)
            x += (blockWidth - width) / 2;
        const QPointF origin(double(x), double(top + std::int64_t(i) * lineStep + fm.ascent()));
        if (seen && (origin.x() > seen->right() || origin.x() + width < seen->left()))
            continue;
        // A line that sticks out sideways is drawn glyph by glyph, so a very long one costs only
        // what shows; a line fully inside goes to the painter whole.
        if (seen && (origin.x() < seen->left() || origin.x() + width > seen->right()))
            DrawSeenPart(*painter, outlined ? &path : nullptr, font, lines[i], origin, *seen);
        else if (outlined)
            path.addText(origin, font, lines[i]);
        else
            painter->drawText(origin, lines[i]);
    }
    // The lines were gathered in one path so that all letters are filled before any outline is
    // stroked. The pen is centred on the contour, so half its width covers the letter's edge.
    if (outlined) {
        painter->fillPath(path, textColor);
        painter->strokePath(path, QPen(FromColorRef(outlineColor), penWidth, Qt::SolidLine, Qt::RoundCap,
                                       Qt::RoundJoin));
    }
    painter->restore();
}

void CStyledString::DrawInRect(QPainter& painter, const QRect& rect, bool antialiased) const
{
    if (m_text.isEmpty())
        return;
    // A copy is passed because RenderText overwrites its rectangle with the text block.
    QRect r = rect;
    RenderText(&painter, r, true, antialiased);
}

// Needs only the line count, not the line widths, and is not cut to kMaxExtent as the rectangle of
// MeasureText is. The result is at least 1, so the fitting methods can divide by it.
std::int64_t CStyledString::MeasureHeight(QPainter* painter, bool antialiased, std::uint32_t sizeOverride) const
{
    if (m_text.isEmpty())
        return 1;
    const QFont font = CreateFont(antialiased, sizeOverride);
    return std::max<std::int64_t>(1, BlockHeight(Metrics(font, painter), GetLineCount()));
}

QRect CStyledString::MeasureText(QPainter* painter, bool antialiased, std::uint32_t sizeOverride) const
{
    // With an empty frame at the origin, alignment shows in the position: a centred block 40 wide
    // starts at x -20. Callers that want only the size ignore it.
    QRect r(0, 0, 0, 0);
    if (!m_text.isEmpty())
        RenderText(painter, r, false, antialiased, sizeOverride);
    if (r.width() < 1)
        r.setWidth(1);
    if (r.height() < 1)
        r.setHeight(1);
    return r;
}

// Looks for the size whose height is factor times the present one. From size 12 and height 18 with
// factor 2 the target is 36 and the first try 24; if that measures 40, the next is 36 / 40 * 24,
// rounded to 22. Pixel rounding can make tries alternate, so the search ends at the first size
// seen before. Below 6 the result is false and the size stays unchanged.
bool CStyledString::FitSize(double factor, QPainter* painter)
{
    const double target = factor * double(MeasureHeight(painter, true));
    std::set<std::uint32_t> tried{m_size};
    std::uint32_t candidate = RoundSize(factor * m_size);
    while (tried.insert(candidate).second) {
        const double h = double(MeasureHeight(painter, true, candidate));
        candidate = RoundSize(target / h * candidate);
    }
    if (candidate < 6)
        return false;
    m_size = candidate;
    return true;
}

bool CStyledString::FitToRect(int width, std::int64_t height, QPainter* painter)
{
    // The tighter of the two ratios wins: a text of 200 by 50 for 100 by 40 gives 0.8 by height
    // and 0.5 by width, so 0.5. A width of 0 sets no limit. FitSize then checks heights only; the
    // width is taken to shrink along.
    double factor = double(height) / double(MeasureHeight(painter, true));
    if (width != 0)
        factor = std::min(factor, static_cast<double>(width) / MeasureText(painter, true).width());
    return FitSize(factor, painter);
}

bool CStyledString::DrawToBitmap(QImage& bitmap, int margin, bool antialiased) const
{
    if (m_text.isEmpty() || bitmap.isNull())
        return false;
    QPainter painter(&bitmap);
    if (!painter.isActive())
        return false;
    QRect r(margin, 0, bitmap.width() - 2 * margin, bitmap.height());
    // The vertical bits are cleared before SsTop is set, as they form one field and would
    // otherwise mix. Only the text block gets the background; the rest of the bitmap keeps its
    // content.
    Render(&painter, r, true, antialiased, 0, (m_style & ~std::uint32_t(SsVertMask)) | SsTop, true);
    return true;
}

// Draws the characters in one row of separate cells. widths is indexed by UTF-16 unit, not by
// cell: the second half of a surrogate pair gets 0. Entries beyond the text, or beyond
// kMaxCharCells, are left untouched.
int CStyledString::DrawCharCells(QImage& bitmap, int* widths, int count, int spacing, bool antialiased) const
{
    if (m_text.isEmpty() || bitmap.isNull())
        return 0;
    const QString text = m_text.left(kMaxCharCells);
    QPainter painter(&bitmap);
    if (!painter.isActive())
        return 0;
    const QFont font = CreateFont(antialiased);
    const QFontMetrics fm(font, &bitmap);
    std::uint32_t background = 0;
    // Only the colour matters here; the result, which tells whether an outline shows, is ignored.
    GetOutline(&background, nullptr);

    painter.setFont(font);
    painter.setRenderHint(QPainter::TextAntialiasing, antialiased);
    painter.setPen(FromColorRef(GetColor()));
    int x = spacing;
    const int n = static_cast<int>(text.size());
    for (int i = 0; i < n; ++i) {
        QString cell;
        int advance = 0;
        if (text[i].isLowSurrogate()) {
            advance = 0; // drawn with the unit before
        } else {
            cell = (text[i].isHighSurrogate() && i + 1 < n) ? text.mid(i, 2) : QString(text[i]);
            advance = fm.horizontalAdvance(cell);
        }
        if (widths && i < count)
            widths[i] = advance;
        if (cell.isEmpty())
            continue;
        painter.fillRect(QRect(x, 0, advance, fm.height()), FromColorRef(background));
        painter.drawText(QPoint(x, fm.ascent()), cell);
        // Each cell has spacing on both sides: with spacing 2 and advances 10 and 8 the cells
        // start at x 2 and 16.
        x += advance + 2 * spacing;
    }
    return 1;
}

// The text itself is not part of the key. The last field ends with a comma too, and
// SetFromStyleKey counts on it, since it accepts only fields closed by one.
QString CStyledString::GetStyleKey() const
{
    const QChar comma(u',');
    return m_face + comma + QString::number(m_size) + comma + QString::number(m_style) + comma +
           QString::number(m_color) + comma + QString::number(m_outlineWidth) + comma +
           QString::number(m_outlineColor) + comma;
}

bool CStyledString::SetFromStyleKey(const QString& key)
{
    QStringList fields;
    int start = 0;
    while (fields.size() < 6) {
        const int comma = static_cast<int>(key.indexOf(u',', start));
        if (comma < 0)
            break;
        fields << key.mid(start, comma - start);
        start = comma + 1;
    }
    // Checked before the first assignment, so a key with too few fields changes nothing. Whatever
    // follows the sixth comma is ignored.
    if (fields.size() != 6)
        return false;
    m_face = fields[0];
    m_size = BoundSize(ParseUnsigned(fields[1]));
    m_style = ParseUnsigned(fields[2]);
    m_color = ParseUnsigned(fields[3]);
    m_outlineWidth = BoundOutlineWidth(static_cast<int>(ParseUnsigned(fields[4])));
    m_outlineColor = ParseUnsigned(fields[5]);
    return true;
}

// Replaces in a single pass: inserted values are not searched again, so a value that contains a
// token does not expand further.
QString CStyledString::ExpandTokens(const QMap<QString, QString>& tokens) const
{
    CStringSet set(64);
    std::vector<QString> values;
    for (auto it = tokens.cbegin(); it != tokens.cend(); ++it) {
        // A value is kept only when its key was accepted, which keeps the positions in values
        // equal to the set's indices.
        if (set.Add(it.key()))
            values.push_back(it.value());
    }
    QString result;
    int index = -1;
    int done = 0;
    for (int pos = set.FindFirst(m_text, &index); pos >= 0; pos = set.FindNext(&index)) {
        result += QStringView(m_text).mid(done, pos - done);
        result += values[static_cast<std::size_t>(index)];
        done = pos + static_cast<int>(set.GetAt(index).size());
    }
    result += QStringView(m_text).mid(done);
    return result;
}

CStringSet::CStringSet(int initialNodes)
{
    // Node 0 is the root. No entry ever leads back to it, so a child of 0 can mean that there is
    // none.
    m_nodes.reserve(static_cast<std::size_t>(std::max(initialNodes, 1)));
    m_nodes.emplace_back();
}

bool CStringSet::Add(const QString& text)
{
    const int length = static_cast<int>(text.size());
    // Compared by subtraction, so the sum of the lengths cannot overflow.
    if (length > kMaxTotal - m_total)
        return false;
    // Stored as index plus one, leaving 0 to mean that no string ends here.
    const std::uint32_t value = static_cast<std::uint32_t>(m_strings.size()) + 1;
    std::uint32_t node = 0;
    for (int i = 0; i < length; ++i) {
        const char16_t c = text[i].unicode();
        // The value sits on the entry of the last character: adding "ab" first puts a child under
        // 'a' in the root and value 1 under 'b' in that child. Adding the same text again takes a
        // new index, which later searches report.
        if (i == length - 1) {
            m_nodes[node][c].value = value;
            break;
        }
        std::uint32_t child = m_nodes[node][c].child;
        if (child == 0) {
            child = static_cast<std::uint32_t>(m_nodes.size());
            m_nodes.emplace_back();
            // The entry is looked up again because adding a node can move the others in memory.
            m_nodes[node][c].child = child;
        }
        node = child;
    }
    m_total += length;
    m_strings << text;
    return true;
}

int CStringSet::FindFirst(const QString& text, int* index)
{
    m_search = text;
    m_searchPos = 0;
    return FindNext(index);
}

// Returns the start of the next match and continues behind it on the following call, so matches
// never overlap. Once -1 is returned, further calls return it too until FindFirst starts a new
// search.
int CStringSet::FindNext(int* index)
{
    const int length = static_cast<int>(m_search.size());
    std::uint32_t node = 0;
    int start = m_searchPos;
    for (int i = m_searchPos; i < length; ++i) {
        if (node == 0)
            start = i;
        const Node& entries = m_nodes[node];
        const auto it = entries.find(m_search[i].unicode());
        // Checked before going deeper, so the shorter string wins: with "ab" and "abc" in the set,
        // "ab" is found.
        if (it != entries.end() && it->second.value != 0) {
            if (index)
                *index = static_cast<int>(it->second.value) - 1;
            m_searchPos = i + 1;
            return start;
        }
        if (it != entries.end() && it->second.child != 0) {
            node = it->second.child;
        } else if (node != 0) {
            node = 0;
            // The loop's increment then moves to start + 1. Searching "aaab" for "aab" fails at
            // position 2, goes back to 1 and matches there.
            i = start; // restart behind the candidate start
        }
    }
    m_searchPos = length;
    return -1;
}
