// The video back ends on generated files: facts, frame-exact stepping and seeking, time
// lookups, row order, and failures on broken files.

#include "VideoFixtures.h"

#include "media/MovieVidDecoder.h"
#include "media/MpegVidDecoder.h"
#include "media/StreamVidDecoder.h"
#include "media/AnyDecoder.h"
#include "media/FFmpegSupport.h"
#include "media/VideoBackends.h"
#include "media/VidInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

extern "C" {
#include <libavutil/log.h>
}
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

// Names the decoder class that MakeDecoder builds, separately from the file, so that one file can
// go through two back ends: ps.mpg runs as Mpeg and as Stream.
enum class Kind { Mpeg, Movie, Stream };

// One row of the back end table. args is a function rather than a ready list, so the ffmpeg
// arguments are put together when CaseFile runs and not while the program's static objects are
// being built.
struct Case {
    const char* label;
    Kind kind;
    const char* file;
    std::function<QStringList()> args;
    bool audio;
    // The row order the back end must deliver: true means a negative stride, which Number checks
    // on each frame it reads.
    bool bottomUp;
};

// Builds the decoder directly, without the registration that PLAnyDecoder depends on, so a test
// knows exactly which class it runs.
std::unique_ptr<PLVidDecoder> MakeDecoder(Kind kind)
{
    switch (kind) {
    case Kind::Mpeg: return std::make_unique<PLMpgVidDecoder>();
    case Kind::Movie: return std::make_unique<PLQtVidDecoder>(true);
    case Kind::Stream: return std::make_unique<PLDxVidDecoder>();
    }
    // An enum class variable can hold a value outside its enumerators, so the switch needs a
    // fallback; such a value gives a null decoder.
    return nullptr;
}

// Makes the clip for a case with the default shape and only the sound chosen by the row. The tests
// of VideoBackend rely on those defaults being 160 x 120 pixels and 100 frames at 25 per second.
QString CaseFile(const Case& c)
{
    vidfix::Shape shape;
    shape.audio = c.audio;
    return vidfix::Make(QString::fromLatin1(c.file), shape, c.args());
}

const Case kCases[] = {
    {"MpegProgramStream", Kind::Mpeg, "ps.mpg", [] { return vidfix::Mpeg2Ps(); }, true, true},
    {"MpegThroughGraph", Kind::Stream, "ps.mpg", [] { return vidfix::Mpeg2Ps(); }, true, true},
    {"MovieMp4", Kind::Movie, "clip.mp4", [] { return vidfix::Mp4(); }, true, false},
    {"AviThroughGraph", Kind::Stream, "clip.avi", [] { return vidfix::Avi(); }, false, true},
    {"MovieMov", Kind::Movie, "clip.mov", [] { return vidfix::Mp4("mov"); }, true, false},
    {"MovieM4v", Kind::Movie, "clip.m4v", [] { return vidfix::Mp4("mp4"); }, true, false},
    {"Movie3gp", Kind::Movie, "clip.3gp", [] { return vidfix::Mp4("3gp"); }, true, false},
};

// Gives each test its own decoder, already open on the file of the current case. An ASSERT that
// fails in SetUp keeps the test body from running, so the bodies use dec without checking it
// again.
class VideoBackend : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        path = CaseFile(GetParam());
        ASSERT_FALSE(path.isEmpty()) << "ffmpeg could not make the fixture";
        dec = MakeDecoder(GetParam().kind);
        ASSERT_TRUE(dec->OpenFile2(path));
    }

    // Reads back the number drawn into the delivered picture, which shows that the right picture
    // came and not merely some picture. A null frame gives -2, so tests can expect "no frame" with
    // a plain comparison. The row order and stride are checked on the way with EXPECT, so the
    // number is still returned when they are wrong.
    int Number(int index)
    {
        int stride = 0;
        const uint8_t* frame = dec->GetFrame(index, &stride);
        if (!frame)
            return -2;
        EXPECT_EQ(stride < 0, GetParam().bottomUp);
        // Rows are packed without padding at four bytes a pixel: 160 pixels give a stride of 640
        // or -640.
        EXPECT_EQ(std::abs(stride), dec->GetWidth() * 4);
        return vidfix::FrameNumber(frame, stride, dec->GetWidth(), dec->GetHeight());
    }

    QString path;
    std::unique_ptr<PLVidDecoder> dec;
};

// One request and the totals expected after it. steps and seeks are running counts since the file
// was opened, not the cost of this row alone, so a row that costs nothing repeats the numbers
// before it.
struct StepRow {
    int frame, steps, seeks;
};

// This overload and the next give ExpectStepsAndSeeks one way to read counters that the two
// decoders expose differently, one in a stats structure and the other through two getters.
std::pair<int, int> Counts(const PLMpgVidDecoder& dec) { return {dec.GetStats().steps, dec.GetStats().seeks}; }
std::pair<int, int> Counts(const PLDxVidDecoder& dec) { return {dec.GetStepCount(), dec.GetSeekCount()}; }

// After asking for each row's frame in turn: the frame shown and the decoder's step and seek counts.
template <class Decoder>
void ExpectStepsAndSeeks(Decoder& dec, std::initializer_list<StepRow> rows)
{
    int stride = 0;
    for (const StepRow& row : rows) {
        const uint8_t* f = dec.GetFrame(row.frame, &stride);
        // A failed ASSERT leaves only this helper, not the test that called it. A test with more
        // to do after the call has to wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(f, nullptr);
        // The size is fixed here, so the helper only suits clips of 160 x 120.
        EXPECT_EQ(vidfix::FrameNumber(f, stride, 160, 120), row.frame);
        const auto [steps, seeks] = Counts(dec);
        EXPECT_EQ(steps, row.steps) << "after frame " << row.frame;
        EXPECT_EQ(seeks, row.seeks) << "after frame " << row.frame;
    }
}

TEST_P(VideoBackend, ReportsTheFactsOfTheFile)
{
    EXPECT_EQ(dec->GetWidth(), 160);
    EXPECT_EQ(dec->GetHeight(), 120);
    EXPECT_EQ(dec->GetBitsPerPixel(), 32);
    EXPECT_EQ(dec->GetFrameCount(), 100);
    EXPECT_NEAR(dec->GetFrameRate(), 25.0, 0.01);
    // 100 frames at 25 per second make 4.0 s. The tolerance of 0.05 s is just over one frame's
    // 0.04 s, so a container whose stated length is one frame off still passes.
    EXPECT_NEAR(dec->GetDuration(), 4.0, 0.05);
    EXPECT_EQ(dec->HasAudio(), GetParam().audio ? 1 : 0);
}

TEST_P(VideoBackend, StepsThroughEveryFrameInOrder)
{
    // The frame count is read from the decoder, so this walk also ends at the number it claims.
    // Each request is one ahead of the last, the path that playback takes.
    for (int i = 0; i < dec->GetFrameCount(); ++i)
        ASSERT_EQ(Number(i), i) << "frame " << i;
    // Positioned requests past either end give no frame.
    ASSERT_EQ(Number(0), 0);
    // Frames run from 0 to 99, so 100 is the first index past the end. Going back to frame 0 first
    // matters: asked from frame 99 it would be one step ahead, and the movie back end answers
    // steps beyond the end with the last frame instead of null.
    EXPECT_EQ(Number(dec->GetFrameCount()), -2);
    EXPECT_EQ(Number(-1), -2);
}

TEST_P(VideoBackend, SeeksToExactFramesInAnyOrder)
{
    // The order mixes the kinds of move: long jumps both ways, the first and last frame, the next
    // frame (40 to 41), 11 ahead (41 to 52), the same frame twice, and one back (30 to 29, 99 to
    // 98). One back is the hard one, as a decoder only runs forward and has to restart from an
    // earlier picture.
    for (int i : {57, 3, 99, 0, 40, 41, 52, 12, 88, 1, 1, 30, 29, 99, 98})
        ASSERT_EQ(Number(i), i) << "frame " << i;
}

