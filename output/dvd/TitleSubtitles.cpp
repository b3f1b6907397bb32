#include "output/dvd/TitleSubtitles.h"

#include "core/Slide.h"
#include "output/SubpicEncoder.h"
#include "output/dvd/MenuVob.h"
#include "util/Settings.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace dvd {

namespace {

constexpr uint32_t kDefaultColourWord = 0xF200F3;
// The picture sizes are measured on: 576 lines at 96 dots per inch.
constexpr double kCanvasLines = 576.0;
constexpr double kCanvasDpi = 96.0;
// Each try at a subtitle the sub-picture coder cannot take wraps its lines this much shorter.
constexpr double kShorterLines = 0.75;
constexpr int kWrapAttempts = 6;

// Font pixels per pixel of the canvas: the styled string sizes its fonts by the screen's
// dots per inch, the disc by 96.
double FontUnit()
{
    CStyledString probe;
    probe.SetFace(QStringLiteral("Arial"));
    const int dpi = probe.CreateFont(false, 72).pixelSize(); // 72 points are an inch
    return dpi > 0 ? dpi / kCanvasDpi : 1.0;
}

QRgb Rgb(uint32_t colorref)
{
    return qRgb(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

// Squared distances along one line of values: out[i] = min over j of f[j] + (i - j)^2 x
// weight, by the lower envelope of the parabolas (each line costs its length, whatever the
// distances).
void SquaredDistances(const double* f, int n, double weight, double* out, std::vector<int>& v, std::vector<double>& z)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    v.assign(size_t(n), 0);
    z.assign(size_t(n) + 1, 0.0);
    int k = -1;
    for (int q = 0; q < n; ++q) {
        if (!std::isfinite(f[q]))
            continue;
        double s = -kInf;
        while (k >= 0) {
            const int p = v[size_t(k)];
            s = ((f[q] + weight * q * q) - (f[p] + weight * p * p)) / (2.0 * weight * (q - p));
            if (s > z[size_t(k)])
                break;
            --k;
        }
        ++k;
        v[size_t(k)] = q;
        z[size_t(k)] = k == 0 ? -kInf : s;
        z[size_t(k) + 1] = kInf;
    }
    for (int i = 0, j = 0; i < n; ++i) {
        if (k < 0) {
            out[i] = kInf;
            continue;
        }
        while (j < k && z[size_t(j) + 1] < i)
            ++j;
        const double d = double(i - v[size_t(j)]);
        out[i] = f[v[size_t(j)]] + d * d * weight;
    }
}

// Every clear pixel within the ellipse of radii (rx, ry) around a letter pixel takes the
// outline's colour: an outline of even width all round the letters, at least a pixel. The
// distance to the nearest letter is measured for the whole picture at once, so the outline
// costs the picture's size at any width.
void DrawOutline(QImage& picture, double rx, double ry)
{
    const QRgb letters = Rgb(kSubtitleLetters), clear = Rgb(kSubtitleClear), outline = Rgb(kSubtitleOutline);
    const double ex = std::max(rx, 1.0) + 0.5, ey = std::max(ry, 1.0) + 0.5;
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0)
        return;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const auto at = [&](int x, int y) { return reinterpret_cast<QRgb*>(picture.scanLine(y)) + x; };
    // (dy / ey)^2 to the nearest letter of the column, then (dx / ex)^2 added along the rows.
    std::vector<double> columns(size_t(w) * size_t(h));
    std::vector<double> line(size_t(std::max(w, h))), distances(size_t(std::max(w, h)));
    std::vector<int> v;
    std::vector<double> z;
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            line[size_t(y)] = (*at(x, y) & 0xFFFFFF) == (letters & 0xFFFFFF) ? 0.0 : kInf;
        SquaredDistances(line.data(), h, 1.0 / (ey * ey), distances.data(), v, z);
        for (int y = 0; y < h; ++y)
            columns[size_t(y) * size_t(w) + size_t(x)] = distances[size_t(y)];
    }
    for (int y = 0; y < h; ++y) {
        SquaredDistances(columns.data() + size_t(y) * size_t(w), w, 1.0 / (ex * ex), distances.data(), v, z);
        QRgb* row = at(0, y);
        for (int x = 0; x < w; ++x)
            if (distances[size_t(x)] <= 1.0 && (row[x] & 0xFFFFFF) == (clear & 0xFFFFFF))
                row[x] = outline;
    }
}

