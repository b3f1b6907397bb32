#include "media/PeakCache.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace peaks {

namespace {

// Values reserved ahead of the build: a length claimed by the file is not trusted, so the
// pairs grow with what is decoded beyond this (an hour of CD sound).
constexpr int64_t kMaxReservedValues = int64_t(44100) * 3600 / kFramesPerPair * 2;

} // namespace

QString CachePath(const QString& audioPath)
{
    const qsizetype slash = std::max(audioPath.lastIndexOf(QLatin1Char('/')), audioPath.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = audioPath.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return audioPath.left(dot + 1) + QStringLiteral("mpk");
    return audioPath + QStringLiteral(".mpk");
}

int16_t SampleValue8(uint8_t sample)
{
    const double v = (static_cast<int>(sample) - 128) / 127.0 * 32767.0;
    const long t = static_cast<long>(v); // toward zero
    return static_cast<int16_t>(std::clamp(t, -32768L, 32767L));
}

bool BuildPairs(IAudioSrc& source, int64_t totalFrames, std::vector<int16_t>& pairs, const ProgressFn& progress,
                const std::atomic<bool>* cancel)
{
    pairs.clear();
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
    int counted = 0;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        int frames = rate;
        const uint8_t* block = source.Read(&frames);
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
        counted = (counted + frames) % kFramesPerPair;
        read += frames;
        if (progress && totalFrames > 0 && !progress(static_cast<int>(std::min<int64_t>(read * 100 / totalFrames, 100))))
            return false;
    }
    return true;
}

bool ParseCache(const QByteArray& bytes, int64_t expectedPairs, std::vector<int16_t>& pairs)
{
    pairs.clear();
    if (expectedPairs <= 0 || bytes.size() != expectedPairs * 4)
        return false;
    pairs.resize(static_cast<size_t>(expectedPairs) * 2);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    return true;
}

QByteArray SerializeCache(const std::vector<int16_t>& pairs)
{
    QByteArray bytes(static_cast<qsizetype>(pairs.size() * 2), Qt::Uninitialized);
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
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
    const auto cacheTime = std::filesystem::last_write_time(std::filesystem::path(cachePath.toStdString()), e1);
    const auto audioTime = std::filesystem::last_write_time(std::filesystem::path(audioPath.toStdString()), e2);
    return !e1 && !e2 && cacheTime > audioTime;
}

bool ReadCache(const QString& cachePath, const QString& audioPath, int64_t expectedPairs, std::vector<int16_t>& pairs)
{
    pairs.clear();
    if (expectedPairs <= 0 || !IsCacheFresh(cachePath, audioPath))
        return false;
    QFile file(cachePath);
    if (!QFileInfo(cachePath).isFile() || !file.open(QIODevice::ReadOnly) || file.size() != expectedPairs * 4)
        return false;
    return ParseCache(file.read(expectedPairs * 4), expectedPairs, pairs);
}

bool WriteCache(const QString& cachePath, const std::vector<int16_t>& pairs)
{
    if (pairs.empty())
        return false;
    // written beside and renamed over, so that a reader never sees half a file
    QSaveFile file(cachePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = SerializeCache(pairs);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace peaks