TEST_P(VideoBackend, FindsFramesByTime)
{
    int stride = 0;
    // At 25 frames per second the index is the time times 25, so 3.0 s is frame 75. The times jump
    // back and forth, so a lookup cannot depend on where the previous one left the decoder.
    for (auto [t, expected] : {std::pair{1.0, 25}, {3.0, 75}, {0.0, 0}, {2.0, 50}}) {
        const uint8_t* f = dec->GetFrameAtTime(t, &stride);
        ASSERT_NE(f, nullptr) << t;
        EXPECT_EQ(vidfix::FrameNumber(f, stride, 160, 120), expected) << t;
    }
    // The clip ends at 4.0 s, so 4.5 s has no frame; the lookup must give null and not fall back
    // to the last one.
    EXPECT_EQ(dec->GetFrameAtTime(4.5, &stride), nullptr);
}

TEST_P(VideoBackend, StillFrameIsTheFrameAtOneSecond)
{
    PLAnyBmp bmp;
    // GetImage writes into a bitmap the caller has already created, here at the clip's own size
    // and 32 bits.
    bmp.Create(160, 120, 32, false);
    dec->GetImage(bmp);
    // One second at 25 frames per second is frame 25. Nothing was requested before, so the decoder
    // has to find that frame by itself.
    EXPECT_EQ(vidfix::FrameNumber(bmp.GetLine(0), bmp.GetBytesPerLine(), 160, 120), 25);
}

// Runs each TEST_P above once per row of kCases. The label becomes part of the test's name, as in
// Files/VideoBackend.FindsFramesByTime/MovieMp4, so labels must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, VideoBackend, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A frame of a colour video, as a person sees it: the same colours, channel by channel, as
// the ffmpeg tool's own decode of that frame, through every back end.
TEST(VideoColours, FrameMatchesTheToolsOwnDecode)
{
    const struct {
        const char* file;
        Kind kind;
        QStringList args;
    } table[] = {
        {"colour.mpg", Kind::Mpeg, {"-c:v", "mpeg2video", "-q:v", "2", "-g", "12", "-f", "vob"}},
        {"colour.mpg", Kind::Stream, {"-c:v", "mpeg2video", "-q:v", "2", "-g", "12", "-f", "vob"}},
        {"colour.avi", Kind::Stream, {"-c:v", "mpeg4", "-q:v", "2", "-g", "12", "-f", "avi"}},
        {"colour.mp4", Kind::Movie, {"-c:v", "mpeg4", "-q:v", "2", "-g", "12", "-f", "mp4"}},
    };
    // With "-g 12" the key frames fall on 0, 12, 24, 36, so frame 30 lies inside a group. It can
    // only come out right if the frames before it in the group were decoded too.
    constexpr int kIndex = 30;
    for (const auto& row : table) {
        SCOPED_TRACE(row.file);
        const QString path = vidfix::MakeColour(QString::fromLatin1(row.file), row.args);
        ASSERT_FALSE(path.isEmpty());
        const QByteArray reference = vidfix::FfmpegFrame(path, kIndex);
        ASSERT_EQ(reference.size(), 160 * 120 * 4);
        auto dec = MakeDecoder(row.kind);
        ASSERT_TRUE(dec->OpenFile2(path));
        int stride = 0;
        const uint8_t* frame = dec->GetFrame(kIndex, &stride);
        ASSERT_NE(frame, nullptr);
        double difference[4] = {};
        for (int y = 0; y < 120; ++y) {
            // GetFrame returns the lowest address of the picture, also when the stride is
            // negative, and the bottom row is then stored first. For y = 0 and a stride of -640
            // the top row is at 119 * 640 = 76160 bytes. The reference is stored top row first.
            const uint8_t* ours = frame + std::ptrdiff_t(stride < 0 ? 119 - y : y) * std::abs(stride);
            const auto* theirs = reinterpret_cast<const uint8_t*>(reference.constData()) + y * 160 * 4;
            // The remainder by 4 is the channel, so each channel gets its own sum; a swap of two
            // colours would show up here even if the total brightness still matched.
            for (int i = 0; i < 160 * 4; ++i)
                difference[i % 4] += std::abs(int(ours[i]) - int(theirs[i]));
        }
        // Colours may differ by less than 2 levels on average, which leaves room for rounding in
        // the conversion. Channel 3 has to match almost exactly: over 19200 pixels a total
        // difference of 1 gives 0.00005 and passes, and a total of 2 gives 0.000104 and fails.
        for (int c = 0; c < 4; ++c)
            EXPECT_LT(difference[c] / (160 * 120), c == 3 ? 0.0001 : 2.0) << "mean difference of channel " << c;
    }
}

// Every kind of video through the front end and the back ends registered at start-up.
TEST(VideoFrontEnd, OpensEveryVideoKindThroughItsBackEnd)
{
    ConfigureDecoders();
    vidfix::Shape withSound;
    withSound.audio = true;
    struct {
        const char* file;
        QStringList args;
        bool sound;
        // Only matters for MPEG files, which is why ps.mpg has two rows, one for each route; the
        // other kinds go the same way with either value.
        bool mpegViaGraph;
    } const table[] = {
        {"ps.mpg", vidfix::Mpeg2Ps(), true, false}, {"ps.mpg", vidfix::Mpeg2Ps(), true, true},
        {"clip.avi", vidfix::Avi(), false, true},  {"clip.mp4", vidfix::Mp4(), true, true},
        {"clip.mov", vidfix::Mp4("mov"), true, true}, {"clip.m4v", vidfix::Mp4("mp4"), true, true},
        {"clip.3gp", vidfix::Mp4("3gp"), true, true},
    };
    for (const auto& row : table) {
        const QString path = vidfix::Make(row.file, row.sound ? withSound : vidfix::Shape{}, row.args);
        ASSERT_FALSE(path.isEmpty()) << row.file;
        // The setting is global and picks the back end when a file is opened, so it has to be in
        // place before OpenFile2.
        SetMpegViaDShow(row.mpegViaGraph);
        PLAnyDecoder dec;
        ASSERT_TRUE(dec.OpenFile2(path)) << row.file;
        EXPECT_TRUE(dec.IsVideo());
        EXPECT_EQ(dec.GetFrameCount(), 100) << row.file;
        EXPECT_EQ(dec.HasAudio(), row.sound ? 1 : 0) << row.file;
        int stride = 0;
        // A far jump, the next frame, a short move ahead and a move back, so the front end passes
        // on each kind of request.
        for (int i : {30, 31, 36, 12}) {
            const uint8_t* f = dec.GetFrame(i, &stride);
            ASSERT_NE(f, nullptr) << row.file;
            EXPECT_EQ(vidfix::FrameNumber(f, stride, 160, 120), i) << row.file;
        }
        // The decoder stands on frame 12 by now, and the still must be frame 25 all the same: it
        // depends on the time in the file and not on the current position.
        PLAnyBmp still;
        still.Create(160, 120, 32, false);
        dec.GetImage(still);
        EXPECT_EQ(vidfix::FrameNumber(still.GetLine(0), still.GetBytesPerLine(), 160, 120), 25) << row.file;
    }
    // The setting outlives the test, so it is put back to true for the tests that run later in the
    // same process.
    SetMpegViaDShow(true);
}

// The MPEG back end.

