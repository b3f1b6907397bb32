// The album's sound track: music cut or looped to the album, its volume and fades, slide
// sounds at their places with the music ducked under them, and a length that is the
// album's duration at whatever rate the caller asks for.

#include "core/Album.h"
#include "core/Slide.h"
#include "render/AlbumAudioSrc.h"
#include "tests/media/AudioTestSources.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int kRate = 8000; // the fixtures' rate: the mix then passes samples through untouched

class AlbumAudioTest : public ::testing::Test {
protected:
    // A mono 16-bit WAV of `seconds` whose sample f is gen(f).
    QString Wav(const QString& name, double seconds, const std::function<int(int)>& gen)
    {
        const int frames = static_cast<int>(seconds * kRate);
        std::vector<int> samples(static_cast<size_t>(frames));
        for (int f = 0; f < frames; ++f)
            samples[static_cast<size_t>(f)] = gen(f);
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(audiotest::WriteWav(path, kRate, 1, 16, samples));
        return path;
    }

    // An album of slides with these display durations, no transitions, no end transition.
    static std::unique_ptr<CAlbum> MakeAlbum(std::initializer_list<double> displays)
    {
        auto album = std::make_unique<CAlbum>();
        const QString none;
        const double zero = 0.0;
        album->SetTransition(&none, &zero);
        for (double d : displays) {
            CSlide slide;
            slide.SetDisplayDuration(d);
            slide.SetTransitionDuration(0.0);
            album->AddSlide(slide);
        }
        return album;
    }

    static void AddMusic(CAlbum& album, const QString& path)
    {
        CMusicFile music;
        music.SetPath(path, true);
        album.InsertMusic(music);
    }

    static void SetSound(CSlide& slide, const QString& path, double offset)
    {
        slide.GetOwnSound().SetPath(path, true);
        slide.SetAudioOffset(offset);
    }

    // The whole track, mono, read in odd-sized blocks.
    static std::vector<int16_t> Track(CAlbumAudioSrc& src)
    {
        EXPECT_TRUE(src.Open());
        return audiotest::ReadAll16(src, 777);
    }

    static int At(const std::vector<int16_t>& track, double seconds, int rate = kRate, int channels = 1)
    {
        const size_t i = static_cast<size_t>(seconds * rate) * static_cast<size_t>(channels);
        return i < track.size() ? track[i] : -99999;
    }

    QTemporaryDir m_dir;
};

TEST_F(AlbumAudioTest, MusicIsCutOrLoopedToTheAlbumLength)
{
    auto album = MakeAlbum({10.0, 10.0, 10.0});
    ASSERT_DOUBLE_EQ(album->GetDuration(), 30.0);

    // 50 s of music, no flags: cut at 30 s.
    AddMusic(*album, Wav("long.wav", 50.0, [](int f) { return f / 40; }));
    album->SetMusicFlags(0, 7);
    CAlbumAudioSrc cut(kRate, 1, 16);
    ASSERT_EQ(cut.BuildAlbumAudio(*album), 1);
    const auto a = Track(cut);
    ASSERT_EQ(cut.GetLength(), 30 * kRate);
    ASSERT_EQ(a.size(), size_t(30 * kRate));
    EXPECT_EQ(a.back(), (30 * kRate - 1) / 40);

    // 10 s of music looped: restarts at 10 s and 20 s, stops at 30 s.
    album->RemoveAllMusic();
    AddMusic(*album, Wav("short.wav", 10.0, [](int f) { return f / 8; }));
    album->SetMusicFlags(CAlbum::kMusicLoop, 0);
    CAlbumAudioSrc looped(kRate, 1, 16);
    looped.BuildAlbumAudio(*album);
    const auto b = Track(looped);
    ASSERT_EQ(b.size(), size_t(30 * kRate));
    int wrong = 0;
    for (size_t f = 0; f < b.size(); ++f)
        wrong += b[f] != static_cast<int>((f % (10 * kRate)) / 8);
    EXPECT_EQ(wrong, 0);
}

