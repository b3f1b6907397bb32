#include "media/AudioDecoders.h"

#include "AudioTestSources.h"
#include "../support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <climits>

using namespace audiotest;

namespace {

// One second of a 44100 Hz stereo 16-bit ramp: left = frame, right = -frame (mod 2^15).
QString MakeRampWav(const QString& name, int rate = 44100, int frames = 44100)
{
    std::vector<int> s;
    for (int f = 0; f < frames; ++f) {
        s.push_back(f & 0x7fff);
        s.push_back(-(f & 0x7fff));
    }
    const QString path = TempPath(name);
    EXPECT_TRUE(WriteWav(path, rate, 2, 16, s));
    return path;
}

// The Ogg file with the granule position of its last page set to `granule` (its checksum
// made anew); empty when the bytes are no Ogg pages.
QByteArray WithLastGranule(const QByteArray& ogg, int64_t granule)
{
    qsizetype last = -1;
    for (qsizetype at = 0; at + 27 <= ogg.size();) {
        if (!ogg.mid(at, 4).startsWith("OggS"))
            return {};
        const int segments = uint8_t(ogg[at + 26]);
        qsizetype length = 27 + segments;
        for (int i = 0; i < segments && at + 27 + i < ogg.size(); ++i)
            length += uint8_t(ogg[at + 27 + i]);
        last = at;
        at += length;
    }
    if (last < 0)
        return {};
    QByteArray out = ogg;
    for (int i = 0; i < 8; ++i)
        out[last + 6 + i] = char(uint64_t(granule) >> (8 * i));
    for (int i = 0; i < 4; ++i)
        out[last + 22 + i] = 0;
    uint32_t crc = 0;
    for (qsizetype i = last; i < out.size(); ++i) {
        crc ^= uint32_t(uint8_t(out[i])) << 24;
        for (int b = 0; b < 8; ++b)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i)
        out[last + 22 + i] = char(crc >> (8 * i));
    return out;
}

// Writes `bytes` to `path` whole; false when it cannot.
bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// Copies a sample of the decoder's fuzz corpus to `path`; the first byte of a sample picks
// the fuzzer's extension and is left out.
bool CopyCorpusSample(const char* name, const QString& path)
{
    QFile corpus(testsupport::SourceDir() + QStringLiteral("/fuzz/corpus/audio_decoder/") + QLatin1String(name));
    return corpus.open(QIODevice::ReadOnly) && WriteBytes(path, corpus.readAll().mid(1));
}

// Reads a decoder on in blocks of `block` frames until it gives no more, or `most` reads;
// the frames it gave.
int64_t FramesToEnd(CAnyAudioDec& dec, int block, int most = INT_MAX)
{
    int64_t total = 0;
    for (int i = 0; i < most; ++i) {
        int n = block;
        if (!dec.Read(&n) || n <= 0)
            break;
        total += n;
    }
    return total;
}

} // namespace

