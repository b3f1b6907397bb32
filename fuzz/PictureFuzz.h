#pragma once
// Shared body of the picture decoder fuzz targets: open, decode, and fail only on a crash or a
// read outside the buffers (the sanitizers' job); decoder errors are expected.
#include "media/PLBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

template <class Decoder>
void FuzzDecode(Decoder& dec, const uint8_t* data, size_t size)
{
    try {
        PLMemSource src(data, size, QStringLiteral("input"));
        dec.Open(src);
        if (dec.GetWidth() <= 0 || dec.GetHeight() <= 0)
            std::abort();
        PLAnyInvBmp bmp;
        dec.MakeBmp(bmp);
    } catch (const PLTextException& e) {
        if (e.GetCode() != PL_ERRBAD_INPUT && e.GetCode() != PL_ERRDECODER)
            std::abort();
    }
    dec.Close();
}
