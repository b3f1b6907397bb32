/*
 * Reduces decoded sound to sparse left and right values and keeps them in a file tied to the sound
 * by size and time. BuildPairs produces the values and the decoded frame count, which WriteCache
 * stores through SerializeCache together with a stamp. ReadCache takes a new stamp with StampOf,
 * tests age, header and length, and leaves the unpacking to ParseCache. The stamp given to
 * WriteCache must therefore equal the one StampOf yields at reading time, or the cache is refused.
 */
#include "media/PeakCache.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace peaks {

namespace {

// Values reserved ahead of the build: a length claimed by the file is not trusted, so the
// pairs grow with what is decoded beyond this (an hour of CD sound).
constexpr int64_t kMaxReservedValues = int64_t(44100) * 3600 / kFramesPerPair * 2;
constexpr char kMagic[4] = {'Q', 'P', 'K', '1'};

// Shifting fixes the byte order whatever the host's is. The unsigned copy keeps the bit pattern of
// negative values, which times before the file clock's epoch have; -1 becomes eight 0xFF bytes.
void PutInt64(uint8_t* p, int64_t value)
{
    const auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int64_t GetInt64(const uint8_t* p)
{
    uint64_t v = 0;
    // Each byte is widened before the shift, as shifts of up to 56 bits would overflow an int.
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return static_cast<int64_t>(v);
}

std::filesystem::path FsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The frame count a header names, when it is one of a cache of that sound with at least one
// pair; else -1.
int64_t HeaderFrames(const uint8_t* header, const SoundStamp& sound)
{
    // Reads fixed offsets without a length check, so callers must first make sure that kHeaderSize
    // bytes are there.
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return -1;
    const SoundStamp built{GetInt64(header + 4), GetInt64(header + 12)};
    const int64_t frames = GetInt64(header + 20);
    return built == sound && PairCount(frames) > 0 ? frames : -1;
}

// The length of the cache file of that many frames.
int64_t CacheLength(int64_t frames)
{
    // 1000 frames make 7 pairs, so 28 + 28 = 56 bytes. PairCount divides by 128 before the
    // multiplication by 4, so even the largest count a header can hold doesn't overflow.
    return kHeaderSize + PairCount(frames) * 4;
}

} // namespace

bool StampOf(const QString& audioPath, SoundStamp& stamp)
{
    std::error_code e1;
    std::error_code e2;
    const std::filesystem::path path = FsPath(audioPath);
    if (!std::filesystem::is_regular_file(path, e1))
        return false;
    const auto size = std::filesystem::file_size(path, e1);
    // A second error code keeps this call from overwriting a failure of file_size.
    const auto time = std::filesystem::last_write_time(path, e2);
    if (e1 || e2)
        return false;
    // Written only once both queries have succeeded; on failure the caller's stamp stays as it
    // was.
    stamp.size = static_cast<int64_t>(size);
    stamp.modified = static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
    return true;
}

QString CachePath(const QString& audioPath)
{
    const qsizetype slash = std::max(audioPath.lastIndexOf(QLatin1Char('/')), audioPath.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = audioPath.lastIndexOf(QLatin1Char('.'));
    // A missing character gives -1, so a name with neither separator nor dot falls through to the
    // append. "a.b/song" becomes "a.b/song.mpk". "song.wav" and "song.mp3" share "song.mpk", and
    // the stamp in the header tells whose it is.
    if (dot > slash)
        return audioPath.left(dot + 1) + QStringLiteral("mpk");
    return audioPath + QStringLiteral(".mpk");
}

int16_t SampleValue8(uint8_t sample)
{
    // 128 maps to 0 and 255 to 32767, but 0 gives about -33025, which is why the result is
    // clamped.
    const double v = (static_cast<int>(sample) - 128) / 127.0 * 32767.0;
    const long t = static_cast<long>(v); // toward zero
    return static_cast<int16_t>(std::clamp(t, -32768L, 32767L));
}

bool BuildPairs(IAudioSrc& source, int64_t totalFrames, std::vector<int16_t>& pairs, const ProgressFn& progress,
                const std::atomic<bool>* cancel, int64_t* decoded)
{
    // Cleared before the format check, so a refused source leaves no old pairs. After a cancel the
    // pairs gathered so far remain, and callers must go by the return value.
    pairs.clear();
    if (decoded)
        *decoded = 0;
    const int channels = source.GetChannels();
    const int bits = source.GetBits();
    const int rate = std::max(1, source.GetRate());
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2))
        return false;
    if (totalFrames > 0)
        pairs.reserve(static_cast<size_t>(std::min(PairCount(totalFrames) * 2, kMaxReservedValues)));
    if (progress && !progress(0))
        return false;
    int64_t read = 0;
    // Frames already seen of the group still open, 0 to 127, carried from block to block.
    int counted = 0;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        // Asks for one second of frames; the call puts the number delivered in its place.
        int frames = rate;
        const uint8_t* block = source.Read(&frames);
        // The end of the data is a success even when fewer frames came than totalFrames claims.
        if (!block || frames < 1)
            break;
        // only the last frame of every group of 128 is kept
        int next = kFramesPerPair - 1 - counted; // index in the block of the next group's last frame
        if (bits == 16) {
            const int16_t* s = reinterpret_cast<const int16_t*>(block);
            for (; next < frames; next += kFramesPerPair) {
                const int16_t* f = s + static_cast<ptrdiff_t>(next) * channels;
                pairs.push_back(f[0]);
                pairs.push_back(channels == 2 ? f[1] : f[0]);
            }
        } else {
            for (; next < frames; next += kFramesPerPair) {
                const uint8_t* f = block + static_cast<ptrdiff_t>(next) * channels;
                pairs.push_back(SampleValue8(f[0]));
                pairs.push_back(SampleValue8(channels == 2 ? f[1] : f[0]));
            }
        }
        // With blocks of 100 frames, the first keeps nothing and leaves 100; the second starts
        // with next = 27, which is frame 127 overall, and leaves 72.
        counted = (counted + frames) % kFramesPerPair;
        read += frames;
        if (decoded)
            *decoded = read;
        // Capped at 100 because the claimed length may be too short. Without a claimed length
        // progress isn't called here, and only the cancel flag can stop the loop.
        if (progress && totalFrames > 0 && !progress(static_cast<int>(std::min<int64_t>(read * 100 / totalFrames, 100))))
            return false;
    }
    // An incomplete last group is dropped: 300 frames give 2 pairs.
    return true;
}

