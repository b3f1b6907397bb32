// Caption drawing: text rasters (whole text and per-character cells), the caption clip that
// fits them to the frame and places them by their alignment, and the glyph sources that text
// effects move and draw.

#include "LayerReview.h"

#include "render/TxtRender.h"
#include "render/TxtSrc.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using renderfix::Channel;
using renderfix::Pixel;

CStyledString Style(const QString& text, std::uint32_t style = SsCenter | SsMiddle, std::uint32_t size = 20)
{
    CStyledString s;
    s.SetFace(QStringLiteral("DejaVu Sans"));
    s.SetSize(size);
    s.SetStyle(style);
    s.SetColor(0x00FFFFFF);
    s.SetText(text);
    return s;
}

// Columns [first, last] and rows [first, last] (from the top) of the pixels with alpha in a
// band of rows; an empty box (last < first) when there are none.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
};

Box AlphaBox(const CBmpView& view, int rowFrom = 0, int rowTo = -1, int threshold = 0)
{
    Box b;
    if (rowTo < 0)
        rowTo = view.height;
    for (int y = rowFrom; y < rowTo; ++y)
        for (int x = 0; x < view.width; ++x)
            if (Channel(Pixel(view, x, y), 3) > threshold) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// A text effect for the tests: per-character or whole text, draws every glyph at rest and
// records what it was given.
class FakeTextEffect final : public IEffectText {
public:
    explicit FakeTextEffect(bool perCharacter) : m_perCharacter(perCharacter) {}
    int GetKind() override { return kEffectText; }
    void GetName(char* buffer, int size) override { std::snprintf(buffer, size, "Fake"); }
    void GetDisplayName(char* buffer, int size) override { std::snprintf(buffer, size, "Fake"); }
    CEffectSetting* GetSettings(int* count) override
    {
        *count = 0;
        return nullptr;
    }
    int Render(int, std::uint8_t*, int) override { return 0; }
    const EffectBitmap* GetBitmap() override { return nullptr; }
    void SetFrameSize(int w, int h) override { size = {w, h}; }
    void SetFrameCount(int n) override { frames = n; }
    void Detach() override
    {
        ++detaches;
        whole = nullptr;
        first = nullptr;
    }
    int UsesCharacterSources() override { return m_perCharacter ? 1 : 0; }
    void SetGlyphSources(IEffectGlyphSrc* w, GlyphNode* f) override
    {
        whole = w;
        first = f;
    }
    void SetEffectDuration(double s) override { seconds = s; }
    int RenderGlyphs(int frame) override
    {
        rendered.push_back(frame);
        std::uint8_t* pixels = nullptr;
        int stride = 0;
        frameDuringDraw = whole && whole->GetFrame(&pixels, &stride) && pixels;
        if (!first)
            return whole ? whole->Draw(nullptr) : 0;
        int ok = 1;
        for (GlyphNode* n = first; n; n = n->next)
            ok &= n->item->Draw(nullptr);
        return ok;
    }
    void Release() override {}

    std::vector<IEffectGlyphSrc*> Glyphs() const
    {
        std::vector<IEffectGlyphSrc*> out;
        for (GlyphNode* n = first; n; n = n->next)
            out.push_back(n->item);
        return out;
    }

    bool m_perCharacter;
    IEffectGlyphSrc* whole = nullptr;
    GlyphNode* first = nullptr;
    std::pair<int, int> size{0, 0};
    int frames = -1;
    int detaches = 0;
    double seconds = -1.0;
    bool frameDuringDraw = false;
    std::vector<int> rendered;
};

// A bottom-up caption layer.
struct Layer {
    Layer(int w, int h)
    {
        int step = 0;
        block.reset(CVexa::ippiMalloc_8u_C4(w, h, &step));
        view.Attach(block.get(), w, h, -step);
        view.Fill(0);
    }
    CVexaBlock block;
    CBmpView view;
};

TEST(TxtSrcTest, FontsAreInstalled)
{
    EXPECT_TRUE(QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).exactMatch());
}

