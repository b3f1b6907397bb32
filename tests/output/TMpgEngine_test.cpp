/*
 * Drives CTMpgEngine against a fake encoder program and checks three things: the job file it was
 * given, the stream that comes out and what is left on disk. The first tests call the template
 * steps one by one: SetFormat and FillPlaceholders set the values, ReadUserTemplate adds the
 * user's own, and WriteJobFile merges both into a template. Later tests call Encode with synthetic
 * pictures and sound, then read the frame numbers back from the decoded result. The fixture points
 * the engine at the fake encoder and has it copy its job to job.txt, so that file also tells
 * whether the encoder ran. EncodeJob and the child processes cover encodes that are stopped or
 * killed midway.
 */
#include "output/TMpgEngine.h"

#include "output/EncoderSideFiles.h"
#include "output/Ipc.h"
#include "tests/output/ChildProcess.h"
#include "tests/output/ProcessState.h"
#include "tests/output/Probe.h"
#include "tests/output/SyntheticSources.h"
#include "tests/support/TestSupport.h"
#include "util/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

namespace {

// The path is built from an environment variable set by whoever runs the tests, so SetUp checks
// that it leads to an executable before a test uses it.
QString FakeEncoder()
{
    return QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) + QStringLiteral("/../testplugins/fake_mpeg_encoder");
}

// Keeps the reported percentages in order and answers 0, meaning stop, from call number stopAtCall
// on.
class Sink : public IProgress {
public:
    int Progress(int percent) override
    {
        // Stored before the comparison, so the size already counts this call: with stopAtCall = 1
        // the first call gives 1 < 1 and returns 0.
        percents.push_back(percent);
        return static_cast<int>(percents.size()) < stopAtCall ? 1 : 0;
    }
    std::vector<int> percents;
    // High enough that a sink left at its default does not stop a test's encode.
    int stopAtCall = 1 << 30;
};

// An encode run as the program runs it: on a job's worker, the job its progress sink.
class EncodeJob : public CAsyncThread {
public:
    // The path is kept as encoded bytes in a member, because Run hands a raw pointer to them to
    // Encode on the worker thread after the constructor's argument may be gone.
    EncodeJob(CTMpgEngine& engine, IVideoSrc* video, IAudioSrc* audio, const QString& path)
        : m_engine(engine), m_video(video), m_audio(audio), m_path(QFile::encodeName(path))
    {
    }
    // The worker has to end here, while the members of this class still exist; in the base
    // destructor m_path and the counters would already be destroyed under a running Encode.
    ~EncodeJob() override { StopAndWait(); }
    // Counts the call on the worker thread and passes on the base's answer, through which a stop
    // request reaches the encode.
    int Progress(int percent) override
    {
        ++pictures;
        return CAsyncThread::Progress(percent);
    }
    // Stays -1 until Encode has returned, so a job that did not finish cannot be mistaken for one
    // with a result. Atomic because the worker writes it and the test thread reads it.
    std::atomic<int> result{-1};
    // Progress calls so far. The stop test waits for 3 of them to know that pictures are being
    // served.
    std::atomic<int> pictures{0};

protected:
    int Run() override
    {
        result = m_engine.Encode(m_video, m_audio, nullptr, m_path.constData(), this);
        return 0;
    }

private:
    // The engine and both sources are borrowed. They must be declared before the job in a test, so
    // that they are destroyed after it.
    CTMpgEngine& m_engine;
    IVideoSrc* m_video;
    IAudioSrc* m_audio;
    QByteArray m_path;
};

// This user's shared objects of the channels named after side files with the lead.
QStringList SharedObjectsOf(const QString& lead)
{
    // POSIX shared objects show up as files in /dev/shm on Linux. The filter is a substring match:
    // for user 1000 and lead "stop" it keeps names containing "quillary-1000-stop.enc-", whatever
    // follows.
    return QDir(QStringLiteral("/dev/shm"))
        .entryList(QDir::Files | QDir::System | QDir::Hidden)
        .filter(QStringLiteral("quillary-%1-%2.enc-").arg(::geteuid()).arg(lead));
}

// The keys of a job's "key = value" lines, in order.
QList<QByteArray> JobKeys(const QByteArray& job)
{
    // Reduces a job to its structure, so that two jobs with different values can be compared. A
    // line without "=" counts as "-", which means that an added, lost or split line changes the
    // list even if it holds no key.
    QList<QByteArray> keys;
    for (const QByteArray& line : job.split('\n')) {
        // The first "=" ends the key; further ones belong to the value, as in a file name such as
        // "key = value <block.mpg".
        const qsizetype eq = line.indexOf('=');
        keys.append(eq < 0 ? QByteArray("-") : line.left(eq).trimmed());
    }
    return keys;
}

