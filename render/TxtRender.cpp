/*
 * Cuts a caption's text to what the frame can show, fits and renders it, and keeps the positions
 * of the glyphs that draw it. SetText rebuilds everything in a fixed order: raster, placement,
 * glyph layout, hand-over to the effect. Draw sets m_targetView for its own duration, then runs
 * the effect or draws the whole text itself. Glyphs drawn either way pass through DrawView, which
 * composites the pipeline's buffer over the target and adds the changed area to m_drawn. The
 * effect holds bare pointers to glyphs and nodes, so code that frees them must also hand over a
 * new set.
 */
#include "render/TxtRender.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
// Caption styles are sized for a frame this high.
constexpr double kStyleFrameHeight = 240.0;
// A caption's text is drawn up to this many frames wide and high: what lies further out
// costs memory and is never seen at rest.
constexpr int kCaptionFrames = 2;
// No line of a fitted style is less high.
constexpr int kMinLineHeight = 4;

// The first lines of the text that fit in maxLines, each cut before the character whose cell
// (its cost) would pass maxWidth. The text itself when nothing is cut.
template <class Cost>
QString CutText(const QString& text, int maxLines, int maxWidth, const Cost& cost)
{
    // With a cost of 30 per character and maxWidth 100, a line keeps three characters (90), as a
    // fourth would make 120. The lines after it are still looked at.
    QString kept;
    bool cut = false;
    int pos = 0;
    for (int lines = 0; pos >= 0; ++lines) {
        // A pos that is not negative yet means text is left over, so stopping here is a cut even
        // when no line was too wide.
        if (lines == maxLines) {
            cut = true;
            break;
        }
        QString line;
        pos = CStyledString::GetNextLine(text, pos, line);
        int width = 0;
        int end = 0;
        while (end < line.size()) {
            // A surrogate pair is measured and kept as one, so a cut cannot leave half a
            // character.
            const int units = line[end].isHighSurrogate() && end + 1 < line.size() ? 2 : 1;
            width += cost(QStringView(line).mid(end, units));
            if (width > maxWidth)
                break;
            end += units;
        }
        cut = cut || end < line.size();
        if (lines > 0)
            kept += QLatin1Char('\n');
        kept += QStringView(line).left(end);
    }
    return cut ? kept : text;
}

} // namespace

// --- Glyph sources -----------------------------------------------------------------------

void CTxtRender::CGlyphSrc::SetTransform(double scaleX, double scaleY, double offsetX, double offsetY,
                                         double rotation, double opacity)
{
    // The values are relative to the rest state and replace the previous ones. Offsets are
    // fractions of the reference size, and rotation counts half turns: 0.5 adds a quarter turn, pi
    // / 2.
    const CClipPlacement& p = m_owner.GetPlacement();
    m_scaleX = scaleX * p.scaleX;
    m_scaleY = scaleY * p.scaleY;
    m_posX = m_restX + offsetX * p.referenceWidth;
    m_posY = m_restY + offsetY * p.referenceHeight;
    m_rotation = rotation * kPi + p.baseRotation;
    m_opacity = opacity * 255.0;
}

void CTxtRender::CGlyphSrc::GetTransform(double* scaleX, double* scaleY, double* offsetX, double* offsetY,
                                         double* rotation, double* opacity)
{
    // Undoes SetTransform. A placement factor of zero cannot be divided out and gives 0.
    const CClipPlacement& p = m_owner.GetPlacement();
    auto ratio = [](double v, double by) { return by != 0.0 ? v / by : 0.0; };
    if (scaleX)
        *scaleX = ratio(m_scaleX, p.scaleX);
    if (scaleY)
        *scaleY = ratio(m_scaleY, p.scaleY);
    if (offsetX)
        *offsetX = ratio(m_posX - m_restX, p.referenceWidth);
    if (offsetY)
        *offsetY = ratio(m_posY - m_restY, p.referenceHeight);
    if (rotation)
        *rotation = (m_rotation - p.baseRotation) / kPi;
    if (opacity)
        *opacity = m_opacity / 255.0;
}

