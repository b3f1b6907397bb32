/*
 * Recolours a picture pixel by pixel to give toolbar buttons their idle and disabled looks.
 * CCtrlTbBmp holds one RGB32 image; ApplyProcessors sends a copy of it through a chain of
 * processors, using two buffers that swap roles between steps, and takes over the last output only
 * when the whole chain has succeeded. The lightening step converts RGB to hue, saturation and
 * lightness, moves the lightness and converts back. A bitmap has to be set or loaded before a
 * chain can run.
 */
#include "controls/CtrlTbBmp.h"

#include "platform/LangPack.h"

#include <algorithm>
#include <cstring>

namespace {

// Calls step(input pixel, output pixel) for every pixel both images have.
template <class Step>
void EachPixel(const quint32* in, int inWidth, int inHeight, quint32* out, int outWidth, int outHeight, Step step)
{
    const int w = std::min(inWidth, outWidth);
    const int h = std::min(inHeight, outHeight);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            step(in[std::size_t(y) * inWidth + x], out[std::size_t(y) * outWidth + x]);
}

bool IsKey(bool useKey, QRgb key, quint32 pixel)
{
    // The pixel's fourth byte is masked off, so 0xFFC0C0C0 matches the key 0xC0C0C0. The key must
    // arrive without a fourth byte, which the processors' constructors see to.
    return useKey && (pixel & 0xFFFFFF) == key;
}

struct Hsl {
    double h;
    double s;
    double l;
};

// Hue comes out in degrees, saturation and lightness in 0..1. For 200, 100, 50 the lightness is
// 250 / 510 = 0.49, the saturation 150 / 250 = 0.6, and the red rule gives (1 + 6 - 0.667) * 60 =
// 380, wrapped to 20.
Hsl ToHsl(int r, int g, int b)
{
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    Hsl c{0, 0, (mx + mn) / 510.0};
    // Greys leave here with zero hue and saturation, which also avoids dividing by a zero d.
    if (mx == mn)
        return c;
    const double d = mx - mn;
    c.s = c.l <= 0.5 ? d / (mx + mn) : d / (510 - mx - mn);
    const double rr = (mx - r) / d;
    const double gg = (mx - g) / d;
    const double bb = (mx - b) / d;
    // the later rule wins when two channels tie
    if (r == mx)
        c.h = (bb + 6 - gg) * 60;
    if (g == mx)
        c.h = (rr + 2 - bb) * 60;
    if (b == mx)
        c.h = (gg + 4 - rr) * 60;
    if (c.h > 360)
        c.h -= 360;
    return c;
}

// One channel for a hue angle: it climbs from m1 to m2 over 0..60, holds m2 up to 180, falls back
// until 240 and stays at m1 for the rest. Callers shift the hue by at most 120 either way, so a
// single wrap is enough.
quint32 Channel(double m1, double m2, double h)
{
    if (h > 360)
        h -= 360;
    else if (h < 0)
        h += 360;
    double v;
    if (h < 60)
        v = m1 + (m2 - m1) * h / 60;
    else if (h < 180)
        v = m2;
    else if (h < 240)
        v = m1 + (m2 - m1) * (240 - h) / 60;
    else
        v = m1;
    return static_cast<quint32>(static_cast<int>(v * 255)) & 0xFF;
}

} // namespace

bool C32BitImageProcessor::Process(const quint32* in, int inWidth, int inHeight, quint32* out, int outWidth,
                                   int outHeight) const
{
    const int w = std::min(inWidth, outWidth);
    const int h = std::min(inHeight, outHeight);
    for (int y = 0; y < h; ++y)
        std::memcpy(out + std::size_t(y) * outWidth, in + std::size_t(y) * inWidth, std::size_t(w) * 4);
    return true;
}

bool CImageGrayer::Process(const quint32* in, int inWidth, int inHeight, quint32* out, int outWidth,
                           int outHeight) const
{
    EachPixel(in, inWidth, inHeight, out, outWidth, outHeight, [this](quint32 p, quint32& o) {
        if (IsKey(m_useKey, m_key, p)) {
            o = p;
            return;
        }
        // The weights add up to 10, so white stays 255; 200, 100, 50 gives 1250 / 10 = 125.
        const quint32 g = (3 * qRed(p) + 6 * qGreen(p) + qBlue(p)) / 10;
        o = (g << 16) | (g << 8) | g;
    });
    return true;
}