// Gives each test its own temporary folder, and resets the encoder setting and the environment
// that the fake encoder inherits.
class TMpgEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no encode starts without a
        // folder or an encoder.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QFileInfo(FakeEncoder()).isExecutable());
        // Set anew for each test, since some tests point the setting at a missing program or at a
        // script of their own.
        WriteSettingString(QStringLiteral("TMpgEnc"), FakeEncoder());
        // A test that ends early at an ASSERT does not reach its own unset; clearing the mode here
        // keeps it from leaking into the next test.
        qunsetenv("QUILLARY_FAKE_ENCODER_MODE");
        // The engine removes its own job file after the encode, so the tests read this copy
        // instead.
        qputenv("QUILLARY_FAKE_ENCODER_JOBCOPY", Path("job.txt").toUtf8());
    }
    // The path lies in this test's folder, which goes away with the fixture.
    void TearDown() override { qunsetenv("QUILLARY_FAKE_ENCODER_JOBCOPY"); }

    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QByteArray Read(const char* name) const
    {
        // A file that cannot be opened reads as empty, so a check that the content holds some line
        // fails instead of crashing.
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Only the files the road is meant to leave.
    QStringList Files() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }
    // The work files of the road: "<lead>.enc-XXXXXX" and an extension.
    QStringList SideFiles() const { return Files().filter(QRegularExpression(QStringLiteral("\\.enc-"))); }
    // Whether the job holds `key = '<folder>/<lead>.enc-XXXXXX<ext>'` as a line.
    bool JobNamesSideFile(const QByteArray& job, const char* key, const char* lead, const char* ext) const
    {
        // Folder, lead and extension are escaped because they are literal text that may hold dots;
        // only the six characters after ".enc-" are random. The quotes and the line end are part
        // of the pattern, so a name with something appended does not match.
        const QString line = QString::fromLatin1(key) + QStringLiteral(" = '") +
                             QRegularExpression::escape(m_dir.path() + QLatin1Char('/') + QLatin1String(lead)) +
                             QStringLiteral("\\.enc-[A-Za-z0-9]{6}") + QRegularExpression::escape(QLatin1String(ext)) +
                             QStringLiteral("'\r\n");
        return QRegularExpression(line).match(QString::fromUtf8(job)).hasMatch();
    }

    // Deletes the folder with its content when the fixture is destroyed.
    QTemporaryDir m_dir;
};

