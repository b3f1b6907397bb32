// Caption tracks and the album text builder: frame ranges, the album-mode time index,
// selection, edit mode and reordering, drawing on a clock, and text-effect instances made
// by name from the program's effect library.

#include "LayerReview.h"

#include "core/Slide.h"
#include "core/TextCaption.h"
#include "render/AlbumTextBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using renderfix::Channel;
using renderfix::Pixel;

// Colours go in with red in the lowest byte (0x000000FF is red), while pixels read back from a
// frame have red in channel 2 and blue in channel 0. The centred style puts a caption at position
// 0, 0 in the middle of the frame, where the drawing test samples.
CStyledString Style(const QString& text, std::uint32_t colour = 0x00FFFFFF)
{
    CStyledString s;
    s.SetFace(QStringLiteral("DejaVu Sans"));
    s.SetSize(24);
    s.SetStyle(SsCenter | SsMiddle);
    s.SetColor(colour);
    s.SetText(text);
    return s;
}

// Counts pixels with any alpha at all, so half-covered glyph edges count as well; zero means a
// fully clear layer.
int CountAlpha(const CBmpView& view)
{
    int n = 0;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x)
            n += Channel(Pixel(view, x, y), 3) > 0;
    return n;
}

// At 25 frames a second, times in seconds turn into frames by a factor of 25. The tracks and
// builders of the tests point at this clock and this target, so they are made as locals, which go
// before the fixture does.
class TxtTracksTest : public ::testing::Test {
protected:
    TxtTracksTest() { clock.SetFrameRate(25.0); }

    // Flattens the album index into (start, end) pairs so that a whole index can be compared at
    // once. The end frame is not part of the interval.
    std::vector<std::pair<int, int>> Intervals(const CTxtTracks& tracks)
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& i : tracks.GetIndex())
            out.emplace_back(i.start, i.end);
        return out;
    }

    // Frame f drawn and published through the clock.
    CBmpView* Show(int f)
    {
        // Long enough for each frame the tests seek to.
        clock.SetFrameCount(1000);
        // EXPECT, because gtest's ASSERT macros return without a value and so do not compile in a
        // function that returns one.
        EXPECT_TRUE(clock.Seek(f, true));
        return frames.Front();
    }

    CTimerGenerate clock;
    renderfix::Frames frames{320, 240};
};

TEST_F(TxtTracksTest, FrameRangesAndTheAlbumIndex)
{
    CTxtTracks tracks(&frames.target, 1.0, &clock, true);
    CTxtRender* a = tracks.AddText(Style(QStringLiteral("A")), 0, 0, 1.0, 2.0, -1, nullptr);
    ASSERT_NE(a, nullptr);
    // The two times are start and length, not start and end: 1.0 s gives frame 25, and 2.0 s more
    // gives 75.
    EXPECT_EQ(a->GetStartFrame(), 25);
    EXPECT_EQ(a->GetEndFrame(), 75);
    tracks.Clear();

    CTxtRender* first = tracks.AddText(Style(QStringLiteral("A")), 0, 0, 0.0, 4.0, -1, nullptr);   // [0, 100)
    CTxtRender* second = tracks.AddText(Style(QStringLiteral("B")), 0, 0, 2.0, 4.0, -1, nullptr);  // [50, 150)
    // The index is cut wherever a caption starts or ends: 0, 50, 100 and 150 give three intervals,
    // and the middle one holds both captions.
    EXPECT_EQ(Intervals(tracks), (std::vector<std::pair<int, int>>{{0, 50}, {50, 100}, {100, 150}}));
    EXPECT_EQ(tracks.FindCaptions(60), (std::vector<CTxtRender*>{first, second}));
    EXPECT_EQ(tracks.FindCaptions(120), (std::vector<CTxtRender*>{second}));
    EXPECT_TRUE(tracks.FindCaptions(160).empty());
    // Going back after a later frame must work too; the answer may not depend on the order of the
    // questions.
    EXPECT_EQ(tracks.FindCaptions(10), (std::vector<CTxtRender*>{first}));

    // A range over a gap and both ends: split, filled and extended.
    tracks.AddText(Style(QStringLiteral("C")), 0, 0, 7.0, 1.0, -1, nullptr);  // [175, 200)
    CTxtRender* wide = tracks.AddText(Style(QStringLiteral("D")), 0, 0, 1.0, 8.0, -1, nullptr); // [25, 225)
    // D cuts [0, 50) at 25, fills the gap from 150 to 175 and adds [200, 225) after C. Intervals
    // that lie wholly inside D keep their edges.
    EXPECT_EQ(Intervals(tracks), (std::vector<std::pair<int, int>>{
                                     {0, 25}, {25, 50}, {50, 100}, {100, 150}, {150, 175}, {175, 200}, {200, 225}}));
    EXPECT_EQ(tracks.FindCaptions(160), (std::vector<CTxtRender*>{wide}));
    // Frame 80 lies in [50, 100), which A, B and D share.
    EXPECT_EQ(tracks.FindCaptions(80).size(), 3u);

    // Album mode: no retiming, reordering or removing.
    const int order[4] = {3, 2, 1, 0};
    // The order list is a valid one for four captions, so it is the mode that refuses it and not
    // the list.
    EXPECT_FALSE(tracks.SetTextTimes(0.0, 1.0));
    EXPECT_FALSE(tracks.ReorderTexts(order, 4));
    EXPECT_FALSE(tracks.RemoveText());
    EXPECT_EQ(wide->GetStartFrame(), 25);
}

