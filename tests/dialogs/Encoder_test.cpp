/*
 * Runs encode jobs against a scripted engine, and in one test against the built-in MPEG engine,
 * and checks which messages reach the owner and which files stay on disk. A job started with Start
 * calls the engine's Encode on another thread, where the script reports progress or writes at the
 * path it was given. The owner's sink gathers the job's messages, and WaitForEnd pumps the event
 * loop until a final code is the last one in the list. Tests read the messages and the engine's
 * records after that wait, so the wait has to come before the checks.
 */
#include "dialogs/Encoder.h"

#include "output/EncodeEngine.h"
#include "output/McMpgEngine.h"
#include "platform/PostMessage.h"
#include "tests/output/SyntheticSources.h"
#include "tests/support/ChosenNames.h"
#include "util/UiText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

// Handed to Start as the message number; the sink checks that every message brings the same number
// back.
constexpr unsigned kMessage = 0;

// An engine whose encode runs a script against the progress sink and answers a fixed result.
class ScriptedEngine : public IEncodeEngine {
public:
    using Script = std::function<void(IProgress&)>;
    ScriptedEngine(int result, std::string error, Script script = {})
        : m_result(result)
        , m_error(std::move(error))
        , m_script(std::move(script))
    {
    }
    // The arguments are stored before the script runs because scripts open the file at seenPath.
    // The run is counted after the script, so runs tells how many encodes got to their end, and
    // stays 0 when the job refuses before calling the engine.
    int Encode(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path, IProgress* progress) override
    {
        seenVideo = video;
        seenAudio = audio;
        seenSubpics = subpics;
        seenPath = path;
        if (m_script)
            m_script(*progress);
        ++runs;
        return m_result;
    }
    // An empty error text is answered as null, which lets the cases cover a failure without a
    // reason: the job then has to send an empty text.
    const char* GetErrorText() override { return m_error.empty() ? nullptr : m_error.c_str(); }

    // Atomic because Encode adds to it on the job's thread while the test reads it from its own.
    std::atomic<int> runs{0};
    IVideoSrc* seenVideo = nullptr;
    IAudioSrc* seenAudio = nullptr;
    ISubpicSrc* seenSubpics = nullptr;
    std::string seenPath;

private:
    int m_result;
    std::string m_error;
    Script m_script;
};

struct Reported {
    int code;
    qint64 value;
    QString text;
};

// Collects the job's messages until its final code arrives (or a time-out passes).
class Owner {
public:
    // The code travels in WParam, the value (such as the percent) in LParam, and the text beside
    // them. The number check runs for every message, also for those no test looks at in detail.
    Owner()
        : m_sink([this](const platform::MessageEvent& m) {
            EXPECT_EQ(m.Message(), kMessage);
            messages.push_back({static_cast<int>(m.WParam()), m.LParam(), m.Text()});
        })
    {
    }
    QObject* Object() { return &m_sink; }
    // Relies on the final codes being kCodeDone or greater and on status and progress codes being
    // smaller. Only the last message is looked at, so an owner that has already seen one job end
    // would return at once for a second job. After 10 seconds without a final code it gives up
    // with false, so a stuck job fails the test instead of hanging it.
    bool WaitForEnd()
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!messages.empty() && messages.back().code >= CAsyncThread::kCodeDone)
                return true;
        }
        return false;
    }
    std::vector<Reported> messages;

private:
    platform::MessageSink m_sink;
};

} // namespace

