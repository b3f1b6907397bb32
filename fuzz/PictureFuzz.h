#pragma once
// Shared body of the picture decoder fuzz targets: open, decode, and fail only on a crash or a
// read outside the buffers (the sanitizers' job); decoder errors are expected.
#include "media/PLBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Pictures decoded whole where they hold at most this many pixels (the program asks larger
// ones for a smaller size).
constexpr int64_t kFuzzWholePixels = int64_t(1) << 24;

template <class Decoder>
void FuzzDecode(Decoder& dec, const uint8_t* data, size_t size, int64_t mostPixels = INT64_MAX)
{
    try {
        PLMemSource src(data, size, QStringLiteral("input"));
        dec.Open(src);
        if (dec.GetWidth() <= 0 || dec.GetHeight() <= 0)
            std::abort();
        if (int64_t(dec.GetWidth()) * dec.GetHeight() > mostPixels) {
            dec.Close();
            return;
        }
        PLAnyInvBmp bmp;
        dec.MakeBmp(bmp);
    } catch (const PLTextException& e) {
        if (e.GetCode() != PL_ERRBAD_INPUT && e.GetCode() != PL_ERRDECODER)
            std::abort();
    }
    dec.Close();
}

// At the sizes the program asks: reduced for a thumbnail, and whole where the picture is not
// large.
template <class Decoder>
void FuzzDecodeAtProgramSizes(Decoder& dec, const uint8_t* data, size_t size)
{
    static const int kSizes[][2] = {{96, 96}, {0, 0}};
    for (const auto& requested : kSizes) {
        dec.SetRequestedSize(requested[0], requested[1]);
        FuzzDecode(dec, data, size, requested[0] ? INT64_MAX : kFuzzWholePixels);
    }
}