TEST(TxtSrcTest, EmptyTextRendersOneSpace)
{
    CTxtSrcString src;
    ASSERT_TRUE(src.Render(Style(QString())));
    const QRect space = Style(QStringLiteral(" ")).MeasureText(nullptr, true);
    EXPECT_EQ(src.GetView().width, space.width() + 10);
    EXPECT_EQ(src.GetView().height, space.height());
    EXPECT_TRUE(src.GetView().bottomUp);
    // The crop is the text box, without the margins.
    EXPECT_EQ(src.GetCrop(), (PixelRect{0, 0, space.width(), space.height()}));
}

TEST(TxtSrcTest, ColoursComeFromTheTextAndTheOutline)
{
    // Without an outline every pixel is the text colour; only the alpha varies.
    CStyledString plain = Style(QStringLiteral("Hello"));
    plain.SetColor(0x00336699); // red 0x99, green 0x66, blue 0x33
    CTxtSrcString a;
    ASSERT_TRUE(a.Render(plain));
    int opaque = 0, partial = 0, wrong = 0;
    for (int y = 0; y < a.GetView().height; ++y)
        for (int x = 0; x < a.GetView().width; ++x) {
            const std::uint32_t p = Pixel(a.GetView(), x, y);
            const int alpha = Channel(p, 3);
            opaque += alpha == 255;
            partial += alpha > 0 && alpha < 255;
            const int expect[3] = {0x33, 0x66, 0x99};
            for (int c = 0; c < 3; ++c)
                wrong += std::abs(Channel(p, c) - (expect[c] * alpha + 127) / 255) > 1;
        }
    EXPECT_GT(opaque, 20);
    EXPECT_GT(partial, 5);
    EXPECT_EQ(wrong, 0);

    // A red outline turns the anti-aliased edges of white text pinkish; the inside stays white.
    CStyledString outlined = Style(QStringLiteral("Hello"));
    outlined.SetOutlineWidth(2);
    outlined.SetOutlineColor(0x000000FF);
    CTxtSrcString b;
    ASSERT_TRUE(b.Render(outlined));
    int pink = 0, white = 0;
    for (int y = 0; y < b.GetView().height; ++y)
        for (int x = 0; x < b.GetView().width; ++x) {
            const std::uint32_t p = Pixel(b.GetView(), x, y);
            const int alpha = Channel(p, 3);
            if (alpha == 255 && Channel(p, 0) == 255 && Channel(p, 1) == 255 && Channel(p, 2) == 255)
                ++white;
            if (alpha > 40 && Channel(p, 2) > Channel(p, 1) + 20)
                ++pink;
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(pink, 5);
}

TEST(TxtSrcTest, RightAlignedLinesEndFivePixelsInside)
{
    CTxtSrcString src;
    ASSERT_TRUE(src.Render(Style(QStringLiteral("HH\nHHHHHH\nH"), SsRight | SsTop)));
    const CBmpView& v = src.GetView();
    const int lines = 3;
    const int band = v.height / lines;
    for (int j = 0; j < lines; ++j) {
        const Box b = AlphaBox(v, j * band, (j + 1) * band, 64);
        ASSERT_FALSE(b.Empty()) << j;
        EXPECT_LE(b.right, v.width - 1 - 5) << j;
        EXPECT_GE(b.right, v.width - 1 - 5 - 4) << j;
    }
}

TEST(TxtSrcTest, CharacterCellsAndEditBox)
{
    CTxtSrcChar chars;
    ASSERT_TRUE(chars.Render(Style(QStringLiteral("HxIo"))));
    ASSERT_EQ(chars.GetCharCount(), 4);
    int cells = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chars.GetCell(i).width, chars.GetAdvance(i) + 10);
        EXPECT_EQ(chars.GetCell(i).height, chars.GetLineHeight());
        EXPECT_GT(chars.GetAdvance(i), 0);
        // Every character is drawn inside its own cell.
        EXPECT_FALSE(AlphaBox(chars.GetCell(i)).Empty()) << i;
        cells += chars.GetCell(i).width;
    }
    EXPECT_EQ(chars.GetView().width, std::max(chars.GetTextWidth(), cells - 40) + 40);

    CTxtSrcString text;
    ASSERT_TRUE(text.Render(Style(QStringLiteral("Box"))));
    const CBmpView* box = text.GetBoxView();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->width, text.GetView().width);
    int other = 0;
    for (int y = 0; y < box->height; ++y)
        for (int x = 0; x < box->width; ++x)
            other += Pixel(*box, x, y) != 0x80808080u;
    EXPECT_EQ(other, 0);
}