// Each case fixes the engine's answer and whether it writes a file, then expects exactly three
// messages in order: the status text, the percent 40, and the final code with its text. For
// example, result 7 with "muxer stopped" has to end as kCodeFailed carrying that text, although a
// file was written.
TEST(Encoder, EngineResultsBecomeTheFinalCodes)
{
    QTemporaryDir dir;
    // The name holds a letter outside ASCII, so the case also covers the way from a QString to the
    // char path the engine gets and back.
    const QString target = dir.filePath(QStringLiteral("album \u00e9.mpg"));
    struct Case {
        int result;
        bool writes; // the engine writes at the path it was given
        std::string error;
        int code;
        QString text;
    };
    const Case cases[] = {
        {kEncodeDone, true, "", CAsyncThread::kCodeDone, QString()},
        // "Finished" with nothing written is no video.
        {kEncodeDone, false, "", CAsyncThread::kCodeFailed, FormatUiText(0xE541, target)},
        {kEncodeCancelled, true, "", CAsyncThread::kCodeCancelled, QString()},
        {kEncodeFailed, true, "disk full", CAsyncThread::kCodeFailed, QStringLiteral("disk full")},
        {kEncodeFailed, false, "", CAsyncThread::kCodeFailed, QString()},
        // An answer outside the contract is a failure, never a finished file.
        {7, true, "muxer stopped", CAsyncThread::kCodeFailed, QStringLiteral("muxer stopped")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        SCOPED_TRACE(c.writes);
        // The first case leaves a finished video at the target; without the removal the next case,
        // which writes nothing, would start with a file already there.
        QFile::remove(target);
        // The script needs the engine's seenPath but is built as an argument of the engine's own
        // constructor, so it reaches the engine through this pointer. It must be set before Start,
        // as the script dereferences it.
        ScriptedEngine* self = nullptr;
        ScriptedEngine engine(c.result, c.error, [&self, &c](IProgress& progress) {
            progress.SetStatusText("Encoding video");
            progress.Progress(40);
            if (c.writes) {
                QFile out(QFile::decodeName(QByteArray::fromStdString(self->seenPath)));
                // A failed ASSERT inside the lambda leaves only the lambda; Encode still returns
                // its fixed result and the checks after the wait go on.
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write("video");
            }
        });
        self = &engine;
        // Declared before the job, so the job is destroyed first and the sink outlives whatever
        // the job may still send.
        Owner owner;
        std::unique_ptr<CEncoder> job = CreateEncoder(&engine);
        EXPECT_EQ(job->GetMessageId(), 1324u);
        // The scripted engine stores the pointer and never follows it, so an invented address will
        // do. Being non-null, it shows that the video argument arrives in its own place, beside
        // two nulls.
        auto* video = reinterpret_cast<IVideoSrc*>(0x10);
        ASSERT_TRUE(job->Start(video, nullptr, nullptr, target, owner.Object(), kMessage));
        ASSERT_TRUE(owner.WaitForEnd());
        ASSERT_EQ(owner.messages.size(), 3u);
        EXPECT_EQ(owner.messages[0].code, CAsyncThread::kCodeStatus);
        EXPECT_EQ(owner.messages[0].text, QStringLiteral("Encoding video"));
        EXPECT_EQ(owner.messages[1].code, CAsyncThread::kCodeProgress);
        EXPECT_EQ(owner.messages[1].value, 40);
        EXPECT_EQ(owner.messages[2].code, c.code);
        EXPECT_EQ(owner.messages[2].text, c.text);
        EXPECT_EQ(engine.seenVideo, video);
        EXPECT_EQ(engine.seenAudio, nullptr);
        EXPECT_EQ(engine.seenSubpics, nullptr);
        // Written beside the target, under a passing name.
        const QString seen = QString::fromStdString(engine.seenPath);
        EXPECT_TRUE(seen.startsWith(dir.filePath(QStringLiteral("album \u00e9."))) && seen.endsWith(QStringLiteral(".mpg")))
            << engine.seenPath;
    }
}

// The target already holds "old video" when the job starts. A finished encode must leave "new
// video"; a cancelled or failed one writes the cut-short "new vi" at its own path and must leave
// the old bytes untouched.
TEST(Encoder, OnlyAFinishedEncodeReplacesTheFileThatWasThere)
{
    struct Case {
        int result;
        int code;
        QByteArray left;
    };
    const Case cases[] = {
        {kEncodeDone, CAsyncThread::kCodeDone, "new video"},
        {kEncodeCancelled, CAsyncThread::kCodeCancelled, "old video"},
        {kEncodeFailed, CAsyncThread::kCodeFailed, "old video"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("album.mpg"));
        {
            // The inner scope closes the file, so its bytes are on disk before the job starts.
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old video");
        }
        // Capturing the engine in its own initializer works because the script is only stored here
        // and runs after Start, when the engine is complete.
        ScriptedEngine engine(c.result, "", [&engine, &c](IProgress&) {
            // What the engine writes, it writes at the path it was given, cut short or not.
            QFile out(QString::fromStdString(engine.seenPath));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.result == kEncodeDone ? "new video" : "new vi");
        });
        Owner owner;
        CEncoder job(&engine);
        ASSERT_TRUE(job.Start(nullptr, nullptr, nullptr, target, owner.Object(), kMessage));
        ASSERT_TRUE(owner.WaitForEnd());
        EXPECT_EQ(owner.messages.back().code, c.code) << c.result;
        QFile left(target);
        ASSERT_TRUE(left.open(QIODevice::ReadOnly));
        EXPECT_EQ(left.readAll(), c.left) << c.result;
        // Whatever the outcome, the file the engine wrote under its passing name must be gone:
        // moved onto the target or removed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("album.mpg")}) << c.result;
    }
}

// Progress must answer 0 once a stop was asked for, and that late percent must not reach the
// owner. The script holds the engine back until Cancel has been called, so the order does not
// depend on thread timing.
TEST(Encoder, CancelBeforeTheFirstProgressStopsTheEngineSilently)
{
    std::atomic<bool> cancelled{false};
    // Starts at -1, so a 0 at the end can only have come from Progress.
    std::atomic<int> answer{-1};
    ScriptedEngine engine(kEncodeCancelled, "", [&](IProgress& progress) {
        QDeadlineTimer deadline(10000);
        while (!cancelled && !deadline.hasExpired())
            QThread::msleep(1);
        answer = progress.Progress(1);
    });
    Owner owner;
    CEncoder job(&engine);
    ASSERT_TRUE(job.Start(nullptr, nullptr, nullptr, QStringLiteral("out.mpg"), owner.Object(), kMessage));
    // Cancel comes before the flag. The other way round, the script could call Progress(1) before
    // the stop request and get a different answer.
    job.Cancel();
    cancelled = true;
    ASSERT_TRUE(owner.WaitForEnd());
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(owner.messages.size(), 1u) << "no percent after the stop request";
    EXPECT_EQ(owner.messages[0].code, CAsyncThread::kCodeCancelled);
}