bool CImageHigh::Process(const quint32* in, int inWidth, int inHeight, quint32* out, int outWidth,
                         int outHeight) const
{
    const double step = m_step;
    EachPixel(in, inWidth, inHeight, out, outWidth, outHeight, [this, step](quint32 p, quint32& o) {
        if (IsKey(m_useKey, m_key, p)) {
            o = p;
            return;
        }
        Hsl c = ToHsl(qRed(p), qGreen(p), qBlue(p));
        // White cannot get lighter nor black darker; such pixels are copied whole, fourth byte
        // included.
        if (step > 0 && c.l < 1) {
            c.l = std::min(1.0, c.l + step);
        } else if (step < 0 && c.l > 0) {
            c.l = std::max(0.0, c.l + step);
        } else {
            o = p;
            return;
        }
        quint32 r, g, b;
        if (c.s == 0) {
            r = g = b = static_cast<quint32>(static_cast<int>(c.l * 255)) & 0xFF;
        } else {
            const double m2 = c.l <= 0.5 ? c.l + c.s * c.l : c.l + c.s - c.l * c.s;
            const double m1 = 2 * c.l - m2;
            r = Channel(m1, m2, c.h + 120);
            g = Channel(m1, m2, c.h);
            b = Channel(m1, m2, c.h - 120);
        }
        // the fourth byte keeps the background fill
        o = (o & 0xFF000000u) | (r << 16) | (g << 8) | b;
    });
    return true;
}

// ---- CCtrlTbBmp ----

CCtrlTbBmp::CCtrlTbBmp(QRgb background) : m_background(background & 0xFFFFFF) {}

bool CCtrlTbBmp::LoadBitmap(int pictureId)
{
    return LoadBitmap(pictureId, platform::LangPack::Instance());
}

bool CCtrlTbBmp::LoadBitmap(int pictureId, const platform::LangPack& pack)
{
    const QImage picture = pack.Picture(pictureId);
    if (picture.isNull())
        return false;
    SetBitmap(picture);
    return true;
}

void CCtrlTbBmp::SetBitmap(const QImage& picture)
{
    m_bitmap = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
}

quint32 CCtrlTbBmp::FillWord() const
{
    if (m_background == 0xFFFFFF)
        return 0xFFFFFFFFu;
    return m_background; // black is all zero; other colours get a zero fourth byte
}

bool CCtrlTbBmp::ApplyProcessors(const std::vector<const C32BitImageProcessor*>& processors)
{
    if (m_bitmap.isNull())
        return false;
    if (processors.empty())
        return true;
    QSize size = m_bitmap.size();
    // All steps write to one common size, the largest asked for and at least the bitmap's own, so
    // that the buffers can change places.
    for (const C32BitImageProcessor* processor : processors)
        size = size.expandedTo(processor->GetOutputSize(m_bitmap.width(), m_bitmap.height()));
    if (m_bitmap.height() == 0 || size.isEmpty())
        return false;

    const auto words = [](const QImage& image) { return reinterpret_cast<const quint32*>(image.constBits()); };
    QImage input = m_bitmap.copy();
    // The processors find a row at y * width, which holds only when lines have no padding.
    if (input.bytesPerLine() != input.width() * 4)
        return false;
    QImage output(size, QImage::Format_RGB32);
    if (output.isNull())
        return false;
    for (std::size_t i = 0; i < processors.size(); ++i) {
        if (i > 0)
            std::swap(input, output);
        // After the first swap this is the copy of the bitmap, which may be smaller than the
        // common size.
        if (output.size() != size)
            output = QImage(size, QImage::Format_RGB32);
        // Refilled before each step, because processors skip pixels outside the input and
        // CImageHigh keeps the fourth byte it finds here.
        std::fill_n(reinterpret_cast<quint32*>(output.bits()), std::size_t(size.width()) * size.height(), FillWord());
        if (!processors[i]->Process(words(input), input.width(), input.height(),
                                    reinterpret_cast<quint32*>(output.bits()), size.width(), size.height()))
            return false;
    }
    m_bitmap = output;
    return true;
}

bool CCtrlTbBmp::MakeDisabled(QRgb key)
{
    const CImageGrayer grey(true, key);
    // Each pass truncates to whole bytes, so three small steps differ from one large one: a grey
    // of 125 goes to 145, 165 and 185, while a single step of 0.24 would give 186.
    const CImageHigh lighter(true, key, 0.08f);
    return ApplyProcessors({&grey, &lighter, &lighter, &lighter});
}

bool CCtrlTbBmp::MakeIdle(QRgb key)
{
    const CImageHigh lighter(true, key, 0.04f);
    return ApplyProcessors({&lighter, &lighter});
}