TEST(VideoMpeg, DecodesAtHalfSizeOnlyWhenTheRequestAllows)
{
    vidfix::Shape shape;
    shape.width = 720;
    shape.height = 576;
    shape.seconds = 1.0;
    const QString path = vidfix::Make("pal.mpg", shape, vidfix::Mpeg2Ps("16:9"));
    ASSERT_FALSE(path.isEmpty());
    struct {
        // Half size is taken only if it still covers the request. 720 x 576 halves to 360 x 288,
        // which covers 96 x 96 but not 400 x 300. A zero in either dimension counts as no request,
        // so 360 x 0 stays at full size although its width would fit.
        int rw, rh, w, h;
    } const table[] = {{96, 96, 360, 288}, {400, 300, 720, 576}, {0, 0, 720, 576}, {360, 0, 720, 576}};
    for (const auto& row : table) {
        PLMpgVidDecoder dec;
        // The request must come before the file is opened, because the decoder settles its size
        // while opening.
        dec.SetRequestedSize(row.rw, row.rh);
        ASSERT_TRUE(dec.OpenFile2(path));
        EXPECT_EQ(dec.GetWidth(), row.w) << row.rw << "x" << row.rh;
        EXPECT_EQ(dec.GetHeight(), row.h);
        int stride = 0;
        const uint8_t* f = dec.GetFrame(7, &stride);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(stride, -row.w * 4);
        EXPECT_EQ(vidfix::FrameNumber(f, stride, row.w, row.h), 7);
        int x = 0, y = 0;
        // The shape comes from the 16:9 the file was made with and does not follow the pixel
        // counts: both 720 x 576 and 360 x 288 are 5:4.
        dec.GetAspectRatio(&x, &y);
        EXPECT_EQ(x, 16);
        EXPECT_EQ(y, 9);
    }
    // At half size the decoder itself works at the reduced size.
    for (const auto& [rw, decoded] : {std::pair{96, 360}, {0, 720}}) {
        // Looks at the reader directly, since the decoder's width alone would be the same if full
        // pictures were decoded and shrunk afterwards.
        CFfVideoReader reader;
        reader.SetRequestedSize(rw, rw);
        ASSERT_EQ(reader.Open(path), CFfVideoReader::OpenResult::Ok);
        EXPECT_EQ(reader.DecodedWidth(), decoded);
        EXPECT_EQ(reader.IsHalfSize(), rw > 0);
    }
}

// A program stream states no frame count: it is counted once per file and kept with the
// file's facts, and counted again when the file changes.
TEST(VideoMpeg, ProgramStreamIsCountedOncePerFile)
{
    vidfix::Shape shape;
    shape.audio = true;
    const QString source = vidfix::Make("ps.mpg", shape, vidfix::Mpeg2Ps());
    // Works on a copy of its own, because the test plants a false count for the file and changes
    // its time; other tests use ps.mpg itself.
    const QString path = vidfix::Dir() + "/counted.mpg";
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(source, path));
    // Starts with an empty cache, so the first open has to count the frames and cannot take over
    // facts stored earlier.
    GetVidInfoCache().RemoveAll();
    {
        PLMpgVidDecoder dec;
        ASSERT_TRUE(dec.OpenFile2(path));
        EXPECT_EQ(dec.GetFrameCount(), 100);
    }
    const auto facts = GetVidInfoCache().Find(path);
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->m_frameCount, 100);
    EXPECT_EQ(facts->GetWidth(), 160);
    // The duration has to fit the count exactly, 100 / 25 = 4.0, so the tolerance is far tighter
    // than the 0.05 s allowed for the back ends in general.
    EXPECT_NEAR(facts->m_duration, 4.0, 1e-9);
    EXPECT_EQ(facts->m_hasSound, 1);
    // Compares the pointers, not the contents: GetInfo must hand out the stored entry instead of
    // measuring the file again.
    EXPECT_EQ(PLAnyDecoder::GetInfo(path), facts);

    // The next open takes the count from the cache, whichever back end opens the file.
    auto planted = std::make_shared<PLVidInfo>(*facts);
    // Counting could not arrive at 77, so seeing it below proves that the number came from the
    // cache.
    planted->m_frameCount = 77;
    GetVidInfoCache().Insert(path, planted);
    for (Kind kind : {Kind::Mpeg, Kind::Stream}) {
        auto dec = MakeDecoder(kind);
        ASSERT_TRUE(dec->OpenFile2(path));
        EXPECT_EQ(dec->GetFrameCount(), 77);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Qt can only set the time of an open file. An hour ahead is a difference that even a file
    // system with coarse time stamps records, so the planted entry no longer matches and the next
    // open counts 100 again.
    f.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
    f.close();
    PLMpgVidDecoder dec;
    ASSERT_TRUE(dec.OpenFile2(path));
    EXPECT_EQ(dec.GetFrameCount(), 100);
}

TEST(VideoMpeg, StepsShortDistancesAfterTheFirstFrameAndPositionsOtherwise)
{
    vidfix::Shape shape;
    shape.audio = true;
    const QString path = vidfix::Make("ps.mpg", shape, vidfix::Mpeg2Ps());
    PLMpgVidDecoder dec;
    ASSERT_TRUE(dec.OpenFile2(path));
    // Positioning on frame 0 is seek 1, and frame 1 costs a second seek although it is next. From
    // there 1 to 5 is 4 steps and 5 to 14 is 9 more, 13 in all, while asking for 5 again costs
    // nothing. 14 to 26 is 12 ahead and seeks, and 26 to 20 goes back and seeks.
    ExpectStepsAndSeeks(dec, {{0, 0, 1}, {1, 0, 2}, {5, 4, 2}, {5, 4, 2}, {14, 13, 2}, {26, 13, 3}, {20, 13, 4}});
}

TEST(VideoMpeg, AspectCodesOfBothStreamKinds)
{
    // The same code can mean different things in the two kinds of stream: 8 is unknown in MPEG-2
    // and 4:3 in MPEG-1. Rows with 0, 0 are codes without a known ratio, for which AspectFromCode
    // returns false.
    struct {
        bool mpeg2;
        int code, x, y;
    } const table[] = {{true, 1, 0, 0},  {true, 2, 4, 3},  {true, 3, 16, 9}, {true, 4, 221, 100}, {true, 8, 0, 0},
                       {false, 3, 16, 9}, {false, 6, 16, 9}, {false, 8, 4, 3}, {false, 12, 4, 3},  {false, 1, 0, 0}};
    for (const auto& row : table) {
        // Starting from -1 shows that unknown codes set both values to 0 and do not leave them as
        // they were.
        int x = -1, y = -1;
        EXPECT_EQ(PLMpgVidDecoder::AspectFromCode(row.mpeg2, row.code, &x, &y), row.x != 0);
        EXPECT_EQ(x, row.x) << row.mpeg2 << " " << row.code;
        EXPECT_EQ(y, row.y);
    }
    EXPECT_EQ(PLMpgVidDecoder::FindSequenceAspectCode({0, 0, 1, 0xB3, 0x2D, 0x00, 0xF0, 0x33}), 3);
    // The same bytes, cut off before the one that holds the code. The search must report -1 rather
    // than read past the end of its input.
    EXPECT_EQ(PLMpgVidDecoder::FindSequenceAspectCode({0, 0, 1, 0xB3, 0x2D}), -1);
}