// Takes single template lines through ProcessTemplateLine, with one set of placeholders and one
// user template loaded beforehand.
TEST_F(TMpgEngineTest, TemplateLinesTakePlaceholdersAndUserValues)
{
    CTMpgEngine e;
    e.SetFormat(CMpgEncodeEngine::kOutDvd, CMpgEncodeEngine::kPal, 1);
    // The last argument asks for a video-only job, which is why $$AUDIO_SRC_FNAME comes out as an
    // empty string in the cases below.
    e.FillPlaceholders(QStringLiteral("/v/x.MPV.ovs"), QStringLiteral("/v/x.MPV"), true);
    QFile user(Path("user.txt"));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    // Covers the forms a user file may take: a plain value, a block in braces broken over two
    // lines, a line without "=", which is ignored, and a key without spaces around the "=".
    user.write("Video.BitRate = 5000\r\nVideo.IntraMatrix = {8 16\r\n 19 22} tail\r\nno value here\r\nGOP.Closed=0\r\n");
    user.close();
    ASSERT_EQ(e.ReadUserTemplate(Path("user.txt")), 1);
    // Keys gain the prefix "JOB." so that they match the keys of the template. The broken block
    // becomes one line: of the two spaces between 16 and 19, one stands for the line break and the
    // other began the second line.
    EXPECT_EQ(e.GetUserTemplate(), (CTMpgEngine::TextMap{{"JOB.Video.BitRate", "5000"},
                                                         {"JOB.Video.IntraMatrix", "{8 16  19 22"},
                                                         {"JOB.GOP.Closed", "0"}}));

    struct Case {
        const char* line;
        const char* expected;
        // Expected return value: 1 when a user value has replaced a line that opens a block with
        // "<", which tells the caller that the block's rows must be dropped.
        int opensBlock;
    };
    // What is left alone matters as much as what is replaced: an unknown placeholder stays as
    // text, a block without a user value keeps its "<" and returns 0, matrix rows pass through,
    // and a key with nothing after the "=" is not filled although the user file has a value for
    // it.
    const Case cases[] = {
        {"JOB.Video.Width = $$VIDEO_WIDTH\r\n", "JOB.Video.Width = 720\r\n", 0},
        {"JOB.Source.Video = '$$VIDEO_SRC_FNAME'\r\n", "JOB.Source.Video = '/v/x.MPV.ovs'\r\n", 0},
        {"JOB.Source.Audio = '$$AUDIO_SRC_FNAME'\r\n", "JOB.Source.Audio = ''\r\n", 0},
        {"JOB.Unknown = $$NO_SUCH\r\n", "JOB.Unknown = $$NO_SUCH\r\n", 0},
        {"JOB.Video.BitRate = 6000\r\n", "JOB.Video.BitRate = 5000\r\n", 0},
        {"JOB.Video.IntraMatrix = <\r\n", "JOB.Video.IntraMatrix = {8 16  19 22\r\n", 1},
        {"JOB.Other.Matrix = <\r\n", "JOB.Other.Matrix = <\r\n", 0},
        {"  16 16 22 24\r\n", "  16 16 22 24\r\n", 0},
        {"JOB.GOP.Closed =\r\n", "JOB.GOP.Closed =\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // ProcessTemplateLine edits its argument in place, so each case works on a fresh copy.
        QByteArray line(c.line);
        EXPECT_EQ(e.ProcessTemplateLine(line), c.opensBlock);
        EXPECT_EQ(line, QByteArray(c.expected));
    }
    // A file that cannot be read also clears the values of the file read before, so old user
    // values do not reach a later job.
    EXPECT_EQ(e.ReadUserTemplate(Path("missing.txt")), 0);
    EXPECT_TRUE(e.GetUserTemplate().empty());
}

// Checks the placeholder values for combinations of disc type, TV system and aspect.
TEST_F(TMpgEngineTest, PlaceholdersFollowTypeSystemAndAspect)
{
    CTMpgEngine dvd;
    dvd.SetFormat(CMpgEncodeEngine::kOutDvd, CMpgEncodeEngine::kPal, 1);
    dvd.FillPlaceholders(QStringLiteral("/v/x.MPV.ovs"), QStringLiteral("/v/x.MPV"), true);
    // The whole map is compared, so a placeholder too many fails as well as a wrong one. The value
    // of $$VIDEO_TYPE itself starts with "$$": it is meant for the encoder and has to reach the
    // job as it stands.
    EXPECT_EQ(dvd.GetPlaceholders(), (CTMpgEngine::TextMap{
                                         {"$$VIDEO_SRC_FNAME", "/v/x.MPV.ovs"},
                                         {"$$VIDEO_OUT_FNAME", "/v/x.MPV"},
                                         {"$$VIDEO_FRAMERATE", "3"},
                                         {"$$VIDEO_FORMAT", "1"},
                                         {"$$VIDEO_SRC_ASPECT", "14"},
                                         {"$$VIDEO_OUTPUT", "MPEG_OutputStreamType_VideoOnly"},
                                         {"$$AUDIO_SRC_FNAME", ""},
                                         {"$$VIDEO_TYPE", "$$DVD_PAL"},
                                         {"$$VIDEO_WIDTH", "720"},
                                         {"$$VIDEO_HEIGHT", "576"},
                                         {"$$VIDEO_ASPRATIO", "3"},
                                         {"$$GOP_P_FRAMECNT", "4"},
                                         {"$$GOP_MAXFRAME", "15"},
                                     }));
    // The name of the setting for the user template depends on both the disc type and the TV
    // system.
    EXPECT_EQ(dvd.UserTemplateSetting(), QStringLiteral("TMpgEncDvdPAL"));

    CTMpgEngine vcd;
    vcd.SetFormat(CMpgEncodeEngine::kOutVcd, CMpgEncodeEngine::kNtsc, 0);
    vcd.FillPlaceholders(QStringLiteral("/v/y.mpg.ovs"), QStringLiteral("/v/y.mpg"), false);
    const auto& p = vcd.GetPlaceholders();
    EXPECT_EQ(p.at("$$VIDEO_ASPRATIO"), "12");
    EXPECT_EQ(p.at("$$VIDEO_OUTPUT"), "MPEG_OutputStreamType_System_VideoAudio");
    // With sound in the job, the audio source is the same stub file as the video source; one
    // channel serves both.
    EXPECT_EQ(p.at("$$AUDIO_SRC_FNAME"), "/v/y.mpg.ovs");
    EXPECT_EQ(p.at("$$VIDEO_HEIGHT"), "240");
    EXPECT_EQ(p.at("$$VIDEO_FRAMERATE"), "4");
    // The GOP values are set for the DVD above but absent for a VCD.
    EXPECT_EQ(p.count("$$GOP_MAXFRAME"), 0u);
    EXPECT_EQ(vcd.UserTemplateSetting(), QStringLiteral("TMpgEncVcdNTSC"));

    // The other VCD aspect codes and the SVCD sizes.
    struct Case {
        // In the order of SetFormat's arguments.
        int type, tv, wide;
        const char* aspect;
        const char* width;
    };
    // For a VCD the aspect code depends on system and width together: these rows give 3, 6 and 8,
    // and the NTSC 4:3 case above gives 12.
    for (const Case& c : {Case{2, 1, 1, "3", "352"}, Case{2, 0, 1, "6", "352"}, Case{2, 1, 0, "8", "352"},
                          Case{1, 0, 0, "2", "480"}, Case{1, 1, 1, "3", "480"}}) {
        CTMpgEngine e;
        e.SetFormat(c.type, c.tv, c.wide);
        e.FillPlaceholders(QString(), QString(), false);
        // at() throws when the key is absent, which gtest reports as a failure of this test.
        EXPECT_EQ(e.GetPlaceholders().at("$$VIDEO_ASPRATIO"), c.aspect) << c.type << c.tv << c.wide;
        EXPECT_EQ(e.GetPlaceholders().at("$$VIDEO_WIDTH"), c.width);
    }
}

// Writes the DVD template twice, without and with a user value for a matrix, to show that the rows
// of the replaced block disappear and the rest stays.
TEST_F(TMpgEngineTest, JobFileDropsTheBlockAUserValueReplaces)
{
    CTMpgEngine e;
    e.SetFormat(CMpgEncodeEngine::kOutDvd, CMpgEncodeEngine::kNtsc, 0);
    e.FillPlaceholders(QStringLiteral("/v/x.MPV.ovs"), QStringLiteral("/v/x.MPV"), true);
    ASSERT_EQ(e.WriteJobFile(Path("plain.tbe"), CTMpgEngine::kTemplateDvd), 1);
    const QByteArray plain = Read("plain.tbe");
    // NTSC gives 18 here where the PAL test above has 15, so the value comes from the format and
    // not from the template text.
    EXPECT_TRUE(plain.contains("JOB.GOP.MaxFrames = 18\r\n"));
    EXPECT_TRUE(plain.contains("JOB.Video.IntraMatrix = <\r\n"));
    // The last row and the closing ">" of a matrix, kept because no user value replaces the block.
    EXPECT_TRUE(plain.contains("  27 29 35 38 46 56 69 83\r\n>\r\n"));
    EXPECT_TRUE(plain.contains("JOB.Output.Preset = $$DVD_NTSC\r\n")); // a value naming the encoder's preset
    // None of the engine's own placeholders may be left; $$DVD_NTSC is the exception checked
    // above.
    EXPECT_FALSE(plain.contains("$$VIDEO_"));
    EXPECT_FALSE(plain.contains("$$GOP_"));

    QFile user(Path("user.txt"));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("Video.IntraMatrix = {8 8 8}\n");
    user.close();
    ASSERT_EQ(e.ReadUserTemplate(Path("user.txt")), 1);
    ASSERT_EQ(e.WriteJobFile(Path("user.tbe"), CTMpgEngine::kTemplateDvd), 1);
    const QByteArray custom = Read("user.tbe");
    // The next key follows directly on the replaced line, so neither a row nor the ">" is left
    // between them.
    EXPECT_TRUE(custom.contains("JOB.Video.IntraMatrix = {8 8 8}\r\nJOB.Audio.Rate = 48000\r\n"));
    // 83 is the last number of the matrix in the plain job, so finding it here would mean that a
    // row was left behind.
    EXPECT_FALSE(custom.contains("83"));
    EXPECT_FALSE(custom.contains(">\r\n"));

    // The two failures both return 0 and differ in their text: an unknown template number, and a
    // target folder that does not exist.
    EXPECT_EQ(e.WriteJobFile(Path("none.tbe"), 999), 0);
    EXPECT_TRUE(QString::fromUtf8(e.GetErrorText()).contains(QStringLiteral("template")));
    EXPECT_EQ(e.WriteJobFile(Path("missing/x.tbe"), CTMpgEngine::kTemplateDvd), 0);
    EXPECT_TRUE(QString::fromUtf8(e.GetErrorText()).contains(QStringLiteral("job file")));
}

// On this road the encoder writes only the video, to a side file, and the engine then joins it
// with the sound into the target.
TEST_F(TMpgEngineTest, DvdWithSoundGoesThroughTheEncoderThenTheMultiplexer)
{
    // 10 pictures at 25 per second last 0.4 seconds, the same as the tone.
    synth::FrameSource video(720, 576, 25.0, 10);
    synth::ToneSource audio(0.4, 440.0, 48000);
    audio.Open();
    Sink sink;
    CTMpgEngine e;
    e.SetFormat(CMpgEncodeEngine::kOutDvd, CMpgEncodeEngine::kPal, 1);
    const QByteArray out = Path("x.mpg").toUtf8();
    ASSERT_EQ(e.Encode(&video, &audio, nullptr, out.constData(), &sink), kEncodeDone) << e.GetErrorText();
    // Exact list: besides the copy made by the fake encoder only the target may remain, so the
    // job, the stub and the intermediate video must be gone.
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("job.txt"), QStringLiteral("x.mpg")}));
    // The frame server reports each picture, then the multiplexer its own progress.
    ASSERT_GT(sink.percents.size(), 10u);
    // Picture i of 10 is reported as i * 100 / 10, so serving ends at 90. The size check before
    // keeps begin() + 10 inside the vector.
    EXPECT_EQ(std::vector<int>(sink.percents.begin(), sink.percents.begin() + 10),
              (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));

    const QByteArray job = Read("job.txt");
    // The encoder is told to write to the side file and not to the target.
    EXPECT_TRUE(JobNamesSideFile(job, "JOB.Output.File", "x", ".MPV")) << job.constData();
    EXPECT_TRUE(JobNamesSideFile(job, "JOB.Source.Video", "x", ".ovs")) << job.constData();
    EXPECT_TRUE(job.contains("JOB.Output.Stream = MPEG_OutputStreamType_VideoOnly\r\n"));
    EXPECT_TRUE(job.contains("JOB.Source.Audio = ''\r\n"));
    EXPECT_TRUE(job.contains("JOB.Video.AspectRatio = 3\r\n"));

    const probe::Result r = probe::Open(out.toStdString());
    ASSERT_TRUE(r.ok);
    const probe::Stream* v = r.Find(AVMEDIA_TYPE_VIDEO);
    const probe::Stream* a = r.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codec, "mpeg2video");
    EXPECT_EQ(v->width, 720);
    EXPECT_EQ(v->height, 576);
    EXPECT_EQ(a->codec, "mp2");
    EXPECT_EQ(a->rate, 48000);
    // The numbers are read from the bars in the decoded pictures, so one that is lost, doubled or
    // out of order shows up here.
    EXPECT_EQ(probe::DecodeVideo(out.toStdString()).numbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// On this road the encoder writes the finished stream itself, and no multiplexer runs afterwards.
TEST_F(TMpgEngineTest, VcdIsWrittenByTheEncoderWithSoundFromTheChannel)
{
    synth::FrameSource video(352, 240, 29.97, 12);
    synth::ToneSource audio(0.5, 440.0, 44100);
    audio.Open();
    CTMpgEngine e;
    e.SetFormat(CMpgEncodeEngine::kOutVcd, CMpgEncodeEngine::kNtsc, 0);
    const QByteArray out = Path("y.mpg").toUtf8();
    // Runs without a progress sink, which Encode has to accept.
    ASSERT_EQ(e.Encode(&video, &audio, nullptr, out.constData(), nullptr), kEncodeDone) << e.GetErrorText();
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("job.txt"), QStringLiteral("y.mpg")}));
    const QByteArray job = Read("job.txt");
    EXPECT_TRUE(job.contains("JOB.Output.Stream = MPEG_OutputStreamType_System_VideoAudio\r\n"));
    // The sound is named by the stub, so the encoder fetches it through the same channel as the
    // pictures.
    EXPECT_TRUE(JobNamesSideFile(job, "JOB.Source.Audio", "y", ".ovs")) << job.constData();
    // Unlike the DVD road, the output is the target itself.
    EXPECT_TRUE(job.contains("JOB.Output.File = '" + Path("y.mpg").toUtf8() + "'\r\n"));
    EXPECT_TRUE(job.contains("JOB.Video.AspectRatio = 12\r\n"));

    const probe::Result r = probe::Open(out.toStdString());
    ASSERT_TRUE(r.ok);
    const probe::Stream* v = r.Find(AVMEDIA_TYPE_VIDEO);
    const probe::Stream* a = r.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codec, "mpeg1video");
    EXPECT_EQ(a->codec, "mp2");
    EXPECT_EQ(a->rate, 44100);
    // Every picture arrived, in order and the right way up.
    const probe::Frames frames = probe::DecodeVideo(out.toStdString());
    EXPECT_EQ(frames.numbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_TRUE(frames.rampDown);
}

