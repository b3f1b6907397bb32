/*
 * Tests CMusicFile: its trim, fades, silence, search for quiet ends, and storage in an archive.
 * The fixture writes small WAV files into a temporary folder, and many of them hold the frame's
 * own index as sound, so a sample read back proves which part of the file was delivered. Settings
 * made on the music object are checked through its getters and through the audio source it hands
 * out, which has to be opened before it is read. The archive tests store an object to memory and
 * load it again for a fake document, which chooses the version and records media that could not be
 * found.
 */
#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/MusicFile.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Every WAV file made here has this rate, so one second is 8000 frames and the expected counts
// follow from the seconds.
constexpr int kRate = 8000;

// Appends the low bytes of the value, lowest first, as WAV files need: 8000 (0x1F40) in four bytes
// becomes 40 1F 00 00. With two bytes the upper half is dropped.
void PutLe(QByteArray& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 16-bit PCM WAV file; sample(frame, channel) gives each value.
bool WriteWav(const QString& path, int frames, int channels,
              const std::function<std::int16_t(int, int)>& sample)
{
    QByteArray data;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            PutLe(data, static_cast<std::uint16_t>(sample(f, c)), 2);
    QByteArray out("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36, plus the samples. Ten seconds of stereo hold 320000 bytes, so
    // 320036 is written.
    PutLe(out, 36 + static_cast<std::uint32_t>(data.size()), 4);
    out.append("WAVEfmt ");
    PutLe(out, 16, 4);
    // The format chunk's fields must come in this order: PCM, channels, rate, bytes per second,
    // bytes per frame, bits per sample.
    PutLe(out, 1, 2);
    PutLe(out, static_cast<std::uint32_t>(channels), 2);
    PutLe(out, kRate, 4);
    PutLe(out, static_cast<std::uint32_t>(kRate * channels * 2), 4);
    PutLe(out, static_cast<std::uint32_t>(channels * 2), 2);
    PutLe(out, 16, 2);
    out.append("data");
    PutLe(out, static_cast<std::uint32_t>(data.size()), 4);
    out.append(data);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// Frame index spread over the two channels, so every delivered frame tells where it is.
std::int16_t IndexSample(int frame, int channel)
{
    // One 16-bit sample cannot count the 80000 frames of a ten-second file, so the low 15 bits go
    // left and the rest right. Frame 40000 is stored as 7232 and 1; 15 bits keep the left value
    // from turning negative.
    return static_cast<std::int16_t>(channel == 0 ? (frame & 0x7FFF) : (frame >> 15));
}

// Undoes IndexSample: 1 * 32768 + 7232 = 40000. It holds only for 16-bit stereo frames that no
// fade has scaled.
int FrameIndex(const std::uint8_t* frame)
{
    std::int16_t lo, hi;
    std::memcpy(&lo, frame, 2);
    std::memcpy(&hi, frame + 2, 2);
    return hi * 32768 + lo;
}

// Reads the whole source into interleaved 16-bit samples.
std::vector<std::int16_t> ReadAll(IAudioSrc& src, int chunk = 1000)
{
    std::vector<std::int16_t> out;
    const int channels = src.GetChannels();
    for (;;) {
        // Read takes the number of frames wanted and puts the number delivered in its place, so it
        // must be set again before each call.
        int n = chunk;
        const std::uint8_t* block = src.Read(&n);
        if (!block || n <= 0)
            break;
        const std::size_t count = static_cast<std::size_t>(n * channels);
        const std::size_t at = out.size();
        out.resize(at + count);
        // Each block is copied before the next Read, so nothing relies on the source keeping it.
        // Two bytes a sample means that only 16-bit sources can be read this way.
        std::memcpy(out.data() + at, block, count * 2);
    }
    return out;
}

// Stands in for the project while loading. It offers no replacements and is not packaged, so
// stored paths come back as they were, and tests can set the version and look at the list of
// missing media.
class FakeDocument : public IArchiveDocument {
public:
    double version = 18.0;
    QStringList missing;
    double GetLoadingVersion() const override { return version; }
    bool IsPackaged() const override { return false; }
    QString GetSavedFolder() const override { return QString(); }
    QString GetPackagedPath(const QString& path) override { return path; }
    bool LookupReplacement(const QString&, QString&) const override { return false; }
    void AddMissingMedia(const QString& path) override { missing << path; }
};

// Reads a stored music file back for the document; what the body left unread, in *left.
void ReadBack(const QByteArray& bytes, FakeDocument& doc, CMusicFile& back, std::int64_t* left = nullptr)
{
    CMemFile in(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    CArchive ar(in, CArchive::load, &doc);
    back.Serialize(ar);
    if (left)
        *left = ar.BytesLeft();
}

class MusicFileTest : public ::testing::Test {
protected:
    QString Wav(const QString& name, double seconds, int channels,
                const std::function<std::int16_t(int, int)>& sample)
    {
        const QString path = dir.filePath(name);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns a path.
        EXPECT_TRUE(WriteWav(path, static_cast<int>(std::lround(seconds * kRate)), channels, sample));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(MusicFileTest, EmptyPathIsAMinuteOfSilence)
{
    CMusicFile music{QString("")};
    EXPECT_TRUE(music.IsValid());
    EXPECT_TRUE(music.IsEmpty());
    EXPECT_DOUBLE_EQ(music.GetLength(), 60.0);
    EXPECT_DOUBLE_EQ(music.GetNaturalLength(), 60.0);

    IAudioSrc& src = music.GetAudioSrc();
    ASSERT_TRUE(src.Open());
    EXPECT_EQ(src.GetLength(), 60 * 44100);
    int n = 500;
    const std::uint8_t* block = src.Read(&n);
    ASSERT_TRUE(block);
    ASSERT_EQ(n, 500);
    // Each frame is 4 bytes: two channels of 16 bits.
    for (int i = 0; i < 500 * 4; ++i)
        ASSERT_EQ(block[i], 0);

    // Silence follows the format asked; unsigned 8-bit silence is 128.
    src.SetFormat(22050, 1, 8);
    EXPECT_EQ(src.GetLength(), 60 * 22050);
    n = 300;
    block = src.Read(&n);
    ASSERT_TRUE(block);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(block[i], 0x80);
    // Origin 1 counts from the end, and the seek stops at the last frame. One frame is therefore
    // left: asking for 10 delivers 1, and the next read gives null.
    EXPECT_EQ(src.Seek(0, 1), 60 * 22050 - 1);
    n = 10;
    EXPECT_TRUE(src.Read(&n));
    EXPECT_EQ(n, 1);
    n = 10;
    EXPECT_FALSE(src.Read(&n));
    src.Close();

    // A silence of a chosen length: stored as given, whatever the start.
    music.SetTrim(2.0, 0.0);
    music.SetLength(7.5);
    EXPECT_DOUBLE_EQ(music.GetLength(), 7.5);
    double start = 0.0;
    double length = 0.0;
    music.GetTrim(&start, &length);
    EXPECT_DOUBLE_EQ(start, 2.0);
    EXPECT_DOUBLE_EQ(length, 7.5);
    ASSERT_TRUE(src.Open());
    // The source keeps the 22050 rate set before it was closed; 7.5 s is 165375 frames, worked out
    // in whole numbers.
    EXPECT_EQ(src.GetLength(), 75 * 22050 / 10);
}

TEST_F(MusicFileTest, DeliversOnlyTheTrimmedRange)
{
    CMusicFile music(Wav("ten.wav", 10.0, 2, IndexSample));
    ASSERT_TRUE(music.IsValid());
    EXPECT_TRUE(music.GetErrorText().isEmpty());
    EXPECT_DOUBLE_EQ(music.GetNaturalLength(), 10.0);
    EXPECT_FALSE(music.IsTrimmed()); // stored length 0 = the whole file

    music.SetTrim(2.0, 5.0);
    EXPECT_TRUE(music.IsTrimmed());
    IAudioSrc& src = music.GetAudioSrc();
    ASSERT_TRUE(src.Open());
    EXPECT_EQ(src.GetRate(), kRate);
    EXPECT_EQ(src.GetLength(), 5 * kRate);
    EXPECT_EQ(src.GetPosition(), 0);

    // 777 does not divide the 40000 frames, so the last block is a short one of 373 frames.
    // Neither it nor the joins between blocks may lose or repeat a frame.
    const std::vector<std::int16_t> all = ReadAll(src, 777);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(5 * kRate * 2));
    EXPECT_EQ(FrameIndex(reinterpret_cast<const std::uint8_t*>(&all[0])), 2 * kRate);
    // The range ends before second 7, so its last frame is 55999 of the file; size - 2 is that
    // frame's left sample.
    EXPECT_EQ(FrameIndex(reinterpret_cast<const std::uint8_t*>(&all[all.size() - 2])), 7 * kRate - 1);
    EXPECT_EQ(src.GetPosition(), 5 * kRate);

    // Seeks are clamped to the range and count from its start.
    const struct {
        std::int64_t offset;
        int origin;
        // The order of the entries matters, as origin 2 counts from the current position: 50 gives
        // 150 only because the entry before it left the source at 100.
        std::int64_t expected;
    } seeks[] = {{0, 1, 5 * kRate - 1}, {-10, 0, 0}, {100, 0, 100}, {50, 2, 150}, {99999999, 0, 5 * kRate - 1}};
    for (const auto& s : seeks) {
        EXPECT_EQ(src.Seek(s.offset, s.origin), s.expected) << s.offset << "/" << s.origin;
        EXPECT_EQ(src.GetPosition(), s.expected);
        int n = 1;
        const std::uint8_t* frame = src.Read(&n);
        ASSERT_TRUE(frame);
        EXPECT_EQ(FrameIndex(frame), 2 * kRate + s.expected);
        // Steps back over the frame just read, so the next relative seek starts from the position
        // that was checked.
        src.Seek(-1, 2);
    }
    src.Close();
}

TEST_F(MusicFileTest, SetTrimStopsAtTheEndOfTheFile)
{
    CMusicFile music(Wav("ten.wav", 10.0, 2, IndexSample));
    // 8 + 5 s would run past the ten-second end, so the length itself is cut to 2 s and the
    // getters return the cut value.
    music.SetTrim(8.0, 5.0);
    double start = 0, length = 0;
    music.GetTrim(&start, &length);
    EXPECT_DOUBLE_EQ(start, 8.0);
    EXPECT_DOUBLE_EQ(length, 2.0);
    EXPECT_DOUBLE_EQ(music.GetLength(), 2.0);
}

TEST_F(MusicFileTest, FadesAreLimitedToHalfTheRange)
{
    const QString path = Wav("flat.wav", 6.0, 2, [](int, int) { return std::int16_t(10000); });
    const struct {
        double fadeIn, fadeOut;
        int faded, fadedOut; // frames below full level at the start and at the end
    } cases[] = {
        {1.0, 0.5, kRate, kRate / 2 - 1},
        {4.0, 4.0, 5 * kRate / 2, 5 * kRate / 2 - 1}, // 5 s range: 2.5 s at most
        {0.0, 0.0, 0, 0},
        {0.0, 2.0, 0, 2 * kRate - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fadeIn);
        CMusicFile music(path);
        // The range starts inside the file, so the counts show that fades run from the ends of the
        // range and not of the file.
        music.SetTrim(0.5, 5.0);
        music.SetFade(true, c.fadeIn);
        music.SetFade(false, c.fadeOut);
        IAudioSrc& src = music.GetAudioSrc();
        ASSERT_TRUE(src.Open());
        const std::vector<std::int16_t> all = ReadAll(src, 999);
        ASSERT_EQ(all.size(), static_cast<std::size_t>(5 * kRate * 2));
        const int frames = static_cast<int>(all.size() / 2);
        int head = 0;
        // The source is a flat 10000, so anything lower has been faded. Even the last fade-in
        // frame shows: 10000 * 7999 / 8000 is cut to 9998.
        while (head < frames && all[2 * head] < 10000)
            ++head;
        int tail = 0;
        while (tail < frames && all[2 * (frames - 1 - tail)] < 10000)
            ++tail;
        EXPECT_EQ(head, c.faded);
        EXPECT_EQ(tail, c.fadedOut);
        EXPECT_EQ(all[0], c.fadeIn > 0 ? 0 : 10000);
        for (std::size_t i = 0; i < all.size(); i += 2)
            ASSERT_EQ(all[i], all[i + 1]); // every channel is faded alike
        src.Close();
    }

    // 16-bit products are truncated toward zero: -3 at gain 0.5 becomes -1.
    CMusicFile low(Wav("low.wav", 2.0, 1, [](int, int) { return std::int16_t(-3); }));
    low.SetFade(true, 1.0);
    IAudioSrc& src = low.GetAudioSrc();
    ASSERT_TRUE(src.Open());
    const std::vector<std::int16_t> all = ReadAll(src);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(2 * kRate));
    // The one-second fade is at half here, giving -1.5, and at a quarter on the next line, giving
    // -0.75, which becomes 0. Rounding down would give -2 and -1.
    EXPECT_EQ(all[kRate / 2], -1);
    EXPECT_EQ(all[kRate / 4], 0);
    EXPECT_EQ(all[kRate], -3);
}

TEST_F(MusicFileTest, TrimSilence)
{
    ASSERT_TRUE(WriteSettingFloat(QStringLiteral("AudioTrim"), 0.05f));
    const struct {
        double lead, tone, tail;
        int result;
    } cases[] = {
        {1.5, 4.0, 1.5, 1},
        {0.5, 2.0, 4.0, 1},  // the backward scan crosses a silent block
        {0.0, 3.0, 0.0, 0},  // audible from the first to the last frame
        {0.0, 0.0, 2.0, 0},  // nothing audible
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lead);
        const int lead = static_cast<int>(c.lead * kRate);
        const int toneEnd = lead + static_cast<int>(c.tone * kRate);
        const QString path = Wav("trim.wav", c.lead + c.tone + c.tail, 2, [=](int f, int) {
            // The quiet parts hold 3 and not 0, so silence has to be judged by the threshold. The
            // tone swings between 8000 and -8000, well above it.
            return std::int16_t(f >= lead && f < toneEnd ? ((f & 1) ? 8000 : -8000) : 3);
        });
        CMusicFile music(path);
        // An earlier trim that must survive a result of 0. It ends at 1.25 s, before the first
        // case's tone starts at 1.5 s, so finding that tone means the search covers the whole file
        // and not the old range.
        music.SetTrim(0.25, 1.0);
        EXPECT_EQ(music.TrimSilence(), c.result);
        double start = 0, length = 0;
        music.GetTrim(&start, &length);
        if (c.result == 0) {
            EXPECT_DOUBLE_EQ(start, 0.25);
            EXPECT_DOUBLE_EQ(length, 1.0);
            continue;
        }
        EXPECT_DOUBLE_EQ(start, c.lead);
        // The last audible frame itself is left out.
        EXPECT_DOUBLE_EQ(length, static_cast<double>(toneEnd - 1) / kRate - c.lead);
    }

    // A higher threshold hears nothing in a quiet tone.
    const QString quiet = Wav("quiet.wav", 3.0, 1, [](int f, int) { return std::int16_t(f > 8000 && f < 16000 ? 1000 : 0); });
    CMusicFile music(quiet);
    EXPECT_EQ(music.TrimSilence(), 0);
    // Changed between two calls on the same object, so the threshold has to be read anew by each
    // TrimSilence.
    ASSERT_TRUE(WriteSettingFloat(QStringLiteral("AudioTrim"), 0.01f));
    EXPECT_EQ(music.TrimSilence(), 1);
    EXPECT_NEAR(music.GetLength(), 1.0, 0.01);
}

TEST_F(MusicFileTest, FileThatDoesNotOpen)
{
    const QString junk = dir.filePath("junk.wav");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a sound at all");
    }
    // One file exists but holds no sound, the other does not exist; both must end in the same
    // error text, zero length and a source that refuses to open.
    for (const QString& path : {junk, dir.filePath("gone.mp3")}) {
        CMusicFile music(path);
        EXPECT_FALSE(music.IsValid());
        EXPECT_EQ(music.GetErrorText(), LoadUiText(10111));
        EXPECT_FALSE(music.GetErrorText().isEmpty());
        EXPECT_DOUBLE_EQ(music.GetNaturalLength(), 0.0);
        IAudioSrc& src = music.GetAudioSrc();
        EXPECT_EQ(src.Open(), 0);
        int n = 100;
        EXPECT_FALSE(src.Read(&n));
        // With its length unknown, a trim is kept as given.
        music.SetTrim(1.0, 4.0);
        EXPECT_DOUBLE_EQ(music.GetLength(), 4.0);
    }

    // Probing another file forgets what was learned of the first.
    CMusicFile music(Wav("ten.wav", 10.0, 2, IndexSample));
    EXPECT_DOUBLE_EQ(music.GetNaturalLength(), 10.0);
    music.SetPath(junk, false);
    EXPECT_DOUBLE_EQ(music.GetNaturalLength(), 0.0);
}

TEST_F(MusicFileTest, CopyAndReplacement)
{
    const QString ten = Wav("ten.wav", 10.0, 2, IndexSample);
    const QString four = Wav("four.wav", 4.0, 2, IndexSample);
    CMusicFile music(ten);
    music.SetTrim(1.0, 6.0);
    music.SetFade(true, 0.5);
    music.SetFade(false, 1.5);

    CMusicFile copy(music);
    EXPECT_EQ(copy.GetPath(), ten);
    EXPECT_DOUBLE_EQ(copy.GetLength(), 6.0);
    EXPECT_DOUBLE_EQ(copy.GetNaturalLength(), 10.0);
    EXPECT_DOUBLE_EQ(copy.GetFade(true), 0.5);
    EXPECT_DOUBLE_EQ(copy.GetFade(false), 1.5);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetFileName(), QStringLiteral("ten.wav"));

    // No replacement chosen: nothing changes.
    copy.ApplyReplacement({{ten, QString()}});
    EXPECT_EQ(copy.GetPath(), ten);
    // The trim is fitted to the new file: from 1 s only 3 of its 4 seconds are left, so the length
    // of 6 becomes 3, while start and fades stay.
    copy.ApplyReplacement({{ten, four}});
    EXPECT_EQ(copy.GetPath(), four);
    double start = 0, length = 0;
    copy.GetTrim(&start, &length);
    EXPECT_DOUBLE_EQ(start, 1.0);
    EXPECT_DOUBLE_EQ(length, 3.0); // cut at the new file's end
    EXPECT_DOUBLE_EQ(copy.GetFade(false), 1.5);
}

TEST_F(MusicFileTest, ArchiveRoundTripAndVersions)
{
    const QString ten = Wav("ten.wav", 10.0, 2, IndexSample);
    CMusicFile music(ten);
    music.SetTrim(2.0, 5.0);
    music.SetFade(true, 1.0);
    music.SetFade(false, 2.0);

    CMemFile file;
    {
        CArchive ar(file, CArchive::store);
        // The music is stored twice in a row: first its bare body, then as an object with its
        // class record. The loads below rely on this order.
        music.Serialize(ar);
        ar.WriteObject(&music);
        ar.Flush();
    }
    const QByteArray bytes = file.Data();

    const struct {
        double version;
        double start, length, fadeIn, fadeOut;
    } cases[] = {
        {18.0, 2.0, 5.0, 1.0, 2.0},
        {15.0, 2.0, 5.0, 0.0, 0.0}, // no fades before 18
        {14.0, 0.0, 0.0, 0.0, 0.0}, // the whole file before 15
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        FakeDocument doc;
        doc.version = c.version;
        CMusicFile back;
        ReadBack(bytes, doc, back);
        EXPECT_EQ(back.GetPath(), ten);
        EXPECT_TRUE(back.IsValid());
        // Starts at -1, which no case expects, so values that GetTrim failed to set would be
        // noticed.
        double start = -1, length = -1;
        back.GetTrim(&start, &length);
        EXPECT_DOUBLE_EQ(start, c.start);
        EXPECT_DOUBLE_EQ(length, c.length);
        EXPECT_DOUBLE_EQ(back.GetFade(true), c.fadeIn);
        EXPECT_DOUBLE_EQ(back.GetFade(false), c.fadeOut);
        EXPECT_TRUE(doc.missing.isEmpty());
    }

    // As an object with its class record.
    CMemFile in(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    CArchive ar(in, CArchive::load);
    CMusicFile skipped;
    // The archive is read in sequence, so the bare body has to be consumed before the class record
    // can be reached.
    skipped.Serialize(ar);
    auto object = ar.ReadObjectAs<CMusicFile>(&CMusicFile::classCMusicFile);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetPath(), ten);
    EXPECT_DOUBLE_EQ(object->GetFade(false), 2.0);

    // Versions that must be refused: zero and those above 18, even by a half. The exception has to
    // name the schema as its cause, not a failed read.
    for (const double bad : {0.0, 18.5, 19.0}) {
        CMemFile again(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        FakeDocument doc;
        doc.version = bad;
        CArchive arBad(again, CArchive::load, &doc);
        CMusicFile target;
        try {
            target.Serialize(arBad);
            ADD_FAILURE() << "version " << bad << " read";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::badSchema);
        }
    }
}

// Start, length and fades read from a project that no trim or fade box takes (not a number,
// infinite, far too large, negative) read as a music file without them: the whole file, no
// fades; silence keeps its minute.
TEST_F(MusicFileTest, TimesOutOfRangeAreReadAsTheirDefaults)
{
    const QString ten = Wav("ten.wav", 10.0, 2, IndexSample);
    const double inf = std::numeric_limits<double>::infinity();
    // The empty path stands for silence, so each bad number is tried on a real file and on
    // silence, whose default lengths differ.
    for (const QString& path : {ten, QString()}) {
        for (const double bad : {std::nan(""), inf, -inf, 1e300, -1.37e236, -2.0}) {
            SCOPED_TRACE(path.isEmpty() ? "silence" : "file");
            SCOPED_TRACE(bad);
            CMusicFile music(path);
            music.SetTrim(bad, bad);
            music.SetLength(bad);
            music.SetFade(true, bad);
            music.SetFade(false, bad);
            FakeDocument doc;
            CMusicFile back;
            ReadBack(StoredBytes(music), doc, back);
            double start = -1, length = -1;
            back.GetTrim(&start, &length);
            EXPECT_EQ(start, 0.0);
            EXPECT_EQ(length, path.isEmpty() ? 60.0 : 0.0);
            EXPECT_EQ(back.GetFade(true), 0.0);
            EXPECT_EQ(back.GetFade(false), 0.0);
            IAudioSrc& source = back.GetAudioSrc();
            ASSERT_NE(source.Open(), 0);
            // Opening the source proves that the defaults are usable: silence gives 60 s at its
            // own rate, the file all of its 80000 frames.
            EXPECT_EQ(source.GetLength(), path.isEmpty() ? 60 * source.GetRate() : 10 * kRate);
            source.Close();
        }
    }
}

TEST_F(MusicFileTest, MusicThatFailsToOpenIsKeptOnLoad)
{
    const QString gone = dir.filePath("gone.wav");
    CMusicFile music;
    music.SetPath(gone, true);
    // With no file to measure against, these times must be kept as given through both storing and
    // loading.
    music.SetTrim(3.0, 7.5);
    music.SetFade(true, 0.5);
    music.SetFade(false, 0.25);
    ASSERT_FALSE(music.IsValid());

    const QByteArray bytes = StoredBytes(music);
    FakeDocument doc;
    CMusicFile back;
    std::int64_t left = -1;
    ReadBack(bytes, doc, back, &left);
    EXPECT_EQ(back.GetPath(), gone);
    EXPECT_FALSE(back.IsValid());
    EXPECT_EQ(back.GetErrorText(), LoadUiText(10111));
    // Comparing the whole list shows that the path was reported exactly once.
    EXPECT_EQ(doc.missing, QStringList{gone});
    double start = 0, length = 0;
    back.GetTrim(&start, &length);
    EXPECT_DOUBLE_EQ(start, 3.0);
    EXPECT_DOUBLE_EQ(length, 7.5);
    EXPECT_DOUBLE_EQ(back.GetFade(true), 0.5);
    EXPECT_DOUBLE_EQ(back.GetFade(false), 0.25);
    EXPECT_EQ(back.GetAudioSrc().Open(), 0); // plays nothing until found
    // Nothing is left unread even though the music did not open; otherwise whatever followed it in
    // the archive would be read from the wrong place.
    EXPECT_EQ(left, 0);

    // Written again, nothing of it is lost.
    EXPECT_EQ(StoredBytes(back), bytes);
}
