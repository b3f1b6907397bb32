#include "media/PicDecoders.h"

#include <png.h>

#include <string>

namespace {

struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

} // namespace

void PLPNGDecoder::Open(PLDataSource& src)
{
    Close();
    TakeBytes(src);
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, m_bytes.data(), m_bytes.size())) {
        Close();
        throw PLTextException(PL_ERRBAD_INPUT, std::string("PNG: ") + png.image.message);
    }
    try {
        CheckPictureSize(png.image.width, png.image.height);
    } catch (...) {
        Close();
        throw;
    }
    const bool alpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    SetBmpInfo(int(png.image.width), int(png.image.height), 32, {}, alpha, false);
}

void PLPNGDecoder::GetImage(PLBmp& bmp)
{
    RequireOpen();
    CheckTarget(bmp);
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, m_bytes.data(), m_bytes.size()))
        throw PLTextException(PL_ERRDECODER, std::string("PNG: ") + png.image.message);
    if (int(png.image.width) != m_width || int(png.image.height) != m_height)
        throw PLTextException(PL_ERRDECODER, "PNG: size changed.");
    png.image.format = PNG_FORMAT_BGRA;
    // A negative stride tells libpng that the bottom row comes first in memory.
    if (!png_image_finish_read(&png.image, nullptr, bmp.GetLowestRow(), bmp.GetStride(), nullptr))
        throw PLTextException(PL_ERRDECODER, std::string("PNG: ") + png.image.message);
}