// Goes through failures at different stages: an encoder that reports an error, one that leaves no
// video, one that does not exist and a target folder that is missing.
TEST_F(TMpgEngineTest, FailuresEndInResultTwoAndLeaveNoWorkFiles)
{
    synth::FrameSource video(352, 288, 25.0, 4);
    const QByteArray out = Path("z.mpg").toUtf8();
    struct Case {
        const char* mode;
        const char* text; // part of the error text; null: no text
    };
    // In the second mode the error is about the missing video and not an exit status, so the
    // engine has to look at the output and not just at how the process ended.
    for (const Case& c : {Case{"exit3", "exit status 3"}, Case{"empty", "wrote no video"}}) {
        SCOPED_TRACE(c.mode);
        qputenv("QUILLARY_FAKE_ENCODER_MODE", c.mode);
        CTMpgEngine e;
        e.SetFormat(CMpgEncodeEngine::kOutVcd, CMpgEncodeEngine::kPal, 0);
        EXPECT_EQ(e.Encode(&video, nullptr, nullptr, out.constData(), nullptr), kEncodeFailed);
        // Fatal, because the next line streams the text into the message and a null pointer must
        // not get there.
        ASSERT_NE(e.GetErrorText(), nullptr);
        EXPECT_TRUE(QString::fromUtf8(e.GetErrorText()).contains(QLatin1String(c.text))) << e.GetErrorText();
        EXPECT_EQ(SideFiles(), QStringList());
    }
    // The cases below have to fail for their own reason, not because of a mode left over.
    qunsetenv("QUILLARY_FAKE_ENCODER_MODE");

    // No encoder to be found: failure without a text.
    WriteSettingString(QStringLiteral("TMpgEnc"), Path("no-encoder"));
    CTMpgEngine missing;
    missing.SetFormat(CMpgEncodeEngine::kOutVcd, CMpgEncodeEngine::kPal, 0);
    EXPECT_EQ(missing.Encode(&video, nullptr, nullptr, out.constData(), nullptr), kEncodeFailed);
    // A null text is part of the expected result here: a caller must test for null before showing
    // it.
    EXPECT_EQ(missing.GetErrorText(), nullptr);
    EXPECT_EQ(SideFiles(), QStringList());

    // A stub that cannot be created.
    CTMpgEngine noFolder;
    noFolder.SetFormat(CMpgEncodeEngine::kOutVcd, CMpgEncodeEngine::kPal, 0);
    const QByteArray elsewhere = Path("missing/z.mpg").toUtf8();
    EXPECT_EQ(noFolder.Encode(&video, nullptr, nullptr, elsewhere.constData(), nullptr), kEncodeFailed);
    EXPECT_TRUE(QString::fromUtf8(noFolder.GetErrorText()).contains(Path("missing/z.mpg")));
}

