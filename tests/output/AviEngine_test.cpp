/*
 * Encodes synthetic pictures and tones to small AVI files in a temporary folder, then opens those
 * files again to check codecs, frame order, sound length and pixel aspect. Codecs, formats and
 * aspect are set on the engine first, and Encode then pulls from the sources and reports progress
 * to a sink. Other tests check the frame and percent arithmetic, cancelled and failed runs, and
 * the choice of codecs by preference list, setting or dialog. The setting and the installed dialog
 * outlive an engine, so the tests that change them put them back.
 */
#include "output/AviEngine.h"
#include "output/Mcl.h"

#include "tests/output/ProgressSink.h"
#include "tests/output/Probe.h"
#include "tests/output/SyntheticSources.h"
#include "util/AsyncThread.h"
#include "util/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testsink::Sink;

// The engine and FFmpeg take paths as plain bytes, hence encodeName for the folder.
std::string Path(const QTemporaryDir& dir, const char* name)
{
    return QFile::encodeName(dir.path()).toStdString() + "/" + name;
}

// Gives the codec tag stored in the file for the last stream of the type, or 0 when the file does
// not open or has no such stream. Opening alone is enough, since the tag stands in the AVI header.
uint32_t StreamTag(const std::string& path, AVMediaType type)
{
    // Must start out null: avformat_open_input then allocates the context itself, and frees it
    // again on failure, so the early return leaks nothing.
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    uint32_t tag = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == type)
            tag = fmt->streams[i]->codecpar->codec_tag;
    avformat_close_input(&fmt);
    return tag;
}

TEST(AviEngine, FrameMapping)
{
    // The source frame is picture * source rate / library rate, rounded down: 7 * 25 / 50 = 3.5
    // gives 3, and 10 * 29.97 / 25 = 11.988 gives 11.
    const struct {
        int picture;
        double source, library;
        int frame;
    } cases[] = {{0, 25, 25, 0}, {7, 25, 25, 7}, {7, 25, 50, 3}, {8, 25, 50, 4}, {3, 50, 25, 6}, {10, 29.97, 25, 11}};
    for (const auto& c : cases)
        EXPECT_EQ(CAviEngine::SourceFrame(c.picture, c.source, c.library), c.frame) << c.picture;
    // Progress is measured against the last frame's index, not the count: frame 5 of 11 is 5 / 10,
    // or 50. A single frame would make that 0 / 0 and has to count as 100.
    EXPECT_EQ(CAviEngine::Percent(0, 25, 25, 1), 100);
    EXPECT_EQ(CAviEngine::Percent(5, 25, 25, 11), 50);
    EXPECT_EQ(CAviEngine::Percent(10, 25, 25, 11), 100);
}

TEST(AviEngine, WritesXvidWithMpegAudio)
{
    QTemporaryDir dir;
    const std::string out = Path(dir, "web.avi");
    // 50 frames at 25 per second last 2 s, the same as the tone, so neither stream outruns the
    // other.
    synth::FrameSource video(320, 240, 25.0, 50, 24);
    synth::ToneSource audio(2.0);
    CAviEngine engine;
    ASSERT_EQ(engine.SetVideoCodec("XVID"), 1);
    ASSERT_EQ(engine.SetAudioCodec(0x50), 1);
    engine.SetVideoFormat(320, 240, 24, 25.0);
    engine.SetAudioFormat(22050, 2, 16);
    Sink sink;
    ASSERT_EQ(engine.Encode(&video, &audio, nullptr, out.c_str(), &sink), kEncodeDone) << engine.GetErrorText();
    EXPECT_STREQ(engine.GetErrorText(), "");
    EXPECT_EQ(sink.calls.back(), 100);
    EXPECT_EQ(sink.calls.front(), 0);

    const probe::Result r = probe::Open(out);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.format, "avi");
    const probe::Stream* v = r.Find(AVMEDIA_TYPE_VIDEO);
    const probe::Stream* a = r.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(v->codec, "mpeg4");
    EXPECT_EQ(StreamTag(out, AVMEDIA_TYPE_VIDEO), mcl::MclFourCC("XVID"));
    EXPECT_EQ(v->width, 320);
    EXPECT_EQ(v->height, 240);
    EXPECT_EQ(v->packets, 50);
    EXPECT_EQ(a->codec, "mp2");
    EXPECT_EQ(a->rate, 22050);
    // An mp2 frame holds 1152 samples, 52 ms at 22050 Hz, so the tolerance leaves room for one
    // frame of padding.
    EXPECT_NEAR(a->Duration(), 2.0, 0.06);
    const probe::Frames decoded = probe::DecodeVideo(out);
    // The sources draw each frame's number into its picture, so dropped, doubled or swapped frames
    // show up here even when the packet count is right.
    ASSERT_EQ(decoded.numbers.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(decoded.numbers[static_cast<size_t>(i)], i);
    EXPECT_TRUE(decoded.rampDown);
}