TEST(VideoMpeg, Mpeg1PixelAspectFromTheFile)
{
    vidfix::Shape shape;
    shape.width = 352;
    shape.height = 240;
    shape.seconds = 0.5;
    const QString path = vidfix::Make(
        "vcd.mpg", shape, {"-c:v", "mpeg1video", "-q:v", "2", "-aspect", "4:3", "-f", "mpeg"});
    ASSERT_FALSE(path.isEmpty());
    PLMpgVidDecoder dec;
    ASSERT_TRUE(dec.OpenFile2(path));
    int x = 0, y = 0;
    // The ratio has to come from the file: 352 x 240 pixels taken as square would give 22:15, not
    // 4:3.
    dec.GetAspectRatio(&x, &y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(dec.HasAudio(), 0);
}

// The movie back end.

TEST(VideoMovie, MovieWithoutVideoOpensWithNoFrames)
{
    // MakeRaw gets the input arguments as well, since this file has only a tone and none of the
    // numbered pictures that Make draws.
    const QString path =
        vidfix::MakeRaw("sound.mp4", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac"});
    ASSERT_FALSE(path.isEmpty());
    PLQtVidDecoder dec;
    ASSERT_TRUE(dec.OpenFile2(path));
    // A movie with sound alone is not an error: it opens, reports its sound and has zero frames,
    // so callers have to look at the frame count as well as the result of opening. Lookups by
    // index and by time both give null.
    EXPECT_EQ(dec.GetFrameCount(), 0);
    EXPECT_EQ(dec.HasAudio(), 1);
    int stride = 0;
    EXPECT_EQ(dec.GetFrame(0, &stride), nullptr);
    EXPECT_EQ(dec.GetFrameAtTime(0.5, &stride), nullptr);
}

TEST(VideoMovie, StepsBeyondTheLastFrameKeepTheLastFrame)
{
    vidfix::Shape shape;
    shape.audio = true;
    const QString path = vidfix::Make("clip.mp4", shape, vidfix::Mp4());
    PLQtVidDecoder dec;
    ASSERT_TRUE(dec.OpenFile2(path));
    int stride = 0;
    // Puts the decoder near the end, so that the next request is a short move ahead. Frame 104 is
    // 7 further; stepping runs out of frames at 99 and keeps that one. Frame 120 is 21 past the
    // last frame, too far to step, and a positioned request past the end gives null.
    ASSERT_NE(dec.GetFrame(97, &stride), nullptr);
    const uint8_t* f = dec.GetFrame(104, &stride);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vidfix::FrameNumber(f, stride, 160, 120), 99);
    EXPECT_EQ(dec.GetFrame(120, &stride), nullptr);
}

// The streaming graph back end.

TEST(VideoStream, FrameFormatStepsUpToTenFramesAndSeeksOtherwise)
{
    const QString path = vidfix::Make("clip.avi", vidfix::Shape{}, vidfix::Avi());
    PLDxVidDecoder dec;
    ASSERT_TRUE(dec.OpenFile2(path));
    // The step limits differ between the two formats, so the counts below only hold if the AVI is
    // addressed by frame number.
    ASSERT_TRUE(dec.UsesFrameFormat());
    // Opening already leaves the graph on frame 0, so the first row costs nothing. 0 to 10 is 10
    // steps, the most that is stepped, and 10 to 21 is 11 ahead and seeks. 21 to 31 adds 10 steps
    // for a total of 20. Going back to 5 and jumping 55 ahead to 60 cost one seek each.
    ExpectStepsAndSeeks(dec, {{0, 0, 0}, {10, 10, 0}, {21, 10, 1}, {21, 10, 1}, {31, 20, 1}, {5, 20, 2}, {60, 20, 3}});
}

TEST(VideoStream, TimeFormatSeeksFarTargetsAndStepsNearOnes)
{
    vidfix::Shape shape;
    shape.audio = true;
    const QString path = vidfix::Make("ps.mpg", shape, vidfix::Mpeg2Ps());
    PLDxVidDecoder dec;
    ASSERT_TRUE(dec.OpenFile2(path));
    ASSERT_FALSE(dec.UsesFrameFormat());
    // The limit is one lower than in the frame format: 35 to 44 is 9 steps and brings the total
    // from 5 to 14, while 45 to 55 is 10 ahead and seeks. The wrapper ends the test if the helper
    // gave up early, because the lookups below continue from the state it leaves.
    ASSERT_NO_FATAL_FAILURE(
        ExpectStepsAndSeeks(dec, {{30, 0, 1}, {35, 5, 1}, {35, 5, 1}, {44, 14, 1}, {45, 15, 1}, {55, 15, 2}, {2, 15, 3}}));
    // A time lookup leaves the decoder on the frame it delivered: the next frame is one step.
    int stride = 0;
    // 2.59 s times 25 is 64.75, and the lookup rounds down: frame 64 is on show from 2.56 s until
    // 2.60 s.
    const uint8_t* f = dec.GetFrameAtTime(2.59, &stride);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vidfix::FrameNumber(f, stride, 160, 120), 64);
    f = dec.GetFrame(65, &stride);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vidfix::FrameNumber(f, stride, 160, 120), 65);
}

TEST(VideoStream, EveryAlphaByteIsOpaque)
{
    const QString path = vidfix::Make("clip.avi", vidfix::Shape{}, vidfix::Avi());
    PLDxVidDecoder dec;
    ASSERT_TRUE(dec.OpenFile2(path));
    int stride = 0;
    const uint8_t* f = dec.GetFrame(3, &stride);
    ASSERT_NE(f, nullptr);
    // Rows have no padding, so the pixels can be walked as one run of 160 * 120 whichever way the
    // rows are stored.
    for (int i = 0; i < 160 * 120; ++i)
        ASSERT_EQ(f[i * 4 + 3], 255) << i;
}

TEST(VideoStream, ClosingWhileTheGraphHoldsASampleEndsCleanly)
{
    const QString path = vidfix::Make("clip.avi", vidfix::Shape{}, vidfix::Avi());
    // Closes at a different place in each round, after frames 0, 7, 14, 21 and 28, so that the
    // graph is caught after steps as well as after seeks. The decoder is also destroyed after
    // Close each time, so shutting down twice has to work.
    for (int i = 0; i < 5; ++i) {
        PLDxVidDecoder dec;
        ASSERT_TRUE(dec.OpenFile2(path));
        int stride = 0;
        ASSERT_NE(dec.GetFrame(i * 7, &stride), nullptr);
        dec.Close();
        // A closed decoder answers with null and does not hand out the old frame buffer, which the
        // caller might otherwise go on reading.
        EXPECT_EQ(dec.GetFrame(0, &stride), nullptr);
    }
}

TEST(VideoStream, GrabberTakesUncompressedBottomUpVideoOnly)
{
    CDShowMediaType ok;
    ok.width = 64;
    ok.height = 48;
    // DirectShow counts time in units of 100 ns, so 400000 is 0.04 s a frame, or the 25 frames per
    // second expected from GetFormat below.
    ok.avgTimePerFrame = 400000;
    // Each row but the first changes one property of an acceptable type, so a refusal can only be
    // due to that property. In "huge" both sides are 2^20, and at four bytes a pixel the frame
    // would be 2^42 bytes, which overflows 32-bit size arithmetic.
    struct {
        const char* label;
        std::function<void(CDShowMediaType&)> change;
        bool accepted;
    } const table[] = {
        {"plain", [](CDShowMediaType&) {}, true},
        {"not video", [](CDShowMediaType& t) { t.video = false; }, false},
        {"not 32-bit", [](CDShowMediaType& t) { t.rgb32 = false; }, false},
        {"top-down", [](CDShowMediaType& t) { t.height = -48; }, false},
        {"empty", [](CDShowMediaType& t) { t.width = 0; }, false},
        {"huge", [](CDShowMediaType& t) { t.width = t.height = 1 << 20; }, false},
    };
    for (const auto& row : table) {
        // A fresh copy of the type and a new grabber for each row keep one row's change or
        // connection from reaching the next.
        CDShowMediaType t = ok;
        row.change(t);
        CDShowGrabber g;
        EXPECT_EQ(g.ReceiveConnection(t), row.accepted) << row.label;
        // A refused type must also leave the grabber unconnected, not half set up.
        EXPECT_EQ(g.IsConnected(), row.accepted) << row.label;
    }
    CDShowGrabber g;
    CDShowMediaType inter = ok;
    inter.videoInfo2 = true;
    inter.interlaceFlags = 2;
    // GetFormat is read after QueryAccept alone, without a connection, so accepting a type is
    // enough for the grabber to record it.
    ASSERT_TRUE(g.QueryAccept(inter));
    int w = 0, h = 0, interlace = 0;
    double fps = 0;
    uint32_t avg = 0;
    g.GetFormat(&w, &h, &fps, &avg, &interlace);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_DOUBLE_EQ(fps, 25.0);
    EXPECT_EQ(avg, 400000u);
    // What comes out is not the raw flags: 2 went in and 1 is reported.
    EXPECT_EQ(interlace, 1);
}

