// The PNG decoder on arbitrary bytes, at the sizes the program asks. Chunk checksums are set
// right before decoding, so that mutations reach the chunk and image decoding instead of
// stopping at the CRC check.
#include "PictureFuzz.h"

#include "media/PicDecoders.h"

#include <zlib.h>

#include <vector>

namespace {

std::uint32_t ReadBE32(const uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void FixChunkCrcs(std::vector<uint8_t>& png)
{
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = ReadBE32(&png[at]);
        if (length > png.size() - at - 12)
            break;
        const uLong crc = crc32(0, &png[at + 4], static_cast<uInt>(length + 4));
        uint8_t* out = &png[at + 8 + length];
        out[0] = uint8_t(crc >> 24);
        out[1] = uint8_t(crc >> 16);
        out[2] = uint8_t(crc >> 8);
        out[3] = uint8_t(crc);
        at += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> png(data, data + size);
    FixChunkCrcs(png);
    PLPNGDecoder dec;
    FuzzDecodeAtProgramSizes(dec, png.data(), png.size());
    return 0;
}