// Letters drawn scaled come with smoothed edges at large sizes, whatever the font asks:
// each pixel takes the letters' colour or the clear one, whichever it is nearer.
void SnapToLetters(QImage& picture)
{
    const QRgb letters = Rgb(kSubtitleLetters), clear = Rgb(kSubtitleClear);
    for (int y = 0; y < picture.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qGray(line[x]) < 128 ? letters : clear;
    }
}

// The text with each line wider than `width` broken between words: as many words on a line
// as fit, a word wider than that on a line of its own.
QString Wrapped(const CStyledString& text, int width)
{
    const QFontMetrics metrics(text.CreateFont(false));
    QStringList lines;
    QString line;
    for (int pos = 0; pos >= 0;) {
        pos = CStyledString::GetNextLine(text.GetText(), pos, line);
        if (metrics.horizontalAdvance(line) <= width) {
            lines << line;
            continue;
        }
        QString current;
        for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString longer = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (!current.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines << current;
                current = word;
            } else {
                current = longer;
            }
        }
        lines << current;
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

int CTitleSubtitles::OutlineRing(int outline, double unit, double canvasWidth, double canvasHeight)
{
    if (outline <= 0)
        return 0;
    // From any letter, an outline reaching twice the canvas's longer side covers the whole
    // picture: a wider one shows nothing more.
    const double widest = 2.0 * std::ceil(std::max(canvasWidth, canvasHeight));
    const double ring = std::min(double(CStyledString::BoundOutlineWidth(outline)) * unit, widest);
    return std::max(1, int(std::lround(ring)));
}

bool CTitleSubtitles::Codes(const QImage& picture, bool pal)
{
    const QImage bottomUp = picture.convertToFormat(QImage::Format_RGB32).mirrored(false, true);
    const std::unique_ptr<LDvdSubpic> subpic =
        CreateSubpic(bottomUp.constBits(), pal, bottomUp.width(), bottomUp.height(), kSubtitleClear, kSubtitleLetters,
                     kSubtitleOutline, kSubtitleUnused, -1, -1, 0.0);
    std::vector<uint8_t> unit;
    int size = 0;
    return subpic && EncodeSubpicUnit(subpic.get(), unit, size, false) == 0;
}

uint32_t SubtitleColourWord()
{
    return static_cast<uint32_t>(GetSettingInt(QStringLiteral("SubtitleClrCon"), int(kDefaultColourWord)));
}

std::array<uint32_t, 16> SubtitlePalette(uint32_t colourWord, uint32_t textColour, uint32_t outlineColour)
{
    std::array<uint32_t, 16> palette;
    palette.fill(ToYCrCb(0x000000));
    // The stage's colour nibbles: the letters (pixel value 1) take the low nibble of the
    // lowest byte, the outline (value 2) the low nibble of the third.
    palette[(colourWord >> 16) & 0x0F] = ToYCrCb(outlineColour);
    palette[colourWord & 0x0F] = ToYCrCb(textColour);
    return palette;
}

CTitleSubtitles::CTitleSubtitles(const StreamAttributes& attributes, int safePercent)
    : m_attributes(attributes), m_safePercent(std::clamp(safePercent, 0, 100))
{
}

CTitleSubtitles::Added CTitleSubtitles::Add(const CSlide& slide, double start, double end)
{
    Cue cue;
    cue.text.CopyFrom(slide.GetSubtitle());
    slide.GetInfoText(cue.text);
    if (cue.text.GetText().trimmed().isEmpty() || !(end > start))
        return Added::kNoText;
    bool codes = false;
    Draw(cue.text, m_attributes, m_safePercent, &codes);
    if (!codes)
        return Added::kTooDetailed;
    cue.start = start;
    cue.end = end;
    m_cues.push_back(std::move(cue));
    return Added::kShown;
}

const uint8_t* CTitleSubtitles::GetSubpic(int index, int* width, int* height, int* extra, double* start, double* end)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    const Cue& cue = m_cues[static_cast<size_t>(index)];
    if (m_drawn != index) {
        m_picture = Draw(cue.text, m_attributes, m_safePercent).mirrored(false, true);
        m_drawn = index;
    }
    *width = m_picture.width();
    *height = m_picture.height();
    if (extra)
        *extra = 0;
    if (start)
        *start = cue.start;
    if (end)
        *end = cue.end;
    return m_picture.constBits();
}

