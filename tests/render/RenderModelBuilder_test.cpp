// The render model builder: slides of the project loaded into clip sets (pictures, videos,
// placeholders, backgrounds, keyframes, multi-picture effects and layouts), bad input, and
// the asynchronous slide loader.

#include "RenderFixtures.h"

#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/ClipShow.h"
#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "media/VideoBackends.h"
#include "render/RenderModelBuilder.h"
#include "tests/media/PictureFixtures.h"
#include "tests/media/VideoFixtures.h"
#include "util/AppContext.h"

#include <gtest/gtest.h>

#include <QMap>

#include <cmath>
#include <mutex>
#include <thread>

namespace {

using renderfix::Near;
using renderfix::Pixel;

TEST(RenderModelBuilder, OrientationCodes)
{
    struct {
        int rotation;
        bool leftRight, topBottom;
        int code;
    } const table[] = {
        {0, false, false, 0}, {2, false, false, 2}, {0, true, false, 16}, {1, false, true, 19},
        {1, true, true, 3},   {3, false, true, 17}, {7, false, false, 0}, {-1, true, false, 16},
    };
    for (const auto& row : table)
        EXPECT_EQ(CRenderModelBuilder::OrientationCode(row.rotation, row.leftRight, row.topBottom), row.code)
            << row.rotation << row.leftRight << row.topBottom;
}

TEST(RenderModelBuilder, DecodeSizeFactor)
{
    struct {
        double maxZoom, minZoom, factor;
    } const table[] = {
        {4.0, 1.0, std::exp(0.75 * std::log(4.0))}, // 2.828...: three quarters of the way on a log scale
        {1.8, 1.0, 1.8},
        {2.0, 1.0, 2.0}, // a range of exactly two counts as narrow
        {1.0, 1.0, 1.0},
        {-1.0, -1.0, -1.0},
        {3.0, 0.0, 3.0},
    };
    for (const auto& row : table)
        EXPECT_NEAR(CRenderModelBuilder::SizeFactor(row.maxZoom, row.minZoom, 0.75), row.factor, 1e-12)
            << row.maxZoom << " " << row.minZoom;
}

// Serves named pictures from memory; may hold a load inside until released.
class Assets : public IAssetLoader {
public:
    bool LoadEntry(const QString& name, QByteArray& data) override
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_asked.push_back(name);
        }
        entered.Set();
        if (holding)
            release.Wait();
        if (!files.contains(name))
            return false;
        data = files.value(name);
        return true;
    }
    QStringList Asked()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_asked;
    }

    QMap<QString, QByteArray> files;
    std::atomic<bool> holding{false};
    platform::Event entered{platform::Event::ResetMode::Auto};
    platform::Event release{platform::Event::ResetMode::Manual};

private:
    std::mutex m_lock;
    QStringList m_asked;
};

QByteArray Png(const QImage& image)
{
    const auto bytes = renderfix::Encode(image, "PNG");
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

class BuilderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterVideoBackends();
        InstallAppModelHooks(); // the effect manager over the program's plug-ins
    }
    BuilderTest()
    {
        clock.SetFrameRate(25.0);
        clock.SetFrameCount(50);
        clock.Seek(0, false);
    }
    static std::unique_ptr<CSlide> NewSlide(double seconds = 2.0)
    {
        auto slide = std::make_unique<CSlide>();
        slide->SetDisplayDuration(seconds);
        slide->SetTransitionDuration(0.0);
        slide->m_bkMode = 0;
        slide->m_bkColor = 0;
        return slide;
    }
    CBmpView& Show(int frame)
    {
        clock.Seek(frame, true);
        return *frames.Front();
    }

    CTimerGenerate clock;
    renderfix::Frames frames{160, 120};
    CRenderModelBuilder builder{&frames.target, 1.0, &clock};
};

TEST_F(BuilderTest, NullSlideEmptiesBothSets)
{
    auto slide = NewSlide();
    slide->AddItem(CImage(renderfix::Save(renderfix::Solid(40, 30, Qt::red), "red.png")));
    ASSERT_TRUE(builder.Load(slide.get(), nullptr, false, true, true));
    EXPECT_EQ(builder.GetPanZoomClips().GetClipCount(), 1);
    EXPECT_TRUE(builder.Load(nullptr, nullptr, false, true, true));
    EXPECT_EQ(builder.GetPanZoomClips().GetClipCount(), 0);
    EXPECT_EQ(builder.GetMultiClips().GetClipCount(), 0);
    EXPECT_EQ(builder.GetActive(), &builder.GetPanZoomClips());
    EXPECT_EQ(builder.GetSlide(), nullptr);
}

