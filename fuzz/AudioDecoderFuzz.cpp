// Sound files from outside through the decoder that chooses by extension: the first byte
// picks the extension, the rest is the file. Opening, reading and seeking must fail cleanly,
// and no length may pass what the file can hold, whatever its header claims.
#include "media/AudioDecoders.h"

#include "NamedScratchFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kExts[] = {"wav", "mp3", "mpg", "mov"};
    if (size < 1)
        return 0;
    av_log_set_level(AV_LOG_QUIET);
    const NamedScratchFile file("audiofuzz", kExts[data[0] % 4], data + 1, size - 1);
    if (!file.Path().isEmpty()) {
        CAnyAudioDec dec;
        if (dec.OpenFile(file.Path())) {
            if (dec.GetLength() > static_cast<int64_t>(size) << 16)
                std::abort();
            int64_t total = 0;
            for (int i = 0; i < 64 && total < (1 << 20); ++i) {
                int n = 4096;
                if (!dec.Read(&n) || n <= 0)
                    break;
                total += n;
            }
            dec.Seek(dec.GetLength() / 2, 0);
            int n = 512;
            dec.Read(&n);
        }
    }
    return 0;
}