TEST_F(TMpgEngineTest, AChannelThatCannotOpenFailsWithoutWaiting)
{
    // Pictures larger than the channel carries: the server cannot serve them.
    synth::FrameSource video(1000, 1000, 25.0, 4);
    CTMpgEngine e;
    e.SetFormat(CMpgEncodeEngine::kOutVcd, CMpgEncodeEngine::kPal, 0);
    const QByteArray out = Path("w.mpg").toUtf8();
    EXPECT_EQ(e.Encode(&video, nullptr, nullptr, out.constData(), nullptr), kEncodeFailed);
    EXPECT_NE(e.GetErrorText(), nullptr);
    EXPECT_EQ(SideFiles(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(Path("job.txt"))); // the encoder never ran
}

// The sink asks to stop at the first picture of 50.
TEST_F(TMpgEngineTest, CancelWhileServingEndsWithResultOne)
{
    synth::FrameSource video(352, 288, 25.0, 50);
    Sink sink;
    sink.stopAtCall = 1;
    CTMpgEngine e;
    e.SetFormat(CMpgEncodeEngine::kOutVcd, CMpgEncodeEngine::kPal, 0);
    e.SetNoMux(1);
    const QByteArray out = Path("c.m1v").toUtf8();
    EXPECT_EQ(e.Encode(&video, nullptr, nullptr, out.constData(), &sink), kEncodeCancelled);
    // Exactly one report: after the answer 0 the engine must not call the sink again.
    EXPECT_EQ(sink.percents, std::vector<int>{0});
    EXPECT_EQ(SideFiles(), QStringList());
}

// A custom format is encoded without the external program. The mode set here would make that
// program fail, and the missing job.txt confirms that it was not started.
TEST_F(TMpgEngineTest, CustomSizesStillsAndNoVideoUseTheInternalPipeline)
{
    qputenv("QUILLARY_FAKE_ENCODER_MODE", "exit3"); // would fail if it ran
    synth::FrameSource video(320, 240, 25.0, 5);
    synth::ToneSource audio(0.2, 440.0, 32000);
    audio.Open();
    CTMpgEngine e;
    e.SetFormat(CMpgEncodeEngine::kOutMpeg1Custom, CMpgEncodeEngine::kPal, 0);
    // Size and audio rate match the two sources.
    e.SetSize(320, 240);
    e.SetAudioRate(32000);
    const QByteArray out = Path("web.mpg").toUtf8();
    EXPECT_EQ(e.Encode(&video, &audio, nullptr, out.constData(), nullptr), kEncodeDone) << e.GetErrorText();
    EXPECT_GT(QFileInfo(Path("web.mpg")).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(Path("job.txt")));
    qunsetenv("QUILLARY_FAKE_ENCODER_MODE");
}

// Crosses two moments, before the encoder has connected and while pictures are served, with two
// ways of stopping. In each case the encoder process, side files, target and shared objects must
// be gone.
TEST_F(TMpgEngineTest, AStoppedEncodeEndsTheEncoderWhereverItStandsAndLeavesNothing)
{
    // An encoder that starts and never opens the channel.
    const QString hanging = Path("hanging-encoder.sh");
    {
        // The inner scope closes the script before it is run: its text is flushed by then, and
        // Linux refuses to execute a file that is still open for writing.
        QFile script(hanging);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The shell writes its own process number and then loops for good without looking at its
        // arguments, so the engine waits for a client that does not come.
        script.write("#!/bin/sh\necho $$ > \"" + QFile::encodeName(Path("encoder.pid")) +
                     "\"\nwhile :; do sleep 1; done\n");
    }
    QFile::setPermissions(hanging, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Cancel asks the job to stop and the test then polls it; Close uses StopAndWait, which blocks
    // its caller.
    enum class Stop { Cancel, Close };
    struct Case {
        const char* what;
        bool hangs;
        int type;
        Stop stop;
    };
    const Case cases[] = {
        {"never connects, DVD, Cancel", true, CMpgEncodeEngine::kOutDvd, Stop::Cancel},
        {"never connects, VCD, window closed", true, CMpgEncodeEngine::kOutVcd, Stop::Close},
        {"serving pictures, DVD, Cancel", false, CMpgEncodeEngine::kOutDvd, Stop::Cancel},
        {"serving pictures, VCD, window closed", false, CMpgEncodeEngine::kOutVcd, Stop::Close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise the number written in an earlier case would satisfy the wait below at once.
        QFile::remove(Path("encoder.pid"));
        WriteSettingString(QStringLiteral("TMpgEnc"), c.hangs ? hanging : FakeEncoder());
        // A lead of its own for each case, so that the search for shared objects at the end finds
        // only what this encode made.
        const QString lead = QString::fromStdString(testsupport::UniqueName("stop"));
        const QString target = m_dir.filePath(lead + QStringLiteral(".mpg"));
        const bool dvd = c.type == CMpgEncodeEngine::kOutDvd;
        // 1000 pictures at 25 per second are 40 seconds, as long as the tone, so the encode is
        // still far from its end when it is stopped.
        synth::FrameSource video(dvd ? 720 : 352, dvd ? 576 : 288, 25.0, 1000);
        synth::ToneSource audio(40.0, 440.0, dvd ? 48000 : 44100);
        audio.Open();
        CTMpgEngine e;
        e.SetFormat(c.type, CMpgEncodeEngine::kPal, 0);
        // Created after the engine and the sources, and reset before they go out of scope at the
        // end of the case.
        auto job = std::make_unique<EncodeJob>(e, &video, &audio, target);
        ASSERT_TRUE(job->Start(nullptr));
        if (c.hangs)
            ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::PidFrom(Path("encoder.pid")) > 0; }, 20000));
        else
            ASSERT_TRUE(testsupport::WaitFor([&] { return job->pictures >= 3; }, 20000));
        // Taken before the stop, while the script's file is known to be there. The fake encoder
        // writes no such file, so the process check further down applies to the hanging cases.
        const pid_t encoder = testsupport::PidFrom(Path("encoder.pid"));

        // Declared before the thread, which refers to it until it is joined.
        std::atomic<bool> ended{false};
        std::thread closer;
        if (c.stop == Stop::Cancel) {
            job->Cancel();
        } else {
            // StopAndWait blocks, so it runs on a thread of its own; the test thread can then
            // apply its time limit and step in if the job hangs.
            closer = std::thread([&] {
                job->StopAndWait();
                ended = true;
            });
        }
        const bool stopped = testsupport::WaitFor(
            [&] { return c.stop == Stop::Cancel ? !job->IsRunning() : ended.load(); }, 20000);
        EXPECT_TRUE(stopped);
        if (!stopped)
            testsupport::KillLeftOver(encoder); // lets the job end for the next case
        // A std::thread that is still joinable when destroyed terminates the program. After the
        // join the job has ended, so its result is final.
        if (closer.joinable())
            closer.join();
        EXPECT_EQ(job->result.load(), kEncodeCancelled);
        job.reset();
        if (encoder > 0) {
            EXPECT_TRUE(testsupport::ProcessGone(encoder));
        }
        EXPECT_EQ(SideFiles(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(SharedObjectsOf(lead), QStringList());
    }
}

// Two child processes stand for other encodes: one is killed, the other keeps running. The next
// encode must remove what the dead one left and must not touch the files and channel of the living
// one.
TEST_F(TMpgEngineTest, LeftOversOfAKilledEncodeGoAtTheNextEncode)
{
    // Encodes of other runs of the program, which leave their files and channel open.
    // Leads of this test process only: other build trees run this test at the same time.
    const QString killedLead = QString::fromStdString(testsupport::UniqueName("killed"));
    const QString runningLead = QString::fromStdString(testsupport::UniqueName("running"));
    // Returns the function a child process runs. The inner lambda copies lead and report, since
    // the parameters of the outer one are gone by the time the child uses them. The return values
    // 1 to 4 tell which step failed.
    const auto runningEncode = [this](const QString& lead, const char* report) {
        return [this, lead, report] {
            CEncoderSideFiles side;
            CIPC channel;
            if (!side.Create(m_dir.filePath(lead + QStringLiteral(".mpg"))))
                return 1;
            for (const QString& file : {side.Job(), side.Video()}) {
                QFile f(file);
                if (!f.open(QIODevice::WriteOnly) || f.write("partly written") <= 0)
                    return 2;
            }
            // The channel takes its name from the stub's file name, which is how SharedObjectsOf
            // can find it by the lead.
            if (channel.Open(QFile::encodeName(QFileInfo(side.Stub()).fileName()).constData(), 16, true) != 1)
                return 3;
            // Written last, so a report with content means that the side files and the channel are
            // in place.
            QFile out(Path(report));
            if (!out.open(QIODevice::WriteOnly))
                return 4;
            out.write(QFile::encodeName(side.Stub()));
            out.close();
            // Keeps side and channel alive and open. The child ends only by a signal, so their
            // destructors do not run and nothing is tidied up by the child itself.
            for (;;)
                ::pause();
        };
    };
    testsupport::ChildProcess killed(runningEncode(killedLead, "killed.txt"));
    testsupport::ChildProcess running(runningEncode(runningLead, "running.txt"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFileInfo(Path("killed.txt")).size() > 0; }, 10000));
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFileInfo(Path("running.txt")).size() > 0; }, 10000));
    // Counted while their server lives: once it is dead any other program's start may sweep them.
    ASSERT_EQ(SharedObjectsOf(killedLead).size(), 2);
    ::kill(killed.Pid(), SIGKILL);
    // Expects -1 for a process ended by a signal. Waiting also reaps it: until then its number
    // would still exist and it could pass for a living owner.
    EXPECT_EQ(killed.Wait(), -1);
    // Two encodes with three files each: job, video and stub.
    ASSERT_EQ(SideFiles().size(), 6) << SideFiles().join(QLatin1Char(' ')).toStdString();

    synth::FrameSource video(352, 288, 25.0, 3);
    CTMpgEngine e;
    e.SetFormat(CMpgEncodeEngine::kOutVcd, CMpgEncodeEngine::kPal, 0);
    ASSERT_EQ(e.Encode(&video, nullptr, nullptr, Path("next.mpg").toUtf8().constData(), nullptr), kEncodeDone)
        << e.GetErrorText();

    // The killed encode's files and channel are gone; the running one keeps its own.
    const QString runningStem = QString::fromUtf8(Read("running.txt")).chopped(4);
    const QString runningName = QFileInfo(runningStem).fileName();
    EXPECT_EQ(SideFiles(), (QStringList{runningName + ".MPV", runningName + ".ovs", runningName + ".tbe"}));
    EXPECT_EQ(SharedObjectsOf(killedLead), QStringList());
    EXPECT_EQ(SharedObjectsOf(runningLead).size(), 2);
    // Killed in turn, it leaves nothing once the channels are swept.
    ::kill(running.Pid(), SIGKILL);
    // Reaped before the sweep below, so that the channel's owner no longer exists when it is
    // checked.
    running.Wait();
    // Another test's program may sweep them first (every start does): what counts is that
    // none is left.
    CIPC::RemoveStaleChannels();
    EXPECT_EQ(SharedObjectsOf(runningLead), QStringList());
}