QImage CTitleSubtitles::Draw(const CStyledString& subtitle, const StreamAttributes& a, int safePercent, bool* codes)
{
    QImage picture(a.width, a.height, QImage::Format_RGB32);
    picture.fill(Rgb(kSubtitleClear));
    if (codes)
        *codes = true;
    if (subtitle.GetText().isEmpty() || picture.isNull())
        return picture;

    // The canvas is the picture in its shape, in font pixels; the painter squeezes it into
    // the frame's pixels.
    const double unit = FontUnit();
    const double canvasHeight = kCanvasLines * unit;
    const double canvasWidth = canvasHeight * (a.wide ? 16.0 / 9.0 : 4.0 / 3.0);
    // The TV-safe area, as the previews frame it.
    const int percent = std::clamp(safePercent, 0, 100);
    const double mx = canvasWidth * (100 - percent) / 200.0, my = canvasHeight * (100 - percent) / 200.0;
    const QRect safe(QPoint(int(std::ceil(mx)), int(std::ceil(my))),
                     QPoint(int(std::floor(canvasWidth - mx)) - 1, int(std::floor(canvasHeight - my)) - 1));

    int outline = 0;
    subtitle.GetOutline(nullptr, &outline);
    const int ring = OutlineRing(outline, unit, canvasWidth, canvasHeight);
    // The outline reaches `ring` beyond the letters, which keep that far inside.
    QRect room = 2 * ring < safe.width() && 2 * ring < safe.height() ? safe.adjusted(ring, ring, -ring, -ring) : safe;

    // Lines wider than the area wrap; a DVD takes only so much detail on one line of the
    // picture, so lines too full of letters wrap shorter still.
    double wrapWidth = room.width();
    for (int attempt = 0;; ++attempt, wrapWidth *= kShorterLines) {
        CStyledString text;
        text.CopyFrom(subtitle);
        text.SetSize(CStyledString::BoundSize(text.GetSize()));
        text.SetText(Wrapped(text, int(wrapWidth)));
        const QRect block = text.MeasureText(nullptr, false);
        // Too large for the area still: made smaller until it fits.
        if (block.width() > room.width() || block.height() > room.height())
            text.FitToRect(room.width(), room.height());

        picture.fill(Rgb(kSubtitleClear));
        {
            QPainter painter(&picture);
            painter.setTransform(QTransform::fromScale(a.width / canvasWidth, a.height / canvasHeight));
            painter.setClipRect(safe);
            text.SetColor(kSubtitleLetters);
            text.SetOutlineWidth(0);
            QRect at = room;
            text.RenderText(&painter, at, true, false);
        }
        SnapToLetters(picture);
        if (ring > 0)
            DrawOutline(picture, ring * a.width / canvasWidth, ring * a.height / canvasHeight);
        const bool coded = Codes(picture, a.pal);
        if (coded || attempt + 1 >= kWrapAttempts) {
            if (codes)
                *codes = coded;
            return picture;
        }
    }
}

} // namespace dvd
