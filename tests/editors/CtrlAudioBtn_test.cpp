/*
 * Drives the audio button with real WAV playback and checks what it tells its owner. A click leads
 * to a query, a started message, repeated positions and one stopped message, which the recording
 * Owner collects for the tests to count. Since playback runs on while the test continues, outcomes
 * are polled with a timeout, and silence is checked after a fixed wait.
 */
#include "core/MusicFile.h"
#include "editors/CtrlAudioBtn.h"
#include "tests/media/AudioTestSources.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr unsigned kStarted = 2001;
constexpr unsigned kStopped = 2002;
constexpr unsigned kQuery = 2003;
constexpr unsigned kPosition = 2004;

// Records each message and its wParam in arrival order. Only the query gets `answer` back, where
// nonzero forbids playing; other messages return 0.
struct Owner : IAudioBtnOwner {
    qint64 OnAudioBtnMessage(unsigned message, qint64 wParam, qint64) override
    {
        messages.push_back({message, wParam});
        return message == kQuery ? answer : 0;
    }
    int Count(unsigned id) const
    {
        return int(std::count_if(messages.begin(), messages.end(), [id](const auto& m) { return m.first == id; }));
    }
    qint64 LastW(unsigned id) const
    {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->first == id)
                return it->second;
        // No such message yet; -1 stays distinct from the 0 and 1 that a stop reports.
        return -1;
    }
    std::vector<std::pair<unsigned, qint64>> messages;
    qint64 answer = 0;
};

struct Fixture {
    QTemporaryDir dir;
    QString wav;
    Fixture()
    {
        wav = dir.filePath(QStringLiteral("tone.wav"));
        // Four seconds of mono at 8000 Hz, 32,000 samples of one constant value.
        EXPECT_TRUE(audiotest::WriteWav(wav, 8000, 1, 16, std::vector<int>(8000 * 4, 3000)));
    }
};

} // namespace

TEST(CtrlAudioBtn, PlaysReportsAndStops)
{
    Fixture fx;
    CMusicFile music(fx.wav);
    // Start and length: plays from 1.0 s to 3.5 s of the 4 s file.
    music.SetTrim(1.0, 2.5);
    ASSERT_TRUE(music.IsValid());
    Owner owner;
    CCtrlAudioBtn button;
    button.SetOwner(&owner);
    button.SetNotifyMessages(kStarted, kStopped, kQuery, kPosition);
    button.SetMusicFile(&music);

    button.OnClicked();
    // Waiting for two positions shows that reports keep coming, not just one at the start.
    ASSERT_TRUE(testsupport::WaitFor([&] { return owner.Count(kPosition) >= 2; }, 10000));
    EXPECT_TRUE(button.IsPlaying());
    EXPECT_EQ(owner.Count(kQuery), 1);
    EXPECT_EQ(owner.Count(kStarted), 1);
    // positions count from the trimmed start
    const uint32_t bits = static_cast<uint32_t>(owner.LastW(kPosition));
    float seconds = 0;
    // The low 32 bits of wParam hold the float's bit pattern, so they are copied, not converted:
    // 1.0 s arrives as 0x3F800000.
    std::memcpy(&seconds, &bits, sizeof seconds);
    EXPECT_GE(seconds, 0.0f);
    EXPECT_LT(seconds, 2.5f);

    // a click while playing stops and does not play again
    button.OnClicked();
    ASSERT_TRUE(testsupport::WaitFor([&] { return owner.Count(kStopped) == 1; }));
    EXPECT_EQ(owner.LastW(kStopped), 1);
    // Leaves time for an unwanted restart to show before the counts are checked.
    QTest::qWait(100);
    EXPECT_FALSE(button.IsPlaying());
    EXPECT_EQ(owner.Count(kStarted), 1);
    EXPECT_EQ(owner.Count(kQuery), 1);

    // played to its end: stopped with 0
    button.OnClicked();
    // Counts add up over the test, so this second stop makes 2.
    ASSERT_TRUE(testsupport::WaitFor([&] { return owner.Count(kStopped) == 2; }, 15000));
    EXPECT_EQ(owner.LastW(kStopped), 0);
}

TEST(CtrlAudioBtn, OwnerAnswerAndUnplayableFilesKeepItSilent)
{
    Fixture fx;
    CMusicFile music(fx.wav);
    Owner owner;
    CCtrlAudioBtn button;
    button.SetOwner(&owner);
    button.SetNotifyMessages(kStarted, kStopped, kQuery, 0);
    button.SetMusicFile(&music);
    // A nonzero answer to the query vetoes the start.
    owner.answer = 1;
    button.OnClicked();
    QTest::qWait(300);
    EXPECT_FALSE(button.IsPlaying());
    EXPECT_EQ(owner.Count(kStarted), 0);
    owner.answer = 0;

    CMusicFile silence;
    QFile junk(fx.dir.filePath(QStringLiteral("junk.mp3")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4000, '\x33'));
    junk.close();
    CMusicFile broken(junk.fileName());
    ASSERT_FALSE(broken.IsValid());
    // The cast gives the braced list one element type; a bare nullptr would break its deduction.
    for (CMusicFile* file : {&silence, &broken, static_cast<CMusicFile*>(nullptr)}) {
        button.SetMusicFile(file);
        button.OnClicked();
        QTest::qWait(200);
        EXPECT_FALSE(button.IsPlaying());
    }
    // Still 0 after the vetoed click and the three unplayable files.
    EXPECT_EQ(owner.Count(kStarted), 0);
}

TEST(CtrlAudioBtn, ANewFileStopsPlayback)
{
    Fixture fx;
    CMusicFile music(fx.wav);
    CMusicFile other(fx.wav);
    Owner owner;
    CCtrlAudioBtn button;
    button.SetOwner(&owner);
    button.SetNotifyMessages(kStarted, kStopped, 0, 0);
    button.SetMusicFile(&music);
    button.OnClicked();
    ASSERT_TRUE(testsupport::WaitFor([&] { return owner.Count(kStarted) == 1; }));
    // Both objects name the same WAV, so setting another object is enough to stop playback.
    button.SetMusicFile(&other);
    ASSERT_TRUE(testsupport::WaitFor([&] { return owner.Count(kStopped) == 1; }));
    // Reported with 1, like a stop by click, since the sound did not reach its end.
    EXPECT_EQ(owner.LastW(kStopped), 1);
    EXPECT_FALSE(button.IsPlaying());
    EXPECT_EQ(button.GetMusicFile(), &other);
}