TEST(VideoStream, GrabberKeepsTheNewestSampleAndLatchesTheEnd)
{
    CDShowMediaType type;
    // 2 x 2 pixels at four bytes make a frame of 16 bytes, the size that the pushes below are
    // measured against.
    type.width = 2;
    type.height = 2;
    type.avgTimePerFrame = 400000;
    CDShowGrabber g;
    ASSERT_TRUE(g.ReceiveConnection(type));
    g.Pause(); // samples are taken without waiting for the reader
    // Before the first sample there is nothing to show, and the grabber gives null instead of an
    // empty frame.
    EXPECT_EQ(g.GetBuffer(), nullptr);
    auto push = [&](uint8_t value, size_t size, bool preroll = false) {
        // The memory is 32 bytes whatever size is claimed, so the largest push stays inside it. It
        // is freed when the lambda returns, so the grabber has to copy the sample within Receive.
        std::vector<uint8_t> bytes(32, value);
        CDShowSample s;
        s.data = bytes.data();
        s.size = size;
        s.start = value * 100;
        s.end = value * 100 + 100;
        s.preroll = preroll;
        return g.Receive(s);
    };
    EXPECT_TRUE(push(1, 16));
    uint8_t* first = g.GetBuffer();
    ASSERT_NE(first, nullptr);
    // Byte 15 is the last of a frame, so this shows that the whole sample was copied and not only
    // its beginning.
    EXPECT_EQ(first[15], 1);
    EXPECT_TRUE(push(2, 16));
    EXPECT_TRUE(push(3, 32)); // more than a frame: only a frame is taken
    EXPECT_TRUE(push(4, 16, true)); // preroll: dropped
    uint8_t* front = g.GetBuffer();
    // Two samples arrived since the last read and only the newer one counts. The preroll sample
    // with value 4 is accepted with true, so the sender carries on, but it does not replace the
    // frame.
    EXPECT_EQ(front[0], 3);
    // The end time belongs to the frame on show: 3 * 100 + 100 = 400. The dropped preroll sample
    // would have given 500.
    EXPECT_EQ(g.SampleEnd(), 400);
    EXPECT_EQ(g.GetBuffer(), front); // no new sample: the same buffer
    EXPECT_TRUE(push(5, 8)); // less than a frame: only what it holds
    front = g.GetBuffer();
    // Byte 7 is the last one that the short sample held.
    EXPECT_EQ(front[7], 5);
    g.EndOfStream();
    // The end is latched: samples are refused until a flush has finished, not just once.
    EXPECT_FALSE(push(6, 16));
    g.NextSample(); // returns at once after the end
    g.BeginFlush();
    EXPECT_FALSE(push(7, 16));
    // The end of the flush lifts both the flush and the latched end of stream, so the grabber
    // takes samples again, as it has to after a seek.
    g.EndFlush();
    EXPECT_TRUE(push(8, 16));
    EXPECT_EQ(g.GetBuffer()[0], 8);
}

// FFmpeg's messages and threads.

int ThreadsOfThisProcess()
{
    // Linux keeps one directory per thread of the process here, so their number is the thread
    // count, including threads that libraries start by themselves.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST(VideoFfmpeg, MessagesReachTheErrorTextsNotTheTerminal)
{
    vidfix::Shape shape;
    shape.audio = true;
    const QString mp4 = vidfix::Make("clip.mp4", shape, vidfix::Mp4());
    const QString cut = vidfix::WriteFile("log-cut.mp4", vidfix::Head(mp4, 2000));
    QTemporaryFile captured;
    ASSERT_TRUE(captured.open());
    // Empties what is already buffered onto the real terminal; otherwise older text would land in
    // the captured file and look like a message from FFmpeg.
    std::fflush(stderr);
    const int saved = dup(2);
    ASSERT_GE(saved, 0);
    // Redirects the file descriptor and not a C++ stream, so that output written by C libraries is
    // caught too.
    ASSERT_GE(dup2(captured.handle(), 2), 0);
    std::string error;
    const bool opened = FfOpenMediaFile(cut, &error) != nullptr;
    av_log(nullptr, AV_LOG_ERROR, "first trouble\n");
    av_log(nullptr, AV_LOG_WARNING, "a warning\n");
    // The warning came last, yet the error is what is kept, without its line break. Taking the
    // text also clears it, so the second call gives an empty string.
    const std::string kept = FfTakeLastError();
    const std::string again = FfTakeLastError();
    std::string elsewhere = "unset";
    std::thread([&] { elsewhere = FfTakeLastError(); }).join();
    {
        // The inner block destroys the decoder while stderr is still redirected, so messages from
        // its clean-up would be caught as well.
        PLQtVidDecoder dec(true);
        EXPECT_FALSE(dec.OpenFile2(cut));
    }
    std::fflush(stderr);
    // The terminal comes back before the expectations, so the captured file covers only the FFmpeg
    // calls above.
    dup2(saved, 2);
    close(saved);

    EXPECT_FALSE(opened);
    EXPECT_NE(error.find("moov atom not found"), std::string::npos) << error;
    EXPECT_EQ(kept, "first trouble");
    EXPECT_EQ(again, "");
    EXPECT_EQ(elsewhere, ""); // each thread keeps its own
    EXPECT_EQ(captured.readAll(), QByteArray());
}

// Conversions write only inside the caller's frame: guard bytes around it stay untouched,
// for rows stored either way and for sizes whose rows are no multiple of the vector width.
TEST(VideoFfmpeg, ConversionWritesOnlyInsideTheFrame)
{
    vidfix::Shape shape;
    shape.width = 720;
    shape.height = 576;
    shape.seconds = 0.4;
    const QString path = vidfix::Make("pal.mpg", shape, vidfix::Mpeg2Ps());
    ASSERT_FALSE(path.isEmpty());
    constexpr size_t kGuard = 4096;
    constexpr uint8_t kMark = 0xA5;
    // request selects the size the pictures are decoded at, 360 x 288 for 96 and 720 x 576 for 0,
    // and dw x dh is the size converted to. The table thus covers copies at equal size as well as
    // scaling from either one, down to a single pixel.
    struct {
        int request, dw, dh;
    } const table[] = {{96, 360, 288}, {0, 720, 576}, {0, 161, 119}, {96, 45, 37}, {0, 1, 1}};
    for (const auto& row : table) {
        for (const bool bottomUp : {true, false}) {
            CFfVideoReader reader;
            reader.SetRequestedSize(row.request, row.request);
            ASSERT_EQ(reader.Open(path), CFfVideoReader::OpenResult::Ok);
            const size_t rowBytes = size_t(row.dw) * 4, frameBytes = rowBytes * size_t(row.dh);
            std::vector<uint8_t> block(kGuard + frameBytes + kGuard, kMark);
            uint8_t* frame = block.data() + kGuard;
            const int stride = bottomUp ? -int(rowBytes) : int(rowBytes);
            // Convert takes the lowest address of the frame for both row orders, like the pointer
            // that GetFrame returns. Passing the address of the top row with a negative stride
            // would move the writes out of the frame.
            ASSERT_TRUE(reader.Convert(frame, stride, row.dw, row.dh));
            const auto untouched = [&](size_t from, size_t to) {
                return std::all_of(block.begin() + ptrdiff_t(from), block.begin() + ptrdiff_t(to),
                                   [](uint8_t b) { return b == kMark; });
            };
            EXPECT_TRUE(untouched(0, kGuard)) << row.dw << "x" << row.dh << " bottom-up " << bottomUp;
            EXPECT_TRUE(untouched(kGuard + frameBytes, block.size())) << row.dw << "x" << row.dh << " bottom-up "
                                                                       << bottomUp;
            // The mark is 0xA5, so 255 in the first and last pixel's fourth byte shows that the
            // conversion really reached both ends of the frame. Clean guards alone would also pass
            // if nothing had been written.
            EXPECT_EQ(frame[3], 255);
            EXPECT_EQ(frame[frameBytes - 1], 255);
        }
    }
}

// Conversions straight into memory with room after it give the rows of the guarded ones,
// for rows stored either way and pictures of every plane layout (palettes too), and
// write nothing past that room.
TEST(VideoFfmpeg, DirectConversionMatchesAndStaysInItsRoom)
{
    const struct {
        const char* file;
        QStringList args;
    } sources[] = {
        {"layout420.mpg", vidfix::Mpeg2Ps()},
        {"layout422.avi", {"-c:v", "ffvhuff", "-pix_fmt", "yuv422p", "-f", "avi"}},
        {"layoutrgb.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-f", "avi"}},
        {"layoutpal.avi", {"-c:v", "rawvideo", "-pix_fmt", "pal8", "-f", "avi"}},
    };
    constexpr size_t kGuard = 4096;
    constexpr uint8_t kMark = 0xA5;
    // Neither 162 nor 122 is a multiple of 16, so the picture does not fill whole coding blocks
    // and the conversion has to cope with an edge.
    vidfix::Shape odd;
    odd.width = 162;
    odd.height = 122;
    odd.seconds = 0.2;
    for (const auto& source : sources) {
        const QString path = vidfix::Make(source.file, odd, source.args);
        ASSERT_FALSE(path.isEmpty()) << source.file;
        CFfVideoReader reader;
        ASSERT_EQ(reader.Open(path), CFfVideoReader::OpenResult::Ok) << source.file;
        // The first size equals the source, the next three shrink it and the last enlarges it,
        // with odd widths and heights among them.
        for (const auto& [dw, dh] : {std::pair{162, 122}, {161, 119}, {45, 37}, {1, 1}, {333, 241}}) {
            for (const bool bottomUp : {true, false}) {
                SCOPED_TRACE(std::string(source.file) + " at " + std::to_string(dw) + "x" + std::to_string(dh) +
                             (bottomUp ? " bottom-up" : " top-down"));
                const size_t rowBytes = size_t(dw) * 4, frameBytes = rowBytes * size_t(dh);
                const int stride = bottomUp ? -int(rowBytes) : int(rowBytes);
                std::vector<uint8_t> guarded(frameBytes);
                ASSERT_TRUE(reader.Convert(guarded.data(), stride, dw, dh));
                // The layout is guard, frame, slack, guard. ConvertDirect may write up to
                // kConvertSlack bytes beyond the frame, so a caller has to provide that room
                // behind it; plain Convert needs only the frame, as the exact-size buffer above
                // shows.
                std::vector<uint8_t> block(kGuard + frameBytes + CFfVideoReader::kConvertSlack + kGuard, kMark);
                uint8_t* frame = block.data() + kGuard;
                ASSERT_TRUE(reader.ConvertDirect(frame, stride, dw, dh));
                // The same up to rounding (a picture read upside down is filtered from its other end).
                int most = 0;
                for (size_t i = 0; i < frameBytes; ++i)
                    most = std::max(most, std::abs(int(guarded[i]) - int(frame[i])));
                EXPECT_LE(most, 1);
                const auto untouched = [&](size_t from, size_t to) {
                    return std::all_of(block.begin() + ptrdiff_t(from), block.begin() + ptrdiff_t(to),
                                       [](uint8_t b) { return b == kMark; });
                };
                EXPECT_TRUE(untouched(0, kGuard));
                // The check starts after the slack, because the bytes in the slack may hold
                // anything.
                EXPECT_TRUE(untouched(kGuard + frameBytes + CFfVideoReader::kConvertSlack, block.size()));
            }
        }
    }
}