TEST(AviEngine, LibraryRateAboveTheSourceRepeatsFrames)
{
    QTemporaryDir dir;
    const std::string out = Path(dir, "fast.avi");
    synth::FrameSource video(320, 240, 25.0, 10, 32, false);
    CAviEngine engine;
    engine.SetVideoCodec("MJPG");
    engine.SetVideoFormat(320, 240, 32, 50.0);
    ASSERT_EQ(engine.Encode(&video, nullptr, nullptr, out.c_str(), nullptr), kEncodeDone) << engine.GetErrorText();
    const probe::Result r = probe::Open(out);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.streams.size(), 1u);
    const probe::Frames decoded = probe::DecodeVideo(out);
    // 10 frames at 25 per second last 0.4 s, which takes 20 pictures at 50. Each frame is shown
    // twice: pictures 6 and 7 both show frame 3.
    ASSERT_EQ(decoded.numbers.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(decoded.numbers[static_cast<size_t>(i)], i / 2);
    EXPECT_TRUE(decoded.rampDown);
}

// The sample aspect ratio as players read it: from the AVI stream header and, for codecs
// whose pictures carry one, from the coded pictures.
struct ReadAspect {
    // 0/1 is FFmpeg's value for an unknown ratio. It stays when the file cannot be read and equals
    // none of the expected ratios, so the comparison fails.
    AVRational stream{0, 1}, codec{0, 1};
    int width = 0, height = 0;
};

ReadAspect ReadBackAspect(const std::string& path)
{
    ReadAspect r;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return r;
    // Looks into the coded pictures and fills in the ratio they carry; the header read at opening
    // gives only the container's.
    avformat_find_stream_info(fmt, nullptr);
    const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vi >= 0) {
        const AVStream* st = fmt->streams[vi];
        r.stream = st->sample_aspect_ratio;
        r.codec = st->codecpar->sample_aspect_ratio;
        r.width = st->codecpar->width;
        r.height = st->codecpar->height;
    }
    avformat_close_input(&fmt);
    return r;
}

