/*
 * Encodes synthetic pictures and tones with CMcMpgEngine and reads the files back with FFmpeg or
 * byte by byte. An engine is set up first, by SetFormat and then size, rate, sound kind or
 * SetNoMux, and then runs Encode or MuxExisting with sources, an output path and an optional
 * progress sink. The frame sources draw each frame's number into the picture, so a decoded file
 * shows lost or reordered frames. The last part feeds hand-built elementary streams to CVidMpv and
 * compares the sizes and times of the picture records it sends.
 */
#include "output/McMpgEngine.h"
#include "output/MpgFilters.h"
#include "output/NavPack.h"
#include "output/VidMpv.h"

#include "tests/output/ProgressSink.h"
#include "tests/output/Probe.h"
#include "tests/output/SyntheticSources.h"
#include "util/AsyncThread.h"
#include "util/UiText.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using testsink::Sink;

std::string FilePath(const QTemporaryDir& dir, const char* name)
{
    return QFile::encodeName(dir.path()).toStdString() + "/" + name;
}

// One output format with the settings given to the engine and the stream properties expected back.
// audioRate is what is asked for and sampleRate what comes out: the disc formats force their own
// rate, as when a DVD asked for 44100 gives 48000.
struct Format {
    const char* name;
    int type, tv, wide, audioKind, audioRate;
    int width, height; // custom sizes
    // Expected:
    const char* videoCodec;
    // aspectCode is the code read from the video sequence header, not a ratio.
    int outWidth, outHeight, aspectCode, sampleRate;
    const char* audioCodec;
};

void PrintTo(const Format& f, std::ostream* os)
{
    *os << f.name;
}

// Each instance encodes one row of the Format table below.
class MpgFormats : public ::testing::TestWithParam<Format> {};