// Slide mode, where the list can be edited. The captions stand as A, B, C until the reversal, then
// as C, B, A.
TEST_F(TxtTracksTest, SelectionReorderAndRemoval)
{
    CTxtTracks tracks(&frames.target, 1.0, &clock, false);
    CTxtRender* a = tracks.AddText(Style(QStringLiteral("A")), 0, 0, 0, 1, -1, nullptr);
    CTxtRender* c = tracks.AddText(Style(QStringLiteral("C")), 0, 0, 0, 1, -1, nullptr);
    tracks.SelectText(0);
    CTxtRender* b = tracks.AddText(Style(QStringLiteral("B")), 0, 0, 0, 1, -1, nullptr); // after A
    EXPECT_EQ(tracks.GetText(1), b);
    EXPECT_EQ(tracks.GetSelectedText(), b);

    // Selecting another caption ends the edit mode of the previous one.
    tracks.SetEditMode(true);
    EXPECT_TRUE(b->IsEditMode());
    // -1 picks the last caption, here C at index 2.
    EXPECT_EQ(tracks.SelectText(-1), c);
    EXPECT_FALSE(b->IsEditMode());
    // An index past the end clears the selection, so the move after it has nothing to work on and
    // fails.
    EXPECT_EQ(tracks.SelectText(7), nullptr);
    EXPECT_FALSE(tracks.SetTextPos(0.1, 0.1));

    const int wrongCount[2] = {0, 1};
    const int duplicate[3] = {0, 0, 2};
    const int outside[3] = {0, 1, 3};
    const int reverse[3] = {2, 1, 0};
    // A valid order names each index exactly once. A refused list must leave the captions where
    // they were, which the check of index 0 confirms.
    EXPECT_FALSE(tracks.ReorderTexts(wrongCount, 2));
    EXPECT_FALSE(tracks.ReorderTexts(duplicate, 3));
    EXPECT_FALSE(tracks.ReorderTexts(outside, 3));
    EXPECT_EQ(tracks.GetText(0), a);
    ASSERT_TRUE(tracks.ReorderTexts(reverse, 3));
    EXPECT_EQ(tracks.GetText(0), c);
    EXPECT_EQ(tracks.GetText(2), a);
    EXPECT_EQ(tracks.GetSelectedText(), nullptr);

    // Removing selects the next caption, none after the last.
    tracks.SelectText(1);
    ASSERT_TRUE(tracks.RemoveText());
    EXPECT_EQ(tracks.GetSelectedText(), a);
    ASSERT_TRUE(tracks.RemoveText());
    EXPECT_EQ(tracks.GetSelectedText(), nullptr);
    EXPECT_EQ(tracks.GetCount(), 1);
    EXPECT_FALSE(tracks.RemoveText());

    // Retiming in slide mode.
    tracks.SelectText(0);
    ASSERT_TRUE(tracks.SetTextTimes(2.0, 1.0));
    EXPECT_EQ(c->GetStartFrame(), 50);
    EXPECT_EQ(c->GetEndFrame(), 75);
}

