#pragma once
// Small pictures for the rendering tests, made in memory: solid colours, halves and straight
// alpha, as PNG or JPEG bytes or files; and reading pixels of bottom-up frames.

#include "media/FrameBuffers.h"

#include <QBuffer>
#include <QDir>
#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace renderfix {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return Bytes(data.begin(), data.end());
}

// A picture of one colour with straight (not premultiplied) alpha.
inline QImage Solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Left half one colour, right half another.
inline QImage Halves(int w, int h, QColor left, QColor right)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, x < w / 2 ? left : right);
    return image;
}

inline QString Dir()
{
    static QTemporaryDir dir;
    return dir.path();
}

inline QString Save(const QImage& image, const QString& name, int quality = -1)
{
    const QString path = Dir() + QLatin1Char('/') + name;
    image.save(path, nullptr, quality);
    return path;
}

// Pixel (x, y) of a view, y counted from the top, as 0xAARRGGBB.
inline std::uint32_t Pixel(const CBmpView& view, int x, int y)
{
    const Ipp8u* row = view.GetRow(y);
    if (!row) {
        const int memRow = view.bottomUp ? view.height - 1 - y : y;
        row = view.pixels + static_cast<std::ptrdiff_t>(memRow) * view.stride;
    }
    const Ipp8u* p = row + 4 * x;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline int Channel(std::uint32_t pixel, int c) { return static_cast<int>((pixel >> (8 * c)) & 0xFF); }

// Each channel of two pixels within tolerance.
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 2)
{
    for (int c = 0; c < 4; ++c)
        if (std::abs(Channel(a, c) - Channel(b, c)) > tolerance)
            return false;
    return true;
}

// A view as an image for review pictures (rows top first).
inline QImage ToImage(const CBmpView& view)
{
    QImage image(view.width, view.height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x)
            reinterpret_cast<std::uint32_t*>(image.scanLine(y))[x] = Pixel(view, x, y);
    return image;
}

// Pictures for looking at by eye: written to $QUILLARY_REVIEW_DIR, else <bin dir>/../review/render.
inline bool SaveReview(const CBmpView& view, const QString& name)
{
    QString dir = QString::fromLocal8Bit(qgetenv("QUILLARY_REVIEW_DIR"));
    if (dir.isEmpty())
        dir = QDir::cleanPath(QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) + QStringLiteral("/../review/render"));
    QDir().mkpath(dir);
    return ToImage(view).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A bottom-up frame buffer of three views sharing one lock, as the renderer's targets are.
struct Frames {
    Frames(int w, int h)
    {
        CBmpView views[3];
        for (int i = 0; i < 3; ++i) {
            int step = 0;
            blocks[i].reset(CVexa::ippiMalloc_8u_C4(w, h, &step));
            views[i].Attach(blocks[i].get(), w, h, -step);
            views[i].Fill(0);
        }
        target.Init(&lock, views);
    }
    // The newest published frame.
    CBmpView* Front()
    {
        target.AcquireFront();
        return target.GetFront();
    }

    CVexaBlock blocks[3];
    CTripleBufLock lock;
    CTripleBuf target;
};

} // namespace renderfix
