/*
 * Puts generated sources behind the audio converter and compares what it delivers with ideal,
 * reference or hand-computed samples. A converter is given a source, opened and then read; Read
 * takes the wanted number of frames through a pointer and puts the number delivered, or a failure
 * code, in the same place. The converter gets only a pointer to its source, so each source is
 * declared before it and outlives it. Counts are in frames, while the 16-bit sample vectors hold
 * two entries per stereo frame.
 */
#include "media/AudioConvert.h"

#include "AudioTestSources.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace audiotest;

TEST(AudioConvert, FilterTableFollowsItsRule)
{
    const auto& t = ResampleFilterTable();
    const int16_t head[] = {32767, 32766, 32764, 32760, 32755, 32749, 32741, 32731, 32721, 32708};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(t[i], head[i]) << i;
    // Sign changes about every 256 / 0.9 points.
    std::vector<int> changes;
    for (int i = 1; i < 1536; ++i)
        if ((t[i - 1] > 0) != (t[i] > 0) && t[i] != 0)
            changes.push_back(i);
    // Asserted because the three entries are indexed below.
    ASSERT_GE(changes.size(), 3u);
    // Multiples of 256 / 0.9 = 284.4, with one point of slack because a crossing is found at a
    // whole index.
    EXPECT_NEAR(changes[0], 284.4, 1.0);
    EXPECT_NEAR(changes[1], 568.9, 1.0);
    EXPECT_NEAR(changes[2], 853.3, 1.0);
}

TEST(AudioConvert, ReadsATenthAheadAndCarriesTheRest)
{
    GenSource src(48000, 2, 16, 48000 * 10, Counter());
    CAudioConvert conv(44100, 2, 16);
    conv.SetSource(&src);
    ASSERT_EQ(conv.Open(), 1);
    conv.Seek(0, 0);
    int n = 4410;
    ASSERT_NE(conv.Read(&n), nullptr);
    EXPECT_EQ(n, 4410);
    n = 4410;
    ASSERT_NE(conv.Read(&n), nullptr);
    EXPECT_EQ(n, 4410);
    ASSERT_EQ(src.requests.size(), 2u);
    // 4410 frames at 44100 Hz need 4410 * 48000 / 44100 = 4800 source frames, and a tenth more
    // makes 5280.
    EXPECT_EQ(src.requests[0], 5280);
    EXPECT_EQ(src.requests[1], 4800); // 5280 wanted, 480 carried
    // Length and position are in output frames: 480000 source frames become 441000, and output
    // frame 44100 lies at source frame 48000.
    EXPECT_EQ(conv.GetLength(), 441000);
    EXPECT_EQ(conv.Seek(44100, 0), 44100);
    EXPECT_EQ(src.GetPosition(), 48000);
}

TEST(AudioConvert, MatchingFormatPassesTheBlockThrough)
{
    GenSource src(44100, 2, 16, 1000, Counter());
    CAudioConvert conv(44100, 2, 16);
    conv.SetSource(&src);
    ASSERT_EQ(conv.Open(), 1);
    int n = 100;
    const uint8_t* p = conv.Read(&n);
    // The very pointer of the source's block, so nothing was copied or converted.
    EXPECT_EQ(p, src.LastBlock());
    EXPECT_EQ(n, 100);
}

TEST(AudioConvert, MonoBecomesStereoWithEqualChannels)
{
    GenSource src(22050, 1, 16, 22050, Sine(440, 22050, 12000));
    CAudioConvert conv(44100, 2, 16);
    conv.SetSource(&src);
    ASSERT_EQ(conv.Open(), 1);
    const std::vector<int16_t> out = ReadAll16(conv, 1000);
    ASSERT_NEAR(static_cast<double>(out.size()) / 2, 44100.0, 2.0);
    for (size_t i = 0; i + 1 < out.size(); i += 2)
        ASSERT_EQ(out[i], out[i + 1]) << i;
    // The tone keeps its pitch: compare with the ideal sine at the converter's level.
    const double level = 12000.0 * 12471.0 / 14744.0;
    // Checks begin after 100 frames and stop short of the 44100, keeping clear of the ends, where
    // the filter lacks neighbours on one side.
    for (size_t j = 100; j < 40000; j += 37) {
        const double ideal = level * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(j) / 44100.0);
        ASSERT_NEAR(out[2 * j], ideal, 0.03 * 12000) << j;
    }
}

