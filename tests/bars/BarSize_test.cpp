/*
 * Checks the disc usage bar against figures worked out independently of it. One part drives a real
 * bar through settings, update hints and its two lists, and compares its estimate and gauge with
 * the encoder's stream rate times the album length. The other part asks the scale geometry
 * directly for marks and labels, which needs no widget. The bar finds its project through the
 * application context and its disc choice through the settings, so both must be in place before an
 * update is sent.
 */
#include "bars/BarSize.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlProgress.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/EncoderPresets.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "tests/controls/ReviewPictures.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/Settings.h"

#include <gtest/gtest.h>

namespace {

// A project whose one album lasts exactly 120 s: four slides of 30 s without transitions.
struct Fixture {
    // Lives inside the fixture because the application context is given only its address; the
    // destructor takes that address back before the project goes.
    CProject project;
    Fixture()
    {
        CAlbum* album = project.AddNewGroupAlbum();
        const double none = 0.0;
        // A null transition with a length of 0.0 keeps the album from adding or overlapping time,
        // so four slides of 30 s give exactly 120 s.
        album->SetTransition(nullptr, &none);
        for (int i = 0; i < 4; ++i) {
            CSlide slide;
            slide.SetDisplayDuration(30.0);
            slide.SetTransitionDuration(0.0);
            album->AddSlide(slide);
        }
        GetAppContext().SetProject(&project);
        // Both settings are set to 0 so that values left by another test cannot change the
        // estimate.
        WriteSettingInt("HasPrelude", 0);
        WriteSettingInt("SaveOrigPic", 0);
    }
    ~Fixture() { GetAppContext().SetProject(nullptr); }
};

} // namespace

// Runs one bar through each disc kind and both PAL values without rebuilding it, so a value left
// over from the previous case would show up as a mismatch.
TEST(BarSize, GaugeMatchesThePresetRatesForEachDiscKind)
{
    Fixture fixture;
    ASSERT_DOUBLE_EQ(fixture.project.GetAlbum(0)->GetDuration(), 120.0);
    const struct {
        int disc;
        int pal;
        int range;
        bool dvd;
    } cases[] = {
        {0, 0, CBarSize::kRangeCd, false},  {0, 1, CBarSize::kRangeCd, false}, {1, 0, CBarSize::kRangeCd, false},
        {1, 1, CBarSize::kRangeCd, false},  {2, 0, CBarSize::kRangeDvd, true}, {2, 1, CBarSize::kRangeDvd, true},
    };
    CBarSize bar;
    bar.resize(900, CBarSize::kHeight);
    for (const auto& c : cases) {
        WriteSettingInt("DiscType", c.disc);
        WriteSettingInt("PAL", c.pal);
        // The settings are written first, since the bar takes them up during the update.
        bar.OnUpdate(0, nullptr);
        const int rate = encoder_presets::StreamRate(c.disc, true, c.pal, false, false);
        ASSERT_GT(rate, 0);
        // Seconds times rate gives bytes, and 2048 bytes make one unit of the gauge. The cast cuts
        // off the fraction: a rate of 1000000 would give 120000000.5 / 2048 = 58593.75, so 58593.
        const int expected = int((double(rate) * 120.0 + 0.5) / 2048.0);
        EXPECT_EQ(bar.GetEstimate(), expected) << c.disc << " " << c.pal;
        // The estimate itself is not limited, but the gauge position stops at the end of its range
        // when the album does not fit.
        EXPECT_EQ(bar.Gauge().GetPos(), std::min(expected, c.range));
        EXPECT_EQ(bar.Gauge().Upper(), c.range);
        EXPECT_EQ(bar.IsDvd(), c.dvd);
        EXPECT_EQ(bar.DiscSizeList().isEnabled(), c.dvd);
    }
}

// Separates three reactions: a hint that only repaints, a list that only changes the range, and a
// hint or list that estimates again.
TEST(BarSize, HintsAndListsRecomputeOnlyWhereTheyShould)
{
    Fixture fixture;
    WriteSettingInt("DiscType", 2);
    WriteSettingInt("PAL", 1);
    CBarSize bar;
    bar.resize(900, CBarSize::kHeight);
    bar.OnUpdate(8448, nullptr);
    // Kept as the figure for the 120 s album; the later steps compare against it to tell whether
    // an estimate was made.
    const int estimate = bar.GetEstimate();
    ASSERT_GT(estimate, 0);

    // A longer album: hints outside the list only repaint.
    CSlide slide;
    slide.SetDisplayDuration(60.0);
    fixture.project.GetAlbum(0)->AddSlide(slide);
    for (int hint : {8449, 8454, 8455, 8456})
        bar.OnUpdate(hint, nullptr);
    // The album is longer by now, so an unchanged figure proves that none of these hints estimated
    // again.
    EXPECT_EQ(bar.GetEstimate(), estimate);
    // The dual layer rescales without estimating again.
    bar.DiscSizeList().setCurrentIndex(1);
    // Qt sends activated only for a choice by the user, not for setCurrentIndex, so the test sends
    // it by hand.
    emit bar.DiscSizeList().activated(1);
    EXPECT_EQ(bar.Gauge().Upper(), CBarSize::kRangeDvdDual);
    EXPECT_EQ(bar.Gauge().GetPos(), estimate);
    // Each hint is tried in both directions, to CD and back to DVD. A hint that was ignored would
    // leave the earlier kind in place and fail one of the two checks.
    for (int hint : {0, 8448, 8450, 8451, 8452, 8453}) {
        WriteSettingInt("DiscType", 0);
        bar.OnUpdate(hint, nullptr);
        EXPECT_FALSE(bar.IsDvd()) << hint;
        WriteSettingInt("DiscType", 2);
        bar.OnUpdate(hint, nullptr);
        EXPECT_TRUE(bar.IsDvd()) << hint;
        EXPECT_GT(bar.GetEstimate(), estimate) << hint;
    }
    // The dual layer choice outlives the changes to CD and back.
    EXPECT_EQ(bar.Gauge().Upper(), CBarSize::kRangeDvdDual);

    // The storage list estimates again and is remembered.
    bar.StorageList().setCurrentIndex(2);
    emit bar.StorageList().activated(2);
    EXPECT_EQ(GetSettingInt("SaveOrigPic", 0), 2);
    // Here the setting changes behind the bar's back, and the update has to bring the list into
    // line with it.
    WriteSettingInt("SaveOrigPic", 1);
    bar.OnUpdate(0, nullptr);
    EXPECT_EQ(bar.StorageList().currentIndex(), 1);
    bar.show();
    review::Save(review::Grab(bar), "barsize_dvd_dual", "bars");
}

