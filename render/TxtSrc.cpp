/*
 * Renders styled text into an owned premultiplied 32-bit raster, either as a whole with a box
 * behind it or as one line cut into a cell per character. Render runs the steps and the derived
 * classes fill them in: Measure sets the sizes, DrawText paints a bitmap, Finish derives the box
 * or the cells. The order is binding, as the character version's Finish needs the advances that
 * DrawText stores in slots Measure made.
 */
#include "render/TxtSrc.h"

#include <QFontMetrics>
#include <QRect>

#include <algorithm>

namespace {

constexpr int kMargin = 5; // pixels left and right of the text (or of each character)
constexpr int kCellExtra = CTxtSrcChar::kCellExtra;

IppiSize RowSize(int width) { return {width, 1}; }

} // namespace

CTxtSrc::~CTxtSrc() = default;

bool CTxtSrc::Render(CStyledString style)
{
    if (style.GetText().isEmpty())
        style.SetText(QStringLiteral(" "));

    int w = 0;
    int h = 0;
    bool ok = Measure(style, &w, &h) && w > 0 && h > 0;
    QImage bitmap;
    int step = 0;
    CVexaBlock raster;
    if (ok) {
        bitmap = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        raster.reset(CVexa::ippiMalloc_8u_C4(w, h, &step));
        ok = !bitmap.isNull() && raster;
    }
    // The view is emptied before the move frees the old raster it points to; after a failure it
    // stays empty.
    m_view = CBmpView();
    m_raster = std::move(raster);
    m_rasterStride = step;

    bool maskDrawn = false;
    if (ok) {
        m_view.Attach(m_raster.get(), w, h, -step);
        bitmap.fill(0);
        std::uint32_t outline = 0;
        int outlineWidth = 0;
        style.GetOutline(&outline, &outlineWidth);
        // Without an outline the raster gets one flat colour, and the shape comes from the alpha.
        // Red and blue change places: 0x0000FF becomes 0xFFFF0000.
        if (outlineWidth <= 0) {
            const std::uint32_t c = style.GetColor();
            ok = m_view.Fill(0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu));
        } else {
            // Anti-aliased edges mix the text colour with the outline colour.
            ok = m_view.Fill(0) && DrawText(style, bitmap);
            for (int y = 0; ok && y < h; ++y)
                ok = CVexa::ippiCopy_8u_AC4R(bitmap.constScanLine(y), 0, m_view.GetRow(y), 0, RowSize(w)) == ippStsNoErr;
        }
        if (ok) {
            // The coverage of white text on black becomes the alpha.
            bitmap.fill(0);
            CStyledString mask(style);
            mask.SetColor(0xFFFFFFu);
            mask.SetOutlineColor(0);
            maskDrawn = DrawText(mask, bitmap);
            const int rows = std::min(h, bitmap.height());
            const int cols = std::min(w, bitmap.width());
            // White text has its coverage in each colour byte, so byte 0 of a source pixel goes to
            // byte 3, the alpha.
            for (int y = 0; maskDrawn && y < rows; ++y)
                maskDrawn = CVexa::ippiCopy_8u_C4CR(bitmap.constScanLine(y), 0, m_view.GetRow(y) + 3, 0,
                                                    RowSize(cols)) == ippStsNoErr;
            // Comes last because it needs the alpha: a colour byte of 200 under alpha 128 becomes
            // 100.
            if (maskDrawn)
                maskDrawn = CVexa::ippiAlphaPremul_8u_AC4IR(m_raster.get(), step, {w, h}) == ippStsNoErr;
        }
    }
    SetCrop(0.0, 0.0, 1.0, 1.0);
    return maskDrawn && Finish();
}

void CTxtSrc::Prepare(const PixelRect&)
{
    // The requested rectangle is ignored: the crop is the text size, limited to the raster.
    if (m_view.pixels) {
        m_crop = PixelRect{0, 0, m_textWidth, m_textHeight}.Intersect(m_view.Bounds());
        m_cropView = m_view;
    } else {
        m_crop.SetEmpty();
        m_cropView = CBmpView();
    }
}

// --- Whole text ---------------------------------------------------------------------------

bool CTxtSrcString::Measure(const CStyledString& style, int* width, int* height)
{
    // m_textWidth leaves out the margins: text 100 wide gets a raster of 110.
    const QRect box = style.MeasureText(nullptr, true);
    m_textWidth = box.width();
    m_textHeight = box.height();
    *width = m_textWidth + 2 * kMargin;
    *height = m_textHeight;
    return true;
}

bool CTxtSrcString::DrawText(const CStyledString& style, QImage& bitmap)
{
    return style.DrawToBitmap(bitmap, kMargin, true);
}

bool CTxtSrcString::Finish()
{
    // The box takes the raster's size and row order, so both can be drawn with the same transform.
    m_boxView = CBmpView();
    int step = 0;
    m_boxPixels.reset(CVexa::ippiMalloc_8u_C4(m_view.width, m_view.height, &step));
    if (!m_boxPixels)
        return false;
    m_boxView.Attach(m_boxPixels.get(), m_view.width, m_view.height, m_view.bottomUp ? -step : step);
    return m_boxView.Fill(0x80808080u);
}

// --- Characters ----------------------------------------------------------------------------

bool CTxtSrcChar::Measure(const CStyledString& style, int* width, int* height)
{
    const int n = style.GetCharCount();
    m_advances.assign(static_cast<size_t>(n), 0);
    m_cells.assign(static_cast<size_t>(n), CBmpView());
    const QRect box = style.MeasureText(nullptr, true);
    m_textWidth = box.width();
    m_textHeight = m_lineHeight = box.height();
    // Characters drawn one by one lose their kerning: the cells may need more room than the line.
    const QFontMetrics fm(style.CreateFont(true));
    const QString& text = style.GetText();
    // A surrogate pair is measured as one character. If the line measures 50 but its four
    // characters 54, the raster gets 54 plus four times kCellExtra.
    int cells = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i].isLowSurrogate())
            continue;
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
        cells += fm.horizontalAdvance(text.mid(i, pair ? 2 : 1));
    }
    *width = std::max(m_textWidth, cells) + kCellExtra * n;
    *height = m_textHeight;
    return true;
}

bool CTxtSrcChar::DrawText(const CStyledString& style, QImage& bitmap)
{
    if (m_advances.empty())
        return true;
    const QString& text = style.GetText();
    // There is one slot per UTF-16 unit: for A, a pair and B, slots 0, 1 and 3 are kept and slot 2
    // is passed over.
    std::vector<int> units(static_cast<size_t>(text.size()), 0);
    if (!style.DrawCharCells(bitmap, units.data(), static_cast<int>(units.size()), kMargin, true))
        return false;
    // One advance per character: the second half of a surrogate pair carries none.
    size_t k = 0;
    for (int i = 0; i < text.size() && k < m_advances.size(); ++i)
        if (!text[i].isLowSurrogate())
            m_advances[k++] = units[static_cast<size_t>(i)];
    return true;
}

bool CTxtSrcChar::Finish()
{
    int x = 0;
    for (size_t i = 0; i < m_advances.size(); ++i) {
        const int cell = m_advances[i] + kCellExtra;
        // A cell beyond the right edge would reach outside its row, so Render fails instead. The
        // cells point into m_raster and are valid until the next Render.
        if (x + cell > m_view.width)
            return false;
        m_cells[i].Attach(m_view.pixels + 4 * x, cell, m_view.height, m_view.SignedStride());
        x += cell;
    }
    return true;
}