TEST(AudioDecoders, WavOpensWithFileFormatAndExactSamples)
{
    const QString path = MakeRampWav(QStringLiteral("ramp.wav"));
    CAnyAudioDec dec;
    ASSERT_EQ(dec.OpenFile(path), 1);
    EXPECT_EQ(dec.GetRate(), 44100);
    EXPECT_EQ(dec.GetChannels(), 2);
    EXPECT_EQ(dec.GetBits(), 16);
    EXPECT_EQ(dec.GetLength(), 44100);

    // Sample-accurate seeking, read past the end delivers the rest, then null.
    EXPECT_EQ(dec.Seek(44000, 0), 44000);
    int n = 500;
    const auto* p = reinterpret_cast<const int16_t*>(dec.Read(&n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(p[0], 44000 & 0x7fff);
    EXPECT_EQ(p[1], -(44000 & 0x7fff));
    EXPECT_EQ(p[2 * 99], 44099 & 0x7fff);
    EXPECT_EQ(dec.GetPosition(), 44100);
    n = 10;
    EXPECT_EQ(dec.Read(&n), nullptr);

    // A seek backwards, then forward reading continues from there.
    EXPECT_EQ(dec.Seek(-3000, 2), 41100);
    EXPECT_EQ(dec.Seek(1234, 0), 1234);
    n = 4;
    p = reinterpret_cast<const int16_t*>(dec.Read(&n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 1234);
    EXPECT_EQ(p[6], 1237);
}

TEST(AudioDecoders, SeekClampsToLastFrame)
{
    const QString path = MakeRampWav(QStringLiteral("clamp.wav"), 44100, 1000);
    CAnyAudioDec dec;
    ASSERT_EQ(dec.OpenFile(path), 1);
    struct Case { int64_t offset; int origin; int64_t expect; };
    const Case cases[] = {{0, 1, 999}, {-5, 0, 0}, {1010, 0, 999}, {-10, 1, 989}, {5, 2, 994}, {100, 0, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(dec.Seek(c.offset, c.origin), c.expect) << c.offset << "," << c.origin;
    EXPECT_DOUBLE_EQ(dec.SeekTime(0.01), 441.0 / 44100);
}

TEST(AudioDecoders, SoundFileDecoderKeepsItsFormatButMovieDecoderConverts)
{
    const QString wav = MakeRampWav(QStringLiteral("fmt.wav"));
    CAnyAudioDec dec;
    ASSERT_EQ(dec.OpenFile(wav), 1);
    dec.SetFormat(22050, 1, 8);
    EXPECT_EQ(dec.GetRate(), 44100);
    EXPECT_EQ(dec.GetChannels(), 2);
    EXPECT_EQ(dec.GetBits(), 16);

    const QString mov = TempPath(QStringLiteral("tone.mov"));
    if (!RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=frequency=440:sample_rate=48000:duration=1"), QStringLiteral("-ac"),
                    QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), mov}))
        GTEST_SKIP() << "ffmpeg tool not available";
    CAnyAudioDec movie;
    ASSERT_EQ(movie.OpenFile(mov), 1);
    EXPECT_EQ(movie.GetRate(), 44100); // the decoder's starting format
    movie.SetFormat(22050, 1, 8);
    EXPECT_EQ(movie.GetRate(), 22050);
    EXPECT_EQ(movie.GetBits(), 8);
    EXPECT_EQ(movie.GetChannels(), 2); // the file's
    EXPECT_EQ(movie.GetLength(), 22050);
    EXPECT_NEAR(static_cast<double>(FramesToEnd(movie, 4000)), 22050.0, 64.0);
}

TEST(AudioDecoders, CompressedFileLengthAndSeekMatchDecodedSound)
{
    const QString wav = TempPath(QStringLiteral("src.wav"));
    // A ramp that says where it is: left channel = frame / 8.
    std::vector<int> s;
    for (int f = 0; f < 48000 * 2; ++f) {
        s.push_back(f / 8);
        s.push_back(0);
    }
    ASSERT_TRUE(WriteWav(wav, 48000, 2, 16, s));
    const QString flac = TempPath(QStringLiteral("ramp.flac"));
    if (!RunFfmpeg({QStringLiteral("-i"), wav, flac}))
        GTEST_SKIP() << "ffmpeg tool not available";
    CAnyAudioDec dec;
    ASSERT_EQ(dec.OpenFile(flac), 1);
    EXPECT_EQ(dec.GetLength(), 96000);
    ASSERT_EQ(dec.Seek(60000, 0), 60000);
    int n = 16;
    const auto* p = reinterpret_cast<const int16_t*>(dec.Read(&n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 60000 / 8);
}

TEST(AudioDecoders, Mp3DecodesAboutItsLength)
{
    const QString mp3 = TempPath(QStringLiteral("tone.mp3"));
    if (!RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"), QStringLiteral("-c:a"),
                    QStringLiteral("libmp3lame"), mp3})
        && !RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"), mp3}))
        GTEST_SKIP() << "ffmpeg tool not available";
    CAnyAudioDec dec;
    ASSERT_EQ(dec.OpenFile(mp3), 1);
    EXPECT_EQ(dec.GetRate(), 44100);
    EXPECT_NEAR(static_cast<double>(dec.GetLength()), 88200.0, 64.0);
    std::vector<int16_t> all;
    for (;;) {
        int n = 10000;
        const auto* p = reinterpret_cast<const int16_t*>(dec.Read(&n));
        if (!p || n <= 0)
            break;
        all.insert(all.end(), p, p + n);
    }
    EXPECT_EQ(static_cast<int64_t>(all.size()), dec.GetLength());
    EXPECT_EQ(dec.GetPosition(), static_cast<int64_t>(all.size()));
    // A seek lands on the same samples as reading through.
    for (const int64_t at : {int64_t{0}, int64_t{30000}, int64_t{70001}}) {
        ASSERT_EQ(dec.Seek(at, 0), at);
        int n = 64;
        const auto* p = reinterpret_cast<const int16_t*>(dec.Read(&n));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(p[i], all[static_cast<size_t>(at + i)], 2) << at << "+" << i;
    }
}

TEST(AudioDecoders, BadFilesFailToOpen)
{
    const QString wav = MakeRampWav(QStringLiteral("whole.wav"));
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    struct Case { const char* name; QByteArray data; };
    const Case cases[] = {
        {"empty.wav", QByteArray()},
        {"junk.mp3", QByteArray(4096, '\x5a')},
        {"header-only.wav", bytes.left(30)},
    };
    for (const Case& c : cases) {
        const QString path = TempPath(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteBytes(path, c.data)) << c.name;
        CAnyAudioDec dec;
        EXPECT_EQ(dec.OpenFile(path), 0) << c.name;
        int n = 100;
        EXPECT_EQ(dec.Read(&n), nullptr) << c.name;
    }
    CAnyAudioDec dec;
    EXPECT_EQ(dec.OpenFile(QString()), 0);
    EXPECT_EQ(dec.OpenFile(TempPath(QStringLiteral("missing.wav"))), 0);
    // Only local files: other protocols are refused.
    EXPECT_EQ(dec.OpenFile(QStringLiteral("http://127.0.0.1:9/x.mp3")), 0);
}

// Sample rates outside what sound devices and encoders use are refused when opening, among
// them speech codecs whose header claims millions of hertz (kept in the fuzz corpus).
TEST(AudioDecoders, AbsurdSampleRatesAreRefused)
{
    const QString dir = TempPath(QStringLiteral("rates-%1-").arg(QCoreApplication::applicationPid()));
    for (const auto& [rate, opens] : {std::pair{999, false}, {1000, true}, {384000, true}, {384001, false}}) {
        const QString path = dir + QString::number(rate) + QStringLiteral(".wav");
        ASSERT_TRUE(WriteWav(path, rate, 1, 16, std::vector<int>(2000, 100)));
        CAnyAudioDec dec;
        EXPECT_EQ(dec.OpenFile(path), opens ? 1 : 0) << rate;
        QFile::remove(path);
    }
    for (const char* name : {"wav-gsm-5mhz", "wav-gsm-1500mhz", "wav-amrnb-2ghz"}) {
        const QString path = dir + QLatin1String(name) + QStringLiteral(".wav");
        ASSERT_TRUE(CopyCorpusSample(name, path)) << name;
        CAnyAudioDec dec;
        EXPECT_EQ(dec.OpenFile(path), 0) << name;
        QFile::remove(path);
    }
}

// A header may claim any length; the length is what the file can hold: an RF64 file claiming
// 10^13 frames over 1,024, and 2 s of Ogg whose last granule claims 2^63 - 1.
TEST(AudioDecoders, LengthsBeyondWhatTheFileHoldsAreMeasured)
{
    const struct {
        const char* name;
        const char* extension;
        int64_t frames;
        int64_t within; // a packet, for compressed sound
    } cases[] = {
        {"rf64-claims-1e13-frames", ".wav", 1024, 0},
        {"ogg-last-granule-claims-2e63", ".ogg", 88200, 4096},
    };
    const QString dir = TempPath(QStringLiteral("claims-%1-").arg(QCoreApplication::applicationPid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QLatin1String(c.name) + QLatin1String(c.extension);
        ASSERT_TRUE(CopyCorpusSample(c.name, path));
        CAnyAudioDec dec;
        ASSERT_EQ(dec.OpenFile(path), 1);
        EXPECT_NEAR(double(dec.GetLength()), double(c.frames), double(c.within));
        EXPECT_NEAR(double(FramesToEnd(dec, 4096)), double(c.frames), double(c.within));
        QFile::remove(path);
    }
}

// The last page of an Ogg file tells its length, and may tell any: 2 s of sound read as 2 s
// whatever the last granule claims, and a file that can hold but a few seconds never
// claims hours.
TEST(AudioDecoders, OggLengthIsWhatItsPagesHold)
{
    const struct {
        const char* codec;
        int rate;
    } codecs[] = {{"libvorbis", 44100}, {"libopus", 48000}, {"flac", 44100}};
    for (const auto& codec : codecs) {
        const QString made = TempPath(QStringLiteral("two-seconds-%1.ogg").arg(QLatin1String(codec.codec)));
        if (!RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:sample_rate=%1:duration=2").arg(codec.rate),
                        QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                        QLatin1String(codec.codec), made}))
            GTEST_SKIP() << "ffmpeg tool with " << codec.codec << " not available";
        QFile in(made);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray ogg = in.readAll();
        const int64_t frames = 2 * codec.rate;
        for (const int64_t granule : {frames, 10 * frames, int64_t(1) << 40, INT64_MAX}) {
            SCOPED_TRACE(testing::Message() << codec.codec << ", last granule " << granule);
            const QByteArray lying = WithLastGranule(ogg, granule);
            ASSERT_FALSE(lying.isEmpty());
            const QString path = TempPath(QStringLiteral("lying-%1.ogg").arg(QLatin1String(codec.codec)));
            ASSERT_TRUE(WriteBytes(path, lying));
            CAnyAudioDec dec;
            ASSERT_EQ(dec.OpenFile(path), 1);
            const int64_t length = dec.GetLength();
            const int64_t total = FramesToEnd(dec, 8192);
            // Within a packet of the sound made and of the sound read.
            EXPECT_NEAR(double(length), double(frames), 4096.0);
            EXPECT_NEAR(double(total), double(length), 4096.0);
        }
    }
}

// A length the file's header states is taken where the bit rate the stream states could carry
// it in the file's size; else it is measured. The play time of an ASF file is its header's.
TEST(AudioDecoders, LengthsTheStatedBitRateCannotCarryAreMeasured)
{
    const QString made = TempPath(QStringLiteral("two-seconds.wma"));
    if (!RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"), QStringLiteral("-ac"),
                    QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("wmav2"), QStringLiteral("-b:a"),
                    QStringLiteral("128k"), made}))
        GTEST_SKIP() << "ffmpeg tool not available";
    QFile in(made);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray asf = in.readAll();
    // The file properties: their object's id, then size, file id, file size, creation date
    // and packet count before the play and send durations (64-bit, little-endian).
    const QByteArray properties = QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");
    const qsizetype at = asf.indexOf(properties);
    ASSERT_GE(at, 0);
    const qsizetype durations = at + 16 + 8 + 16 + 8 + 8 + 8;
    for (const int64_t times : {1, 10, 1000}) {
        SCOPED_TRACE(testing::Message() << "play time stated " << times << " times over");
        QByteArray lying = asf;
        for (int d = 0; d < 2; ++d) {
            uint64_t value = 0;
            for (int i = 0; i < 8; ++i)
                value |= uint64_t(uint8_t(asf[durations + 8 * d + i])) << (8 * i);
            value *= uint64_t(times);
            for (int i = 0; i < 8; ++i)
                lying[durations + 8 * d + i] = char(value >> (8 * i));
        }
        const QString path = TempPath(QStringLiteral("lying.wma"));
        ASSERT_TRUE(WriteBytes(path, lying));
        CAnyAudioDec dec;
        ASSERT_EQ(dec.OpenFile(path), 1);
        const int64_t length = dec.GetLength();
        const int64_t total = FramesToEnd(dec, 8192);
        EXPECT_NEAR(double(length), 88200.0, 4096.0);
        EXPECT_NEAR(double(total), double(length), 4096.0);
    }
}