// Red covers frames [0, 50) and blue [25, 75), so frame 10 shows red alone, 30 both, 60 blue alone
// and 80 neither.
TEST_F(TxtTracksTest, LayerDrawnOnTheClockWithTheEditedCaptionOnTop)
{
    CTxtTracks tracks(&frames.target, 1.0, &clock, false);
    ASSERT_NE(tracks.AddText(Style(QStringLiteral("XXXX"), 0x000000FF), 0, 0, 0.0, 2.0, -1, nullptr), nullptr); // red
    ASSERT_NE(tracks.AddText(Style(QStringLiteral("XXXX"), 0x00FF0000), 0, 0, 1.0, 2.0, -1, nullptr), nullptr); // blue
    ASSERT_TRUE(tracks.Start(0));

    // Frame 10: only the red one.
    CBmpView* layer = Show(10);
    ASSERT_NE(layer, nullptr);
    const std::uint32_t centre = Pixel(*layer, 160, 120);
    int reds = 0, blues = 0;
    for (int y = 100; y < 140; ++y)
        for (int x = 100; x < 220; ++x) {
            const std::uint32_t p = Pixel(*layer, x, y);
            // Only fully opaque pixels count, which keeps the soft glyph edges out.
            reds += Channel(p, 3) == 255 && Channel(p, 2) == 255;
            blues += Channel(p, 3) == 255 && Channel(p, 0) == 255;
        }
    (void)centre;
    EXPECT_GT(reds, 20);
    EXPECT_EQ(blues, 0);

    // Frame 30: both, the later one on top; with the first in edit mode, the first on top.
    auto topColour = [&](CBmpView* v) {
        int r = 0, b = 0;
        for (int y = 100; y < 140; ++y)
            for (int x = 100; x < 220; ++x) {
                const std::uint32_t p = Pixel(*v, x, y);
                r += Channel(p, 3) == 255 && Channel(p, 2) == 255 && Channel(p, 0) == 0;
                b += Channel(p, 3) == 255 && Channel(p, 0) == 255 && Channel(p, 2) == 0;
            }
        return b > r ? 'b' : 'r';
    };
    EXPECT_EQ(topColour(Show(30)), 'b');
    tracks.SelectText(0);
    tracks.SetEditMode(true); // refreshes frame 30 at once
    // Read without another seek: the switch to edit mode must itself have published the new frame.
    EXPECT_EQ(topColour(frames.Front()), 'r');
    renderfix::SaveLayerReview(*frames.Front(), QStringLiteral("tracks_edit_on_top"));
    tracks.SetEditMode(false);

    // Off the screen, a caption gives its frame-sized layer back; the layer is clear again.
    CTxtRender* red = tracks.GetText(0);
    CTxtRender* blue = tracks.GetText(1);
    EXPECT_TRUE(red->HasLayer());
    Show(60); // only the blue one
    EXPECT_FALSE(red->HasLayer());
    EXPECT_TRUE(blue->HasLayer());
    CBmpView* none = Show(80);
    EXPECT_FALSE(blue->HasLayer());
    EXPECT_EQ(CountAlpha(*none), 0);
    // Going back to a frame where both show must build the released layers again, in the normal
    // order now that edit mode is off.
    EXPECT_EQ(topColour(Show(30)), 'b');
    tracks.Stop();
}

