/*
 * Checks how decoded audio is reduced to pairs of 16-bit values, one pair per 128 frames, and how
 * those pairs are stored and recognised again. GenSource makes samples from a function of frame
 * and channel, so the expected values can be computed without audio files. A source is opened
 * before BuildPairs reads it. The serialised bytes carry a stamp of the sound and its frame count,
 * and ParseCache must match both before it hands the pairs back.
 */
#include "media/PeakCache.h"
#include "tests/media/AudioTestSources.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using audiotest::GenSource;

TEST(PeakCache, CachePathReplacesTheFileNamesExtensionOnly)
{
    struct Case {
        const char* audio;
        const char* cache;
    };
    // Only a dot after the last slash or backslash starts an extension, so the dots in "a.b" and
    // "m.x" stay and .mpk is appended. A trailing dot counts as an empty extension and is
    // replaced.
    for (const Case c : {Case{"/m/song.mp3", "/m/song.mpk"}, Case{"/m/song.backup.wav", "/m/song.backup.mpk"},
                         Case{"/m/a.b/song", "/m/a.b/song.mpk"}, Case{"/m/song.", "/m/song.mpk"},
                         Case{"song", "song.mpk"}, Case{"C:\\m.x\\song", "C:\\m.x\\song.mpk"}})
        EXPECT_EQ(peaks::CachePath(QString::fromUtf8(c.audio)), QString::fromUtf8(c.cache)) << c.audio;
}

TEST(PeakCache, EightBitSamplesAreScaledTowardZero)
{
    struct Case {
        int in;
        int out;
    };
    // Expected values are (in - 128) * 32767 / 127. 129 gives 258.007, hence 258, and 127 gives
    // -258, where rounding down would give -259. 0 would give about -33025, which doesn't fit 16
    // bits, so the lowest value -32768 is expected.
    for (const Case c : {Case{128, 0}, Case{255, 32767}, Case{1, -32767}, Case{0, -32768}, Case{129, 258}, Case{127, -258}})
        EXPECT_EQ(peaks::SampleValue8(static_cast<uint8_t>(c.in)), c.out) << c.in;
}

// Each pair is the last frame of its group of 128; a trailing part group gives none.
TEST(PeakCache, PairsAreTheLastFrameOfEveryGroup)
{
    struct Case {
        int channels;
        int bits;
        int64_t frames;
        int rate;
    };
    for (const Case c : {Case{2, 16, 128 * 10, 8000}, Case{1, 16, 128 * 10 + 127, 8000}, Case{2, 8, 128 * 3, 1000},
                         Case{1, 8, 128 * 700 + 5, 22050}, Case{2, 16, 127, 8000}}) {
        // The values stay within -30000 to 29999. The step of 1000 between channels makes swapped
        // channels show, and 8-bit samples are moved to unsigned form around 128.
        auto gen = [&](int64_t frame, int channel) {
            const int v = static_cast<int>((frame * 37 + channel * 1000) % 60000) - 30000;
            return c.bits == 16 ? v : (v >> 8) + 128;
        };
        GenSource src(c.rate, c.channels, c.bits, c.frames, gen);
        ASSERT_TRUE(src.Open());
        std::vector<int16_t> pairs;
        ASSERT_TRUE(peaks::BuildPairs(src, c.frames, pairs, nullptr));
        ASSERT_EQ(static_cast<int64_t>(pairs.size()), peaks::PairCount(c.frames) * 2) << c.frames;
        for (size_t k = 0; k < pairs.size() / 2; ++k) {
            // Pair 0 comes from frame 127, pair 1 from frame 255. With 127 frames in all there is
            // no pair and the loop doesn't run.
            const int64_t frame = static_cast<int64_t>(k) * 128 + 127;
            for (int ch = 0; ch < 2; ++ch) {
                // A mono source fills both values of a pair from its single channel.
                const int raw = gen(frame, c.channels == 2 ? ch : 0);
                const int want = c.bits == 16 ? raw : peaks::SampleValue8(static_cast<uint8_t>(raw));
                ASSERT_EQ(pairs[2 * k + ch], want) << "pair " << k << " channel " << ch;
            }
        }
    }
}

