/*
 * Checks the parts of the engine and source interfaces that need no real encoding. One group of
 * tests drives the setters of CMpgEncodeEngine and reads the values back through its getters, the
 * other looks at what IVideoSrc does by itself when a source overrides neither Open nor
 * GetDuration. Two tiny subclasses supply the remaining methods with fixed answers. The last test
 * reads a synthetic frame in both row orders through FrameTopRow.
 */
#include "output/EncodeEngine.h"

#include "tests/output/SyntheticSources.h"

#include <gtest/gtest.h>

namespace {

// An engine that only keeps the settings.
class SettingsOnly : public CMpgEncodeEngine {
public:
    int Encode(IVideoSrc*, IAudioSrc*, ISubpicSrc*, const char*, IProgress*) override { return kEncodeFailed; }
    const char* GetErrorText() override { return nullptr; }
};

// A source that leaves Open and GetDuration to the base.
class Minimal : public IVideoSrc {
public:
    Minimal(double fps, int count) : m_fps(fps), m_count(count) {}
    double GetFrameRate() override { return m_fps; }
    void GetSize(int* w, int* h) override { *w = *h = 0; }
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return m_count; }
    const uint8_t* GetFrame(int, int*) override { return nullptr; }

private:
    double m_fps;
    int m_count;
};

TEST(MpgEncodeEngine, DefaultsAndSetters)
{
    SettingsOnly e;
    EXPECT_EQ(e.GetOutputType(), 0);
    EXPECT_EQ(e.GetTvSystem(), 0);
    EXPECT_EQ(e.GetAudioKind(), 0);
    EXPECT_EQ(e.GetWide(), 0);
    EXPECT_EQ(e.GetMux(), 1);
    EXPECT_EQ(e.GetQuality(), -1);
    EXPECT_EQ(e.GetAudioRate(), 44100);

    e.SetFormat(3, 1, 1);
    e.SetSize(640, 360);
    e.SetAudioRate(32000);
    e.SetAudioKind(1);
    EXPECT_EQ(e.GetOutputType(), 3);
    EXPECT_EQ(e.GetTvSystem(), 1);
    EXPECT_EQ(e.GetWide(), 1);
    EXPECT_EQ(e.GetWidth(), 640);
    EXPECT_EQ(e.GetHeight(), 360);
    EXPECT_EQ(e.GetAudioRate(), 32000);
    EXPECT_EQ(e.GetAudioKind(), 1);

    // The setter has the opposite sense of the getter, and any nonzero value counts as "no mux": 1
    // and 7 both read back as 0.
    e.SetNoMux(1);
    EXPECT_EQ(e.GetMux(), 0);
    e.SetNoMux(0);
    EXPECT_EQ(e.GetMux(), 1);
    e.SetNoMux(7);
    EXPECT_EQ(e.GetMux(), 0);
}

TEST(MpgEncodeEngine, QualityIsCappedAt31)
{
    // Only the upper end is limited: 40 becomes 31, while -5 and the default -1 are stored as
    // given.
    const struct {
        int in, stored;
    } cases[] = {{40, 31}, {31, 31}, {0, 0}, {-1, -1}, {-5, -5}};
    for (const auto& c : cases) {
        SettingsOnly e;
        e.SetQuality(c.in);
        EXPECT_EQ(e.GetQuality(), c.stored) << c.in;
    }
}

TEST(VideoSrc, BaseOpenAcceptsAnythingAndDurationIsCountOverRate)
{
    Minimal src(25.0, 250);
    const int size[2] = {123, 45};
    EXPECT_EQ(src.Open(size, 1.0, 12.5, 0xFF, nullptr), 1);
    EXPECT_DOUBLE_EQ(src.GetDuration(), 10.0);
    Minimal ntsc(29.97, 2997);
    EXPECT_DOUBLE_EQ(ntsc.GetDuration(), 100.0);
    // The count is read as unsigned: a negative count is a very long source, not negative.
    Minimal odd(1.0, -1);
    // -1 read as 32 unsigned bits is 4294967295, here divided by a rate of 1.0.
    EXPECT_DOUBLE_EQ(odd.GetDuration(), 4294967295.0);
}

TEST(VideoSrc, TopRowOfBottomUpAndTopDownBlocks)
{
    for (const bool bottomUp : {true, false}) {
        synth::FrameSource src(32, 8, 25.0, 3, 32, bottomUp);
        int stride = 0;
        const uint8_t* p = src.GetFrame(2, &stride);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(stride < 0, bottomUp);
        // From the top row, adding the signed stride moves one row down the picture in either
        // layout, so the loop needs no case for bottom-up blocks.
        const uint8_t* row = FrameTopRow(p, stride, 8);
        for (int y = 0; y < 8; ++y, row += stride) {
            for (int x = 0; x < 32; x += 7)
                EXPECT_EQ(row[x * 4], synth::PixelValue(2, x, y, 32, 8)) << bottomUp << " y " << y << " x " << x;
        }
        EXPECT_EQ(synth::FrameNumberOfRow(FrameTopRow(p, stride, 8), 32, 4), 2);
    }
}

} // namespace