TEST(VideoFfmpeg, DecodersUseABoundedNumberOfThreads)
{
    // hardware_concurrency may return 0 when the number is unknown, so at least one core is
    // assumed.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_GE(FfDecoderThreads(), 1);
    // The limit is a fifth of the cores but at least one: 16 cores allow 3 threads, and 4 cores
    // give 0, which is raised to 1.
    EXPECT_LE(unsigned(FfDecoderThreads()), std::max(1u, cores / 5));
    const QString avi = vidfix::Make("clip.avi", vidfix::Shape{}, vidfix::Avi());
    const QString ps = vidfix::Make("ps.mpg", vidfix::Shape{}, vidfix::Mpeg2Ps());
    for (const QString& path : {avi, ps}) {
        // Counted anew for each file, so only the threads that this reader adds are compared with
        // the limit.
        const int before = ThreadsOfThisProcess();
        CFfVideoReader reader;
        ASSERT_EQ(reader.Open(path), CFfVideoReader::OpenResult::Ok);
        EXPECT_LE(ThreadsOfThisProcess() - before, FfDecoderThreads()) << path.toStdString();
    }
}

// Broken and unsafe input.

TEST(VideoFailures, BrokenFilesFailWithTheirBackEndsCodes)
{
    vidfix::Shape shape;
    shape.audio = true;
    const QString mp4 = vidfix::Make("clip.mp4", shape, vidfix::Mp4());
    const QString avi = vidfix::Make("clip.avi", vidfix::Shape{}, vidfix::Avi());
    ASSERT_FALSE(mp4.isEmpty());
    ASSERT_FALSE(avi.isEmpty());
    QByteArray junk(4096, '\0');
    // The bytes follow a formula and are the same on each run, starting with 13 and 252, so a
    // failure can be repeated.
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919 + 13) & 0xff);
    // The list points at a real, readable clip. A back end that followed it would open
    // successfully, so the expected failure shows that a file's content cannot lead to another
    // file. The concat list below makes the same check with another format.
    const QString playlist = vidfix::WriteFile(
        "list.mpg", QByteArrayLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n") + avi.toUtf8() + "\n#EXT-X-ENDLIST\n");
    const QString concat = vidfix::WriteFile("concat.avi", QByteArrayLiteral("ffconcat version 1.0\nfile '") +
                                                               avi.toUtf8() + "'\n");
    struct {
        const char* label;
        Kind kind;
        QString path;
        int code;
        const char* text;
    } const table[] = {
        {"truncated mp4", Kind::Movie, vidfix::WriteFile("cut.mp4", vidfix::Head(mp4, 2000)), PL_ERRBAD_INPUT,
         "QuickTime: OpenMovieFile error"},
        {"empty mov", Kind::Movie, vidfix::WriteFile("empty.mov", {}), PL_ERRBAD_INPUT,
         "QuickTime: OpenMovieFile error"},
        {"junk avi", Kind::Stream, vidfix::WriteFile("junk.avi", junk), PL_ERRDECODER, "DShow Error"},
        {"avi header only", Kind::Stream, vidfix::WriteFile("cut.avi", vidfix::Head(avi, 300)), PL_ERRDECODER,
         "DShow Error"},
        {"junk mpg", Kind::Mpeg, vidfix::WriteFile("junk.mpg", junk), PL_ERRDECODER, "McMpeg cannot open"},
        {"missing mpg", Kind::Mpeg, vidfix::Dir() + "/none.mpg", PL_ERRDECODER, "McMpeg cannot open"},
        {"playlist named mpg", Kind::Mpeg, playlist, PL_ERRDECODER, "McMpeg cannot open"},
        {"concat list named avi", Kind::Stream, concat, PL_ERRDECODER, "DShow Error"},
        {"no name", Kind::Stream, QString(), PL_ERRBAD_INPUT, "Empty Filename"},
    };
    for (const auto& row : table) {
        auto dec = MakeDecoder(row.kind);
        PLFakeDataSrc src(row.path);
        try {
            // Open reports a failure by throwing, with the back end's own code and text, while
            // OpenFile2 below returns false for the same file. Both ways are checked because
            // callers use either one.
            dec->Open(src);
            ADD_FAILURE() << row.label << " opened";
        } catch (const PLTextException& e) {
            EXPECT_EQ(e.GetCode(), row.code) << row.label;
            EXPECT_STREQ(e.what(), row.text) << row.label;
        }
        EXPECT_FALSE(dec->OpenFile2(row.path)) << row.label;
        int stride = 0;
        // After a failed open the decoder is still usable as an object and simply has no frames.
        EXPECT_EQ(dec->GetFrame(0, &stride), nullptr) << row.label;
    }
}