void CTxtRender::CGlyphSrc::GetRestPosition(double* x, double* y, EffectRect* box)
{
    // The position is in fractions of the reference size, but the box is in buffer pixels from the
    // top left.
    const CClipPlacement& p = m_owner.GetPlacement();
    if (x)
        *x = p.referenceWidth != 0 ? m_restX / p.referenceWidth : 0.0;
    if (y)
        *y = p.referenceHeight != 0 ? m_restY / p.referenceHeight : 0.0;
    if (box)
        *box = m_restBox;
}

int CTxtRender::CGlyphSrc::GetFrame(std::uint8_t** pixels, int* stride)
{
    const CBmpView* target = m_owner.m_targetView;
    if (!target || !target->pixels)
        return 0;
    if (pixels)
        *pixels = target->pixels;
    if (stride)
        *stride = target->SignedStride();
    return 1;
}

int CTxtRender::CGlyphSrc::Draw(EffectRect* changed)
{
    const CBmpView* raster = GetRaster();
    if (!m_owner.m_targetView || !raster)
        return 0;
    return DrawView(*raster, changed) ? 1 : 0;
}

bool CTxtRender::CGlyphSrc::DrawView(const CBmpView& view, EffectRect* changed)
{
    CBmpView* target = m_owner.m_targetView;
    if (!target)
        return false;
    CClipBuffer& buffer = m_owner.GetBuffer();
    if (!view.pixels || view.width <= 0 || view.height <= 0) {
        if (changed)
            *changed = EffectRect{};
        return true;
    }
    m_owner.GetAnimator().Draw(view, m_posX, m_posY, m_scaleX, m_scaleY, m_rotation, m_opacity);
    PixelRect rect;
    const bool ok = buffer.Composite(*target, nullptr, false, &rect);
    m_owner.AddDrawn(rect);
    if (changed)
        *changed = EffectRect{rect.left, rect.top, rect.right, rect.bottom};
    return ok;
}

void CTxtRender::CGlyphSrc::Place(double x, double y, double halfWidth, double halfHeight)
{
    const CClipPlacement& p = m_owner.GetPlacement();
    m_restX = m_posX = x;
    m_restY = m_posY = y;
    m_halfWidth = halfWidth;
    m_halfHeight = halfHeight;
    m_scaleX = p.scaleX;
    m_scaleY = p.scaleY;
    m_rotation = p.baseRotation;
    m_opacity = 255.0;
    UpdateRestBox();
}

void CTxtRender::CGlyphSrc::Move(double dx, double dy)
{
    // Rest and current position shift by the same amount, so an offset set by an effect is kept.
    m_restX += dx;
    m_restY += dy;
    m_posX += dx;
    m_posY += dy;
    UpdateRestBox();
}

void CTxtRender::CGlyphSrc::UpdateRestBox()
{
    // Glyph positions have y upwards from the centre, the box has y downwards from the top. In a
    // 320 x 240 buffer a glyph at (0, -60) with halves 50 and 10 gets left 110, top 170, right
    // 210, bottom 190.
    const CClipBuffer& buffer = m_owner.GetBuffer();
    const double w = buffer.Width(), h = buffer.Height();
    // Converting a double beyond the integer's range is undefined in C++, so large values are
    // clamped and infinities or NaN become 0.
    auto toInt = [](double v) {
        return std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(v, -1e9, 1e9)) : 0;
    };
    m_restBox.left = toInt(std::floor(w / 2 + m_restX - m_halfWidth));
    m_restBox.top = toInt(std::floor(h / 2 - m_restY - m_halfHeight));
    m_restBox.right = toInt(std::ceil(w / 2 + m_restX + m_halfWidth));
    m_restBox.bottom = toInt(std::ceil(h / 2 - m_restY + m_halfHeight));
}

const CBmpView* CTxtRender::CGlyphSrcString::GetRaster() const
{
    const CBmpView& view = m_owner.m_text.GetView();
    return view.pixels ? &view : nullptr;
}

const CBmpView* CTxtRender::CGlyphSrcChar::GetRaster() const
{
    // The glyph stores indices, not a pointer to its cell; a bad index gives null, and Draw then
    // returns 0.
    if (m_line < 0 || m_line >= static_cast<int>(m_owner.m_lines.size()))
        return nullptr;
    const CTxtSrcChar& line = *m_owner.m_lines[static_cast<size_t>(m_line)];
    if (m_index < 0 || m_index >= line.GetCharCount())
        return nullptr;
    return &line.GetCell(m_index);
}