TEST_F(BuilderTest, PictureSlideWithPanAndZoom)
{
    // A 1600 x 1200 photo zooming from 100% to 180% on a 160 x 120 frame, over a COLORREF background.
    const QString path = renderfix::Dir() + "/photo.jpg";
    ASSERT_TRUE(fixtures::WriteFile(path, fixtures::EncodeJpeg(fixtures::Quadrants(1600, 1200), 95)));
    auto slide = NewSlide();
    slide->m_bkColor = 0x00336699; // red 0x99, green 0x66, blue 0x33
    CImage item(path);
    item.ResetKeyframes(true);
    item.AddKeyframe(0.0, 0.0, 0.0, 1.0, 0.0, 1.0);
    item.AddKeyframe(1.0, 0.0, 0.0, 1.8, 0.0, 1.0);
    slide->AddItem(item);
    ASSERT_TRUE(builder.Load(slide.get(), nullptr, false, true, true));
    ASSERT_TRUE(builder.Start(0));

    // Decoded once for the largest zoom, not at the photo's size.
    auto* source = dynamic_cast<CFrameSrcImage*>(builder.GetPanZoomClips().GetElement(0)->GetSource());
    ASSERT_NE(source, nullptr);
    EXPECT_LE(source->GetView().width, 288);
    EXPECT_GE(source->GetView().width, 200);
    EXPECT_LE(source->GetPictureBytes(), std::size_t(4 * 400 * 320) * 2);

    const CBmpView& first = Show(0); // fitted: the quadrants meet at the centre
    EXPECT_TRUE(Near(Pixel(first, 40, 30), 0xFFFF0000u, 6));
    EXPECT_TRUE(Near(Pixel(first, 120, 90), 0xFFFFFFFFu, 6));
    const CBmpView& last = Show(49); // 180%: the quadrants fill the frame far beyond its corners
    renderfix::SaveReview(last, "builder_zoom_last");
    EXPECT_TRUE(Near(Pixel(last, 10, 10), 0xFFFF0000u, 6));
    EXPECT_TRUE(Near(Pixel(last, 150, 110), 0xFFFFFFFFu, 6));
    EXPECT_TRUE(Near(Pixel(last, 70, 60), 0xFF0000FFu, 6) || Near(Pixel(last, 70, 60), 0xFFFF0000u, 6));

    // Editing the loaded slide: the background colour and the selected clip's keyframes.
    builder.SetBackgroundColor(0x00336699);
    CPZKeyframe small(1.0, 0.0, 0.0, 0.5, 0.0, 1.0);
    ASSERT_TRUE(builder.SetKeyframe(1, small));
    EXPECT_EQ(Pixel(Show(48), 2, 2), 0xFF996633u);
}

TEST_F(BuilderTest, VideoItemPlaysItsTrim)
{
    const QString path = vidfix::SmallAvi("numbers.avi");
    ASSERT_FALSE(path.isEmpty());
    renderfix::Frames small(64, 48);
    CRenderModelBuilder videoBuilder(&small.target, 1.0, &clock);
    auto slide = NewSlide();
    CVideo item(path);
    item.m_start = 1.0;
    item.m_length = 1.0;
    item.m_fitMode = 1; // stretched
    slide->AddItem(item);
    ASSERT_TRUE(videoBuilder.Load(slide.get(), nullptr, false, true, true));
    ASSERT_TRUE(videoBuilder.Start(0));
    auto shown = [&](int f) {
        clock.Seek(f, true);
        const CBmpView& v = *small.Front();
        return vidfix::FrameNumber(v.pixels, v.SignedStride(), v.width, v.height);
    };
    EXPECT_EQ(shown(0), 25);
    EXPECT_EQ(shown(10), 35);
    EXPECT_EQ(shown(30), 49); // the trim's last frame is held
}

