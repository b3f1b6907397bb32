// The JPEG decoder on arbitrary bytes, at full size and at a reduced size.
#include "PictureFuzz.h"

#include "media/JpegDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PLJPEGDecoder dec;
    FuzzDecode(dec, data, size);
    PLJPEGDecoder reduced;
    reduced.SetRequestedSize(8, 8);
    FuzzDecode(reduced, data, size);
    PLExif exif;
    reduced.GetExif(exif);
    return 0;
}