TEST(AviEngine, PixelAspectReachesThePlayer)
{
    // The first row traced: 4/3 * 576 / 720 = 16/15, and 720 x 576 pixels of that shape give 11520
    // : 8640, which is 4:3 again. Raw "DIB " pictures have no place for a ratio, so only the
    // stream header is checked for them.
    const struct {
        const char* fourcc;
        int width, height;
        double pixelAspect; // as the wizard computes it: display aspect x height / width
        AVRational sar, display;
        bool codecCarriesIt;
    } cases[] = {
        {"XVID", 720, 576, 4.0 / 3.0 * 576 / 720, {16, 15}, {4, 3}, true},
        {"XVID", 720, 576, 16.0 / 9.0 * 576 / 720, {64, 45}, {16, 9}, true},
        {"MJPG", 720, 480, 4.0 / 3.0 * 480 / 720, {8, 9}, {4, 3}, true},
        {"DIB ", 720, 480, 16.0 / 9.0 * 480 / 720, {32, 27}, {16, 9}, false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        // Three characters drop the trailing space of "DIB ". The display numerator keeps the two
        // XVID files apart, as XVI576-4.avi and XVI576-16.avi.
        const std::string name = std::string(c.fourcc, 3) + std::to_string(c.height) + "-" +
                                 std::to_string(c.display.num) + ".avi";
        SCOPED_TRACE(name);
        synth::FrameSource video(c.width, c.height, 25.0, 3, 24);
        CAviEngine engine;
        ASSERT_EQ(engine.SetVideoCodec(c.fourcc), 1);
        engine.SetVideoFormat(c.width, c.height, 24, 25.0);
        engine.SetPixelAspect(c.pixelAspect);
        const std::string out = Path(dir, name.c_str());
        ASSERT_EQ(engine.Encode(&video, nullptr, nullptr, out.c_str(), nullptr), kEncodeDone)
            << engine.GetErrorText();
        const ReadAspect r = ReadBackAspect(out);
        // av_cmp_q compares values, so an unreduced 32:30 would pass for 16:15 as well.
        EXPECT_EQ(av_cmp_q(r.stream, c.sar), 0) << r.stream.num << ":" << r.stream.den;
        if (c.codecCarriesIt) {
            EXPECT_EQ(av_cmp_q(r.codec, c.sar), 0) << r.codec.num << ":" << r.codec.den;
        }
        const AVRational display = av_mul_q(r.stream, AVRational{r.width, r.height});
        EXPECT_EQ(av_cmp_q(display, c.display), 0) << display.num << ":" << display.den;
    }
}

TEST(AviEngine, CancelAndFailures)
{
    QTemporaryDir dir;
    {
        synth::FrameSource video(320, 240, 25.0, 50, 24);
        synth::ToneSource audio(2.0);
        CAviEngine engine;
        engine.SetVideoCodec("XVID");
        engine.SetAudioCodec(0x50);
        engine.SetVideoFormat(320, 240, 24, 25.0);
        engine.SetAudioFormat(22050, 2, 16);
        // This sink cancels at its first call, and the engine must not report again after that.
        Sink sink(1);
        const std::string out = Path(dir, "cancel.avi");
        EXPECT_EQ(engine.Encode(&video, &audio, nullptr, out.c_str(), &sink), kEncodeCancelled);
        EXPECT_EQ(sink.calls.size(), 1u);
        // A cancelled run still leaves a playable file, holding at least one picture but not all
        // 50.
        const probe::Frames decoded = probe::DecodeVideo(out);
        ASSERT_GE(decoded.numbers.size(), 1u);
        EXPECT_LT(decoded.numbers.size(), 50u);
    }
    {
        synth::FrameSource video(320, 240, 25.0, 20, 24);
        // nullAt counts from zero and the error text from one, so the missing frame 5 is reported
        // as "frame 6 of 20".
        video.nullAt = 5;
        CAviEngine engine;
        engine.SetVideoCodec("XVID");
        engine.SetVideoFormat(320, 240, 24, 25.0);
        EXPECT_EQ(engine.Encode(&video, nullptr, nullptr, Path(dir, "null.avi").c_str(), nullptr), kEncodeFailed);
        EXPECT_NE(std::string(engine.GetErrorText()).find("frame 6 of 20"), std::string::npos)
            << engine.GetErrorText();
    }
    {
        synth::FrameSource video(320, 240, 25.0, 5, 24);
        CAviEngine engine;
        engine.SetVideoCodec("XVID");
        engine.SetVideoFormat(320, 240, 24, 25.0);
        EXPECT_EQ(engine.Encode(&video, nullptr, nullptr, "/nonexistent-folder/x.avi", nullptr), kEncodeFailed);
        EXPECT_NE(std::string(engine.GetErrorText()).find("could not be created"), std::string::npos)
            << engine.GetErrorText();
        // /dev/full can be opened but refuses every write for lack of space, so this failure comes
        // later than the one above, while writing. The same engine is used again after its failed
        // run.
        EXPECT_EQ(engine.Encode(&video, nullptr, nullptr, "/dev/full", nullptr), kEncodeFailed);
        EXPECT_STRNE(engine.GetErrorText(), "");
        // A codec that cannot write the size.
        CAviEngine odd;
        odd.SetVideoCodec("XVID");
        odd.SetVideoFormat(321, 240, 24, 25.0);
        EXPECT_EQ(odd.Encode(&video, nullptr, nullptr, Path(dir, "odd.avi").c_str(), nullptr), kEncodeFailed);
        EXPECT_STRNE(odd.GetErrorText(), "");
    }
}

TEST(AviCodecs, InstalledCodecsAndWebChoice)
{
    const char* const video[] = {"ZZZZ", "DIVX", "XVID"};
    // The result is the index of the first usable entry, not of the best one: DIVX at 1 wins
    // although XVID is usable too. With a count of 1 only "ZZZZ" is looked at, which gives -1.
    EXPECT_EQ(FindInstalledVideoCodec(video, 3, 320, 240, 24), 1);
    EXPECT_EQ(FindInstalledVideoCodec(video, 1, 320, 240, 24), -1);
    const int audio[] = {0x9999, 0x55, 0x50};
    EXPECT_EQ(FindInstalledAudioCodec(audio, 3, 22050, 2, 16), 1);
    // No codec list for a format the library does not write: the first preference.
    EXPECT_EQ(FindInstalledVideoCodec(video, 3, 320, 240, 8), 0);

    const char* fourcc = nullptr;
    int tag = 0;
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("UseMpegOnly"), 0));
    EXPECT_EQ(SelectWebCodecs(&fourcc, &tag), 1);
    EXPECT_STREQ(fourcc, "XVID");
    EXPECT_EQ(tag, 0x50);
    // Either result may be left out by passing null.
    EXPECT_EQ(SelectWebCodecs(nullptr, nullptr), 1);
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("UseMpegOnly"), 1));
    // Cleared so that the "XVID" from the earlier call cannot hide a write: with the setting on,
    // the function returns 0 and must leave the pointer alone.
    fourcc = nullptr;
    EXPECT_EQ(SelectWebCodecs(&fourcc, &tag), 0);
    EXPECT_EQ(fourcc, nullptr);
    // The setting is stored outside the test, so it goes back to 0 for whatever reads it next.
    WriteSettingInt(QStringLiteral("UseMpegOnly"), 0);
}