TEST(VideoFailures, TruncatedProgramStreamServesTheFramesItHolds)
{
    vidfix::Shape shape;
    shape.audio = true;
    const QString ps = vidfix::Make("ps.mpg", shape, vidfix::Mpeg2Ps());
    // Half of the bytes remain, which is enough for frame 10, asked for below, but not for the end
    // of the clip.
    const QString cut = vidfix::WriteFile("cut.mpg", vidfix::Head(ps, QFile(ps).size() / 2));
    for (Kind kind : {Kind::Mpeg, Kind::Stream}) {
        auto dec = MakeDecoder(kind);
        ASSERT_TRUE(dec->OpenFile2(cut));
        int stride = 0;
        const uint8_t* f = dec->GetFrame(10, &stride);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(vidfix::FrameNumber(f, stride, 160, 120), 10);
        // Whatever the count claims, frames past the real end are null or the last real one.
        for (int i = 0; i < dec->GetFrameCount(); i += 7) {
            f = dec->GetFrame(i, &stride);
            if (f) {
                EXPECT_GE(vidfix::FrameNumber(f, stride, 160, 120), 0);
            }
        }
    }
}

// Files that claim pictures far bigger than the program ever shows.

QString ClaimOf4128x12320()
{
    return vidfix::CutMpeg("claims-4128x12320.mpg", 4128, 12320, QStringLiteral("mpeg2video"), 4240);
}

TEST(VideoBigPictures, FramesComeAtTheRequestedSizeAndNoBiggerThan4K)
{
    const vidfix::Shape vga{320, 240, 1.0};
    const QString mp4 = vidfix::Make("vga.mp4", vga, vidfix::Mp4());
    const QString avi = vidfix::Make("vga.avi", vga, vidfix::Avi());
    const QString mpg = vidfix::Make("vga.mpg", vga, vidfix::Mpeg2Ps());
    ASSERT_FALSE(mp4.isEmpty() || avi.isEmpty() || mpg.isEmpty());
    // Movie and Stream fit the picture into the request and keep its shape: for 96 x 96 the factor
    // is 96 / 320 = 0.3, giving 96 x 72, and for 100 x 200 the width decides, giving 100 x 75. The
    // Mpeg back end only halves, so it stays at 160 x 120.
    const struct {
        Kind kind;
        QString path;
        int rw, rh, w, h;
    } table[] = {
        {Kind::Movie, mp4, 96, 96, 96, 72},   {Kind::Stream, avi, 96, 96, 96, 72},
        {Kind::Stream, mpg, 96, 96, 96, 72},  {Kind::Mpeg, mpg, 96, 96, 160, 120}, // its own half size
        {Kind::Movie, mp4, 0, 0, 320, 240},   {Kind::Stream, avi, 400, 400, 320, 240}, // never enlarged
        {Kind::Movie, mp4, 100, 200, 100, 75},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.path.toStdString() + " for " + std::to_string(row.rw) + "x" + std::to_string(row.rh));
        auto dec = MakeDecoder(row.kind);
        dec->SetRequestedSize(row.rw, row.rh);
        ASSERT_TRUE(dec->OpenFile2(row.path));
        EXPECT_EQ(dec->GetWidth(), row.w);
        EXPECT_EQ(dec->GetHeight(), row.h);
        int stride = 0;
        const uint8_t* f = dec->GetFrame(7, &stride);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::abs(stride), row.w * 4);
        EXPECT_EQ(vidfix::FrameNumber(f, stride, row.w, row.h), 7);
    }
    // A picture of 4128 x 12320 comes reduced to at most a 4K frame's pixels, its shape kept.
    const QString claim = ClaimOf4128x12320();
    ASSERT_FALSE(claim.isEmpty());
    for (const Kind kind : {Kind::Mpeg, Kind::Movie, Kind::Stream}) {
        auto dec = MakeDecoder(kind);
        ASSERT_TRUE(dec->OpenFile2(claim));
        EXPECT_LE(int64_t(dec->GetWidth()) * dec->GetHeight(), kMaxFramePixels);
        // Both sides have to shrink by the same factor: 4128 / 12320 is about 0.335, and cutting
        // or squeezing only the long side would change it.
        EXPECT_NEAR(double(dec->GetWidth()) / dec->GetHeight(), 4128.0 / 12320.0, 0.001);
        int stride = 0;
        EXPECT_NE(dec->GetFrame(0, &stride), nullptr);
    }
}

// Measuring a file makes no frames, and gives the file's own size however big it is.
TEST(VideoBigPictures, MeasuringMakesNoFrames)
{
    // Needed for PLAnyDecoder::GetInfo at the end, which chooses among registered back ends;
    // MakeDecoder works without it.
    RegisterVideoBackends();
    const QString claim = ClaimOf4128x12320();
    ASSERT_FALSE(claim.isEmpty());
    for (const Kind kind : {Kind::Mpeg, Kind::Movie, Kind::Stream}) {
        auto dec = MakeDecoder(kind);
        // Has to be set before opening. The size limit for frames then does not apply, so the
        // width and height are those of the file, and GetFrame gives null.
        dec->SetRenderFrames(false);
        ASSERT_TRUE(dec->OpenFile2(claim));
        EXPECT_EQ(dec->GetWidth(), 4128);
        EXPECT_EQ(dec->GetHeight(), 12320);
        EXPECT_GT(dec->GetFrameCount(), 0);
        int stride = 0;
        EXPECT_EQ(dec->GetFrame(0, &stride), nullptr);
    }
    // Drops the facts stored so far, so GetInfo has to measure the file itself.
    GetVidInfoCache().RemoveAll();
    const auto info = PLAnyDecoder::GetInfo(claim);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetWidth(), 4128);
    EXPECT_EQ(info->GetHeight(), 12320);
}

// Five 8192 x 8192 pictures in 198 KB: the first one shows, and once it is made no decoder
// of the file is left (no thread, no picture held). The file's budget cannot hold a second of
// its pictures, so later frames are refused without a decoder being made again; another
// window's decoder of the file shows the first frame without decoding it.
TEST(VideoBigPictures, PicturesInFlightFollowThePictureAndFileSize)
{
    const QString path = vidfix::Flat8192H264();
    if (path.isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    // Clears what earlier readers learned about files, so the first open here really has to
    // decode.
    CFfVideoReader::ForgetProbes();
    const int before = ThreadsOfThisProcess();
    // A reference to the live counters of the whole process. The values to compare with are
    // therefore copied further down, after the first open.
    const CFfVideoReader::Counts& counts = CFfVideoReader::ProcessCounts();
    CFfVideoReader reader;
    ASSERT_EQ(reader.Open(path), CFfVideoReader::OpenResult::Ok);
    EXPECT_EQ(reader.DecoderThreads(), 0);
    EXPECT_EQ(reader.PictureBudget(), nullptr);
    EXPECT_LE(ThreadsOfThisProcess() - before, 0);
    const int64_t opens = counts.opens, firstFrames = counts.firstFrames;
    // No further picture comes, but the reader stays on frame 0 and keeps what it needs to show
    // it: Convert still works below.
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reader.Index(), 0);
    PLQtVidDecoder movie;
    movie.SetRequestedSize(96, 96);
    ASSERT_TRUE(movie.OpenFile2(path));
    // Unchanged counts mean that the second decoder of the file neither opened a decoder nor
    // decoded the first frame; it took over what the first reader had learned.
    EXPECT_EQ(counts.opens, opens);
    EXPECT_EQ(counts.firstFrames, firstFrames);
    std::vector<uint8_t> held(96 * 96 * 4);
    ASSERT_TRUE(reader.Convert(held.data(), 96 * 4, 96, 96));
    // Looks at the second byte of the pixel in row 48, column 48, at offset (48 * 96 + 48) * 4 + 1
    // = 18625, near the middle of the picture.
    EXPECT_NEAR(held[(48 * 96 + 48) * 4 + 1], 128, 12); // grey
    int stride = 0;
    const uint8_t* f = movie.GetFrame(0, &stride);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f[(48 * 96 + 48) * 4 + 1], 128, 12); // grey
}