// Every output type and TV system encodes the synthetic album into a file FFmpeg reads
// back with the right streams, sizes, rates, aspect and lengths.
TEST_P(MpgFormats, EncodesAReadableProgramStream)
{
    const Format& f = GetParam();
    QTemporaryDir dir;
    const std::string out = FilePath(dir, "movie.mpg");
    const double fps = f.tv == 1 ? 25.0 : 29.97;
    const int frames = 40;
    // The source already has the output size, so this test involves no scaling between the drawn
    // frame numbers and the decoded ones.
    synth::FrameSource video(f.outWidth, f.outHeight, fps, frames);
    // Ten seconds of sound against 40 pictures, which last 1.6 seconds at PAL: the engine has to
    // end the sound with the pictures.
    synth::ToneSource audio(10.0);
    CMcMpgEngine engine;
    engine.SetFormat(f.type, f.tv, f.wide);
    engine.SetSize(f.width, f.height);
    engine.SetAudioRate(f.audioRate);
    engine.SetAudioKind(f.audioKind);
    engine.SetQuality(31);
    Sink sink;
    ASSERT_EQ(engine.Encode(&video, &audio, nullptr, out.c_str(), &sink), kEncodeDone) << engine.GetErrorText();
    EXPECT_STREQ(engine.GetErrorText(), "");
    ASSERT_FALSE(sink.calls.empty());
    EXPECT_EQ(sink.calls.back(), 100);
    // The sound source is opened once, and directly at the output rate.
    EXPECT_EQ(audio.formats, std::vector<int>{f.sampleRate});

    // With this variable set to a folder the files are kept for viewing. QFile::copy does not
    // replace an existing file, so older copies must be removed first.
    if (const char* keep = getenv("QUILLARY_KEEP_OUTPUT"))
        QFile::copy(QString::fromStdString(out), QString::fromLocal8Bit(keep) + "/" + f.name + ".mpg");
    const probe::Result r = probe::Open(out);
    ASSERT_TRUE(r.ok);
    const probe::Stream* v = r.Find(AVMEDIA_TYPE_VIDEO);
    const probe::Stream* a = r.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(v->codec, f.videoCodec);
    EXPECT_EQ(v->width, f.outWidth);
    EXPECT_EQ(v->height, f.outHeight);
    EXPECT_NEAR(v->fps, fps, 0.01);
    EXPECT_EQ(v->packets, frames);
    EXPECT_EQ(a->codec, f.audioCodec);
    EXPECT_EQ(a->rate, f.sampleRate);
    EXPECT_EQ(a->channels, 2);
    // Each picture carries round(rate / fps) sample frames.
    const double audioSeconds = frames * std::floor(f.sampleRate / fps + 0.5) / f.sampleRate;
    // At PAL and 48000 a picture carries 1920 sample frames, so 40 give 1.6 seconds. At 29.97 the
    // quotient 1601.6 is rounded to 1602, which gives 1.335 seconds. One picture's length is
    // allowed as tolerance.
    EXPECT_NEAR(a->Duration(), audioSeconds, 1.0 / fps);
    EXPECT_EQ(probe::SequenceAspect(probe::ReadFile(out)), f.aspectCode);

    // Counting packets does not show their content. Decoding checks that the numbers drawn into
    // the pictures run from 0 to 39 in display order.
    const probe::Frames decoded = probe::DecodeVideo(out);
    ASSERT_EQ(decoded.numbers.size(), static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        EXPECT_EQ(decoded.numbers[static_cast<size_t>(i)], i);
    EXPECT_TRUE(decoded.rampDown) << "rows upside down";
}

// In the row DvdPalWide, type 0, TV system 1 and wide 1 with an asked rate of 44100 must give
// MPEG-2 at 720x576, aspect code 3 and 48000. The two zeros after the rate are the custom size,
// which the last two rows alone fill in.
INSTANTIATE_TEST_SUITE_P(
    All, MpgFormats,
    ::testing::Values(Format{"DvdPalWide", 0, 1, 1, 0, 44100, 0, 0, "mpeg2video", 720, 576, 3, 48000, "mp2"},
                      Format{"DvdNtsc", 0, 0, 0, 0, 44100, 0, 0, "mpeg2video", 720, 480, 2, 48000, "mp2"},
                      Format{"DvdPalLpcm", 0, 1, 0, 1, 44100, 0, 0, "mpeg2video", 720, 576, 2, 48000, "pcm_dvd"},
                      Format{"SvcdPal", 1, 1, 0, 0, 48000, 0, 0, "mpeg2video", 480, 576, 2, 44100, "mp2"},
                      Format{"VcdNtsc", 2, 0, 0, 0, 48000, 0, 0, "mpeg1video", 352, 240, 12, 44100, "mp2"},
                      Format{"VcdPalWide", 2, 1, 1, 0, 48000, 0, 0, "mpeg1video", 352, 288, 3, 44100, "mp2"},
                      Format{"Mpeg2Custom", 3, 1, 0, 0, 48000, 640, 360, "mpeg2video", 640, 360, 1, 48000, "mp2"},
                      Format{"WebMpeg1", 4, 1, 0, 0, 32000, 320, 240, "mpeg1video", 320, 240, 1, 32000, "mp2"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The first four fields go in, the others are expected. A source of one frame stands for a still,
// and an aspect of 0 means that the code is not compared.
struct Layout {
    int type, tv, wide, frames;
    int vendorType, width, height, aspect, streamKind, audioRate;
};

// Output type, TV system, frame aspect and stills decide the encoder's disc type, size,
// aspect code, stream kind and sound rate.
TEST(MpgSettings, DiscTypesSizesAndAspects)
{
    // The frame count changes more than the length. Type 2 at PAL gives 352x288 and stream kind 0
    // for 100 frames, but 704x576 and kind 1 for a single one. A DVD still keeps its size and
    // changes to kind 3, while the custom type 4 stays as it is.
    const Layout cases[] = {
        {0, 1, 1, 100, 4, 720, 576, 3, 0, 48000}, {0, 0, 0, 100, 4, 720, 480, 2, 0, 48000},
        {1, 1, 0, 100, 3, 480, 576, 2, 0, 44100}, {2, 0, 0, 100, 1, 352, 240, 12, 0, 44100},
        {2, 1, 0, 100, 1, 352, 288, 8, 0, 44100}, {2, 0, 1, 100, 1, 352, 240, 6, 0, 44100},
        {4, 1, 0, 100, 0, 320, 240, 1, 0, 32000}, {3, 0, 1, 100, 2, 320, 240, 1, 0, 32000},
        {0, 1, 0, 1, 4, 720, 576, 2, 3, 48000},   {1, 0, 0, 1, 3, 704, 480, 0, 2, 44100},
        {2, 1, 0, 1, 1, 704, 576, 8, 1, 44100},   {4, 1, 0, 1, 0, 320, 240, 1, 0, 32000},
    };
    for (const Layout& c : cases) {
        CMcMpgEngine engine;
        engine.SetFormat(c.type, c.tv, c.wide);
        EXPECT_EQ(engine.GetVendorType(), c.vendorType);
        EXPECT_EQ(engine.GetVendorPal(), c.tv);
        synth::FrameSource src(320, 240, 25.0, c.frames);
        // The custom size 320x240 is passed in each case, yet only types 3 and 4 take it over; the
        // disc types must replace it with their own.
        CVidEnc stage(&src, engine.GetVendorType(), engine.GetVendorPal(), c.wide, -1, 320, 240, {});
        const mcodec::VideoSettings& s = stage.GetSettings();
        const std::string what = std::to_string(c.type) + "/" + std::to_string(c.tv) + "/" + std::to_string(c.frames);
        EXPECT_EQ(int{s.width}, c.width) << what;
        // The braces make a plain int copy, since EXPECT_EQ binds its arguments by reference, and
        // they refuse a narrowing conversion at compile time.
        EXPECT_EQ(int{s.height}, c.height) << what;
        if (c.aspect) {
            EXPECT_EQ(int{s.aspectCode}, c.aspect) << what;
        }
        EXPECT_EQ(stage.GetStreamKind(), c.streamKind) << what;
        // 32000 is asked for throughout and survives only for the custom kinds 0 and 2.
        EXPECT_EQ(CAudEnc::RateFor(c.vendorType, 32000), c.audioRate) << what;
        // A single picture has nothing to be predicted from, so prediction is off for stills.
        EXPECT_EQ(int{s.predictive}, c.frames == 1 ? 0 : 1) << what;
    }
    // Unknown output types and TV systems leave the derived values alone.
    CMcMpgEngine engine;
    // The first call sets values that differ from zero, so that the second one, with an unknown
    // type and TV system, can be seen to change neither.
    engine.SetFormat(2, 1, 0);
    engine.SetFormat(9, 5, 0);
    EXPECT_EQ(engine.GetVendorType(), 1);
    EXPECT_EQ(engine.GetVendorPal(), 1);
}

TEST(MpgSettings, WaveHeader)
{
    uint8_t h[44];
    // 441000 sample frames of 2 channels at 16 bits take 4 bytes each, so the data has 1764000
    // bytes. The RIFF size adds the 36 header bytes that follow its own field, and a second takes
    // 44100 * 4 = 176400 bytes.
    MakeWaveHeader(h, 2, 16, 44100, 441000);
    uint32_t riff, data, bytesPerSecond;
    // The fields lie in the header in little-endian order, so these plain copies read correctly on
    // a little-endian machine.
    memcpy(&riff, h + 4, 4);
    memcpy(&data, h + 40, 4);
    memcpy(&bytesPerSecond, h + 28, 4);
    EXPECT_EQ(memcmp(h, "RIFF", 4), 0);
    EXPECT_EQ(memcmp(h + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(riff, 1764036u);
    EXPECT_EQ(data, 1764000u);
    EXPECT_EQ(bytesPerSecond, 176400u);
    EXPECT_EQ(h[32], 4);
    EXPECT_EQ(h[34], 16);
}

TEST(MpgSettings, ResourceCallbackNames)
{
    EXPECT_NE(VendorResourceProc("malloc"), nullptr);
    EXPECT_NE(VendorResourceProc("free"), nullptr);
    EXPECT_NE(VendorResourceProc("err_printf"), nullptr);
    EXPECT_NE(VendorResourceProc("wrn_printf"), nullptr);
    EXPECT_EQ(VendorResourceProc("inf_printf"), VendorResourceProc("wrn_printf"));
    // Names are matched with their case, and an unknown name gives null instead of some default.
    EXPECT_EQ(VendorResourceProc("ERR_PRINTF"), nullptr);
    EXPECT_EQ(VendorResourceProc("calloc"), nullptr);
    CMcMpgEngine engine;
    // The lookup returns an untyped callback, so it must be cast back to the right signature
    // before the call. Its first argument is the engine whose error text receives the formatted
    // message.
    const auto err = reinterpret_cast<mcodec::PrintFn>(VendorResourceProc("err_printf"));
    err(&engine, "bad %s at %d", "thing", 7);
    EXPECT_STREQ(engine.GetErrorText(), "bad thing at 7");
}

// Gives each test a temporary folder of its own, which is removed with the fixture.
class MpgRoads : public ::testing::Test {
protected:
    std::string Out(const char* name) { return FilePath(dir, name); }
    QTemporaryDir dir;
};

TEST_F(MpgRoads, CancelAtTheFirstProgressCallLeavesAPlayableFile)
{
    synth::FrameSource video(720, 576, 25.0, 50);
    synth::ToneSource audio(2.0);
    CMcMpgEngine engine;
    engine.SetFormat(0, 1, 0);
    // This sink cancels at its first call, so exactly one call may be counted.
    Sink sink(1);
    const std::string out = Out("cancel.mpg");
    EXPECT_EQ(engine.Encode(&video, &audio, nullptr, out.c_str(), &sink), kEncodeCancelled);
    EXPECT_EQ(sink.calls.size(), 1u);
    // The number of pictures written before the cancel takes effect is left open: at least the
    // first one, and fewer than the 50 of the source.
    const probe::Frames decoded = probe::DecodeVideo(out);
    ASSERT_GE(decoded.numbers.size(), 1u);
    EXPECT_EQ(decoded.numbers[0], 0);
    EXPECT_LT(decoded.numbers.size(), 50u);
    const probe::Result r = probe::Open(out);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.Find(AVMEDIA_TYPE_AUDIO), nullptr);
}

TEST_F(MpgRoads, FailuresEndWithATextAndResultTwo)
{
    // One engine serves the first three failures in turn, so each run must also replace the error
    // text of the one before.
    CMcMpgEngine engine;
    engine.SetFormat(0, 1, 0);
    {
        // A source that runs dry before its count.
        synth::FrameSource video(720, 576, 25.0, 30);
        // Frames 0 to 11 are delivered and the request for index 12 gets nothing. That makes 12
        // progress calls, and the message counts from one: frame 13 of 30.
        video.nullAt = 12;
        Sink sink;
        EXPECT_EQ(engine.Encode(&video, nullptr, nullptr, Out("short.mpg").c_str(), &sink), kEncodeFailed);
        EXPECT_NE(std::string(engine.GetErrorText()).find("frame 13 of 30"), std::string::npos)
            << engine.GetErrorText();
        EXPECT_EQ(sink.calls.size(), 12u);
    }
    {
        synth::FrameSource video(720, 576, 25.0, 5);
        EXPECT_EQ(engine.Encode(&video, nullptr, nullptr, "/nonexistent-folder/x/movie.mpg", nullptr), kEncodeFailed);
        EXPECT_NE(std::string(engine.GetErrorText()).find("could not be opened"), std::string::npos)
            << engine.GetErrorText();
    }
    {
        synth::FrameSource video(720, 576, 25.0, 30);
        // This device can be opened but refuses each write with ENOSPC, so the failure arises
        // while writing and not at the start.
        EXPECT_EQ(engine.Encode(&video, nullptr, nullptr, "/dev/full", nullptr), kEncodeFailed);
        EXPECT_NE(std::string(engine.GetErrorText()).find(strerror(ENOSPC)), std::string::npos)
            << engine.GetErrorText();
    }
    {
        // A custom size that cannot be coded: the video encoder does not start.
        CMcMpgEngine custom;
        custom.SetFormat(3, 1, 0);
        custom.SetSize(321, 240);
        synth::FrameSource video(321, 240, 25.0, 5);
        EXPECT_EQ(custom.Encode(&video, nullptr, nullptr, Out("odd.mpg").c_str(), nullptr), kEncodeFailed);
        const std::string text = custom.GetErrorText();
        // Finding the text at position 0 means that the message begins with it; the size that was
        // refused follows somewhere after it.
        EXPECT_EQ(text.rfind(LoadUiText(10142).toStdString(), 0), 0u) << text;
        EXPECT_NE(text.find("321x240"), std::string::npos) << text;
    }
}

TEST_F(MpgRoads, ElementaryStreamsAndTheWaveRoad)
{
    // No multiplexing: the file is the video elementary stream.
    synth::FrameSource video(352, 288, 25.0, 20);
    // The sound is handed over although the output is a bare video stream; the checks on the first
    // and last bytes show that nothing is wrapped around the pictures.
    synth::ToneSource audio(1.0);
    CMcMpgEngine engine;
    engine.SetFormat(2, 1, 0);
    engine.SetNoMux(1);
    const std::string es = Out("video.m1v");
    ASSERT_EQ(engine.Encode(&video, &audio, nullptr, es.c_str(), nullptr), kEncodeDone) << engine.GetErrorText();
    const QByteArray bytes = probe::ReadFile(es);
    // The stream must open with a sequence header and close with a sequence end code. The length 4
    // is given because the literals begin with zero bytes, which would otherwise end the string.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\x00\x00\x01\xB3", 4)));
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x00\x00\x01\xB7", 4)));
    EXPECT_EQ(probe::DecodeVideo(es).numbers.size(), 20u);

    // LPCM alone without multiplexing: a WAVE file of the whole sound.
    CMcMpgEngine wave;
    wave.SetFormat(4, 1, 0);
    wave.SetAudioKind(1);
    wave.SetNoMux(1);
    synth::ToneSource tone(10.0);
    Sink sink;
    const std::string wav = Out("sound.wav");
    ASSERT_EQ(wave.Encode(nullptr, &tone, nullptr, wav.c_str(), &sink), kEncodeDone) << wave.GetErrorText();
    const QByteArray w = probe::ReadFile(wav);
    // The 44 header bytes plus 10 seconds of 44100 sample frames at 4 bytes each. The size field
    // at offset 40 must agree with the data really written.
    ASSERT_EQ(w.size(), 44 + 1764000);
    uint32_t data = 0;
    memcpy(&data, w.constData() + 40, 4);
    EXPECT_EQ(data, 1764000u);
    EXPECT_EQ(sink.calls.back(), 100);
    const probe::Result r = probe::Open(wav);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.Find(AVMEDIA_TYPE_AUDIO)->rate, 44100);
}

TEST_F(MpgRoads, StillPictureThenTheSound)
{
    // One picture and three seconds of sound: the sound must go on after the video has ended,
    // where in a moving film it is cut to the pictures.
    synth::FrameSource still(720, 576, 25.0, 1);
    synth::ToneSource audio(3.0);
    CMcMpgEngine engine;
    engine.SetFormat(0, 1, 0);
    Sink sink;
    const std::string out = Out("still.mpg");
    ASSERT_EQ(engine.Encode(&still, &audio, nullptr, out.c_str(), &sink), kEncodeDone) << engine.GetErrorText();
    EXPECT_EQ(sink.calls.back(), 100);
    const probe::Result r = probe::Open(out);
    ASSERT_TRUE(r.ok);
    ASSERT_NE(r.Find(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_NEAR(r.Find(AVMEDIA_TYPE_AUDIO)->Duration(), 3.0, 0.05);
    const probe::Frames decoded = probe::DecodeVideo(out);
    ASSERT_EQ(decoded.numbers.size(), 1u);
    EXPECT_EQ(decoded.width, 720);
    // The sequence end code tells a decoder that no picture follows, so it can show the still
    // without waiting for another one.
    EXPECT_TRUE(probe::ReadFile(out).contains(QByteArray("\x00\x00\x01\xB7", 4)));
}

// Stream ids of a program stream as a player's demultiplexer walks it: those of the PES
// packets, and those the system headers announce.
struct StreamIds {
    // Sets, because the same id comes back in packet after packet; the tests ask which ids occur,
    // not how often.
    std::set<int> packets, announced;
};

// Steps from start code to start code, using the length of each unit to jump over its content, so
// bytes inside a payload that look like a start code are not counted.
StreamIds ReadStreamIds(const QByteArray& file)
{
    StreamIds ids;
    const auto* d = reinterpret_cast<const uint8_t*>(file.constData());
    const int n = static_cast<int>(file.size());
    int p = 0;
    while (p + 6 <= n) {
        // Ids below 0xB9 belong to the video layer and cannot begin a unit at this level. Moving
        // on by one byte finds the next start code after padding.
        if (d[p] != 0 || d[p + 1] != 0 || d[p + 2] != 1 || d[p + 3] < 0xB9) {
            ++p; // padding between packs
            continue;
        }
        const int id = d[p + 3];
        if (id == 0xB9) {
            p += 4;
        } else if (id == 0xBA) {
            // MPEG-1 packs have 12 bytes; MPEG-2 ones 14 and their stuffing.
            p += (d[p + 4] >> 6) == 1 ? 14 + (p + 13 < n ? d[p + 13] & 7 : 0) : 12;
        } else {
            // The length is big-endian and leaves out the 6 bytes up to its own end. With 07 EC it
            // is 2028, and p moves on by 2034.
            const int length = (d[p + 4] << 8) | d[p + 5];
            if (id == 0xBB) {
                // In a system header the stream entries begin 12 bytes after the start code, 3
                // bytes each. A first byte without its top bit ends the list, and both the unit's
                // length and the file's end bound the walk.
                for (int e = p + 12; e + 3 <= p + 6 + length && e + 3 <= n && (d[e] & 0x80); e += 3)
                    ids.announced.insert(d[e]);
            } else if (id != 0xBE) {
                // Padding packets (0xBE) are left out, as they carry no stream.
                ids.packets.insert(id);
            }
            p += 6 + length;
        }
    }
    return ids;
}

// The id FFmpeg's reader gives the video stream (0x100 | stream id for program streams).
int VideoStreamId(const std::string& path)
{
    AVFormatContext* fmt = nullptr;
    // On failure avformat_open_input frees the context itself, so there is nothing to close here.
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    // A program stream has no table of its streams at the start. FFmpeg learns of them by reading
    // packets, which this call makes it do.
    avformat_find_stream_info(fmt, nullptr);
    int id = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            id = fmt->streams[i]->id;
    // The id is copied out before, since closing frees the streams as well. The result stays -1
    // when the file has no video.
    avformat_close_input(&fmt);
    return id;
}

// VCD and SVCD stills keep their kind: their own stream ids, not those of moving video.
TEST_F(MpgRoads, DiscStillsHaveTheirOwnStreamIds)
{
    // The source is drawn at the still size of each disc type. VCD stills are expected under 0xE2
    // at both TV systems and the SVCD still under 0xE1.
    const struct {
        const char* name;
        int type, tv;
        int width, height, id;
    } cases[] = {
        {"vcd-still-pal", 2, 1, 704, 576, 0xE2},
        {"vcd-still-ntsc", 2, 0, 704, 480, 0xE2},
        {"svcd-still-pal", 1, 1, 704, 576, 0xE1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        synth::FrameSource still(c.width, c.height, c.tv == 1 ? 25.0 : 29.97, 1);
        synth::ToneSource audio(1.0);
        CMcMpgEngine engine;
        engine.SetFormat(c.type, c.tv, 0);
        const std::string out = Out((std::string(c.name) + ".mpg").c_str());
        ASSERT_EQ(engine.Encode(&still, &audio, nullptr, out.c_str(), nullptr), kEncodeDone) << engine.GetErrorText();
        const StreamIds ids = ReadStreamIds(probe::ReadFile(out));
        // The sets must be equal, so a single packet under the ordinary video id 0xE0, or under
        // any other id besides the sound's 0xC0, fails the test.
        EXPECT_EQ(ids.packets, (std::set<int>{c.id, 0xC0}));
        EXPECT_EQ(ids.announced.count(0xE0), 0u);
        EXPECT_EQ(ids.announced.count(c.id), 1u);
        // For a VCD still this is 0x100 | 0xE2 = 0x1E2.
        EXPECT_EQ(VideoStreamId(out), 0x100 | c.id);
        const probe::Frames decoded = probe::DecodeVideo(out);
        EXPECT_EQ(decoded.numbers.size(), 1u);
        EXPECT_EQ(decoded.width, c.width);
    }
    // Moving video keeps the ordinary id.
    synth::FrameSource video(352, 288, 25.0, 5);
    CMcMpgEngine engine;
    engine.SetFormat(2, 1, 0);
    const std::string out = Out("vcd-motion.mpg");
    ASSERT_EQ(engine.Encode(&video, nullptr, nullptr, out.c_str(), nullptr), kEncodeDone) << engine.GetErrorText();
    EXPECT_EQ(ReadStreamIds(probe::ReadFile(out)).packets, std::set<int>{0xE0});
    EXPECT_EQ(VideoStreamId(out), 0x1E0);
}

TEST_F(MpgRoads, SoundOnlyAndSilentAlbums)
{
    // No video: the sound alone, multiplexed.
    synth::ToneSource audio(2.0);
    CMcMpgEngine engine;
    engine.SetFormat(0, 1, 0);
    Sink sink;
    const std::string out = Out("sound.mpg");
    // A null video source is valid input: the length of the file then comes from the sound alone.
    ASSERT_EQ(engine.Encode(nullptr, &audio, nullptr, out.c_str(), &sink), kEncodeDone) << engine.GetErrorText();
    const probe::Result r = probe::Open(out);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.Find(AVMEDIA_TYPE_VIDEO), nullptr);
    ASSERT_NE(r.Find(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_NEAR(r.Find(AVMEDIA_TYPE_AUDIO)->Duration(), 2.0, 0.05);
    // A sound source of length 0 counts as none: a video-only file.
    synth::FrameSource video(720, 576, 25.0, 10);
    // The engine is used a second time here, now with pictures, so nothing of the sound-only run
    // may remain in it.
    synth::ToneSource silent(0.0);
    const std::string quiet = Out("quiet.mpg");
    ASSERT_EQ(engine.Encode(&video, &silent, nullptr, quiet.c_str(), nullptr), kEncodeDone);
    const probe::Result q = probe::Open(quiet);
    EXPECT_EQ(q.Find(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_NE(q.Find(AVMEDIA_TYPE_VIDEO), nullptr);
}

TEST_F(MpgRoads, ExistingVideoFileIsMultiplexedPictureByPicture)
{
    // The first engine only prepares the input, a bare video stream. Its 30 pictures at 25 per
    // second last 1.2 seconds, the length of the tone added below.
    synth::FrameSource video(720, 576, 25.0, 30);
    CMcMpgEngine engine;
    engine.SetFormat(0, 1, 0);
    engine.SetNoMux(1);
    const std::string es = Out("movie.m2v");
    ASSERT_EQ(engine.Encode(&video, nullptr, nullptr, es.c_str(), nullptr), kEncodeDone) << engine.GetErrorText();

    CMcMpgEngine muxer;
    muxer.SetFormat(0, 1, 0);
    synth::ToneSource audio(1.2);
    Sink sink;
    const std::string out = Out("muxed.mpg");
    ASSERT_EQ(muxer.MuxExisting(es.c_str(), &audio, nullptr, out.c_str(), &sink), kEncodeDone)
        << muxer.GetErrorText();
    EXPECT_EQ(sink.calls.back(), 100);
    const probe::Frames decoded = probe::DecodeVideo(out);
    ASSERT_EQ(decoded.numbers.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(decoded.numbers[static_cast<size_t>(i)], i);
    const probe::Result r = probe::Open(out);
    ASSERT_NE(r.Find(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_NEAR(r.Find(AVMEDIA_TYPE_AUDIO)->Duration(), 1.2, 0.05);

    // The same muxer has just succeeded, so the failure with a missing file must set the text
    // anew; here it is the plain message with nothing after it.
    EXPECT_EQ(muxer.MuxExisting(Out("missing.m2v").c_str(), nullptr, nullptr, Out("x.mpg").c_str(), nullptr),
              kEncodeFailed);
    EXPECT_EQ(std::string(muxer.GetErrorText()), LoadUiText(10142).toStdString());
}

} // namespace

namespace {

// Builds a stream by hand. Code appends the prefix 00 00 01, the code and the bytes after it;
// Size, read before a Code call, is the offset at which that unit will begin.
struct EsBuilder {
    std::vector<uint8_t> bytes;
    void Code(uint8_t code, std::initializer_list<uint8_t> after)
    {
        bytes.insert(bytes.end(), {0, 0, 1, code});
        bytes.insert(bytes.end(), after);
    }
    size_t Size() const { return bytes.size(); }
};

// Runs CVidMpv over a file and returns the picture records it announces, in coded order. The
// callback has no captures, as it is stored in the stream's SendInfo, so the records go into a
// static list that is emptied at each call.
std::vector<mcodec::PictureRecord> MuxRecords(const std::string& path)
{
    static std::vector<mcodec::PictureRecord> got;
    got.clear();
    // Declared before the CVidMpv object and therefore destroyed after it, so the writer end
    // outlives its user.
    std::unique_ptr<FifoPair, void (*)(FifoPair*)> fifo(CreateFifoPair(2097152, 4097), FreeFifoPair);
    bufstream* reader = FifoReader(fifo.get());
    reader->SendInfo = [](bufstream* bs, unsigned, unsigned code, void* data, unsigned size) {
        // Other information also passes through this callback; the size check keeps the copy below
        // within the data that was handed over.
        if (code == bsinfo::kPicture && size == sizeof(mcodec::PictureRecord)) {
            mcodec::PictureRecord rec;
            memcpy(&rec, data, sizeof rec);
            got.push_back(rec);
            // No reader runs in this test, so the callback itself gives the picture's bytes back
            // to the FIFO. Without that they would pile up in it.
            bs->Commit(bs, rec.bytes);
        }
        return 0;
    };
    CVidMpv mpv(path);
    EXPECT_TRUE(mpv.Open());
    mpv.BeginStream(FifoWriter(fifo.get()));
    int r;
    // EncodeNext returns 0 as long as there is more to do and -1 at the regular end, so the loop
    // has no body.
    while ((r = mpv.EncodeNext()) == 0) {
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(mpv.GetPercent(), 100);
    return got;
}

// The file object is destroyed on return, which flushes and closes it before the stream is opened
// for reading.
std::string WriteEs(const QTemporaryDir& dir, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::string path = FilePath(dir, name);
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

// Pictures in coded order I(2) B(0) B(1) P(5) of an MPEG-1 stream at 25 frames per second.
TEST(VidMpv, FrameTimesFromTemporalReferences)
{
    QTemporaryDir dir;
    EsBuilder es;
    es.Code(0xB3, {0x16, 0x01, 0x20, 0x23, 0xFF, 0xFF, 0xE0, 0x18});
    es.Code(0xB8, {0x00, 0x08, 0x00, 0x00});
    // The offsets are noted between the units so that the expected sizes follow from the bytes
    // themselves and stay right when a unit is changed.
    const size_t pic0 = es.Size();
    es.Code(0x00, {0x00, 0x88, 0xFF, 0xF8});
    es.Code(0x01, {0x11, 0x22, 0x33});
    const size_t pic1 = es.Size();
    es.Code(0x00, {0x00, 0x18, 0xFF, 0xF8});
    es.Code(0x01, {0x44});
    const size_t pic2 = es.Size();
    es.Code(0x00, {0x00, 0x58, 0xFF, 0xF8});
    es.Code(0x01, {0x55});
    const size_t pic3 = es.Size();
    es.Code(0x00, {0x01, 0x50, 0xFF, 0xF8});
    es.Code(0x01, {0x66, 0x77});
    es.Code(0xB7, {});
    const auto recs = MuxRecords(WriteEs(dir, "a.m1v", es.bytes));
    ASSERT_EQ(recs.size(), 4u);
    // The length of one picture: 25 of them make 27000000 ticks, one second.
    const int64_t P = 1080000;
    const struct {
        uint32_t bytes;
        int type, flags, offset;
        int64_t delay, dts, pts;
    } want[] = {
        {static_cast<uint32_t>(pic1), 1, 3, static_cast<int>(pic0), 2 * P, 0, 3 * P},
        {static_cast<uint32_t>(pic2 - pic1), 3, 0, 0, 0, P, P},
        {static_cast<uint32_t>(pic3 - pic2), 3, 0, 0, 0, 2 * P, 2 * P},
        // The last picture ends with the file and is sent all the same.
        {static_cast<uint32_t>(es.Size() - pic3), 2, 0, 0, 0, 3 * P, 6 * P},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(uint32_t{recs[i].bytes}, want[i].bytes);
        EXPECT_EQ(int{recs[i].pictureType}, want[i].type);
        EXPECT_EQ(int{recs[i].flags}, want[i].flags);
        EXPECT_EQ(int{recs[i].headerOffset}, want[i].offset);
        EXPECT_EQ(int64_t{recs[i].firstDelay}, want[i].delay);
        EXPECT_EQ(int64_t{recs[i].dts}, want[i].dts);
        EXPECT_EQ(int64_t{recs[i].pts}, want[i].pts);
    }
}

// MPEG-2, progressive, a repeated first field (top first): field-based times.
TEST(VidMpv, RepeatFirstFieldTimes)
{
    QTemporaryDir dir;
    EsBuilder es;
    es.Code(0xB3, {0x2D, 0x02, 0x40, 0x23, 0xFF, 0xFF, 0xE0, 0x18});
    es.Code(0xB5, {0x14, 0x8A, 0x00, 0x01, 0x00, 0x00});
    es.Code(0xB8, {0x00, 0x08, 0x00, 0x00});
    es.Code(0x00, {0x00, 0x08, 0xFF, 0xF8});
    // The last byte differs from that of the second picture, 0x80, by the bit for the repeated
    // first field.
    es.Code(0xB5, {0x8F, 0xFF, 0xF3, 0x82});
    es.Code(0x01, {0x11});
    es.Code(0x00, {0x00, 0x50, 0xFF, 0xF8});
    es.Code(0xB5, {0x8F, 0xFF, 0xF3, 0x80});
    es.Code(0x01, {0x22});
    const auto recs = MuxRecords(WriteEs(dir, "b.m2v", es.bytes));
    ASSERT_EQ(recs.size(), 2u);
    const int64_t P = 1080000;
    EXPECT_EQ(int64_t{recs[0].dts}, 0);
    // In a progressive sequence a repeated first field with the top field first shows the picture
    // for three frame times, so the next one is due at 2 * P + 3 * P = 5 * P. It is decoded at 2 *
    // P, when the first is shown.
    EXPECT_EQ(int64_t{recs[0].pts}, 2 * P);
    EXPECT_EQ(int64_t{recs[1].dts}, 2 * P);
    EXPECT_EQ(int64_t{recs[1].pts}, 5 * P);
}

} // namespace
