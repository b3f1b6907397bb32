// Our own readers (BMP, TGA, PCX, PGM/PPM, PSD) on arbitrary bytes, at the sizes the program
// asks: the format is picked by the leading bytes; anything else goes to the TGA reader,
// which has no signature.
#include "PictureFuzz.h"

#include "media/PicDecoders.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<PLPicDecoder> dec;
    switch (PLDetectPicFormat(data, size, QString())) {
    case PLPicFormat::Bmp: dec = std::make_unique<PLBmpDecoder>(); break;
    case PLPicFormat::Pcx: dec = std::make_unique<PLPCXDecoder>(); break;
    case PLPicFormat::Pnm: dec = std::make_unique<PLPNMDecoder>(); break;
    case PLPicFormat::Psd: dec = std::make_unique<PLPSDDecoder>(); break;
    default: dec = std::make_unique<PLTGADecoder>(); break;
    }
    FuzzDecodeAtProgramSizes(*dec, data, size);
    return 0;
}
