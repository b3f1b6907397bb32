// The PNG decoder on arbitrary bytes.
#include "PictureFuzz.h"

#include "engine/media/PicDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PLPNGDecoder dec;
    FuzzDecode(dec, data, size);
    return 0;
}
