/*
 * Drives the player against a real SDL audio output and observes it from outside: through the
 * messages it posts to a window, through the source it reads and closes, and, with SDL's disk
 * driver, through the bytes it put out. Each playing test sets up a window, a sound device bound
 * to its sink, a source and a player, then opens, plays and pumps Qt events until a message
 * arrives. Locals are declared so that the player is destroyed before the device, and the device
 * before the window it posts to.
 */
#include "media/AudioPlay.h"

#include "AudioTestSources.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace audiotest;

namespace {

struct Msg {
    unsigned id;
    qint64 wParam;
};

class Window {
public:
    // The handler captures this, so a Window has to stay where it was constructed.
    Window() : sink([this](const platform::MessageEvent& m) { messages.push_back({m.Message(), m.WParam()}); }) {}

    // Pumps posted messages until the predicate holds or the time runs out.
    bool WaitFor(const std::function<bool()>& done, int ms = 10000)
    {
        // The predicate is tested before the clock, so a condition already met returns without
        // pumping, and one met by the last round of events still counts.
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // The predicate never holds, so this pumps for the full time; the result is ignored because
    // running out is the aim.
    void Pump(int ms) { WaitFor([] { return false; }, ms); }
    int Count(unsigned id) const
    {
        return static_cast<int>(std::count_if(messages.begin(), messages.end(), [id](const Msg& m) { return m.id == id; }));
    }
    // Returns null if no such message came. The pointer goes into the vector and may dangle once
    // further messages are pumped, so callers wait for a count above zero and use it at once.
    const Msg* Last(unsigned id) const
    {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->id == id)
                return &*it;
        return nullptr;
    }

