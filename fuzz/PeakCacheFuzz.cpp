// Peak cache files lie beside the user's sound files and are outside data. The input is a
// cache file checked against the sound of a fixed stamp. Only a cache that names that sound
// and has exactly the length its frame count gives may be taken, whatever it holds.
#include "media/PeakCache.h"
#include "fuzz/ScratchFile.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

const peaks::SoundStamp kSound{4096, 1'700'000'000'000'000'000};

int64_t Int64At(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return static_cast<int64_t>(v);
}

void PutInt64(uint8_t* p, int64_t value)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

// What the format says of the bytes, worked out apart from the reader.
bool Fits(const uint8_t* data, size_t size, const peaks::SoundStamp& sound)
{
    if (size < size_t(peaks::kHeaderSize) || std::memcmp(data, "QPK1", 4) != 0)
        return false;
    if (Int64At(data + 4) != sound.size || Int64At(data + 12) != sound.modified)
        return false;
    const int64_t frames = Int64At(data + 20);
    const int64_t pairs = peaks::PairCount(frames);
    return pairs > 0 && int64_t(size) == peaks::kHeaderSize + pairs * 4;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool fits = Fits(data, size, kSound);
    std::vector<int16_t> pairs;
    int64_t frames = -1;
    const bool parsed = peaks::ParseCache(bytes, kSound, pairs, &frames);
    if (parsed != fits || (!parsed && !pairs.empty()))
        std::abort();
    if (parsed && (static_cast<int64_t>(pairs.size()) != peaks::PairCount(frames) * 2 ||
                   peaks::SerializeCache(kSound, frames, pairs) != bytes))
        std::abort();

    // The same through a cache file beside an older sound file, the input's stamp of the
    // fixed sound standing for that file's.
    static ScratchFile sound("peakfuzz-sound");
    static ScratchFile cache("peakfuzz-cache");
    if (sound.Path().empty() || cache.Path().empty())
        return 0;
    std::error_code error;
    const std::filesystem::path soundPath(sound.Path());
    std::filesystem::last_write_time(soundPath, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1),
                                     error);
    const QString soundName = QFile::decodeName(sound.Path().c_str());
    peaks::SoundStamp real;
    if (error || !peaks::StampOf(soundName, real))
        return 0;
    std::vector<uint8_t> file(data, data + size);
    if (size >= size_t(peaks::kHeaderSize) && Int64At(data + 4) == kSound.size && Int64At(data + 12) == kSound.modified) {
        PutInt64(file.data() + 4, real.size);
        PutInt64(file.data() + 12, real.modified);
    }
    if (!cache.Write(file.data(), file.size()))
        return 0;
    std::vector<int16_t> read;
    const bool taken = peaks::ReadCache(QFile::decodeName(cache.Path().c_str()), soundName, read);
    if (taken != fits || (taken && read != pairs))
        std::abort();
    return 0;
}