TEST_F(BuilderTest, BadInputStillRenders)
{
    // A picture that cannot be decoded: the load fails, the slide's background still shows.
    auto broken = NewSlide();
    broken->m_bkColor = 0x0000FF00;
    broken->AddItem(CImage(renderfix::Dir() + "/missing.jpg"));
    EXPECT_FALSE(builder.Load(broken.get(), nullptr, false, true, true));
    ASSERT_TRUE(builder.Start(0));
    EXPECT_EQ(Pixel(Show(3), 80, 60), 0xFF00FF00u);
    builder.Stop();

    // No items: the background.
    auto empty = NewSlide();
    empty->m_bkColor = 0x00FF0000;
    EXPECT_TRUE(builder.Load(empty.get(), nullptr, true, true, true));
    ASSERT_TRUE(builder.Start(0));
    EXPECT_EQ(Pixel(Show(4), 80, 60), 0xFF0000FFu);
    builder.Stop();

    // Keyframes out of order, or only one: refused, and the picture keeps the default motion.
    const QString red = renderfix::Save(renderfix::Solid(40, 30, Qt::red), "red.png");
    for (int variant = 0; variant < 2; ++variant) {
        auto slide = NewSlide();
        CImage item(red);
        item.ResetKeyframes(true);
        item.AddKeyframe(0.0, 0.0, 0.0, 1.0, 0.0, 1.0);
        if (variant == 0) {
            item.AddKeyframe(0.5, 0.2, 0.0, 1.0, 0.0, 1.0);
            item.AddKeyframe(1.0, 0.0, 0.0, 1.0, 0.0, 1.0);
        }
        CAlbumItem* held = slide->AddItem(item);
        if (variant == 0) {
            held->GetKeyframe(1)->time = 1.5; // the model holds them out of order
            held->GetKeyframe(2)->time = 0.2;
        }
        EXPECT_FALSE(builder.Load(slide.get(), nullptr, false, true, true)) << variant;
        ASSERT_TRUE(builder.Start(0));
        EXPECT_EQ(Pixel(Show(5 + variant), 80, 60), 0xFFFF0000u) << variant;
        EXPECT_EQ(Pixel(Show(40 + variant), 2, 2), 0xFFFF0000u) << variant;
        builder.Stop();
    }
}

TEST_F(BuilderTest, PlaceholdersShowTheirPicture)
{
    auto slide = NewSlide();
    slide->AddSamplePlaceholders(2, 0);
    ASSERT_TRUE(builder.Load(slide.get(), nullptr, true, true, true));
    EXPECT_EQ(builder.GetPanZoomClips().GetClipCount(), 2);
    auto* source = dynamic_cast<CFrameSrcImage*>(builder.GetPanZoomClips().GetElement(1)->GetSource());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetView().width, 320);
    EXPECT_EQ(PlaceholderPicture(2), 242);
    EXPECT_EQ(PlaceholderPicture(12), 240);
}

TEST_F(BuilderTest, MultiPictureEffectDrawsItself)
{
    auto slide = NewSlide();
    slide->SetMultiEffect(QStringLiteral("Picture Grid"));
    slide->AddItem(CImage(renderfix::Save(renderfix::Solid(40, 30, Qt::red), "red.png")));
    slide->AddItem(CImage(renderfix::Save(renderfix::Solid(40, 30, Qt::blue), "blue.png")));
    ASSERT_TRUE(builder.Load(slide.get(), nullptr, true, true, true));
    EXPECT_EQ(builder.GetActive(), &builder.GetMultiClips());
    EXPECT_EQ(builder.GetMultiClips().GetClipCount(), 2);
    EXPECT_TRUE(builder.ApplyKeyframes()); // changes nothing: the effect places the pictures
    ASSERT_TRUE(builder.Start(0));
    const CBmpView& frame = Show(49);
    renderfix::SaveReview(frame, "builder_grid");
    EXPECT_TRUE(Near(Pixel(frame, 40, 60), 0xFFFF0000u));
    EXPECT_TRUE(Near(Pixel(frame, 120, 60), 0xFF0000FFu));

    // Loaded one item at a time the slide shows its main item with its own motion.
    ASSERT_TRUE(builder.Load(slide.get(), nullptr, false, true, true));
    EXPECT_EQ(builder.GetActive(), &builder.GetPanZoomClips());

    // A missing effect library leaves the pictures with their own keyframes.
    slide->SetMultiEffect(QStringLiteral("/nowhere/fx.so:Gone"));
    ASSERT_TRUE(builder.Load(slide.get(), nullptr, true, true, true));
    EXPECT_EQ(builder.GetActive(), &builder.GetPanZoomClips());
    EXPECT_EQ(builder.GetPanZoomClips().GetClipCount(), 2);
}