    platform::MessageSink sink;
    std::vector<Msg> messages;
};

// Position messages carry the seconds as the bit pattern of a float in the low 32 bits of wParam.
// Converting the integer by value would give a huge number: 1.0f arrives as 0x3F800000. memcpy
// reinterprets the bits without breaking aliasing rules.
float FloatOf(qint64 w)
{
    const uint32_t bits = static_cast<uint32_t>(w);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

// Plays through the disk driver, which writes the exact samples it was given.
TEST(AudioPlay, DiskOutputHoldsTheExactSamples)
{
    const QString out = TempPath(QStringLiteral("disk-out.raw"));
    // SDL takes the driver and file name from the environment when audio is opened, so both must
    // be set before Init.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", QFile::encodeName(out).constData(), 1);
    struct Case { int rate, channels, bits; int64_t frames; };
    // The first source lasts 2.5 s, longer than the two-second ring, so it needs refilling; the
    // second, 0.6 s, fits in whole.
    const Case cases[] = {{22050, 2, 16, 22050 * 5 / 2}, {11025, 1, 8, 11025 * 6 / 10}};
    for (const Case& c : cases) {
        // The generated samples avoid the silence value: 16-bit ones have magnitudes from 1000 to
        // 1999, 8-bit ones run from 10 to 109 and never reach 128. That lets the scan below find
        // where the sound starts.
        auto gen = c.bits == 16 ? GenSource::Gen([](int64_t f, int ch) { return (ch ? -1 : 1) * (1000 + static_cast<int>(f % 1000)); })
                                : GenSource::Gen([](int64_t f, int) { return 10 + static_cast<int>(f % 100); });
        GenSource src(c.rate, c.channels, c.bits, c.frames, gen);
        Window window;
        {
            CDirectSound ds;
            ASSERT_EQ(ds.Init(&window.sink, 0), 1);
            CAudioPlay2 player(1034, 1035, 1036);
            ASSERT_EQ(player.Open(&src, &ds), 1);
            // The ring holds two seconds in bytes: 22050 * 2 * 16 / 8 * 2 = 176400 for the first
            // case.
            EXPECT_EQ(player.GetBufferSize(), static_cast<uint32_t>(c.rate * c.channels * c.bits / 8 * 2));
            ASSERT_EQ(player.Play(), 1);
            ASSERT_TRUE(window.WaitFor([&] { return window.Count(1036) > 0; }));
            // wParam 0 marks a player that ran to its end; a paused or displaced one reports 1.
            EXPECT_EQ(window.Last(1036)->wParam, 0);
            EXPECT_EQ(window.Count(1035), 1);
            EXPECT_FALSE(player.IsPlaying());
            // Once stopped, the call returns 0 and must leave the caller's variable untouched,
            // which the -1 makes visible.
            double t = -1;
            EXPECT_EQ(player.GetPlayTime(&t), 0);
            EXPECT_EQ(t, -1);
            player.Close();
            EXPECT_EQ(src.closes, 1);
        }
        // Position messages while the source had more than the ring holds, rising, in range.
        if (c.frames > 2 * c.rate) {
            // Starting below zero lets a first position of 0 pass the rising check.
            float previous = -1;
            int positions = 0;
            for (const Msg& m : window.messages)
                if (m.id == 1034) {
                    const float s = FloatOf(m.wParam);
                    EXPECT_GE(s, previous);
                    EXPECT_LE(s, static_cast<float>(c.frames) / c.rate);
                    previous = s;
                    ++positions;
                }
            EXPECT_GE(positions, 1);
        }
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray raw = f.readAll();
        const int align = c.channels * c.bits / 8;
        const uint8_t silence = c.bits == 8 ? 128 : 0;
        qsizetype at = 0;
        while (at < raw.size() && static_cast<uint8_t>(raw[at]) == silence)
            ++at;
        // The scan goes byte by byte and could stop inside a frame, so the offset is rounded down
        // to a whole frame.
        at -= at % align;
        ASSERT_GE(raw.size() - at, c.frames * align);
        // Reopening the source makes it produce its samples again from the start, giving the
        // reference to compare with.
        src.Open();
        int n = static_cast<int>(c.frames);
        const uint8_t* expect = src.Read(&n);
        ASSERT_EQ(n, c.frames);
        EXPECT_EQ(std::memcmp(raw.constData() + at, expect, static_cast<size_t>(n) * align), 0);
        // After the last frame only silence may follow; old ring contents played a second time
        // would fail here.
        for (qsizetype i = at + n * align; i < raw.size(); ++i)
            ASSERT_EQ(static_cast<uint8_t>(raw[i]), silence) << i;
    }
}

// The position while playing is what the output has played: the disk driver writes each chunk
// as it is handed over and then waits while it plays, so the bytes in its file give the
// sound heard. Sampled between two looks at the file, the position lies within 40 ms of it.
TEST(AudioPlay, PositionIsTheSoundTheOutputHasPlayed)
{
    const QString out = TempPath(QStringLiteral("position-%1.raw").arg(QCoreApplication::applicationPid()));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", QFile::encodeName(out).constData(), 1);
    // A delay left in the environment would override the driver's own pacing, and bytes written
    // would no longer measure time.
    unsetenv("SDL_DISKAUDIODELAY");
    constexpr int kRate = 48000, kChannels = 8;
    constexpr int kAlign = kChannels * 2;
    // Four seconds of source outlast the 2.5 s of sampling, so GetPlayTime can be required to
    // succeed on every look.
    GenSource src(kRate, kChannels, 16, kRate * 4, [](int64_t f, int) { return 1000 + static_cast<int>(f % 1000); });
    // One reading of the position, with the file size taken just before and just after it; the
    // true position at that moment lies between the two.
    struct Look {
        double position;
        qint64 before, after;
    };
    std::vector<Look> looks;
    {
        Window window;
        CDirectSound ds;
        ASSERT_EQ(ds.Init(&window.sink, 0), 1);
        CAudioPlay2 player(1034, 1035, 1036);
        ASSERT_EQ(player.Open(&src, &ds), 1);
        ASSERT_EQ(player.Play(), 1);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2500) {
            Look look{};
            look.before = QFileInfo(out).size();
            ASSERT_EQ(player.GetPlayTime(&look.position), 1);
            look.after = QFileInfo(out).size();
            looks.push_back(look);
            window.Pump(37);
        }
        player.Close();
    }
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    f.remove();
    // Chunks of silence the driver wrote before the player started.
    qsizetype lead = 0;
    while (lead < raw.size() && raw[lead] == 0)
        ++lead;
    // The first sample, 1000, has a nonzero low byte, so the scan ends at the sound; rounding
    // keeps the offset on a 16-byte frame.
    lead -= lead % kAlign;
    int late = 0;
    for (const Look& look : looks) {
        // A second of sound is 48000 * 16 = 768000 bytes. Early looks may have caught only part of
        // the leading silence, which would give a negative time, so they are held at 0.
        const double from = double(std::max<qint64>(look.before - lead, 0)) / (kRate * kAlign);
        const double to = double(std::max<qint64>(look.after - lead, 0)) / (kRate * kAlign);
        EXPECT_GE(look.position, from - 0.040) << "written " << from << " s to " << to << " s";
        EXPECT_LE(look.position, to + 0.040) << "written " << from << " s to " << to << " s";
        // Counts looks beyond one second, so a position that stays near the start cannot pass
        // unnoticed.
        late += look.position > 1.0;
    }
    EXPECT_GT(late, 0);
}

TEST(AudioPlay, PauseAndMessageIds)
{
    Window window;
    CDirectSound ds;
    ASSERT_EQ(ds.Init(&window.sink, 0), 1);
    GenSource src(44100, 2, 16, 44100 * 10, Counter());
    CAudioPlay2 player(1034, 1035, 1036);
    ASSERT_EQ(player.Open(&src, &ds), 1);
    ASSERT_EQ(player.Play(), 1);
    double t = 0;
    // The first position message shows that playback is under way before it is paused.
    ASSERT_TRUE(window.WaitFor([&] { return window.Count(1034) > 0; }));
    EXPECT_EQ(player.GetPlayTime(&t), 1);
    EXPECT_GE(t, 0.0);
    player.Pause();
    ASSERT_TRUE(window.WaitFor([&] { return window.Count(1036) > 0; }));
    EXPECT_EQ(window.Last(1036)->wParam, 1);
    // Taken after the stop message has arrived, so any growth from here on is an unwanted message.
    // The silent player further down is held to the same count.
    const size_t before = window.messages.size();
    window.Pump(400);
    EXPECT_EQ(window.messages.size(), before); // no ticks after a pause

    // No message ids: nothing is posted.
    GenSource other(44100, 2, 16, 44100, Counter());
    CAudioPlay2 quiet;
    ASSERT_EQ(quiet.Open(&other, &ds), 1);
    ASSERT_EQ(quiet.Play(), 1);
    window.Pump(300);
    quiet.Pause();
    window.Pump(100);
    EXPECT_EQ(window.messages.size(), before);
}

TEST(AudioPlay, OnePlayerAtATime)
{
    Window window;
    CDirectSound ds;
    ASSERT_EQ(ds.Init(&window.sink, 0), 1);
    GenSource a(44100, 2, 16, 44100 * 10, Counter());
    GenSource b(44100, 2, 16, 44100 * 10, Counter());
    CAudioPlay2 first(1034, 1035, 1036);
    // Separate id ranges let both players post to one window and still be told apart.
    CAudioPlay2 second(2034, 2035, 2036);
    ASSERT_EQ(first.Open(&a, &ds), 1);
    ASSERT_EQ(second.Open(&b, &ds), 1);
    ASSERT_EQ(first.Play(), 1);
    // Both players share the device, and starting the second stops the first before Play returns;
    // its message follows when events are pumped.
    ASSERT_EQ(second.Play(), 1);
    EXPECT_FALSE(first.IsPlaying());
    EXPECT_TRUE(second.IsPlaying());
    ASSERT_TRUE(window.WaitFor([&] { return window.Count(1036) > 0 && window.Count(2034) > 0; }));
    EXPECT_EQ(window.Last(1036)->wParam, 1);
    // The count is frozen once the first player has reported its stop, while the second has to
    // keep ticking through the next 600 ms.
    const int firstTicks = window.Count(1034);
    window.Pump(600);
    EXPECT_EQ(window.Count(1034), firstTicks);
    EXPECT_GT(window.Count(2034), 1);
    // Playing the first again stops the second; the first goes on from its ring.
    ASSERT_EQ(first.Play(), 1);
    EXPECT_FALSE(second.IsPlaying());
}

TEST(AudioPlay, DestroyedWhilePlaying)
{
    Window window;
    CDirectSound ds;
    ASSERT_EQ(ds.Init(&window.sink, 0), 1);
    GenSource a(44100, 2, 16, 44100 * 10, Counter());
    GenSource b(44100, 2, 16, 44100 * 10, Counter());
    auto doomed = std::make_unique<CAudioPlay2>(1034, 1035, 1036);
    ASSERT_EQ(doomed->Open(&a, &ds), 1);
    ASSERT_EQ(doomed->Play(), 1);
    ASSERT_TRUE(window.WaitFor([&] { return window.Count(1034) > 0; }));
    // Destroying a playing player must close its source, exactly once, without an explicit Pause
    // or Close.
    doomed.reset();
    EXPECT_EQ(a.closes, 1);
    // A player started after the destruction runs undisturbed.
    CAudioPlay2 next(2034, 2035, 2036);
    ASSERT_EQ(next.Open(&b, &ds), 1);
    ASSERT_EQ(next.Play(), 1);
    // Several ticks are awaited, not one, to show that the new player keeps running after the
    // other is gone.
    ASSERT_TRUE(window.WaitFor([&] { return window.Count(2034) > 2; }));
    EXPECT_TRUE(next.IsPlaying());
}

TEST(AudioPlay, RefusedSeekRunsOutAndStops)
{
    Window window;
    CDirectSound ds;
    ASSERT_EQ(ds.Init(&window.sink, 0), 1);
    GenSource src(44100, 2, 16, 44100 * 10, Counter());
    CAudioPlay2 player(1034, 1035, 1036);
    EXPECT_EQ(player.Seek(1.0), 0); // nothing open
    ASSERT_EQ(player.Open(&src, &ds), 1);
    // The seek refills the whole ring at once, so the source ends up two seconds ahead of the
    // target: 132300 + 88200 = 220500.
    EXPECT_EQ(player.Seek(3.0), 1);
    EXPECT_EQ(src.GetPosition(), 3 * 44100 + 2 * 44100); // refilled two seconds from 3 s
    ASSERT_EQ(player.Play(), 1);
    // A negative time is refused with 0. The stop that follows must carry wParam 0, the value for
    // running out, not the 1 of a pause.
    EXPECT_EQ(player.Seek(-1.0), 0);
    ASSERT_TRUE(window.WaitFor([&] { return window.Count(1036) > 0; }, 8000));
    EXPECT_EQ(window.Last(1036)->wParam, 0);
}

TEST(AudioPlay, NoSoundOutputMeansNoPlayer)
{
    // SDL has no driver of this name, so Init reports 0. The failure has to carry through: Open on
    // that device returns 0, and so does Play on the unopened player.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    CDirectSound ds;
    EXPECT_EQ(ds.Init(nullptr, 0), 0);
    GenSource src(44100, 2, 16, 44100, Counter());
    CAudioPlay2 player;
    EXPECT_EQ(player.Open(&src, &ds), 0);
    EXPECT_EQ(player.Play(), 0);
}