bool ParseCache(const QByteArray& bytes, const SoundStamp& sound, std::vector<int16_t>& pairs, int64_t* frames)
{
    pairs.clear();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    // The size test must come first, since HeaderFrames reads the whole header.
    const int64_t built = bytes.size() >= kHeaderSize ? HeaderFrames(p, sound) : -1;
    if (built < 0 || bytes.size() != CacheLength(built))
        return false;
    pairs.resize(static_cast<size_t>(PairCount(built)) * 2);
    p += kHeaderSize;
    // The two bytes are joined low byte first and pass through uint16_t to regain the sign: FF FF
    // becomes -1.
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    if (frames)
        *frames = built;
    return true;
}

QByteArray SerializeCache(const SoundStamp& sound, int64_t frames, const std::vector<int16_t>& pairs)
{
    // The buffer may start uninitialized because the header fields fill its 28 bytes and the loop
    // the rest.
    QByteArray bytes(static_cast<qsizetype>(kHeaderSize + pairs.size() * 2), Qt::Uninitialized);
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    std::memcpy(p, kMagic, sizeof kMagic);
    PutInt64(p + 4, sound.size);
    PutInt64(p + 12, sound.modified);
    PutInt64(p + 20, frames);
    p += kHeaderSize;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto v = static_cast<uint16_t>(pairs[i]);
        p[2 * i] = static_cast<uint8_t>(v & 0xFF);
        p[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return bytes;
}

bool IsCacheFresh(const QString& cachePath, const QString& audioPath)
{
    std::error_code e1;
    std::error_code e2;
    const auto cacheTime = std::filesystem::last_write_time(FsPath(cachePath), e1);
    const auto audioTime = std::filesystem::last_write_time(FsPath(audioPath), e2);
    // Equal times count as stale, since a sound changed within the same clock tick couldn't be
    // told apart. A missing file sets its error code and also gives false.
    return !e1 && !e2 && cacheTime > audioTime;
}

bool ReadCache(const QString& cachePath, const QString& audioPath, std::vector<int16_t>& pairs, int64_t* frames)
{
    pairs.clear();
    SoundStamp sound;
    if (!StampOf(audioPath, sound) || !IsCacheFresh(cachePath, audioPath))
        return false;
    QFile file(cachePath);
    if (!QFileInfo(cachePath).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // The header first: nothing more is read from a file of another length.
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() != kHeaderSize)
        return false;
    const int64_t built = HeaderFrames(reinterpret_cast<const uint8_t*>(header.constData()), sound);
    // Comparing the real file size first means a huge frame count in the header can't cause a huge
    // read.
    if (built < 0 || file.size() != CacheLength(built))
        return false;
    // ParseCache checks the length again, so a file that shrank since the size test is refused.
    return ParseCache(header + file.read(CacheLength(built) - kHeaderSize), sound, pairs, frames);
}

bool WriteCache(const QString& cachePath, const SoundStamp& sound, int64_t frames, const std::vector<int16_t>& pairs)
{
    // Readers derive the length from the frame count, so a mismatch here would write a file they
    // reject.
    if (pairs.empty() || static_cast<int64_t>(pairs.size()) != PairCount(frames) * 2)
        return false;
    // written beside and renamed over, so that a reader never sees half a file
    QSaveFile file(cachePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = SerializeCache(sound, frames, pairs);
    // After a short write the temporary file is discarded and an earlier cache stays in place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace peaks
