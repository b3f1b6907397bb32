#pragma once
// The peak cache of a sound file: one (left, right) pair of 16-bit values for every 128
// sample frames, taken from the group's last frame, kept in a file beside the sound file
// with the extension "mpk" (little-endian int16 pairs, no header). The cache lies beside
// the user's media and is read as outside data: it is used only when its length is exactly
// the length the sound file's frame count gives, and when it is newer than the sound file.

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

// Reads the open source to its end into pairs (left, right interleaved); mono sources give
// equal left and right values. The pairs are what was decoded: totalFrames (the length the
// file claims) only sets the progress and a bounded first reservation. progress(percent) is called after each block of about a
// second; it returns false to cancel, as does a set cancel flag. False when cancelled, when
// the source's sample width is not 8 or 16 bits, or its channel count not 1 or 2.
using ProgressFn = std::function<bool(int percent)>;
bool BuildPairs(IAudioSrc& source, int64_t totalFrames, std::vector<int16_t>& pairs, const ProgressFn& progress,
                const std::atomic<bool>* cancel = nullptr);

// The pairs of cache bytes when they are exactly `expectedPairs` records long (and not
// empty); false otherwise, with `pairs` emptied.
bool ParseCache(const QByteArray& bytes, int64_t expectedPairs, std::vector<int16_t>& pairs);
// The bytes of a cache file for the pairs.
QByteArray SerializeCache(const std::vector<int16_t>& pairs);

// Whether the cache file may be used for the sound file: both exist and the cache was
// written strictly later than the sound file.
bool IsCacheFresh(const QString& cachePath, const QString& audioPath);
// Reads a fresh cache file of the expected length; false when it is missing, stale,
// unreadable or of any other length.
bool ReadCache(const QString& cachePath, const QString& audioPath, int64_t expectedPairs,
               std::vector<int16_t>& pairs);
// Writes the cache file (replacing it); a partial file is removed. False when it cannot be
// written (a read-only folder, for example).
bool WriteCache(const QString& cachePath, const std::vector<int16_t>& pairs);

} // namespace peaks