// Target names go into quoted values of the job file. The test compares the job's keys with those
// for a plain name, so that quotes, "=", "<" or "$$" in a name cannot add or alter a line.
TEST_F(TMpgEngineTest, NamesReachTheEncoderWholeAndNoneChangesALineOfTheJob)
{
    synth::FrameSource video(352, 288, 25.0, 3);
    const auto encode = [&](const QString& path, QString* error) {
        // Removed before each run, so a job.txt found afterwards comes from this encode.
        QFile::remove(Path("job.txt"));
        CTMpgEngine e;
        e.SetFormat(CMpgEncodeEngine::kOutVcd, CMpgEncodeEngine::kPal, 0);
        // The temporary byte array lives until the full expression ends, which covers the whole
        // call.
        const int result = e.Encode(&video, nullptr, nullptr, QFile::encodeName(path).constData(), nullptr);
        *error = QString::fromUtf8(e.GetErrorText() ? e.GetErrorText() : "");
        return result;
    };
    QString error;
    ASSERT_EQ(encode(Path("plain.mpg"), &error), kEncodeDone) << error.toStdString();
    // The reference: the keys of a job whose target has a harmless name.
    const QList<QByteArray> plainKeys = JobKeys(Read("job.txt"));

    // Names a person may give, that reach the encoder as they are.
    const QString passing[] = {
        QStringLiteral("it's.mpg"),
        QStringLiteral("two '' quotes'.mpg"),
        QStringLiteral("-leading dash.mpg"),
        QStringLiteral("back\\slash.mpg"),
        QStringLiteral("$$VIDEO_WIDTH.mpg"),
        QStringLiteral("key = value <block.mpg"),
        QString::fromUtf8("\xc3\xbcn\xc3\xaf c\xc3\xb6" "d\xc3\xa9.mpg"),
        QString(251, QLatin1Char('n')) + QStringLiteral(".mpg"),
    };
    for (const QString& name : passing) {
        SCOPED_TRACE(name.toStdString());
        const QString path = Path("passing") + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(Path("passing")));
        EXPECT_EQ(encode(path, &error), kEncodeDone) << error.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 0);
        // The list covers the line count as well, so a name that broke out of its quotes would
        // show even without a new key.
        EXPECT_EQ(JobKeys(Read("job.txt")), plainKeys);
        // The file carries exactly the name that was asked for, and no side file stays next to it.
        EXPECT_EQ(QDir(Path("passing")).entryList(QDir::Files), QStringList{name});
        QFile::remove(path);
    }

    // Names with control characters, in the folder or the file name: refused before anything
    // is written or run.
    struct Refused {
        QString folder;
        QString name;
    };
    // The first name would close the quote and begin a job line of its own. The last one has
    // U+2028, a line separator outside the ASCII control range, which must be refused too.
    const Refused refused[] = {
        {QStringLiteral("Trip'\r\nJOB.Video.Width = 16"), QStringLiteral("Trip'\r\nJOB.Video.Width = 161.mpg")},
        {QStringLiteral("fine"), QStringLiteral("a\nJOB.Video.Width = 16.mpg")},
        {QStringLiteral("fine"), QStringLiteral("tab\there.mpg")},
        {QStringLiteral("fine"), QStringLiteral("line") + QChar(0x2028) + QStringLiteral("separator.mpg")},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name.toStdString());
        const QString folder = Path("refused") + QLatin1Char('/') + r.folder;
        // The folder really exists, so the failure below comes from the name and not from a
        // missing folder.
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_EQ(encode(folder + QLatin1Char('/') + r.name, &error), kEncodeFailed);
        EXPECT_TRUE(error.contains(QStringLiteral("control character"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1Char('\n'))); // the message stays one line
        EXPECT_FALSE(QFileInfo::exists(Path("job.txt"))); // the encoder never ran
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
    }
}

