// Runs the FFmpeg conversions that write into memory of ours, for a run under valgrind:
// the video back ends at full, half and reduced size (rows either way, odd sizes) on whole and cut
// files, the sound readers and converters through FFmpeg's resampler, and the encoders'
// picture conversions from buffers of just the picture's size. Exits non-zero
// when a step that must work fails; valgrind's own exit code reports bad memory use.

#include "../media/AudioTestSources.h"
#include "../media/VideoFixtures.h"
#include "../output/SyntheticSources.h"

#include "media/AudioConvert.h"
#include "media/AudioDecoders.h"
#include "media/FfVideoReader.h"
#include "media/MovieVidDecoder.h"
#include "media/MpegVidDecoder.h"
#include "media/StreamVidDecoder.h"
#include "output/AviEngine.h"
#include "output/BufStream.h"
#include "output/CodecLib.h"

#include <QCoreApplication>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Failed checks are counted here instead of ending the run, so valgrind still sees the conversions
// that come after a failure.
int g_failures = 0;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++g_failures;
    }
}

// Takes one back end through a whole life: size request, open, frames, a still picture, close. The
// size is requested before the open. A file that does not open counts as a single failure under
// the caller's label, and the frames are then not tried.
void Frames(PLVidDecoder& dec, const QString& path, int requestW, int requestH, const char* what)
{
    dec.SetRequestedSize(requestW, requestH);
    if (!dec.OpenFile2(path)) {
        Check(false, what);
        return;
    }
    int stride = 0;
    // Frames 0 to 2 come in order, 7 skips ahead and 3 goes back, so playing on and seeking both
    // write into the frame buffer.
    for (const int index : {0, 1, 2, 7, 3})
        Check(dec.GetFrame(index, &stride) != nullptr, what);
    PLAnyBmp still;
    // The still is as large as the decoder says its pictures are, which is known only after the
    // open. The result of GetImage goes unchecked: the call is here for the memory it touches.
    still.Create(dec.GetWidth(), dec.GetHeight(), 32, false, false);
    dec.GetImage(still);
    dec.Close();
}

void Video()
{
    vidfix::Shape pal;
    pal.width = 720;
    pal.height = 576;
    pal.seconds = 0.4;
    pal.audio = true;
    const QString ps = vidfix::Make("pal.mpg", pal, vidfix::Mpeg2Ps());
    Check(!ps.isEmpty(), "making the program stream");
    const QString cut = vidfix::WriteFile("cut.mpg", vidfix::Head(ps, 100000));
    vidfix::Shape odd;
    odd.width = 162;
    odd.height = 122;
    odd.seconds = 0.4;
    const QString mp4 = vidfix::Make("odd.mp4", odd, vidfix::Mp4());
    Check(!mp4.isEmpty(), "making the movie");

    // The cut stream is held to the same rule as the whole one: each frame that Frames asks for
    // must come back non-null, at both sizes.
    for (const QString& file : {ps, cut}) {
        PLMpgVidDecoder half, whole;
        Frames(half, file, 96, 96, "MPEG back end at half size");
        Frames(whole, file, 0, 0, "MPEG back end at full size");
    }
    // 81 x 61 is exactly half of the movie's 162 x 122 and odd both ways; a row of 81 pixels is
    // 324 bytes, which is no multiple of 8 or 16.
    PLQtVidDecoder movie(true), reduced(true);
    Frames(movie, mp4, 0, 0, "movie back end");
    Frames(reduced, mp4, 81, 61, "movie back end at a reduced size");
    PLDxVidDecoder stream;
    Frames(stream, ps, 96, 96, "streaming back end");

    // The reader into buffers of just the frame's size, rows either way.
    CFfVideoReader reader;
    Check(reader.Open(mp4) == CFfVideoReader::OpenResult::Ok, "opening the movie");
    for (const auto& [w, h] : {std::pair{81, 61}, {162, 122}, {7, 3}}) {
        for (const int sign : {1, -1}) {
            // The buffer ends with the last pixel, 84 bytes for 7 x 3, so a conversion that writes
            // in wider steps runs off the heap block, where valgrind reports it.
            std::vector<uint8_t> frame(size_t(w) * size_t(h) * 4);
            // Both signs pass the start of the buffer and only the stride changes. In Encode a
            // negative stride comes with a pointer to the last row instead; the two conventions
            // must not be mixed up.
            Check(reader.Convert(frame.data(), sign * w * 4, w, h), "converting a frame");
            // and straight into buffers of the frame's size and the room they must leave
            std::vector<uint8_t> roomy(frame.size() + CFfVideoReader::kConvertSlack);
            Check(reader.ConvertDirect(roomy.data(), sign * w * 4, w, h), "converting a frame straight");
        }
    }
}