// A tone converted in small blocks is the same as the tone converted at once: block joins
// leave no seams.
TEST(AudioConvert, BlockJoinsLeaveNoSeams)
{
    struct Case { int srcRate, dstRate, block; };
    // A block of 7 output frames needs about 7.6 source frames, so the fraction has to be carried
    // from read to read; the last case lowers the rate instead.
    const Case cases[] = {{48000, 44100, 1000}, {48000, 44100, 7}, {22050, 44100, 333}, {44100, 8000, 250}};
    for (const Case& c : cases) {
        // Reading uses a source up, so each converter gets a fresh one with the same tone.
        auto tone = [&] { return GenSource(c.srcRate, 2, 16, c.srcRate, Sine(1000, c.srcRate, 15000)); };
        GenSource whole = tone();
        CAudioConvert once(c.dstRate, 2, 16);
        once.SetSource(&whole);
        ASSERT_EQ(once.Open(), 1);
        // The block is larger than the whole second of output, so this reference has no joins.
        const std::vector<int16_t> reference = ReadAll16(once, 1 << 20);

        GenSource pieces = tone();
        CAudioConvert blocks(c.dstRate, 2, 16);
        blocks.SetSource(&pieces);
        ASSERT_EQ(blocks.Open(), 1);
        const std::vector<int16_t> joined = ReadAll16(blocks, c.block);

        ASSERT_EQ(joined.size(), reference.size()) << c.srcRate << "->" << c.dstRate;
        EXPECT_EQ(static_cast<int64_t>(joined.size()) / 2, blocks.GetLength());
        int worst = 0;
        for (size_t i = 0; i < joined.size(); ++i)
            worst = std::max(worst, std::abs(joined[i] - reference[i]));
        // Zero tolerance: the joined samples must be identical, not just close.
        EXPECT_LE(worst, 0) << c.srcRate << "->" << c.dstRate << " block " << c.block;
    }
}

TEST(AudioConvert, SeekKeepsHistoryOnlyWhereReadingStands)
{
    GenSource src(48000, 2, 16, 48000, Sine(1000, 48000, 15000));
    CAudioConvert conv(44100, 2, 16);
    conv.SetSource(&src);
    ASSERT_EQ(conv.Open(), 1);
    conv.Seek(0, 0);
    std::vector<int16_t> first = ReadAll16(conv, 500, 4410);
    // Seeking to the current position must not clear the filter's history, or the samples after
    // the join would differ from the uninterrupted read below.
    EXPECT_EQ(conv.Seek(4410, 0), 4410); // where reading stands: the stream goes on
    const std::vector<int16_t> more = ReadAll16(conv, 500, 4410);
    first.insert(first.end(), more.begin(), more.end());

    GenSource again(48000, 2, 16, 48000, Sine(1000, 48000, 15000));
    CAudioConvert ref(44100, 2, 16);
    ref.SetSource(&again);
    ASSERT_EQ(ref.Open(), 1);
    EXPECT_EQ(first, ReadAll16(ref, 8820, 8820));
}

TEST(AudioConvert, EightBitGoesThroughTheLibrary)
{
    // Unsigned 8-bit sound rests at 128, so 228 is +100, which becomes 100 * 256 = 25600 in 16
    // bits.
    GenSource byte(22050, 1, 8, 22050, Constant(228)); // +100 around 128
    CAudioConvert conv(44100, 2, 16);
    conv.SetSource(&byte);
    ASSERT_EQ(conv.Open(), 1);
    const std::vector<int16_t> out = ReadAll16(conv, 1000);
    EXPECT_NEAR(static_cast<double>(out.size()) / 2, 44100.0, 64.0);
    // Skips 200 samples at both ends; the odd step visits both channels in turn.
    for (size_t i = 200; i + 200 < out.size(); i += 101)
        ASSERT_NEAR(out[i], 100 * 256, 300) << i;

    GenSource wide(44100, 2, 16, 44100, Constant(-12800));
    CAudioConvert to8(44100, 1, 8);
    to8.SetSource(&wide);
    ASSERT_EQ(to8.Open(), 1);
    int n = 1000;
    const uint8_t* p = to8.Read(&n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 1000);
    // -12800 / 256 = -50, so the byte is 78. With one 8-bit channel the index is also the frame
    // number.
    EXPECT_EQ(p[500], 128 - 50);
}

TEST(AudioConvert, FailuresEndTheSound)
{
    GenSource src(44100, 2, 16, 44100, Counter());
    CAudioConvert tiny(100, 2, 16); // a factor beyond the filter's reach
    tiny.SetSource(&src);
    // Opening succeeds even at a factor of 441; the failure appears only on reading, as null with
    // a count of -1.
    ASSERT_EQ(tiny.Open(), 1);
    int n = 10;
    EXPECT_EQ(tiny.Read(&n), nullptr);
    EXPECT_EQ(n, -1);

    GenSource empty(48000, 2, 16, 0, Counter());
    CAudioConvert conv(44100, 2, 16);
    conv.SetSource(&empty);
    ASSERT_EQ(conv.Open(), 1);
    n = 10;
    EXPECT_EQ(conv.Read(&n), nullptr);
    // A source with no frames is an ordinary end of sound, told from an error by a count of 0.
    EXPECT_EQ(n, 0);

    // Without a source, reading gives null even before Open, and Open itself reports failure.
    CAudioConvert none(44100, 2, 16);
    n = 10;
    EXPECT_EQ(none.Read(&n), nullptr);
    EXPECT_EQ(none.Open(), 0);
}