// --- Render --------------------------------------------------------------------------------

CTxtRender::CTxtRender(int width, int height, bool bottomUp, double pixelAspect, double x, double y)
    : CClipPipeline(width, height, bottomUp, pixelAspect, &m_text, kFitReferenceScale, 0, 0)
    , m_pixelAspect(pixelAspect > 0.0 && std::isfinite(pixelAspect) ? pixelAspect : 1.0)
    , m_x(x)
    , m_y(y)
{
    CStyledString empty;
    empty.SetText(QString());
    SetText(empty);
    GetPlacement().Update();
    ReleaseLayer(); // made when the caption is first drawn
}

CTxtRender::~CTxtRender()
{
    // Reset calls the effect, which is not owned: it must still exist here or have been removed
    // with SetEffect before.
    Reset();
}

void CTxtRender::FreeChars()
{
    m_nodes.clear();
    m_chars.clear();
    m_lines.clear();
}

void CTxtRender::Reset()
{
    // The effect has to drop its pointers before the glyphs behind them are freed.
    if (m_effect)
        m_effect->SetGlyphSources(nullptr, nullptr);
    FreeChars();
    m_whole.reset();
    m_text.Render(CStyledString());
    m_style.SetText(QStringLiteral(" "));
}

void CTxtRender::HandGlyphs()
{
    if (m_effect)
        m_effect->SetGlyphSources(m_whole.get(), GetFirstNode());
}

bool CTxtRender::SetText(const CStyledString& style)
{
    Reset();
    m_style.CopyFrom(style);
    if (m_style.GetText().isEmpty())
        m_style.SetText(QStringLiteral(" "));

    // The raster, and the cells of the characters an effect moves, hold no more than the
    // frame can show: a rough cut first, so that fitting measures no more than that, then
    // the cut by the fitted font.
    const int maxWidth = kCaptionFrames * GetBuffer().Width();
    const int maxHeight = kCaptionFrames * GetBuffer().Height();
    // Charges a character kCellExtra without its advance, so this cut is looser than the final
    // one.
    const auto anyCell = [](QStringView) { return CTxtSrcChar::kCellExtra; };
    m_style.SetText(CutText(m_style.GetText(), maxHeight / kMinLineHeight, maxWidth, anyCell));
    bool ok = m_style.FitSize(GetBuffer().Height() / kStyleFrameHeight);
    if (ok) {
        // No line higher than that either: a size far beyond any the caption tab offers would
        // draw single letters larger than twice the frame.
        const int spacing = QFontMetrics(m_style.CreateFont(true)).lineSpacing();
        if (spacing > maxHeight)
            ok = m_style.FitSize(double(maxHeight) / spacing);
    }
    if (ok) {
        // Measured anew, since the second FitSize may have changed the font that the cells depend
        // on.
        const QFontMetrics metrics(m_style.CreateFont(true));
        const auto cell = [&](QStringView c) {
            return metrics.horizontalAdvance(c.toString()) + CTxtSrcChar::kCellExtra;
        };
        // With 480 pixels and a spacing of 50 this gives 9 lines; a spacing above 480 still leaves
        // one.
        const int lines = std::max(1, maxHeight / std::max(1, metrics.lineSpacing()));
        m_style.SetText(CutText(m_style.GetText(), lines, maxWidth, cell));
    }
    if (ok) {
        m_whole = std::make_unique<CGlyphSrcString>(*this, m_style.GetColor());
        ok = m_text.Render(m_style);
    }
    // Leaves one space and no glyphs, so a Draw within the caption's range returns 0.
    if (!ok) {
        m_whole.reset();
        Reset();
        return false;
    }
    // Has to come before PlaceWhole and BuildChars, which read the scales and the reference size
    // from the placement.
    GetPlacement().Update();
    PlaceWhole();
    if (UsesChars() && !BuildChars()) {
        Reset();
        return false;
    }
    HandGlyphs();
    return true;
}