TEST(TxtRenderTest, TextScalesWithTheFrameHeight)
{
    CTxtRender small(320, 240, true, 1.0, 0.0, 0.0);
    CTxtRender large(640, 480, true, 1.0, 0.0, 0.0);
    ASSERT_TRUE(small.SetText(Style(QStringLiteral("Scale"))));
    ASSERT_TRUE(large.SetText(Style(QStringLiteral("Scale"))));
    const double ratio =
        static_cast<double>(large.GetTextSource().GetTextHeight()) / small.GetTextSource().GetTextHeight();
    EXPECT_NEAR(ratio, 2.0, 0.15);
    EXPECT_NEAR(large.GetStyle().GetSize(), 40.0, 3.0);
}

TEST(TxtRenderTest, AlignmentNamesTheSideAtTheAnchor)
{
    const int W = 320, H = 240;
    CTxtRender caption(W, H, true, 1.0, 0.0, 0.0);
    ASSERT_TRUE(caption.SetText(Style(QStringLiteral("Corner"), SsLeft | SsTop)));
    caption.SetStartFrame(0);
    caption.SetEndFrame(10);
    const EffectRect& box = caption.GetWholeGlyph()->GetRestBox();
    EXPECT_EQ(box.left, W / 2);
    EXPECT_EQ(box.top, H / 2);

    Layer layer(W, H);
    ASSERT_EQ(caption.Draw(5, layer.view), 1);
    const Box drawn = AlphaBox(layer.view);
    ASSERT_FALSE(drawn.Empty());
    EXPECT_GE(drawn.left, W / 2 - 1);
    EXPECT_LE(drawn.left, W / 2 + 4);
    EXPECT_GE(drawn.top, H / 2 - 1);
    renderfix::SaveLayerReview(layer.view, QStringLiteral("caption_left_top"));

    // Moving the anchor moves the box; outside its range the caption draws nothing.
    caption.SetPosition(-0.25, 0.25);
    EXPECT_EQ(caption.GetWholeGlyph()->GetRestBox().left, W / 4);
    EXPECT_EQ(caption.GetWholeGlyph()->GetRestBox().top, H / 4);
    Layer later(W, H);
    EXPECT_EQ(caption.Draw(10, later.view), 1);
    EXPECT_TRUE(AlphaBox(later.view).Empty());

    // Centred on both axes: the box straddles the anchor.
    CTxtRender centred(W, H, true, 1.0, 0.0, 0.0);
    ASSERT_TRUE(centred.SetText(Style(QStringLiteral("Middle"))));
    const EffectRect& c = centred.GetWholeGlyph()->GetRestBox();
    EXPECT_NEAR((c.left + c.right) / 2.0, W / 2.0, 1.0);
    EXPECT_NEAR((c.top + c.bottom) / 2.0, H / 2.0, 1.0);
}