TEST(Encoder, ANewJobRunsTheSameEngineAfterTheOldOneIsDeleted)
{
    ScriptedEngine engine(kEncodeFailed, "first try failed");
    Owner owner;
    auto first = std::make_unique<CEncoder>(&engine);
    ASSERT_TRUE(first->Start(nullptr, nullptr, nullptr, QStringLiteral("a.mpg"), owner.Object(), kMessage));
    ASSERT_TRUE(owner.WaitForEnd());
    first.reset();
    // Deleting a finished job leaves its engine alone: a second job runs it again.
    Owner again;
    CEncoder second(&engine);
    ASSERT_TRUE(second.Start(nullptr, nullptr, nullptr, QStringLiteral("b.mpg"), again.Object(), kMessage));
    ASSERT_TRUE(again.WaitForEnd());
    EXPECT_EQ(engine.runs, 2);
    EXPECT_EQ(again.messages.back().text, QStringLiteral("first try failed"));
}

// Leaving the inner scope destroys the job while the script is still looping. The destructor may
// return only after Encode has, or finished could still be false at the check. The loop ends when
// Progress answers 0, or after 10 seconds.
TEST(Encoder, DeletingARunningJobWaitsForTheEngine)
{
    std::atomic<bool> finished{false};
    ScriptedEngine engine(kEncodeCancelled, "", [&](IProgress& progress) {
        QDeadlineTimer deadline(10000);
        while (progress.Progress(5) != 0 && !deadline.hasExpired())
            QThread::msleep(1);
        finished = true;
    });
    {
        CEncoder job(&engine);
        // Started with no owner object, so nothing listens for the job's messages; the outcome is
        // read from the flag alone.
        ASSERT_TRUE(job.Start(nullptr, nullptr, nullptr, QStringLiteral("c.mpg"), nullptr, kMessage));
    }
    EXPECT_TRUE(finished);
}

// The built-in MPEG engine writes the video under the very name the person chose, whatever
// characters it holds, up to the longest name the file system takes.
TEST(Encoder, TheBuiltInEngineMakesTheVideoUnderTheNameAsChosen)
{
    for (const auto& c : testsupport::HardVideoNames()) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // A subfolder that has to stay empty: the last check of the loop shows that no chosen name
        // made the output land in there.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("x")));
        const QString target = dir.path() + QLatin1Char('/') + c.name;
        // The frame source and the engine are declared before the job, so both are still alive
        // while the job's destructor runs.
        synth::FrameSource video(320, 240, 25.0, 5);
        CMcMpgEngine engine;
        engine.SetFormat(CMpgEncodeEngine::kOutMpeg1Custom, CMpgEncodeEngine::kPal, 0);
        engine.SetSize(320, 240);
        Owner owner;
        CEncoder job(&engine);
        ASSERT_TRUE(job.Start(&video, nullptr, nullptr, target, owner.Object(), kMessage));
        ASSERT_TRUE(owner.WaitForEnd());
        EXPECT_EQ(owner.messages.back().code, CAsyncThread::kCodeDone) << owner.messages.back().text.toStdString();
        QFile made(target);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        // The length is given because the literal begins with a zero byte; without it the array
        // would end up empty.
        EXPECT_EQ(made.read(4), QByteArray("\x00\x00\x01\xba", 4)) << "an MPEG program stream";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{c.name});
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("x"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    }
}

// A name longer than the file system takes is refused with its reason before the engine runs.
TEST(Encoder, ANameTooLongIsRefusedBeforeTheEngineRuns)
{
    QTemporaryDir dir;
    // 252 letters and the 4 of ".mpg" make a name of 256, one more than the 255 that common file
    // systems take.
    const QString target = dir.filePath(testsupport::Repeat(u"d", 252) + QStringLiteral(".mpg"));
    // This engine would answer "done", so a failure can only come from the job itself. Start still
    // returns true: the refusal arrives as the single final message, not as a return value.
    ScriptedEngine engine(kEncodeDone, "");
    Owner owner;
    CEncoder job(&engine);
    ASSERT_TRUE(job.Start(nullptr, nullptr, nullptr, target, owner.Object(), kMessage));
    ASSERT_TRUE(owner.WaitForEnd());
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(owner.messages[0].code, CAsyncThread::kCodeFailed);
    EXPECT_EQ(owner.messages[0].text, FormatUiText(0xE540, target));
    EXPECT_EQ(engine.runs, 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}