void Sound()
{
    const QString mp3 = vidfix::Dir() + QStringLiteral("/tone.mp3");
    Check(audiotest::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=440:sample_rate=44100:duration=1"),
                                QStringLiteral("-ac"), QStringLiteral("2"), mp3}),
          "making the sound file");
    const QString mov = vidfix::Dir() + QStringLiteral("/tone.mov");
    Check(audiotest::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=440:sample_rate=48000:duration=1"),
                                QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"),
                                QStringLiteral("pcm_s16le"), mov}),
          "making the movie sound");
    // The two output formats differ from the stereo 44100 Hz and mono 48000 Hz sources in
    // different ways: the MP3 has its rate changed both times, while the second format leaves the
    // movie sound's rate alone and only doubles its channels.
    for (const QString& file : {mp3, mov}) {
        for (const auto& [rate, channels, bits] : {std::tuple{22050, 1, 8}, {48000, 2, 16}}) {
            CAnyAudioDec dec;
            Check(dec.OpenFile(file) == 1, "opening a sound file");
            dec.SetFormat(rate, channels, bits);
            int64_t total = 0;
            for (int i = 0; i < 8; ++i) {
                // Read takes the amount wanted in n and leaves the amount given there, so n is set
                // afresh for each round. A null return or nothing given ends the loop.
                int n = 1000;
                if (!dec.Read(&n) || n <= 0)
                    break;
                total += n;
            }
            Check(total > 0, "reading sound");
            // A seek into the middle and a read of another size go through the reader with its
            // earlier state still in place; the outcome is not checked.
            dec.Seek(dec.GetLength() / 2, 0);
            int n = 333;
            dec.Read(&n);
        }
    }
    // 8-bit sources go through the library's resampler.
    audiotest::GenSource src(11025, 1, 8, 11025, audiotest::Counter());
    // The converter gets only the address of src, which is declared before it and so outlives it.
    // The rate goes up fourfold, from 11025 to 44100, along with the channels and the sample
    // width.
    CAudioConvert conv(44100, 2, 16);
    conv.SetSource(&src);
    Check(conv.Open() == 1, "opening the converter");
    for (int i = 0; i < 4; ++i) {
        int n = 999;
        Check(conv.Read(&n) != nullptr, "converting sound");
    }
}

// Printer handed to the encoder for its messages. The encoder calls it through a pointer, so the
// signature has to stay as it is; the first argument is ignored.
void Report(void*, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// The encoder looks up its helper functions here by name and gets null for a name not listed.
// Memory comes from the C library's malloc and free, which valgrind watches, so overruns of the
// encoder's own blocks show up too.
void* Resources(const char* name)
{
    const std::string n = name;
    if (n == "malloc")
        return reinterpret_cast<void*>(&std::malloc);
    if (n == "free")
        return reinterpret_cast<void*>(&std::free);
    if (n == "err_printf" || n == "wrn_printf" || n == "inf_printf")
        return reinterpret_cast<void*>(&Report);
    return nullptr;
}

// The MPEG encoder reads pictures from buffers of just their size, rows either way.
void Encode()
{
    using namespace mcodec;
    const std::string path = QFile::encodeName(vidfix::Dir()).toStdString() + "/encoded.m2v";
    bufstream* out = CreateFileStream(path.c_str(), 65536);
    Check(out != nullptr, "creating the output");
    if (!out)
        return;
    VideoSettings vs;
    VideoDefaults(&vs, kTypeDvd, 1);
    VideoEncoder* enc = VideoCreate(Resources, nullptr, &vs, 6);
    Check(enc && VideoBegin(enc, out) == 0, "starting the encoder");
    if (enc) {
        const int w = 161, h = 117;
        int picture = 0;
        for (const auto& [bytes, fourcc] : {std::pair{4, kBGR4}, {3, kBGR3}}) {
            // Rows are packed without padding: 161 pixels take 644 bytes at 4 bytes each and 483
            // at 3, so in the second format most rows start off a 4-byte boundary.
            const int rowBytes = w * bytes;
            std::vector<uint8_t> pixels(size_t(rowBytes) * h);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = uint8_t(i * 7 + picture);
            for (const int sign : {1, -1}) {
                // For rows running upwards the first row is the last in memory: with 483-byte rows
                // it starts at 483 * 116 = 56028 of 56511 bytes, and 116 steps back end at byte 0.
                const uint8_t* top = sign > 0 ? pixels.data() : pixels.data() + size_t(rowBytes) * (h - 1);
                Check(VideoPicture(enc, top, sign * rowBytes, w, h, fourcc) == 0, "encoding a picture");
                ++picture;
            }
        }
        // The encoder writes to out, so it is ended and freed before the stream is finished and
        // released below.
        Check(VideoEnd(enc, 0) == 0, "ending the encoder");
        VideoFree(enc);
    }
    FinishAndRelease(&out, 0);
}

// The AVI library converts the source's pictures of odd sizes, rows either way.
void EncodeAvi()
{
    for (const bool bottomUp : {true, false}) {
        // The source is 161 x 117 but the AVI is 160 x 120, so each picture is also scaled, from
        // an odd size to an even one.
        synth::FrameSource video(161, 117, 25.0, 3, 24, bottomUp);
        CAviEngine engine;
        Check(engine.SetVideoCodec("XVID") == 1, "choosing the AVI codec");
        engine.SetVideoFormat(160, 120, 24, 25.0);
        const std::string path = QFile::encodeName(vidfix::Dir()).toStdString() + "/encoded.avi";
        const bool written = engine.Encode(&video, nullptr, nullptr, path.c_str(), nullptr) == kEncodeDone;
        if (!written)
            std::fprintf(stderr, "%s\n", engine.GetErrorText());
        Check(written, "writing the AVI");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Video();
    Sound();
    Encode();
    EncodeAvi();
    std::printf("%s\n", g_failures ? "FFmpeg conversions: failures" : "FFmpeg conversions: done");
    return g_failures ? 1 : 0;
}