TEST(PeakCache, UnsupportedFormatsAndCancelFail)
{
    std::vector<int16_t> pairs;
    GenSource six(8000, 6, 16, 4096, [](int64_t, int) { return 0; });
    ASSERT_TRUE(six.Open());
    EXPECT_FALSE(peaks::BuildPairs(six, 4096, pairs, nullptr));
    GenSource wide(8000, 2, 24, 4096, [](int64_t, int) { return 0; });
    ASSERT_TRUE(wide.Open());
    EXPECT_FALSE(peaks::BuildPairs(wide, 4096, pairs, nullptr));

    GenSource tone(8000, 2, 16, 8000 * 5, [](int64_t f, int) { return static_cast<int>(f % 100); });
    ASSERT_TRUE(tone.Open());
    int calls = 0;
    // The third call returns false, and the count of 3 shows that the build stops there without
    // asking again.
    EXPECT_FALSE(peaks::BuildPairs(tone, 8000 * 5, pairs, [&](int percent) { return ++calls < 3 && percent < 100; }));
    EXPECT_EQ(calls, 3);
    std::atomic<bool> cancel{true};
    ASSERT_TRUE(tone.Open());
    // The flag is already set when the build starts, and with no progress callback it alone has to
    // end it.
    EXPECT_FALSE(peaks::BuildPairs(tone, 8000 * 5, pairs, nullptr, &cancel));
}

// A file may claim any length: the pairs are what is decoded (and the frames decoded are
// told), and what is set aside for them before does not follow the claim.
TEST(PeakCache, ClaimedLengthOnlyGuidesTheBuild)
{
    GenSource src(44100, 2, 16, 128 * 40, [](int64_t f, int) { return static_cast<int>(f % 1000); });
    ASSERT_TRUE(src.Open());
    std::vector<int16_t> pairs;
    std::vector<int> reports;
    int64_t decoded = -1;
    ASSERT_TRUE(peaks::BuildPairs(
        src, int64_t(10'000'000'000'000), pairs,
        [&](int p) {
            reports.push_back(p);
            return true;
        },
        nullptr, &decoded));
    EXPECT_EQ(pairs.size(), 80u);
    EXPECT_EQ(decoded, 128 * 40);
    // Following the claim would mean about 78 billion pairs, while 5120 frames really decode to 40
    // pairs, or 80 values.
    EXPECT_LT(pairs.capacity(), size_t(1) << 28);
    // Progress is measured against the claimed length, so 5120 frames out of ten million million
    // still report 0 percent.
    EXPECT_EQ(reports.back(), 0);
}

// A cache names the sound it was built from and the frames decoded into it; only the bytes
// of exactly that sound and length are taken.
TEST(PeakCache, ParseTakesOnlyTheCacheOfThatSoundAndLength)
{
    const peaks::SoundStamp sound{5000, 0x0102030405060708};
    const std::vector<int16_t> pairs{1, -1, 32767, -32768, 258, -258};
    const QByteArray bytes = peaks::SerializeCache(sound, 3 * 128 + 127, pairs);
    // After the four magic bytes come the size, the modified stamp and the frame count, each 8
    // bytes with the lowest byte first: 5000 is 0x1388 and 511 is 0x01ff. The samples follow as
    // 16-bit values in the same order, so 258 is 02 01.
    EXPECT_EQ(bytes, QByteArray("QPK1") + QByteArray::fromHex("8813000000000000" "0807060504030201" "ff01000000000000"
                                                              "0100ffffff7f00800201fefe"));
    std::vector<int16_t> back;
    int64_t frames = 0;
    EXPECT_TRUE(peaks::ParseCache(bytes, sound, back, &frames));
    EXPECT_EQ(back, pairs);
    EXPECT_EQ(frames, 3 * 128 + 127);
    QByteArray otherMagic = bytes;
    otherMagic[3] = '2';
    const QByteArray headerless = bytes.mid(peaks::kHeaderSize);
    // Cutting one byte leaves half a sample, but cutting four removes a whole pair, which only the
    // frame count can reveal. The last entry agrees with itself, 127 frames and no pairs, and is
    // still refused.
    for (const QByteArray& bad : {bytes.left(bytes.size() - 1), bytes.left(bytes.size() - 4), bytes + QByteArray(1, 'x'),
                                  bytes + bytes.mid(peaks::kHeaderSize), bytes.left(peaks::kHeaderSize), otherMagic,
                                  headerless, QByteArray(),
                                  peaks::SerializeCache(sound, 4 * 128, pairs),   // claims another length
                                  peaks::SerializeCache(sound, -3 * 128, pairs),  // no frame at all
                                  peaks::SerializeCache(sound, 127, {})}) {
        EXPECT_FALSE(peaks::ParseCache(bad, sound, back)) << bad.toHex().toStdString();
        // On the first pass the vector still holds the pairs parsed above, so this shows that a
        // refused parse empties it.
        EXPECT_TRUE(back.empty());
    }
    // Each stamp differs in one field only, so either mismatch alone must be enough to refuse the
    // cache.
    for (const peaks::SoundStamp other : {peaks::SoundStamp{5001, sound.modified}, peaks::SoundStamp{5000, 1}})
        EXPECT_FALSE(peaks::ParseCache(bytes, other, back)) << other.size << " " << other.modified;
}