TEST_F(TxtTracksTest, BuilderMakesEffectsByName)
{
    CAlbumTextBuilder builder(&frames.target, 1.0, &clock, false);
    // An unknown effect: the caption comes without one.
    ASSERT_TRUE(builder.AddText(Style(QStringLiteral("Plain")), 0, 0, 0, 4, 1, QStringLiteral("No Such Effect")));
    CTxtRender* plain = builder.GetTracks().GetSelectedText();
    EXPECT_EQ(plain->GetEffect(), nullptr);
    EXPECT_EQ(builder.GetEffectOf(plain), nullptr);

    // "Typewriter" types the caption: fewer pixels early than late.
    ASSERT_TRUE(builder.AddText(Style(QStringLiteral("Typewriter")), 0, -0.3, 0, 4, 4, QStringLiteral("Typewriter")));
    CTxtRender* typed = builder.GetTracks().GetSelectedText();
    ASSERT_NE(builder.GetEffectOf(typed), nullptr);
    // The builder keeps the effect instance for each caption, and the caption points at the text
    // interface of that same instance.
    EXPECT_EQ(typed->GetEffect(), builder.GetEffectOf(typed)->GetTextEffect());
    EXPECT_GT(typed->GetCharGlyphCount(), 0);
    ASSERT_TRUE(builder.Start(0));
    // Both frames lie inside the 4 s captions, [0, 100), and the plain caption has no effect, so
    // the difference comes from the typed one.
    const int early = CountAlpha(*Show(10));
    const int late = CountAlpha(*Show(90));
    renderfix::SaveLayerReview(*frames.Front(), QStringLiteral("builder_typewriter_late"));
    EXPECT_LT(early, late);

    // Swapping the effect releases the old instance; no selection: nothing changes.
    CEffect* before = builder.GetEffectOf(typed);
    ASSERT_TRUE(builder.SetTextEffect(QString(), 0));
    EXPECT_EQ(builder.GetEffectOf(typed), nullptr);
    // The caption must let go of the effect together with the builder, or it would draw with a
    // released instance.
    EXPECT_EQ(typed->GetEffect(), nullptr);
    (void)before;
    builder.SelectText(-2);
    EXPECT_FALSE(builder.SetTextEffect(QStringLiteral("Typewriter"), 1));
    EXPECT_FALSE(builder.RemoveText());
    builder.SelectText(0);
    EXPECT_TRUE(builder.RemoveText());
    EXPECT_EQ(builder.GetTracks().GetCount(), 1);
    builder.Stop();
}

TEST_F(TxtTracksTest, SlideCaptionsLandAtTheSlideTime)
{
    CAlbumTextBuilder builder(&frames.target, 1.0, &clock, true);
    EXPECT_EQ(builder.AddSlideCaptions(nullptr, 0.0), 1);
    CSlide slide;
    // A null slide and a slide without captions both count as success and add nothing, as the
    // count of 1 further down shows.
    EXPECT_EQ(builder.AddSlideCaptions(&slide, 0.0), 1);
    CTextCaption caption;
    caption.GetStyledText().CopyFrom(Style(QStringLiteral("Late")));
    caption.SetTimes(1.0, 2.0);
    slide.AddCaption(caption);
    EXPECT_EQ(builder.AddSlideCaptions(&slide, 12.5), 1);
    ASSERT_EQ(builder.GetTracks().GetCount(), 1);
    // The slide's time is added to the caption's own: 12.5 + 1.0 = 13.5 s, or 337.5 frames,
    // rounded up to 338. The end, 15.5 s, is 387.5 and becomes 388.
    EXPECT_EQ(builder.GetTracks().GetText(0)->GetStartFrame(), 338); // 13.5 s at 25 frames/s
    EXPECT_EQ(builder.GetTracks().GetText(0)->GetEndFrame(), 388);
    // The builder passes on the album mode's refusal to retime or remove.
    EXPECT_FALSE(builder.SetTextTimes(0.0, 1.0));
    EXPECT_FALSE(builder.RemoveText());
}

} // namespace