bool CTxtRender::FitsFrame() const
{
    if (!m_whole)
        return true; // nothing is drawn
    // Right and bottom are exclusive, so a box ending exactly at the frame's width fits. The box
    // is rounded outwards, so a fraction of a pixel more does not.
    const EffectRect& box = m_whole->GetRestBox();
    const CClipBuffer& buffer = GetBuffer();
    return box.left >= 0 && box.top >= 0 && box.right <= buffer.Width() && box.bottom <= buffer.Height();
}

void CTxtRender::PlaceWhole()
{
    if (!m_whole)
        return;
    const CClipPlacement& p = GetPlacement();
    // The text size leaves out the raster's margins. fabs keeps the halves positive when a scale
    // is negative.
    const double halfWidth = std::fabs(p.scaleX) * m_text.GetTextWidth() * 0.5 / m_pixelAspect;
    const double halfHeight = std::fabs(p.scaleY) * m_text.GetTextHeight() * 0.5;
    double x = m_x * p.referenceWidth;
    double y = m_y * p.referenceHeight;
    const std::uint32_t horz = m_style.GetStyle() & SsHorzMask;
    const std::uint32_t vert = m_style.GetStyle() & SsVertMask;
    // The anchor is an edge of the text, but Place wants the centre. With the anchor at x 32 and a
    // half width of 50, left-aligned text is centred at 82. As y points up, top alignment moves
    // the centre down.
    if (horz == SsLeft)
        x += halfWidth;
    else if (horz == SsRight)
        x -= halfWidth;
    if (vert == SsTop)
        y -= halfHeight;
    else if (vert == SsBottom)
        y += halfHeight;
    m_whole->Place(x, y, halfWidth, halfHeight);
}

bool CTxtRender::BuildChars()
{
    FreeChars();
    const int count = m_style.GetLineCount();
    const QString& text = m_style.GetText();
    const std::uint32_t colour = m_style.GetColor();
    std::vector<std::unique_ptr<CGlyphSrcChar>> chars;
    int pos = 0;
    // A blank line gets a source as well, so the line number stored in a glyph matches both its
    // entry in m_lines and its row in LayoutChars.
    for (int j = 0; j < count; ++j) {
        m_lines.push_back(std::make_unique<CTxtSrcChar>());
        QString line;
        if (pos >= 0)
            pos = CStyledString::GetNextLine(text, pos, line);
        if (line.isEmpty())
            continue; // keeps its place, has no glyphs
        CStyledString lineStyle(m_style);
        lineStyle.SetText(line);
        if (!m_lines.back()->Render(lineStyle)) {
            FreeChars();
            return false;
        }
        for (int c = 0; c < m_lines.back()->GetCharCount(); ++c)
            chars.push_back(std::make_unique<CGlyphSrcChar>(*this, colour, j, c));
    }
    m_chars = std::move(chars);
    // The nodes point to one another inside the vector, so it gets its full size before they are
    // linked and must not grow afterwards.
    m_nodes.resize(m_chars.size());
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        m_nodes[i].item = m_chars[i].get();
        m_nodes[i].prev = i > 0 ? &m_nodes[i - 1] : nullptr;
        m_nodes[i].next = i + 1 < m_nodes.size() ? &m_nodes[i + 1] : nullptr;
    }
    LayoutChars();
    return true;
}

void CTxtRender::LayoutChars()
{
    const CClipPlacement& p = GetPlacement();
    const double o = std::fabs(p.scaleX) / m_pixelAspect;
    int lineHeight = 0;
    for (const auto& line : m_lines) {
        if (line->GetCharCount() > 0) {
            lineHeight = line->GetLineHeight();
            break;
        }
    }
    // h is half a row and block half the text's height. With three rows and h 10, block is 30:
    // centred rows lie at 20, 0 and -20 from the anchor, top-aligned ones at -10, -30 and -50.
    const double h = std::fabs(p.scaleY) * lineHeight * 0.5;
    const double block = h * static_cast<double>(m_lines.size());
    const double anchorX = m_x * p.referenceWidth;
    const double anchorY = m_y * p.referenceHeight;
    const std::uint32_t horz = m_style.GetStyle() & SsHorzMask;
    const std::uint32_t vert = m_style.GetStyle() & SsVertMask;
    double shiftY = block; // centred
    if (vert == SsTop)
        shiftY = 0.0;
    else if (vert == SsBottom)
        shiftY = 2.0 * block;

    size_t k = 0;
    for (size_t j = 0; j < m_lines.size(); ++j) {
        const CTxtSrcChar& line = *m_lines[j];
        const int n = line.GetCharCount();
        // Lines are aligned one by one, by advances without kCellExtra. Advances 10 and 20,
        // centred with o at 1, start at -15 and put the glyph centres at -10 and 5.
        double total = 0.0;
        for (int c = 0; c < n; ++c)
            total += line.GetAdvance(c);
        double x = anchorX;
        if (horz == SsRight)
            x -= o * total;
        else if (horz != SsLeft)
            x -= o * total / 2.0;
        const double y = anchorY - h * (2.0 * static_cast<double>(j) + 1.0) + shiftY;
        for (int c = 0; c < n && k < m_chars.size(); ++c, ++k) {
            const double half = o * line.GetAdvance(c) / 2.0;
            m_chars[k]->Place(x + half, y, half, h);
            x += o * line.GetAdvance(c);
        }
    }
}