// The decoders of one file share its budget, whatever name they open it by (the name itself,
// a link to it, a second hard link); a copy of the file is another file with its own.
TEST(VideoBigPictures, DecodersOfOneFileShareItsBudget)
{
    const QString path = vidfix::MakeColour("shared-budget.mp4", {"-c:v", "mpeg4"});
    ASSERT_FALSE(path.isEmpty());
    // The directory name holds spaces, a backslash, quotes and a line break, and the file names
    // start with a dash, so a name that was parsed or taken for an option on its way to FFmpeg
    // would fail to open.
    const QString dir = QFileInfo(path).absolutePath() + QStringLiteral("/shared budget -\\ \"'\n");
    QDir().mkpath(dir);
    const QString symbolic = dir + QStringLiteral("/-symbolic.mp4");
    const QString hard = dir + QStringLiteral("/-hard.mp4");
    const QString copy = dir + QStringLiteral("/-copy.mp4");
    // Making a link or a copy fails if the name exists, so leftovers of a run that stopped before
    // its clean-up are removed first.
    for (const QString& made : {symbolic, hard, copy})
        QFile::remove(made);
    ASSERT_TRUE(QFile::link(path, symbolic));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QFile::copy(path, copy));

    // Stays open during the whole loop, as its budget is what the others are compared with.
    CFfVideoReader first;
    ASSERT_EQ(first.Open(path), CFfVideoReader::OpenResult::Ok);
    const struct {
        const QString& name;
        bool shared;
    } cases[] = {{path, true}, {symbolic, true}, {hard, true}, {copy, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        CFfVideoReader other;
        ASSERT_EQ(other.Open(c.name), CFfVideoReader::OpenResult::Ok);
        EXPECT_EQ(other.PictureBudget()->SharedWith(*first.PictureBudget()), c.shared);
    }
    QDir(dir).removeRecursively();
}

// Decoders of one file opened at once, as the slide list's thumbnail and the check of a pasted
// file are, take turns: the second waits until the first is done with its picture, instead of
// failing for want of the room the first holds, and then shows the first frame the first one
// learned rather than decoding it again.
TEST(VideoBigPictures, DecodersOfOneFileOpenedAtOnceTakeTurns)
{
    const QString path = vidfix::Flat8192H264();
    if (path.isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    CFfVideoReader::ForgetProbes();
    // The counter covers the whole process, so the test compares the increase and not the value
    // itself.
    const int64_t firstFrames = CFfVideoReader::ProcessCounts().firstFrames;
    std::atomic<int> ready{0};
    // Starting from CannotOpen means that a thread which never stored its result shows up as a
    // failure.
    CFfVideoReader::OpenResult results[2] = {CFfVideoReader::OpenResult::CannotOpen,
                                             CFfVideoReader::OpenResult::CannotOpen};
    std::vector<std::thread> openers;
    for (CFfVideoReader::OpenResult& result : results)
        openers.emplace_back([&] {
            CFfVideoReader reader;
            ++ready;
            // Holds each thread until both are running, so that the two opens really overlap and
            // do not happen to run one after the other.
            while (ready < 2)
                std::this_thread::yield();
            // Each thread writes only its own element and the results are read after join, so they
            // need no lock. The reader is destroyed when the thread's function ends, which gives
            // back whatever it still held.
            result = reader.Open(path);
        });
    for (std::thread& t : openers)
        t.join();
    EXPECT_EQ(results[0], CFfVideoReader::OpenResult::Ok);
    EXPECT_EQ(results[1], CFfVideoReader::OpenResult::Ok);
    EXPECT_EQ(CFfVideoReader::ProcessCounts().firstFrames - firstFrames, 1);
}

// A real 4K clip under 1 MB plays every frame in order, at its own size and as a slide asks
// for it, and its decoder is refused no picture.
TEST(VideoBigPictures, Real4KClipPlaysEveryFrame)
{
    constexpr int kFrames = 12;
    const QString path = vidfix::Numbered4K("numbers4k.mp4", kFrames);
    if (path.isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    CFfVideoReader reader;
    ASSERT_EQ(reader.Open(path), CFfVideoReader::OpenResult::Ok);
    // Starts at 1 because Open already leaves the reader on the first frame; Next then delivers
    // the remaining 11.
    int frames = 1;
    while (reader.Next())
        ++frames;
    EXPECT_EQ(frames, kFrames);
    // Shows that all pictures fitted into the file's budget, so the limit meant for oversized
    // claims does not hinder a real clip.
    EXPECT_EQ(reader.PictureBudget()->Refused(), 0);
    // 0 asks for the clip's own width of 3840, and 1440 for a picture reduced by 1440 / 3840 =
    // 0.375.
    for (const auto& [kind, request] : {std::pair{Kind::Movie, 0}, {Kind::Stream, 1440}}) {
        auto dec = MakeDecoder(kind);
        dec->SetRequestedSize(request, request);
        ASSERT_TRUE(dec->OpenFile2(path));
        EXPECT_EQ(dec->GetWidth(), request ? 1440 : 3840);
        int stride = 0;
        for (int i = 0; i < kFrames; ++i) {
            const uint8_t* f = dec->GetFrame(i, &stride);
            ASSERT_NE(f, nullptr) << i;
            EXPECT_EQ(vidfix::FrameNumber(f, stride, dec->GetWidth(), dec->GetHeight()), i);
        }
    }
}

// Scaled copies are converted at the target's size: the frame at 1 s, fitted and centred, in
// the target's row order, the target's alpha kept; through the front end, as thumbnails are.
TEST(VideoBigPictures, ScaledCopiesConvertAtTheTargetsSize)
{
    RegisterVideoBackends();
    // Two seconds long, so that the frame at 1 s, number 25, lies well inside the clip.
    const vidfix::Shape vga{320, 240, 2.0};
    const QString mp4 = vidfix::Make("vga2s.mp4", vga, vidfix::Mp4());
    const QString mpg = vidfix::Make("vga2s.mpg", vga, vidfix::Mpeg2Ps());
    ASSERT_FALSE(mp4.isEmpty() || mpg.isEmpty());
    // Remembers the global setting, which the loop changes, so that it can be restored at the end.
    const bool viaGraph = GetMpegViaDShow();
    for (const auto& [path, mpegViaGraph] : {std::pair{mpg, false}, {mp4, false}, {mpg, true}}) {
        SetMpegViaDShow(mpegViaGraph);
        for (const bool bottomUp : {false, true}) {
            SCOPED_TRACE(path.toStdString() + (mpegViaGraph ? " through the graph" : "") +
                         (bottomUp ? " bottom-up" : " top-down"));
            PLAnyDecoder dec;
            dec.SetRequestedSize(96, 96);
            ASSERT_TRUE(dec.OpenFile2(path));
            std::unique_ptr<PLBmp> target = bottomUp ? std::unique_ptr<PLBmp>(std::make_unique<PLAnyInvBmp>())
                                                     : std::make_unique<PLAnyBmp>();
            target->Create(96, 96, 32, true);
            // Fills the whole target, alpha included, with a known value, so that any byte the
            // copy leaves alone can be recognised afterwards.
            for (int y = 0; y < 96; ++y)
                std::memset(target->GetLine(y), 0x11, 96 * 4);
            ASSERT_TRUE(dec.GetScaledImage(*target, true));
            // 320 x 240 fitted into 96 x 96 is 96 x 72, and (96 - 72) / 2 = 12 rows stay free at
            // the top and bottom. The picture covers rows 12 to 83, so 11 and 84 are the nearest
            // rows that must remain untouched.
            EXPECT_EQ(target->GetLine(11)[1], 0x11); // above the 96 x 72 area
            EXPECT_EQ(target->GetLine(84)[1], 0x11); // below it
            // Reads the first, middle and last row of the picture one at a time through GetLine,
            // with a height of 1, so the check is the same for both row orders and the stride does
            // not matter.
            for (const int y : {12, 48, 83})
                EXPECT_EQ(vidfix::FrameNumber(target->GetLine(y), 0, 96, 1), 25) << "row " << y;
            EXPECT_EQ(target->GetLine(48)[3], 0x11); // alpha stays
        }
    }
    SetMpegViaDShow(viaGraph);
}

} // namespace
