// The GIF decoder on arbitrary bytes.
#include "PictureFuzz.h"

#include "media/PicDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PLGIFDecoder dec;
    FuzzDecode(dec, data, size);
    return 0;
}
