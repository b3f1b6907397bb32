// Peak cache files lie beside the user's sound files and are outside data. The first four
// bytes give the frame count of the sound the cache claims to belong to, the rest is the
// cache file. Only a cache of exactly the right length may be taken, whatever it holds.
#include "media/PeakCache.h"
#include "fuzz/ScratchFile.h"

#include <QFile>
#include <QString>

#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int64_t frames = static_cast<int64_t>(data[0] | (data[1] << 8) | (data[2] << 16)) * (1 + data[3] % 4);
    const int64_t expected = peaks::PairCount(frames);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 4), static_cast<qsizetype>(size - 4));

    std::vector<int16_t> pairs;
    const bool parsed = peaks::ParseCache(bytes, expected, pairs);
    const bool fits = expected > 0 && bytes.size() == expected * 4;
    if (parsed != fits || (parsed ? pairs.size() != static_cast<size_t>(expected) * 2 : !pairs.empty()))
        std::abort();
    if (parsed && peaks::SerializeCache(pairs) != bytes)
        std::abort();

    // the same through a cache file beside an older sound file
    static ScratchFile sound("peakfuzz-sound");
    static ScratchFile cache("peakfuzz-cache");
    if (sound.Path().empty() || cache.Path().empty() || !cache.Write(data + 4, size - 4))
        return 0;
    std::error_code error;
    const std::filesystem::path soundPath(sound.Path());
    std::filesystem::last_write_time(soundPath, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1),
                                     error);
    const bool read = peaks::ReadCache(QFile::decodeName(cache.Path().c_str()), QFile::decodeName(sound.Path().c_str()),
                                       expected, pairs);
    if (read != fits)
        std::abort();
    return 0;
}
