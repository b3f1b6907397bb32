// "Typewriter": the caption's characters appear one after another.
#include "plugins/Effects.h"
#include "plugins/PixelRows.h"

#include <cstdio>

namespace {

// Draws through glyph sources instead of into pixels: Render is a no-op and RenderGlyphs does the
// work, either node by node along the character list or, without one, on the whole caption.
// Sources and nodes are borrowed until Detach.
class CTypewriterEffect final : public IEffectText {
public:
    CTypewriterEffect()
    {
        m_settings[0].SetNames("Typing time (percent of the caption)", "type_span");
        m_settings[0].SetRange(10, 100, 50);
    }

    int GetKind() override { return kEffectText; }
    void GetName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", "Typewriter"); }
    void GetDisplayName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", "Typewriter"); }
    CEffectSetting* GetSettings(int* count) override
    {
        *count = 1;
        return m_settings;
    }
    int Render(int, std::uint8_t*, int) override { return 0; }
    const EffectBitmap* GetBitmap() override { return nullptr; }
    void SetFrameSize(int, int) override {}
    void SetFrameCount(int frames) override { m_frames = frames; }

    void Detach() override
    {
        m_whole = nullptr;
        m_first = nullptr;
    }
    int UsesCharacterSources() override { return 1; }
    void SetGlyphSources(IEffectGlyphSrc* whole, GlyphNode* first) override
    {
        m_whole = whole;
        m_first = first;
    }
    void SetEffectDuration(double seconds) override { m_seconds = seconds; }

    int RenderGlyphs(int frame) override
    {
        // Fraction of the characters shown: all of them once the typing time is over.
        const double span = m_settings[0].m_value / 100.0;
        // At the default 50 percent the typing ends halfway through the caption: progress 0.25
        // gives 0.5 and progress 0.5 gives 1.
        const double shown = fx::Clamp01(fx::Progress(frame, m_frames) / span);
        if (!m_first) {
            if (!m_whole)
                return 0;
            // With no character list the caption cannot be typed, so it fades in as a whole over
            // the same time.
            m_whole->SetTransform(1.0, 1.0, 0.0, 0.0, 0.0, shown);
            return m_whole->Draw(nullptr);
        }
        int count = 0;
        for (GlyphNode* node = m_first; node; node = node->next)
            ++count;
        // Rounded down, so a character appears once its share is complete: 7 characters at 0.5
        // show 3.
        const int visible = shown >= 1.0 ? count : static_cast<int>(shown * count);
        int ok = 1;
        int i = 0;
        for (GlyphNode* node = m_first; node && i < visible; node = node->next, ++i) {
            // A node without an item still uses up its place in the count, and so its share of the
            // typing time.
            if (!node->item)
                continue;
            node->item->SetTransform(1.0, 1.0, 0.0, 0.0, 0.0, 1.0);
            // A failed draw is reported in the result, but the remaining characters are still
            // drawn.
            if (!node->item->Draw(nullptr))
                ok = 0;
        }
        return ok;
    }
    void Release() override { delete this; }

private:
    CEffectSetting m_settings[1];
    IEffectGlyphSrc* m_whole = nullptr;
    GlyphNode* m_first = nullptr;
    int m_frames = 0;
    double m_seconds = 0.0;
};

} // namespace

IEffect* CreateTypewriterEffect()
{
    return new CTypewriterEffect;
}