TEST_F(AlbumAudioTest, VolumeAndFadesShapeTheMusic)
{
    const QString tone = Wav("flat.wav", 40.0, [](int) { return 10000; });
    struct Case {
        int volume, fadeIn, fadeOut;
        double at;
        int expected;
    } cases[] = {
        // Fades of 20 s on a 30 s album are cut to 15 s each: the music peaks at 15 s.
        {100, 20, 20, 0.0, 0},
        {100, 20, 20, 7.5, 5000},
        {100, 20, 20, 15.0, 10000},
        {100, 20, 20, 22.5, 5000},
        // No fade-in: the music starts at the volume; the fade-out takes the last 4 s.
        {50, 0, 4, 0.0, 5000},
        {50, 0, 4, 20.0, 5000},
        {50, 0, 4, 28.0, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.fadeIn << "/" << c.fadeOut << " at " << c.at);
        auto album = MakeAlbum({30.0});
        AddMusic(*album, tone);
        album->SetMusicFlags(CAlbum::kMusicFade, CAlbum::kMusicLoop);
        album->SetMusicVolume(c.volume);
        album->SetMusicFade(true, c.fadeIn);
        album->SetMusicFade(false, c.fadeOut);
        CAlbumAudioSrc src(kRate, 1, 16);
        src.BuildAlbumAudio(*album);
        const auto track = Track(src);
        EXPECT_NEAR(At(track, c.at), c.expected, 3);
    }
}

TEST_F(AlbumAudioTest, SlideSoundDucksTheMusic)
{
    // Slide 2 starts at 12 s and lasts 8 s; its 5 s sound (silent, so only the music is
    // heard) starts 1 s in. Volume 50 and music level 0.4 duck the music to 0.2.
    auto album = MakeAlbum({12.0, 8.0, 10.0});
    AddMusic(*album, Wav("flat.wav", 40.0, [](int) { return 10000; }));
    album->SetMusicVolume(50);
    CSlide& slide = *album->GetSlide(1);
    SetSound(slide, Wav("quiet.wav", 5.0, [](int) { return 0; }), 1.0);
    slide.SetMusicLevel(0.4);

    CAlbumAudioSrc src(kRate, 1, 16);
    src.BuildAlbumAudio(*album);
    const auto track = Track(src);
    const struct {
        double at;
        int expected;
    } points[] = {{10.0, 5000}, {13.0, 5000}, {13.05, 3500}, {13.1, 2000}, {15.0, 2000},
                  {17.9, 2000}, {17.95, 3500}, {18.0, 5000}, {25.0, 5000}};
    for (const auto& p : points)
        EXPECT_NEAR(At(track, p.at), p.expected, 3) << p.at;
}

// A gain curve through (seconds, gain) points, linear between them, `outside` before the
// first and after the last.
struct GainCurve {
    std::vector<std::pair<double, double>> points;
    double outside;

    double At(double t) const
    {
        if (points.empty() || t < points.front().first || t > points.back().first)
            return outside;
        for (size_t i = 1; i < points.size(); ++i) {
            const auto& [t0, g0] = points[i - 1];
            const auto& [t1, g1] = points[i];
            if (t <= t1)
                return t1 > t0 ? g0 + (t - t0) / (t1 - t0) * (g1 - g0) : g1;
        }
        return points.back().second;
    }
};