TEST_F(BuilderTest, FixedLayoutPlacesThePictures)
{
    CEffectMgr* manager = GetAppContext().GetEffectMgr();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->LoadChosenEffectFile(QStringLiteral(TEST_LAYOUT_EFFECT), kEffectMulti), 1);
    const QString name = QStringLiteral(TEST_LAYOUT_EFFECT) + QStringLiteral(":Test Layout");
    auto slide = NewSlide();
    slide->SetMultiEffect(name);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (const QColor& c : colours)
        slide->AddItem(CImage(renderfix::Save(renderfix::Solid(40, 30, c), c.name().mid(1) + ".png")));
    ASSERT_TRUE(builder.Load(slide.get(), nullptr, true, true, true));
    EXPECT_EQ(builder.GetActive(), &builder.GetPanZoomClips()); // a layout is not an effect that draws
    ASSERT_TRUE(builder.Start(0));
    const CBmpView& frame = Show(0); // 0.3 of the frame each, a third of the frame apart
    EXPECT_EQ(Pixel(frame, 32, 60), 0xFFFF0000u);
    EXPECT_EQ(Pixel(frame, 80, 60), 0xFF00FF00u);
    EXPECT_EQ(Pixel(frame, 128, 60), 0xFF0000FFu);
    EXPECT_EQ(Pixel(frame, 80, 10), 0xFF000000u);
    // Decoded for the layout's zoom range (0.3 to 0.6), not the default of twice the frame.
    auto* source = dynamic_cast<CFrameSrcImage*>(builder.GetPanZoomClips().GetElement(0)->GetSource());
    EXPECT_EQ(source->GetView().width, 40);

    // Four pictures for a layout of three: the layout cannot be applied.
    slide->AddItem(CImage(renderfix::Save(renderfix::Solid(40, 30, Qt::white), "white.png")));
    EXPECT_FALSE(builder.Load(slide.get(), nullptr, true, true, true));
    EXPECT_FALSE(builder.ApplyKeyframes());
}

TEST_F(BuilderTest, NewerRequestSupersedesAPendingOne)
{
    Assets assets;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    std::unique_ptr<CSlide> slides[3];
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("slide%1.png").arg(i);
        assets.files.insert(name, Png(renderfix::Solid(40, 30, colours[i])));
        slides[i] = NewSlide();
        slides[i]->AddItem(CImage(name));
    }
    assets.holding = true;
    builder.LoadAsync(slides[0].get(), &assets, false, 0);
    ASSERT_TRUE(assets.entered.WaitFor(std::chrono::seconds(10)));
    builder.LoadAsync(slides[1].get(), &assets, false, 0);
    builder.LoadAsync(slides[2].get(), &assets, false, 0);
    slides[1].reset(); // the loader works on its own copies
    slides[2].reset();
    assets.holding = false;
    assets.release.Set();
    ASSERT_TRUE(builder.WaitLoader());
    EXPECT_EQ(assets.Asked(), (QStringList{"slide0.png", "slide2.png"}));
    EXPECT_EQ(Pixel(*frames.Front(), 80, 60), 0xFF0000FFu); // started and drawn

    // A request that fails to load clears the picture.
    auto broken = NewSlide();
    broken->AddItem(CImage(QStringLiteral("nothing.png")));
    builder.LoadAsync(broken.get(), &assets, false, 0);
    ASSERT_TRUE(builder.WaitLoader());
    EXPECT_EQ(Pixel(*frames.Front(), 80, 60), 0u);
}

TEST_F(BuilderTest, ClosedWhileLoading)
{
    Assets assets;
    assets.files.insert("slow.png", Png(renderfix::Solid(40, 30, Qt::red)));
    auto slide = NewSlide();
    slide->AddItem(CImage("slow.png"));
    auto doomed = std::make_unique<CRenderModelBuilder>(&frames.target, 1.0, &clock);
    assets.holding = true;
    doomed->LoadAsync(slide.get(), &assets, false, 0);
    ASSERT_TRUE(assets.entered.WaitFor(std::chrono::seconds(10)));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        assets.release.Set();
    });
    doomed.reset(); // waits for the load in progress, then goes
    releaser.join();
    EXPECT_EQ(assets.Asked().size(), 1);
}

} // namespace
