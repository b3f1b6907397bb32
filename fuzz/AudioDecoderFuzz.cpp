// Sound files from outside through the decoder that chooses by extension: the first byte
// picks the extension, the rest is the file. Opening, reading and seeking must fail cleanly.
#include "media/AudioDecoders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kExts[] = {"wav", "mp3", "mpg", "mov"};
    if (size < 1)
        return 0;
    av_log_set_level(AV_LOG_QUIET);
    const char* dir = std::getenv("TMPDIR");
    QByteArray tmpl = QByteArray(dir && *dir ? dir : "/tmp") + "/audiofuzz-XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return 0;
    const ssize_t wrote = write(fd, data + 1, size - 1);
    close(fd);
    const QString raw = QFile::decodeName(tmpl);
    const QString path = raw + QLatin1Char('.') + QLatin1String(kExts[data[0] % 4]);
    if (wrote == static_cast<ssize_t>(size - 1) && QFile::rename(raw, path)) {
        CAnyAudioDec dec;
        if (dec.OpenFile(path)) {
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
        QFile::remove(path);
    }
    QFile::remove(raw);
    return 0;
}