TEST(BarSize, MarksAndLabelsSitOnTheirFractions)
{
    const QRect gauge(16, 2, 800, 8); // bottom edge at y 10
    const struct {
        bool dvd;
        bool dual;
        int range;
        int marks;
        // Left edge of the first black mark, counted from the gauge's left edge at 16. CD: 650 of
        // 800 gives 16 + 650 - 1 = 665. DVD: 800 * 47 / 50 = 752 gives 766. Dual layer: 800 * 85 /
        // 90 is cut to 755 and gives 769.
        int firstBlackX;
        QStringList labels;
    } cases[] = {
        {false, false, CBarSize::kRangeCd, 10, 16 + 650 - 1, {"0Mb", "650Mb", "800Mb"}},
        {true, false, CBarSize::kRangeDvd, 7, 16 + 800 * 47 / 50 - 2, {"0Gb", "4.7Gb"}},
        {true, true, CBarSize::kRangeDvdDual, 11, 16 + 800 * 85 / 90 - 2, {"0Gb", "8.5Gb"}},
    };
    for (const auto& c : cases) {
        const BarSizeScale scale = BarSizeScale::For(c.dvd, c.dual, gauge);
        EXPECT_EQ(scale.range, c.range);
        ASSERT_EQ(int(scale.marks.size()), c.marks);
        // The mark for zero is two pixels wide and straddles the gauge's left edge at 16, hence
        // the 15; it hangs from the bottom edge at 10.
        EXPECT_EQ(scale.marks.front().rect, QRect(15, 10, 2, 4));
        EXPECT_FALSE(scale.marks.front().black);
        const auto black = std::find_if(scale.marks.begin(), scale.marks.end(), [](const auto& m) { return m.black; });
        ASSERT_NE(black, scale.marks.end());
        EXPECT_EQ(black->rect.left(), c.firstBlackX);
        QStringList labels;
        for (const auto& label : scale.labels) {
            labels.push_back(label.text);
            EXPECT_EQ(label.box.top(), 15);
            EXPECT_EQ(label.box.width(), 100);
        }
        EXPECT_EQ(labels, c.labels);
    }
}

// Labels show whole and never meet, however narrow the gauge (164 pixels in an 800 x 600
// window); the ends are always shown, the middle one while there is room.
TEST(BarSize, LabelsShowWholeAndNeverMeet)
{
    const QFontMetrics metrics(GetFontMgr().GetFont(2, 8, false, false));
    // The widths run from narrower than a single label to roomy, with 164 as the smallest at which
    // no label may be dropped.
    for (int width : {20, 60, 100, 164, 240, 800}) {
        for (const auto& [dvd, dual] : {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
            const BarSizeScale scale = BarSizeScale::For(dvd, dual, QRect(16, 2, width, 8));
            const auto placed = scale.PlacedLabels(metrics);
            ASSERT_FALSE(placed.empty()) << width;
            EXPECT_EQ(placed.back().text, scale.labels.back().text) << width;
            for (std::size_t i = 0; i < placed.size(); ++i) {
                EXPECT_GE(placed[i].box.width(), metrics.horizontalAdvance(placed[i].text)) << width;
                if (i > 0) {
                    // QRect::right() is the last pixel inside the box, so one more is taken off to
                    // count the free pixels: a box ending at 99 and the next starting at 104 leave
                    // 4.
                    EXPECT_GE(placed[i].box.left() - placed[i - 1].box.right() - 1, BarSizeScale::kLabelGap)
                        << width << " " << placed[i - 1].text.toStdString() << " " << placed[i].text.toStdString();
                }
            }
            if (width >= 164) {
                EXPECT_EQ(placed.size(), scale.labels.size()) << width;
            }
        }
    }
    // As the bar of an 800 x 600 window draws it.
    Fixture fx;
    CBarSize bar;
    bar.resize(164 + 352, CBarSize::kHeight);
    bar.OnUpdate(0, nullptr);
    bar.show();
    EXPECT_TRUE(review::Save(review::Grab(bar), "barsize_800x600", "bars"));
}
