/*
 * Fills bitmap headers, scales pictures to a requested size and draws borders, in free functions
 * that share no state. Scaling takes one of two paths by pixel format: 32-bit pictures are reread
 * as opaque RGB32, while the others are scaled in a 24-bit format. A scaling step that fails ends
 * in a null image, so callers test isNull() on the result.
 */
#include "util/PicHelpers.h"

void MakeBitmapInfo(int width, int height, BitmapInfo& info, int bitsPerPixel, bool bottomUp)
{
    info = BitmapInfo{};
    BitmapInfoHeader& h = info.header;
    h.size = sizeof(BitmapInfoHeader);
    h.width = width;
    h.height = bottomUp ? height : -height;
    h.planes = 1;
    h.bitCount = static_cast<std::uint16_t>(bitsPerPixel);
    const auto w = static_cast<std::int64_t>(width);
    // 24-bit rows round up to a multiple of 4: width 5 gives 15 + 3 = 18, masked down to 16.
    // Working in 64 bits keeps the product with the height from overflowing before the cut to 32
    // bits.
    const std::int64_t rowBytes = bitsPerPixel == 32 ? w * 4 : ((w * 3 + 3) & ~std::int64_t{3});
    h.sizeImage = static_cast<std::uint32_t>(rowBytes * height);
}

namespace {

bool IsBgra32(QImage::Format f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

bool Is24(QImage::Format f)
{
    return f == QImage::Format_RGB888 || f == QImage::Format_BGR888;
}

} // namespace

QImage ResizeForImageList(const QImage& picture, int width, int height)
{
    if (picture.isNull() || width <= 0 || height <= 0)
        return {};

    if (IsBgra32(picture.format())) {
        // Same bytes seen as opaque RGB32: the colour channels scale as stored and
        // the alpha channel takes no part.
        const QImage raw(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(),
                         QImage::Format_RGB32);
        QImage out = raw.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (out.isNull())
            return {};
        if (out.format() != QImage::Format_RGB32)
            out = out.convertToFormat(QImage::Format_RGB32);
        return out.size() == QSize(width, height) ? out : QImage();
    }

    const QImage source = Is24(picture.format()) ? picture : picture.convertToFormat(QImage::Format_RGB888);
    if (source.isNull())
        return {};
    QImage out = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (out.isNull())
        return {};
    // Smooth scaling may work in another format and return that, so the result is brought back to
    // the 24-bit layout it started from.
    if (out.format() != source.format())
        out = out.convertToFormat(source.format());
    if (out.isNull() || out.size() != QSize(width, height))
        return {};
    return out;
}

void DrawImageFrame(QImage& picture, const QColor& colour)
{
    if (picture.isNull())
        return;
    const int w = picture.width();
    const int h = picture.height();
    // Corner pixels are set by both loops; in a picture one pixel high, row 0 and row h - 1 are
    // the same row.
    for (int x = 0; x < w; ++x) {
        picture.setPixelColor(x, 0, colour);
        picture.setPixelColor(x, h - 1, colour);
    }
    for (int y = 0; y < h; ++y) {
        picture.setPixelColor(0, y, colour);
        picture.setPixelColor(w - 1, y, colour);
    }
}