TEST(AudioDecoders, TruncatedFileReadsWhatIsThere)
{
    const QString wav = MakeRampWav(QStringLiteral("cut-src.wav"));
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray cut = f.readAll().left(44 + 4 * 1000);
    const QString path = TempPath(QStringLiteral("cut.wav"));
    ASSERT_TRUE(WriteBytes(path, cut));
    CAnyAudioDec dec;
    if (!dec.OpenFile(path))
        return; // refusing it is as good
    EXPECT_LE(FramesToEnd(dec, 4410, 100), 1000);
}

TEST(AudioDecoders, MpegWithoutSoundFallsBackAndFails)
{
    const QString mpg = TempPath(QStringLiteral("video-only.mpg"));
    if (!RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc=size=64x48:rate=25:duration=1"), QStringLiteral("-c:v"),
                    QStringLiteral("mpeg1video"), QStringLiteral("-f"), QStringLiteral("mpeg"), mpg}))
        GTEST_SKIP() << "ffmpeg tool not available";
    CMcAudioDec mc;
    EXPECT_EQ(mc.OpenFile(mpg), 0);
    EXPECT_TRUE(mc.HasOtherStreamsNoSound());
    CAnyAudioDec any;
    EXPECT_EQ(any.OpenFile(mpg), 0);
}

TEST(AudioSilence, SeeksToLengthAndFillsBySampleWidth)
{
    CAudioSilence s(100);
    EXPECT_EQ(s.Open(), 1);
    EXPECT_EQ(s.Seek(0, 1), 100);
    int n = 10;
    EXPECT_EQ(s.Read(&n), nullptr);
    EXPECT_EQ(s.Seek(-5, 0), 0);
    EXPECT_EQ(s.Seek(500, 0), 100);
    EXPECT_EQ(s.Seek(95, 0), 95);
    n = 10;
    const uint8_t* p = s.Read(&n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(std::all_of(p, p + 5 * 4, [](uint8_t b) { return b == 0; }));

    s.SetFormat(22050, 1, 8);
    s.Seek(0, 0);
    n = 8;
    p = s.Read(&n);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::all_of(p, p + 8, [](uint8_t b) { return b == 128; }));
    EXPECT_DOUBLE_EQ(s.SeekTime(0.001), 22.0 / 22050);

    CAudioSilence empty(0);
    n = 10;
    EXPECT_EQ(empty.Read(&n), nullptr);
}