TEST_F(AlbumAudioTest, SlideSoundAndDuckingFollowTheirEnvelopes)
{
    // Three 10 s slides; constant music and a constant sound on the middle slide (from 10 s)
    // make the track music level x music gain + sound level x sound gain, sample by sample.
    constexpr int kMusic = 4000;
    constexpr int kSound = 12000;
    const QString music = Wav("music.wav", 40.0, [](int) { return kMusic; });
    struct Case {
        const char* what;
        double soundSeconds, offset, volume, fadeIn, fadeOut;
        int musicVolume;
        double musicLevel, rampDown, rampUp;
        GainCurve sound, musicGain;
    } cases[] = {
        {"uneven fades at half volume", 6.0, 1.0, 0.5, 1.0, 3.0, 100, 1.0, 0.0, 0.0,
         {{{11.0, 0.0}, {12.0, 0.5}, {14.0, 0.5}, {17.0, 0.0}}, 0.0}, {{}, 1.0}},
        {"fades longer than half the sound meet in the middle", 4.0, 0.0, 1.0, 3.0, 1.0, 100, 1.0, 0.0, 0.0,
         {{{10.0, 0.0}, {12.0, 1.0}, {13.0, 1.0}, {14.0, 0.0}}, 0.0}, {{}, 1.0}},
        {"volume without fades", 5.0, 2.0, 0.25, 0.0, 0.0, 100, 1.0, 0.0, 0.0,
         {{{12.0, 0.25}, {17.0, 0.25}}, 0.0}, {{}, 1.0}},
        {"sound cut at the slide's end fades out before it", 15.0, 2.0, 1.0, 0.0, 2.0, 100, 1.0, 0.0, 0.0,
         {{{12.0, 1.0}, {18.0, 1.0}, {20.0, 0.0}}, 0.0}, {{}, 1.0}},
        {"quick duck, slow return", 6.0, 1.0, 1.0, 0.0, 0.0, 50, 0.4, 0.5, 2.0,
         {{{11.0, 1.0}, {17.0, 1.0}}, 0.0}, {{{11.0, 0.5}, {11.5, 0.2}, {15.0, 0.2}, {17.0, 0.5}}, 0.5}},
        {"ramps capped at half the sound, unset ramp 0.1 s", 2.0, 1.0, 1.0, 0.0, 0.0, 100, 0.0, 3.0, 0.0,
         {{{11.0, 1.0}, {13.0, 1.0}}, 0.0}, {{{11.0, 1.0}, {12.0, 0.0}, {12.9, 0.0}, {13.0, 1.0}}, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto album = MakeAlbum({10.0, 10.0, 10.0});
        AddMusic(*album, music);
        album->SetMusicFlags(0, 7);
        album->SetMusicVolume(c.musicVolume);
        CSlide& slide = *album->GetSlide(1);
        SetSound(slide, Wav(QStringLiteral("sound%1.wav").arg(c.soundSeconds), c.soundSeconds,
                            [](int) { return kSound; }),
                 c.offset);
        slide.SetAudioVolume(c.volume);
        slide.SetAudioFade(true, c.fadeIn);
        slide.SetAudioFade(false, c.fadeOut);
        slide.SetMusicLevel(c.musicLevel);
        slide.SetMusicFade(false, c.rampDown);
        slide.SetMusicFade(true, c.rampUp);

        CAlbumAudioSrc src(kRate, 1, 16);
        src.BuildAlbumAudio(*album);
        const auto track = Track(src);
        ASSERT_EQ(track.size(), size_t(30 * kRate));
        int wrong = 0;
        for (int step = 0; step < 3000; ++step) {
            // Between the points, so a step in the curve is never sampled on its edge.
            const double t = step * 0.01 + 0.005;
            const double expected = kMusic * c.musicGain.At(t) + kSound * c.sound.At(t);
            const int got = At(track, t);
            if (std::abs(got - expected) > 4 && ++wrong <= 5)
                ADD_FAILURE() << "at " << t << " s: " << got << ", expected " << expected;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(AlbumAudioTest, OverlappingDuckingKeepsTheLowerLevel)
{
    const double t1[4] = {0.0, 1.0, 9.0, 10.0};
    const double t2[4] = {4.0, 5.0, 14.0, 15.0};
    const double half[4] = {1.0, 0.5, 0.5, 1.0};
    const double fifth[4] = {1.0, 0.2, 0.2, 1.0};
    CFadeBkgInts list;
    list.Add(std::make_unique<CFadeBkgInt>(t1, half));
    list.Add(std::make_unique<CFadeBkgInt>(t2, fifth));
    double g = 0.0;
    EXPECT_FALSE(list.Items()[0]->GetGainAt(0.0, &g));
    EXPECT_FALSE(list.Items()[0]->GetGainAt(10.0, &g));
    ASSERT_TRUE(list.Items()[0]->GetGainAt(0.5, &g));
    EXPECT_DOUBLE_EQ(g, 0.75);

    list.MergeOverlaps();
    // The first envelope's release falls under the second sound and stays at 0.2; the
    // second one's start, inside the first's (already lowered) hold, comes down to it.
    const CFadeBkgInt& a = *list.Items()[0];
    const CFadeBkgInt& b = *list.Items()[1];
    const double mergedA[4] = {1.0, 0.5, 0.2, 0.2};
    const double mergedB[4] = {0.3875, 0.2, 0.2, 1.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(a.g[i], mergedA[i]) << i;
        EXPECT_DOUBLE_EQ(b.g[i], mergedB[i]) << i;
    }
    // The music's points in time order never rise above 0.5 across the overlap.
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 4; ++i) {
        points.emplace_back(a.t[i], a.g[i]);
        points.emplace_back(b.t[i], b.g[i]);
    }
    std::sort(points.begin(), points.end());
    for (const auto& [time, gain] : points) {
        if (time >= 1.0 && time <= 14.0) {
            EXPECT_LE(gain, 0.5) << time;
        }
    }
}

TEST_F(AlbumAudioTest, SlideSoundsWithoutMusicPlayAtTheirPlaces)
{
    auto album = MakeAlbum({4.0, 4.0, 4.0});
    // Slide 1: a 2 s sound at 1 s, volume 1, no fades: passed through untouched.
    SetSound(*album->GetSlide(0), Wav("a.wav", 2.0, [](int f) { return 1000 + f % 500; }), 1.0);
    // Slide 2: a 10 s sound at 1 s, cut at the slide's end (4 s - 1 s).
    SetSound(*album->GetSlide(1), Wav("b.wav", 10.0, [](int) { return 3000; }), 1.0);
    // Slide 3: a sound starting after the slide's end is left out.
    SetSound(*album->GetSlide(2), Wav("c.wav", 1.0, [](int) { return 7000; }), 5.0);

    CAlbumAudioSrc src(kRate, 1, 16);
    src.BuildAlbumAudio(*album);
    const auto track = Track(src);
    ASSERT_EQ(track.size(), size_t(12 * kRate));
    EXPECT_EQ(At(track, 0.5), 0);
    for (int f = 0; f < 2 * kRate; f += 97)
        ASSERT_EQ(track[static_cast<size_t>(kRate + f)], 1000 + f % 500) << f;
    EXPECT_EQ(At(track, 3.5), 0);
    EXPECT_EQ(At(track, 5.0), 3000);
    EXPECT_EQ(At(track, 7.99), 3000);
    EXPECT_EQ(At(track, 8.01), 0);
    EXPECT_EQ(At(track, 11.99), 0);

    // With the to-the-end flag the long sound runs on to the album's end.
    album->GetSlide(1)->SetAudioToEnd(true);
    src.BuildAlbumAudio(*album);
    const auto longer = Track(src);
    EXPECT_EQ(At(longer, 11.0), 3000);
}

TEST_F(AlbumAudioTest, LengthFollowsTheAskedRateExactly)
{
    auto album = MakeAlbum({2.5, 0.7333});
    AddMusic(*album, Wav("m.wav", 2.0, [](int) { return 4000; }));
    album->SetMusicFlags(0, CAlbum::kMusicLoop);
    SetSound(*album->GetSlide(1), Wav("s.wav", 0.5, [](int) { return 2000; }), 0.1);
    const double d = album->GetDuration();

    CAlbumAudioSrc src(44100, 2, 16);
    src.BuildAlbumAudio(*album);
    for (int rate : {48000, 44100, 22050}) {
        SCOPED_TRACE(rate);
        src.SetFormat(rate, 2, 16);
        const int64_t expected = static_cast<int64_t>(d * rate + 0.5);
        EXPECT_EQ(src.GetLength(), expected);
        const auto track = Track(src);
        EXPECT_EQ(static_cast<int64_t>(track.size()), expected * 2);
        // Music for its 2 s, then silence, the slide sound from 2.6 s for 0.5 s (the
        // resampler's level is somewhat below unity).
        EXPECT_GT(At(track, 1.0, rate, 2), 3000);
        EXPECT_NEAR(At(track, 2.3, rate, 2), 0, 40);
        EXPECT_GT(At(track, 2.8, rate, 2), 1500);
        EXPECT_NEAR(At(track, 3.2, rate, 2), 0, 40);
    }
}

TEST_F(AlbumAudioTest, AlbumsWithLittleOrBrokenSound)
{
    // No music and no slide sounds: no sound at all.
    auto silent = MakeAlbum({3.0});
    CAlbumAudioSrc none(kRate, 1, 16);
    none.BuildAlbumAudio(*silent);
    EXPECT_EQ(none.GetLength(), 0);
    EXPECT_EQ(none.GetMix().FirstInterval(), nullptr);

    // Zero slides with music: no length, never a negative one.
    auto empty = MakeAlbum({});
    AddMusic(*empty, Wav("m.wav", 3.0, [](int) { return 100; }));
    CAlbumAudioSrc zero(kRate, 1, 16);
    zero.BuildAlbumAudio(*empty);
    zero.Open();
    EXPECT_EQ(zero.GetLength(), 0);
    int n = 100;
    EXPECT_EQ(zero.Read(&n), nullptr);

    // A 0.4 s album: the closing silence starts at 0 and spans it.
    auto tiny = MakeAlbum({0.4});
    AddMusic(*tiny, Wav("m2.wav", 3.0, [](int) { return 100; }));
    CAlbumAudioSrc shortSrc(kRate, 1, 16);
    shortSrc.BuildAlbumAudio(*tiny);
    EXPECT_EQ(shortSrc.GetLength(), static_cast<int64_t>(0.4 * kRate + 0.5));
    ASSERT_NE(shortSrc.GetMix().FirstInterval(), nullptr);
    EXPECT_EQ(shortSrc.GetMix().FirstInterval()->start, 0);

    // Music whose file is gone plays silence for the album's length.
    auto broken = MakeAlbum({2.0, 2.0});
    AddMusic(*broken, m_dir.path() + QStringLiteral("/missing.wav"));
    CAlbumAudioSrc missing(kRate, 1, 16);
    missing.BuildAlbumAudio(*broken);
    const auto track = Track(missing);
    ASSERT_EQ(track.size(), size_t(4 * kRate));
    EXPECT_EQ(std::count(track.begin(), track.end(), 0), static_cast<long>(track.size()));
}

} // namespace