TEST(TxtRenderTest, ACaptionFitsWhileNoneOfItsTextIsCutOff)
{
    const int W = 360, H = 270;
    const struct {
        const char* name;
        const char* text;
        std::uint32_t style;
        std::uint32_t size;
        double x, y;
        bool fits;
    } cases[] = {
        {"short, centred", "Hello", SsCenter | SsMiddle, 20, 0.0, 0.0, true},
        {"short at the bottom edge", "Hello", SsCenter | SsBottom, 20, 0.0, -0.5, true},
        {"short at the right edge", "Hello", SsRight | SsMiddle, 20, 0.5, 0.0, true},
        {"short but large", "A summer day", SsCenter | SsMiddle, 72, 0.0, 0.0, false},
        {"one line too long", "A summer day at the lake, with the whole family", SsCenter | SsMiddle, 20, 0.0,
         0.0, false},
        {"past the left edge", "Hello", SsCenter | SsMiddle, 20, -0.5, 0.0, false},
        {"below the bottom edge", "Hello", SsCenter | SsMiddle, 20, 0.0, -0.5, false},
        {"too many lines", "1\n2\n3\n4\n5\n6\n7", SsCenter | SsMiddle, 28, 0.0, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTxtRender caption(W, H, true, 1.0, c.x, c.y);
        ASSERT_TRUE(caption.SetText(Style(QString::fromLatin1(c.text), c.style, c.size)));
        EXPECT_EQ(caption.FitsFrame(), c.fits);
    }
    // Moving a caption that fits over an edge cuts it off; moving it back makes it fit again.
    CTxtRender caption(W, H, true, 1.0, 0.0, 0.0);
    ASSERT_TRUE(caption.SetText(Style(QStringLiteral("Hello"))));
    caption.SetPosition(0.0, 0.49);
    EXPECT_FALSE(caption.FitsFrame());
    caption.SetPosition(0.0, 0.0);
    EXPECT_TRUE(caption.FitsFrame());
}

TEST(TxtRenderTest, CharacterGlyphsFollowLinesAndAlignment)
{
    const int W = 640, H = 480;
    // The effects outlive the caption that holds them.
    FakeTextEffect effect(true), other(true), whole(false);
    CTxtRender caption(W, H, true, 1.0, 0.25, 0.0);
    ASSERT_TRUE(caption.SetText(Style(QStringLiteral("ab\n\nxyz"), SsRight | SsTop)));
    caption.SetEndFrame(25);
    caption.SetEffect(&effect, 1.0);
    EXPECT_EQ(effect.frames, 25);
    EXPECT_DOUBLE_EQ(effect.seconds, 1.0);
    const auto glyphs = effect.Glyphs();
    ASSERT_EQ(glyphs.size(), 5u); // the empty line has none
    ASSERT_EQ(effect.whole, caption.GetWholeGlyph());

    // Each line's last glyph ends at the anchor; the third line lies two line heights lower.
    const double anchor = W / 2.0 + 0.25 * W;
    EffectRect b, z, a;
    glyphs[1]->GetRestPosition(nullptr, nullptr, &b);
    glyphs[4]->GetRestPosition(nullptr, nullptr, &z);
    glyphs[0]->GetRestPosition(nullptr, nullptr, &a);
    EXPECT_NEAR(b.right, anchor, 1.0);
    EXPECT_NEAR(z.right, anchor, 1.0);
    const int lineHeight = a.bottom - a.top;
    EXPECT_NEAR(z.top - a.top, 2 * lineHeight, 2.0);
    EXPECT_NEAR(a.top, H / 2.0, 1.0);

    // Glyphs move by interface units and report them back.
    glyphs[2]->SetTransform(2.0, 2.0, 0.1, -0.1, 0.5, 0.5);
    double sx, sy, ox, oy, r, op;
    glyphs[2]->GetTransform(&sx, &sy, &ox, &oy, &r, &op);
    EXPECT_DOUBLE_EQ(sx, 2.0);
    EXPECT_NEAR(ox, 0.1, 1e-9);
    EXPECT_NEAR(oy, -0.1, 1e-9);
    EXPECT_NEAR(r, 0.5, 1e-9);
    EXPECT_NEAR(op, 0.5, 1e-9);
    glyphs[2]->SetTransform(1, 1, 0, 0, 0, 1);

    // The layer is reachable only during a draw.
    std::uint8_t* pixels = nullptr;
    int stride = 0;
    EXPECT_EQ(glyphs[0]->GetFrame(&pixels, &stride), 0);
    Layer layer(W, H);
    ASSERT_EQ(caption.Draw(3, layer.view), 1);
    EXPECT_EQ(effect.rendered, std::vector<int>{3});
    EXPECT_TRUE(effect.frameDuringDraw);
    EXPECT_FALSE(AlphaBox(layer.view).Empty());
    renderfix::SaveLayerReview(layer.view, QStringLiteral("caption_glyphs_right"));

    // Another per-character effect keeps the glyphs; a whole-text one frees them.
    caption.SetEffect(&other, 1.0);
    EXPECT_EQ(effect.detaches, 1);
    EXPECT_EQ(other.Glyphs(), glyphs);
    caption.SetEffect(&whole, 1.0);
    EXPECT_EQ(caption.GetCharGlyphCount(), 0);
    EXPECT_EQ(whole.first, nullptr);
    EXPECT_EQ(whole.whole, caption.GetWholeGlyph());
}

TEST(TxtRenderTest, ALongCaptionCostsNoMoreThanItsFrameCanShow)
{
    const int W = 360, H = 288;
    QString words;
    while (words.size() < 65536)
        words += QStringLiteral("caption words ");
    QString lines = words;
    lines.replace(QLatin1Char(' '), QLatin1Char('\n'));
    for (const QString& text : {words, lines}) {
        SCOPED_TRACE(text.contains(QLatin1Char('\n')) ? "many lines" : "one line");
        FakeTextEffect effect(true);
        CTxtRender caption(W, H, true, 1.0, 0.0, 0.0);
        ASSERT_TRUE(caption.SetText(Style(text)));
        caption.SetEndFrame(25);
        caption.SetEffect(&effect, 1.0);
        // The text is kept from its start, as far as twice the frame.
        EXPECT_TRUE(text.startsWith(caption.GetStyle().GetText()));
        const CBmpView& raster = caption.GetTextSource().GetView();
        EXPECT_LE(raster.width, 2 * W + 10);
        EXPECT_LE(raster.height, 2 * H);
        // Every character cell fits in twice the frame width, every line in twice its height.
        EXPECT_LE(effect.Glyphs().size(), std::size_t(2 * W / CTxtSrcChar::kCellExtra) * (2 * H / 10));
        Layer layer(W, H);
        ASSERT_EQ(caption.Draw(0, layer.view), 1);
        EXPECT_FALSE(AlphaBox(layer.view).Empty());
        caption.SetEffect(nullptr, 1.0);
        ASSERT_EQ(caption.Draw(0, layer.view), 1);
        renderfix::SaveLayerReview(layer.view, text == words ? QStringLiteral("caption_long_line")
                                                              : QStringLiteral("caption_many_lines"));
    }
}

// A caption whose size a damaged project makes millions of points draws its letters no higher
// than twice the frame: one of them at the size asked would take hundreds of megabytes.
TEST(TxtRenderTest, AHugeFontCostsNoMoreThanItsFrameCanShow)
{
    const int W = 720, H = 576;
    for (const std::uint32_t size : {3866636u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        CTxtRender caption(W, H, true, 1.0, 0.0, 0.0);
        ASSERT_TRUE(caption.SetText(Style(QStringLiteral("Sunny day"), SsCenter | SsMiddle, size)));
        const CBmpView& raster = caption.GetTextSource().GetView();
        EXPECT_LE(raster.width, 2 * W + 10);
        EXPECT_LE(raster.height, 2 * H);
        Layer layer(W, H);
        caption.SetEndFrame(25);
        ASSERT_EQ(caption.Draw(0, layer.view), 1);
        EXPECT_FALSE(AlphaBox(layer.view).Empty());
        if (size == 3866636u)
            renderfix::SaveLayerReview(layer.view, QStringLiteral("caption_huge_font"));
    }
}

TEST(TxtRenderTest, EditModeShowsABoxWithoutTheEffect)
{
    const int W = 320, H = 240;
    FakeTextEffect effect(true);
    CTxtRender caption(W, H, true, 1.0, 0.0, 0.0);
    ASSERT_TRUE(caption.SetText(Style(QStringLiteral("Edit me"))));
    caption.SetStartFrame(0);
    caption.SetEndFrame(10);
    caption.SetEffect(&effect, 1.0);
    caption.SetEditMode(true);
    EXPECT_EQ(caption.GetCharGlyphCount(), 0);
    EXPECT_EQ(effect.first, nullptr);

    Layer layer(W, H);
    ASSERT_EQ(caption.Draw(50, layer.view), 1); // outside its range, still drawn
    EXPECT_TRUE(effect.rendered.empty());
    const EffectRect& box = caption.GetWholeGlyph()->GetRestBox();
    // Inside the box but off the letters: half-transparent grey.
    const std::uint32_t corner = Pixel(layer.view, box.left + 2, box.top + 1);
    EXPECT_NEAR(Channel(corner, 3), 0x80, 3);
    EXPECT_NEAR(Channel(corner, 0), 0x80, 3);
    renderfix::SaveLayerReview(layer.view, QStringLiteral("caption_edit_box"));

    caption.SetEditMode(false);
    EXPECT_EQ(caption.GetCharGlyphCount(), 7);
    EXPECT_NE(effect.first, nullptr);
}

} // namespace