// Side files add a random part and an extension to their lead, so a target name that already has
// the full length the file system allows would not fit unless the lead were cut.
TEST_F(TMpgEngineTest, SideFilesStayShortWhateverTheTargetsName)
{
    struct Case {
        QString output;
        QString lead;
    };
    const QString e20 = QString(20, QChar(0xe9));
    // The lead is limited to 40 bytes, counted in the encoded name and cut between characters: 300
    // times "x" gives 40, and 30 two-byte letters (60 bytes) give 20. Only the last extension is
    // dropped, a name that is nothing but an extension stays whole, and an empty name becomes
    // "video".
    const Case cases[] = {
        {QStringLiteral("/a/b/show.part-AbC123.mpg"), QStringLiteral("show.part-AbC123")},
        {QStringLiteral("/a/") + QString(300, QLatin1Char('x')) + QStringLiteral(".mpg"), QString(40, QLatin1Char('x'))},
        {QStringLiteral("/a/") + QString(30, QChar(0xe9)) + QStringLiteral(".mpg"), e20}, // 2 bytes each
        {QStringLiteral("/a/.hidden"), QStringLiteral(".hidden")},
        {QStringLiteral("noext"), QStringLiteral("noext")},
        {QStringLiteral("/a/.mpg"), QStringLiteral(".mpg")},
        {QStringLiteral("/a/"), QStringLiteral("video")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CEncoderSideFiles::Lead(c.output), c.lead) << c.output.toStdString();

    // The longest names the file system takes, for both roads of the encoder.
    synth::FrameSource video(720, 576, 25.0, 4);
    synth::ToneSource audio(0.2, 440.0, 48000);
    // 251 + 4 = 255 bytes, the usual limit for a file name on Linux; 125 two-byte letters + 4 =
    // 254, where one more letter would exceed it.
    for (const QString& name : {QString(251, QLatin1Char('d')) + QStringLiteral(".mpg"),
                                QString(125, QChar(0xe9)) + QStringLiteral(".mpg")}) {
        for (int type : {CMpgEncodeEngine::kOutDvd, CMpgEncodeEngine::kOutSvcd}) {
            SCOPED_TRACE(type);
            // Rewinds the tone; the encode before has read from it, and without this the next one
            // would start where that one stopped.
            audio.Open();
            CTMpgEngine e;
            e.SetFormat(type, CMpgEncodeEngine::kPal, 0);
            const QString path = m_dir.filePath(name);
            ASSERT_EQ(e.Encode(&video, &audio, nullptr, QFile::encodeName(path).constData(), nullptr), kEncodeDone)
                << e.GetErrorText();
            EXPECT_GT(QFileInfo(path).size(), 0);
            EXPECT_EQ(SideFiles(), QStringList());
            // The next type writes to the same path and must not find the earlier result there, or
            // the size check could pass on an old file.
            QFile::remove(path);
        }
    }
}

} // namespace
