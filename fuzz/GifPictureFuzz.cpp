// The GIF decoder on arbitrary bytes, at the sizes the program asks.
#include "PictureFuzz.h"

#include "media/PicDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PLGIFDecoder dec;
    FuzzDecodeAtProgramSizes(dec, data, size);
    return 0;
}
