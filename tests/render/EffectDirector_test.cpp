// The transition preview: two slides in a loop with the transition between them, the
// phases of two cycles, placeholders for missing slides and pan-and-zoom presets.

#include "LayerReview.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "render/EffectDirector.h"
#include "tests/media/VideoFixtures.h"

#include <gtest/gtest.h>

namespace {

using renderfix::Near;
using renderfix::Pixel;

constexpr int kW = 64;
constexpr int kH = 48;

std::unique_ptr<CAlbum> ColourAlbum(int slides)
{
    static const std::uint32_t colours[] = {0x000000FF, 0x00FF0000, 0x0000FF00};
    auto album = std::make_unique<CAlbum>();
    for (int i = 0; i < slides; ++i) {
        CSlide slide;
        slide.m_bkColor = colours[i % 3];
        const QString path = renderfix::Save(renderfix::Solid(16, 12, i == 0 ? Qt::red : Qt::blue),
                                             QStringLiteral("preview%1.png").arg(i));
        slide.AddItem(CImage(path));
        album->AddSlide(slide);
    }
    return album;
}

// Keyframes as comparable values.
std::vector<std::vector<double>> Keys(const CAlbumItem& item)
{
    std::vector<std::vector<double>> out;
    for (const auto& k : item.GetKeyframes())
        out.push_back({k->time, k->x, k->y, k->zoom, k->rotation, k->opacity});
    return out;
}

class EffectDirectorTest : public ::testing::Test {
protected:
    EffectDirectorTest()
    {
        clock.SetFrameRate(25.0);
        fade = EffectClone(effects.FindEffect(kEffectTransition, QStringLiteral("Fade Plugin"), true)->Clone());
    }

    CBmpView* Frame(CEffectDirector& director, int f)
    {
        clock.SetFrameCount(2 * (director.GetPictureFrames() + director.GetEffectFrames()) + 100);
        EXPECT_TRUE(clock.Seek(f, true));
        return director.RenderFrame();
    }

    CTimerGenerate clock;
    CEffectMgr effects;
    EffectClone fade;
};

TEST_F(EffectDirectorTest, PhasesOfTheLoop)
{
    auto album = ColourAlbum(2);
    CEffectDirector director(kW, kH, &clock);
    director.SetSlides(album.get(), -1);
    director.SetEffect(fade.get());
    EXPECT_EQ(director.CountPlaceholders(), 0);
    ASSERT_EQ(director.GetPictureFrames(), 50);
    ASSERT_EQ(director.GetEffectFrames(), 50);

    const std::uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    struct Case {
        int frame;
        std::uint32_t pixel;
    } cases[] = {
        {0, red},    {49, red},   // first slide
        {50, red},                // transition frame 0: all outgoing
        {75, 0},                  // halfway (checked below)
        {99, blue},               // its last frame: all incoming
        {100, blue}, {149, blue}, // second slide
        {150, blue},              // back, frame 0
        {199, red},               // back, frame 49
    };
    for (const Case& c : cases) {
        CBmpView* frame = Frame(director, c.frame);
        ASSERT_NE(frame, nullptr) << c.frame;
        const std::uint32_t p = Pixel(*frame, kW / 2, kH / 2);
        if (c.frame == 75) {
            EXPECT_NEAR(renderfix::Channel(p, 2), 128, 8) << std::hex << p;
            EXPECT_NEAR(renderfix::Channel(p, 0), 128, 8) << std::hex << p;
            renderfix::SaveLayerReview(*frame, QStringLiteral("effect_director_halfway"));
        } else {
            EXPECT_TRUE(Near(p, c.pixel, 3)) << c.frame << " " << std::hex << p;
        }
    }

    // A clock counting past the two cycles gives frames, not a crash.
    for (int f : {200, 230, 260, 290})
        EXPECT_NE(Frame(director, f), nullptr) << f;

    // A zero-length part draws nothing.
    director.SetDurations(0.0, 2.0);
    EXPECT_EQ(Frame(director, 10), nullptr);
}

TEST_F(EffectDirectorTest, PlaceholdersAndPresets)
{
    CEffectDirector director(kW, kH, &clock);
    director.SetSlides(nullptr, -1);
    EXPECT_EQ(director.CountPlaceholders(), 2);
    CBmpView* first = Frame(director, 10);
    ASSERT_NE(first, nullptr);
    renderfix::SaveLayerReview(*first, QStringLiteral("effect_director_placeholder"));
    // The first placeholder picture is warm, the second cool.
    const std::uint32_t warm = Pixel(*first, 2, 2);
    EXPECT_GT(renderfix::Channel(warm, 2), renderfix::Channel(warm, 0));
    const std::uint32_t cool = Pixel(*Frame(director, 120), 2, 2);
    EXPECT_GT(renderfix::Channel(cool, 0), renderfix::Channel(cool, 2));
    // Without an effect the transition shows transparent black.
    EXPECT_EQ(Pixel(*Frame(director, 70), 2, 2), 0u);

    // An album of one slide: that slide and the second placeholder.
    auto one = ColourAlbum(1);
    director.SetSlides(one.get(), -1);
    EXPECT_EQ(director.CountPlaceholders(), 1);
    EXPECT_TRUE(Near(Pixel(*Frame(director, 10), kW / 2, kH / 2), 0xFFFF0000u, 3));

    // A slide without items shows the no-picture stand-in.
    CAlbum bare;
    bare.AddSlide(CSlide());
    director.SetSlides(&bare, 0);
    EXPECT_EQ(director.CountPlaceholders(), 1);
    EXPECT_NE(Pixel(*Frame(director, 10), kW / 2, kH / 2) >> 24, 0u);

    // A video slide keeps its keyframes reset whatever preset is applied; a picture takes it.
    vidfix::Shape shape;
    shape.seconds = 2.0;
    const QString video = vidfix::Make(QStringLiteral("preview.avi"), shape, vidfix::Avi());
    ASSERT_FALSE(video.isEmpty());
    CAlbum mixed;
    CSlide videoSlide;
    videoSlide.AddItem(CVideo(video));
    mixed.AddSlide(videoSlide);
    CSlide pictureSlide;
    pictureSlide.AddItem(CImage(renderfix::Save(renderfix::Solid(16, 12, Qt::green), QStringLiteral("g.png"))));
    mixed.AddSlide(pictureSlide);
    director.SetSlides(&mixed, 0);
    director.ApplyPanZoomPreset(2);
    CImage reset;
    reset.ResetKeyframes();
    EXPECT_EQ(Keys(*director.GetSlide(0)->GetMainItem()), Keys(reset));
    EXPECT_NE(Keys(*director.GetSlide(1)->GetMainItem()), Keys(reset));
    // The album's own slides are untouched.
    EXPECT_EQ(Keys(*mixed.GetSlide(1)->GetMainItem()), Keys(*pictureSlide.GetMainItem()));
}

} // namespace