void CTxtRender::SetPosition(double x, double y)
{
    // Shifts the glyphs without a new layout: from 0.1 to 0.25 at reference width 320 is 48
    // pixels.
    const CClipPlacement& p = GetPlacement();
    const double dx = (x - m_x) * p.referenceWidth;
    const double dy = (y - m_y) * p.referenceHeight;
    m_x = x;
    m_y = y;
    if (m_whole)
        m_whole->Move(dx, dy);
    if (!m_edit) {
        for (const auto& glyph : m_chars)
            glyph->Move(dx, dy);
    }
}

void CTxtRender::SetEffect(IEffectText* effect, double length)
{
    // An effect may have left the whole text moved or faded, and plain drawing uses the glyph's
    // current transform.
    if (m_whole)
        m_whole->ToRest();
    if (m_effect && m_effect != effect)
        m_effect->Detach();
    m_effect = effect;
    // UsesChars asks m_effect, so this must follow the assignment. Character glyphs already built
    // are kept for the new effect.
    if (UsesChars()) {
        if (m_chars.empty() && !BuildChars())
            FreeChars();
    } else {
        FreeChars();
    }
    if (!m_effect)
        return;
    if (length >= 0.0)
        m_effect->SetEffectDuration(length);
    m_effect->SetFrameCount(GetEndFrame() - GetStartFrame());
    HandGlyphs();
}

void CTxtRender::SetEditMode(bool on)
{
    if (on == m_edit)
        return;
    m_edit = on;
    if (on) {
        if (m_whole)
            m_whole->ToRest();
        if (!m_chars.empty()) {
            FreeChars();
            HandGlyphs(); // the effect keeps no pointer to a freed glyph
        }
    } else if (UsesChars()) {
        if (!BuildChars())
            FreeChars();
        // Also runs after a failed build, when the first node handed over is null.
        HandGlyphs();
    }
}

void CTxtRender::AddDrawn(const PixelRect& r)
{
    m_drawn = UniteRects(m_drawn, r);
}

int CTxtRender::Draw(int frame, CBmpView& target)
{
    // Cleared before the range check, so a frame outside the range reports no changed area.
    m_drawn.SetEmpty();
    if (!m_edit && !InRange(frame))
        return 1;
    m_targetView = &target;
    int result = 0;
    // The buffer may have been freed by ReleaseLayer, so it is allocated again. If that fails, the
    // result stays 0.
    if (m_whole && (HasLayer() || GetBuffer().Alloc())) {
        if (!m_edit && m_effect) {
            // Frame 130 of a caption that starts at 100 is the effect's frame 30.
            result = m_effect->RenderGlyphs(frame - GetStartFrame());
        } else {
            bool ok = true;
            if (m_edit) {
                if (const CBmpView* box = m_text.GetBoxView())
                    ok = m_whole->DrawView(*box, nullptr);
            }
            const CBmpView& raster = m_text.GetView();
            ok = ok && m_whole->DrawView(raster, nullptr);
            result = ok ? 1 : 0;
        }
    }
    // From here on GetFrame and Draw of the glyphs return 0, as the target may not outlive this
    // call.
    m_targetView = nullptr;
    return result;
}
