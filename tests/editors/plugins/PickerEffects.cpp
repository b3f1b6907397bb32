// Transition libraries for the picker, settings and effects-bar tests. Variants:
// PICKER_SET: "Wipe Left" (preview rows top-down; an option and a range setting), "Wipe Down"
// (preview rows bottom-up; a range of millions) and "Plain Cut" (no preview, no settings);
// PICKER_MALFORMED: "Broken Records" whose records are malformed (one per fault) beside
// "Sound Records"; PICKER_MANY: fifty previewed transitions "Bench NN".
#include "Effects/IEffect.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kPreviewW = 64;
constexpr int kPreviewH = 48;

// Row y from the top of a buffer addressed by its lowest byte (negative stride: bottom-up).
std::uint8_t* Row(std::uint8_t* base, int stride, int height, int y)
{
    return stride >= 0 ? base + static_cast<std::ptrdiff_t>(y) * stride
                       : base + static_cast<std::ptrdiff_t>(height - 1 - y) * -stride;
}

// Reveals the incoming slide from the left edge as the frames advance.
class CPickerTransition final : public IEffectTransition {
public:
    CPickerTransition(const char* name, int index, bool preview, bool bottomUp)
        : m_name(name), m_index(index), m_hasPreview(preview), m_bottomUp(bottomUp)
    {
    }
    int GetKind() override { return kEffectTransition; }
    void GetName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", m_name); }
    void GetDisplayName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", m_name); }
    CEffectSetting* GetSettings(int* count) override
    {
        *count = static_cast<int>(m_settings.size());
        return m_settings.empty() ? nullptr : m_settings.data();
    }
    int Render(int frame, std::uint8_t* pixels, int stride) override
    {
        std::uint8_t* from = nullptr;
        std::uint8_t* to = nullptr;
        int fromStride = 0, toStride = 0;
        if (!m_out || !m_in || !m_out->GetFrame(&from, &fromStride) || !m_in->GetFrame(&to, &toStride))
            return 0;
        const int edge = m_frames > 0 ? m_width * frame / m_frames : m_width;
        for (int y = 0; y < m_height; ++y) {
            auto* dst = reinterpret_cast<std::uint32_t*>(Row(pixels, stride, m_height, y));
            const auto* a = reinterpret_cast<const std::uint32_t*>(Row(from, fromStride, m_height, y));
            const auto* b = reinterpret_cast<const std::uint32_t*>(Row(to, toStride, m_height, y));
            for (int x = 0; x < m_width; ++x)
                dst[x] = x < edge ? b[x] : a[x];
        }
        return 0;
    }
    const EffectBitmap* GetBitmap() override
    {
        if (!m_hasPreview)
            return nullptr;
        if (m_pixels.empty()) {
            // A colour per index, a white band on the left half: the picture tells its row order.
            m_pixels.resize(kPreviewW * kPreviewH * 4);
            for (int row = 0; row < kPreviewH; ++row) {
                const int y = m_bottomUp ? kPreviewH - 1 - row : row; // picture row stored here
                for (int x = 0; x < kPreviewW; ++x) {
                    std::uint8_t* p = &m_pixels[(row * kPreviewW + x) * 4];
                    const bool top = y < kPreviewH / 2;
                    p[0] = static_cast<std::uint8_t>(top ? 255 : 40 + 4 * m_index); // blue
                    p[1] = static_cast<std::uint8_t>(top ? 255 : 120);
                    p[2] = static_cast<std::uint8_t>(top ? 255 : 200 - 3 * m_index); // red
                    p[3] = 255;
                }
            }
            m_bitmap = {m_pixels.data(), kPreviewW, kPreviewH, m_bottomUp ? -kPreviewW * 4 : kPreviewW * 4};
        }
        return &m_bitmap;
    }
    void SetFrameSize(int width, int height) override
    {
        m_width = width;
        m_height = height;
    }
    void SetFrameCount(int frames) override { m_frames = frames; }
    void SetSources(IEffectTranSrc* outgoing, IEffectTranSrc* incoming) override
    {
        m_out = outgoing;
        m_in = incoming;
    }
    void Reset() override {}
    void Release() override { delete this; }

    std::vector<CEffectSetting> m_settings;

private:
    const char* m_name;
    int m_index;
    bool m_hasPreview;
    bool m_bottomUp;
    std::vector<std::uint8_t> m_pixels;
    EffectBitmap m_bitmap;
    IEffectTranSrc* m_out = nullptr;
    IEffectTranSrc* m_in = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_frames = 0;
};

[[maybe_unused]] CEffectSetting Record(const char* display, const char* key)
{
    CEffectSetting s;
    s.SetNames(display, key);
    return s;
}

} // namespace

#if defined(PICKER_MALFORMED)
QUILLARY_EFFECT_EXPORT int GetNumEffects()
{
    return 2;
}
QUILLARY_EFFECT_EXPORT IEffect* CreateEffect(int index)
{
    if (index == 0) {
        auto* effect = new CPickerTransition("Broken Records", 0, true, false);
        auto& s = effect->m_settings;
        s.resize(6);
        s[0] = Record("Edge", "Edge");
        s[0].SetOptions({"Soft", "Hard"}, 0);
        s[1] = Record("Mystery", "Mystery");
        s[1].m_type = 9; // a type the contract does not know
        s[2] = Record("Ghost", "Ghost");
        s[2].SetOptions({"One"}, 0);
        s[2].m_count = 1 << 30; // far more options than the array holds
        s[3] = Record("", "Nameless");
        s[3].SetRange(0, 4, 1);
        s[4] = Record("Negative", "Negative");
        s[4].SetOptions({"A", "B"}, 0);
        s[4].m_count = -3;
        s[5] = Record("Backwards", "Backwards");
        s[5].SetRange(9, 2, 5); // maximum below minimum
        return effect;
    }
    if (index == 1) {
        auto* effect = new CPickerTransition("Sound Records", 1, false, false);
        effect->m_settings.resize(1);
        effect->m_settings[0] = Record("Width", "Width");
        effect->m_settings[0].SetRange(1, 3, 2);
        return effect;
    }
    return nullptr;
}
#elif defined(PICKER_MANY)
QUILLARY_EFFECT_EXPORT int GetNumEffects()
{
    return 50;
}
QUILLARY_EFFECT_EXPORT IEffect* CreateEffect(int index)
{
    static char names[50][16];
    if (index < 0 || index >= 50)
        return nullptr;
    std::snprintf(names[index], sizeof names[index], "Bench %02d", index);
    return new CPickerTransition(names[index], index, true, index % 2 == 1);
}
#else
QUILLARY_EFFECT_EXPORT int GetNumEffects()
{
    return 3;
}
QUILLARY_EFFECT_EXPORT IEffect* CreateEffect(int index)
{
    switch (index) {
    case 0: {
        auto* effect = new CPickerTransition("Wipe Left", 0, true, false);
        effect->m_settings.resize(2);
        effect->m_settings[0] = Record("Edge", "Edge");
        effect->m_settings[0].SetOptions({"Soft", "Hard", "Feathered"}, 1);
        effect->m_settings[1] = Record("Bands", "Bands");
        effect->m_settings[1].SetRange(2, 5, 4);
        return effect;
    }
    case 1: {
        auto* effect = new CPickerTransition("Wipe Down", 1, true, true);
        effect->m_settings.resize(1);
        effect->m_settings[0] = Record("Seed", "Seed");
        effect->m_settings[0].SetRange(0, 5000000, 10);
        return effect;
    }
    case 2: return new CPickerTransition("Plain Cut", 2, false, false);
    default: return nullptr;
    }
}
#endif
