// "Fade Plugin": a cross-fade from the outgoing to the incoming slide; the default transition.
#include "plugins/Effects.h"
#include "plugins/PixelRows.h"

#include <cstdio>
#include <vector>

namespace {

// Mixes the two sources byte by byte with weights that sum to 256. Frame size, frame count and
// sources have to be set before Render; the source pointers are borrowed and must stay valid while
// frames are rendered.
class CFadeEffect final : public IEffectTransition {
public:
    CFadeEffect()
    {
        m_settings[0].SetNames("Fading", "fade_curve");
        m_settings[0].SetOptions({"Even", "Smooth"}, 0);
    }

    int GetKind() override { return kEffectTransition; }
    void GetName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", "Fade Plugin"); }
    void GetDisplayName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", "Cross Fade"); }
    CEffectSetting* GetSettings(int* count) override
    {
        *count = 1;
        return m_settings;
    }

    int Render(int frame, std::uint8_t* pixels, int stride) override
    {
        if (!pixels || m_width <= 0 || m_height <= 0)
            return 0;
        // With 5 frames the steps are 0, 0.25, 0.5, 0.75 and 1: the first frame is all outgoing,
        // the last all incoming.
        double t = fx::Progress(frame, m_frames);
        // Option 1 eases both ends and keeps 0, 0.5 and 1 in place; 0.25 becomes 0.15625.
        if (m_settings[0].m_value == 1)
            t = t * t * (3.0 - 2.0 * t);
        // Rounded to steps of 1/256: t = 0.25 gives in 64 and out 192.
        const unsigned in = static_cast<unsigned>(t * 256.0 + 0.5);
        const unsigned out = 256 - in;

        std::uint8_t* from = nullptr;
        std::uint8_t* to = nullptr;
        int fromStride = 0;
        int toStride = 0;
        // A missing source, or one that delivers no frame, counts as transparent black, so the
        // fade still runs.
        if (!m_outgoing || !m_outgoing->GetFrame(&from, &fromStride))
            from = nullptr;
        if (!m_incoming || !m_incoming->GetFrame(&to, &toStride))
            to = nullptr;

        const int bytes = m_width * 4;
        for (int y = 0; y < m_height; ++y) {
            std::uint8_t* dst = fx::Row(pixels, stride, m_height, y);
            const std::uint8_t* a = from ? fx::Row(from, fromStride, m_height, y) : nullptr;
            const std::uint8_t* b = to ? fx::Row(to, toStride, m_height, y) : nullptr;
            for (int i = 0; i < bytes; ++i) {
                const unsigned va = a ? a[i] : 0;
                const unsigned vb = b ? b[i] : 0;
                // Alpha is mixed like the colours, as premultiplied pixels need. Bytes 200 and 100
                // at in = 64 give (38400 + 6400 + 128) >> 8 = 175; two bytes of 255 give 255, so
                // the cast loses nothing.
                dst[i] = static_cast<std::uint8_t>((va * out + vb * in + 128) >> 8);
            }
        }
        return 0;
    }

    const EffectBitmap* GetBitmap() override
    {
        // Built on the first call and kept. m_bitmap points into m_preview, so that vector must
        // not be resized afterwards.
        if (m_preview.empty()) {
            // A dark-to-light ramp, opaque.
            constexpr int kW = 48, kH = 36;
            m_preview.resize(kW * kH * 4);
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    std::uint8_t* p = &m_preview[(y * kW + x) * 4];
                    const auto v = static_cast<std::uint8_t>(40 + x * 200 / (kW - 1));
                    p[0] = p[1] = p[2] = v;
                    p[3] = 255;
                }
            }
            m_bitmap = {m_preview.data(), kW, kH, kW * 4};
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
        m_outgoing = outgoing;
        m_incoming = incoming;
    }
    void Reset() override {}
    // Works because the factory creates the object with new; nothing may touch the object
    // afterwards.
    void Release() override { delete this; }

private:
    CEffectSetting m_settings[1];
    int m_width = 0;
    int m_height = 0;
    int m_frames = 0;
    IEffectTranSrc* m_outgoing = nullptr;
    IEffectTranSrc* m_incoming = nullptr;
    std::vector<std::uint8_t> m_preview;
    EffectBitmap m_bitmap;
};

} // namespace

IEffect* CreateFadeEffect()
{
    return new CFadeEffect;
}