// A chooser that takes the codec it was told to and records what it was offered.
class FakeChooser : public mcl::ICodecChooser {
public:
    bool Choose(bool video, const std::vector<mcl::CodecInfo>& codecs, uint32_t& id, int& bitRate) override
    {
        offeredVideo = video;
        offered = codecs;
        // A pick of 0 stands for the user closing the dialog without a choice.
        if (!pick)
            return false;
        id = pick;
        bitRate = 500000;
        return true;
    }
    uint32_t pick = 0;
    bool offeredVideo = false;
    std::vector<mcl::CodecInfo> offered;
};

// Installs a chooser and takes it out again at the end of the scope, also when an ASSERT leaves
// the test early. Declare it after the chooser, so that the library's pointer is cleared before
// the chooser is destroyed.
struct ChooserScope {
    explicit ChooserScope(mcl::ICodecChooser* c) { mcl::SetCodecChooser(c); }
    ~ChooserScope() { mcl::SetCodecChooser(nullptr); }
};

TEST(AviCodecs, CodecDialogChoosesTheCodec)
{
    CAviEngine engine;
    engine.SetVideoFormat(320, 240, 24, 25.0);
    EXPECT_EQ(engine.SetVideoCodec(nullptr), 0); // no dialog installed
    FakeChooser chooser;
    ChooserScope scope(&chooser);
    EXPECT_EQ(engine.SetVideoCodec(nullptr), 0); // cancelled
    EXPECT_TRUE(chooser.offeredVideo);
    ASSERT_FALSE(chooser.offered.empty());
    chooser.pick = mcl::MclFourCC("MJPG");
    EXPECT_EQ(engine.SetVideoCodec(nullptr), 1);
    chooser.pick = 0x55;
    // -1 asks for the dialog as a null name does for video. One chooser serves both and is told by
    // its flag which kind is wanted.
    EXPECT_EQ(engine.SetAudioCodec(-1), 1);
    EXPECT_FALSE(chooser.offeredVideo);

    QTemporaryDir dir;
    const std::string out = Path(dir, "chosen.avi");
    synth::FrameSource video(320, 240, 25.0, 5, 24);
    synth::ToneSource audio(0.2);
    engine.SetAudioFormat(44100, 2, 16);
    ASSERT_EQ(engine.Encode(&video, &audio, nullptr, out.c_str(), nullptr), kEncodeDone) << engine.GetErrorText();
    const probe::Result r = probe::Open(out);
    ASSERT_TRUE(r.ok);
    // The picks must have stayed with the engine until Encode: MJPG reads back as mjpeg and tag
    // 0x55 as mp3.
    EXPECT_EQ(r.Find(AVMEDIA_TYPE_VIDEO)->codec, "mjpeg");
    EXPECT_EQ(r.Find(AVMEDIA_TYPE_AUDIO)->codec, "mp3");
}

} // namespace
