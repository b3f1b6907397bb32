/*
 * Checks how CMpgEngine picks the engine behind it at each Encode. The external encoder runs when
 * the Encoder setting is 1 and the program named by TMpgEnc is found; otherwise the internal
 * CMcMpgEngine does the work. Format, size and rate are set on the facade before Encode, and the
 * output is read back to see that they reached the chosen engine.
 */
#include "output/MpgEngine.h"

#include "output/McMpgEngine.h"
#include "output/TMpgEngine.h"
#include "tests/output/Probe.h"
#include "tests/output/SyntheticSources.h"
#include "util/Settings.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MpgEngineFacade : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The external encoder is switched on but its path leads nowhere, so a test that changes
        // no setting gets the internal engine through the missing program.
        WriteSettingInt(QStringLiteral("Encoder"), 1);
        WriteSettingString(QStringLiteral("TMpgEnc"), m_dir.filePath(QStringLiteral("no-encoder")));
    }
    QByteArray Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toUtf8(); }

    QTemporaryDir m_dir;
};

TEST_F(MpgEngineFacade, WithoutAnExternalEncoderTheInternalPipelineRunsWithTheSettings)
{
    CMpgEngine e;
    // There is no inner engine before the first Encode and so no text, not even an empty one;
    // after an Encode the pointer is set.
    EXPECT_EQ(e.GetErrorText(), nullptr);
    e.SetFormat(CMpgEncodeEngine::kOutMpeg1Custom, CMpgEncodeEngine::kPal, 0);
    e.SetSize(320, 240);
    e.SetAudioRate(32000);
    synth::FrameSource video(320, 240, 25.0, 10);
    // The source runs at 44100 while 32000 is asked for, so the rate read back below must come
    // from the setting. Its 0.4 seconds match 10 frames at 25 per second.
    synth::ToneSource audio(0.4, 440.0, 44100);
    audio.Open();
    ASSERT_EQ(e.Encode(&video, &audio, nullptr, Path("web.mpg").constData(), nullptr), kEncodeDone)
        << e.GetErrorText();
    ASSERT_NE(dynamic_cast<CMcMpgEngine*>(e.GetInnerEngine()), nullptr);
    EXPECT_NE(e.GetErrorText(), nullptr);

    const probe::Result r = probe::Open(Path("web.mpg").toStdString());
    ASSERT_TRUE(r.ok);
    const probe::Stream* v = r.Find(AVMEDIA_TYPE_VIDEO);
    const probe::Stream* a = r.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codec, "mpeg1video");
    EXPECT_EQ(v->width, 320);
    EXPECT_EQ(v->height, 240);
    EXPECT_EQ(a->rate, 32000);
}

TEST_F(MpgEngineFacade, TheExternalEncoderIsChosenWhenFoundAndEachEncodeMakesANewEngine)
{
    synth::FrameSource video(352, 288, 25.0, 6);
    CMpgEngine e;
    e.SetFormat(CMpgEncodeEngine::kOutVcd, CMpgEncodeEngine::kPal, 0);
    e.SetNoMux(1);

    WriteSettingInt(QStringLiteral("Encoder"), 0);
    // The program exists this time, so the setting alone decides between the two encodes below.
    WriteSettingString(QStringLiteral("TMpgEnc"), QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) +
                                                      QStringLiteral("/../testplugins/fake_mpeg_encoder"));
    ASSERT_EQ(e.Encode(&video, nullptr, nullptr, Path("a.m1v").constData(), nullptr), kEncodeDone)
        << e.GetErrorText();
    EXPECT_NE(dynamic_cast<CMcMpgEngine*>(e.GetInnerEngine()), nullptr); // not chosen: setting off

    WriteSettingInt(QStringLiteral("Encoder"), 1);
    ASSERT_EQ(e.Encode(&video, nullptr, nullptr, Path("b.m1v").constData(), nullptr), kEncodeDone)
        << e.GetErrorText();
    // The same facade object gave the internal engine a moment ago, so the choice is made anew at
    // each Encode and the format set once at the top still holds.
    EXPECT_NE(dynamic_cast<CTMpgEngine*>(e.GetInnerEngine()), nullptr);
    const probe::Frames frames = probe::DecodeVideo(Path("b.m1v").toStdString());
    EXPECT_EQ(frames.numbers, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(frames.width, 352);
}

} // namespace
