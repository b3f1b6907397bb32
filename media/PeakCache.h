#pragma once
// The peak cache of a sound file: one (left, right) pair of 16-bit values for every 128
// sample frames, taken from the group's last frame, kept in a file beside the sound file
// with the extension "mpk". The cache lies beside the user's media and is read as outside
// data. It says what it was made from, and is used only for that:
//
//   offset  size  little-endian
//   0       4     "QPK1"
//   4       8     int64  size of the sound file the pairs were built from (bytes)
//   12      8     int64  its last-write time (nanoseconds of the file clock)
//   20      8     int64  frames decoded into the pairs
//   28      4n    n = frames / 128 pairs of int16 (left, right)
//
// A cache is taken when the sound file is that file (same size and time), the cache was
// written strictly later than the sound file, and its length is exactly the one its frame
// count gives. Anything else (a cache of the older form without a header, of another file,
// damaged) is rebuilt.

#include "media/AudioSrc.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace peaks {

inline constexpr int kFramesPerPair = 128;

// The sound path with the extension of its file name replaced by "mpk" (a file name
// without a '.' gets ".mpk" appended; dots in folder names are not extensions).
QString CachePath(const QString& audioPath);

// Pairs a clip of that many frames has (complete groups of 128 frames only).
inline int64_t PairCount(int64_t frames) { return frames > 0 ? frames / kFramesPerPair : 0; }

// The pair value of one sample: 16-bit samples as they are, 8-bit unsigned ones scaled
// as (b - 128) / 127 x 32767, truncated toward zero and limited to the int16 range.
int16_t SampleValue8(uint8_t sample);

inline constexpr int kHeaderSize = 28;

// Which sound file a cache was built from.
struct SoundStamp {
    int64_t size = -1;
    int64_t modified = 0;
};
inline bool operator==(const SoundStamp& a, const SoundStamp& b)
{
    return a.size == b.size && a.modified == b.modified;
}
// The stamp of a regular file; false when it cannot be read.
bool StampOf(const QString& audioPath, SoundStamp& stamp);

// Reads the open source to its end into pairs (left, right interleaved); mono sources give
// equal left and right values. The pairs are what was decoded (its frame count goes to
// `decoded` when given): totalFrames (the length the file claims) only sets the progress
// and a bounded first reservation. progress(percent) is called after each block of about a
// second; it returns false to cancel, as does a set cancel flag. False when cancelled, when
// the source's sample width is not 8 or 16 bits, or its channel count not 1 or 2.
using ProgressFn = std::function<bool(int percent)>;
bool BuildPairs(IAudioSrc& source, int64_t totalFrames, std::vector<int16_t>& pairs, const ProgressFn& progress,
                const std::atomic<bool>* cancel = nullptr, int64_t* decoded = nullptr);

// The pairs of cache bytes made from the sound of that stamp, with the frame count they were
// built from; false otherwise (another sound, no pair, any other length), with `pairs`
// emptied.
bool ParseCache(const QByteArray& bytes, const SoundStamp& sound, std::vector<int16_t>& pairs,
                int64_t* frames = nullptr);
// The bytes of a cache file for the pairs built from that many frames of the sound.
QByteArray SerializeCache(const SoundStamp& sound, int64_t frames, const std::vector<int16_t>& pairs);

// Whether the cache file may be used for the sound file: both exist and the cache was
// written strictly later than the sound file.
bool IsCacheFresh(const QString& cachePath, const QString& audioPath);
// Reads a fresh cache file made from the sound file as it is now; false when it is missing,
// stale, unreadable, of another sound or damaged.
bool ReadCache(const QString& cachePath, const QString& audioPath, std::vector<int16_t>& pairs,
               int64_t* frames = nullptr);
// Writes the cache file (replacing it) for the pairs built from that many frames of the
// sound of the stamp; a partial file is removed. False when it cannot be written (a
// read-only folder, for example) or there is no pair.
bool WriteCache(const QString& cachePath, const SoundStamp& sound, int64_t frames,
                const std::vector<int16_t>& pairs);

} // namespace peaks
