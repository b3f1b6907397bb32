// "Picture Grid": the slide's pictures in a grid, fading in one after another over the first
// half of the slide, drawn over the slide's background that the frame already holds.
#include "plugins/Effects.h"
#include "plugins/PixelRows.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMaxPictures = 9;

// Lays the pictures out row by row in list order and composites each over the frame, so a later
// picture covers an earlier one where they meet. The source pointers are borrowed: the list drops
// them but does not delete them.
class CGridEffect final : public IEffectMulti {
public:
    CGridEffect()
    {
        m_settings[0].SetNames("Spacing (percent)", "grid_gap");
        m_settings[0].SetRange(0, 20, 4);
    }

    int GetKind() override { return kEffectMulti; }
    void GetName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", "Picture Grid"); }
    void GetDisplayName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", "Picture Grid"); }
    CEffectSetting* GetSettings(int* count) override
    {
        *count = 1;
        return m_settings;
    }

    int Render(int frame, std::uint8_t* pixels, int stride) override
    {
        const int n = static_cast<int>(m_sources.size());
        // Returns 1 without touching the frame when there is nothing to draw; this also keeps the
        // divisions by n and cols below from meeting zero.
        if (!pixels || n == 0 || m_width <= 0 || m_height <= 0)
            return 1;

        // The smallest square that holds n gives the columns, then come only as many rows as
        // needed: 5 pictures make 3 columns and 2 rows, 7 make 3 and 3.
        const int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        const int rows = (n + cols - 1) / cols;
        const double cellW = 1.0 / cols;
        const double cellH = 1.0 / rows;
        // Both axes share the smaller cell side, so a picture is not stretched. Four pictures at
        // the default 4 percent get 0.5 * 0.96 = 0.48.
        const double scale = std::min(cellW, cellH) * (1.0 - m_settings[0].m_value / 100.0);
        const double t = fx::Progress(frame, m_frames);
        const double step = 0.5 / n; // every picture is in by half time

        for (int i = 0; i < n; ++i) {
            // Picture i fades in between i * step and (i + 1) * step: of four, picture 2 runs from
            // t = 0.25 to 0.375 and has opacity 0.5 at 0.3125.
            const double opacity = fx::Clamp01((t - i * step) / step);
            if (opacity <= 0.0)
                continue;
            // Cell centres measured from the frame's centre, y upwards: in a 2 by 2 grid picture 0
            // is at (-0.25, 0.25).
            const double x = (i % cols + 0.5) * cellW - 0.5;
            const double y = 0.5 - (i / cols + 0.5) * cellH; // first row at the top
            IEffectMultiSrc* source = m_sources[i];
            source->SetTransform(scale, scale, x, y, 0.0, opacity);
            std::uint8_t* src = nullptr;
            int srcStride = 0;
            EffectRect rect{0, 0, m_width, m_height};
            if (!source->GetFrame(frame, &src, &srcStride, &rect) || !src)
                continue;
            Composite(src, srcStride, rect, pixels, stride);
        }
        return 0;
    }

    const EffectBitmap* GetBitmap() override { return nullptr; }
    void SetFrameSize(int width, int height) override
    {
        m_width = width;
        m_height = height;
    }
    void SetFrameCount(int frames) override { m_frames = frames; }

    void Detach() override { m_sources.clear(); }
    void GetPictureRange(int* minimum, int* maximum) override
    {
        if (minimum)
            *minimum = 1;
        if (maximum)
            *maximum = kMaxPictures;
    }
    int GetDefaultPictureCount() override { return 4; }
    CEffectSetting* GetPictureKeyframes(int, int* count) override
    {
        *count = 0; // the pictures are animated here
        return nullptr;
    }
    // The new source lands behind index after, clamped to the list: with 3 sources, -1 puts it
    // first and 10 puts it last. The return value is the index it got.
    int InsertSource(int after, IEffectMultiSrc* source) override
    {
        const int size = static_cast<int>(m_sources.size());
        const int position = std::clamp(after + 1, 0, size);
        m_sources.insert(m_sources.begin() + position, source);
        return position;
    }
    int ReplaceSource(int position, IEffectMultiSrc* source) override
    {
        if (position < 0 || position >= static_cast<int>(m_sources.size()))
            return 0;
        m_sources[position] = source;
        return 1;
    }
    int RemoveSource(int position) override
    {
        if (position < 0 || position >= static_cast<int>(m_sources.size()))
            return 0;
        m_sources.erase(m_sources.begin() + position);
        return 1;
    }
    void Release() override { delete this; }

private:
    // Premultiplied source-over of the covered rectangle.
    void Composite(std::uint8_t* src, int srcStride, EffectRect rect, std::uint8_t* dst, int dstStride) const
    {
        const int left = std::max(rect.left, 0);
        const int right = std::min(rect.right, m_width);
        const int top = std::max(rect.top, 0);
        const int bottom = std::min(rect.bottom, m_height);
        for (int y = top; y < bottom; ++y) {
            // The source buffer is indexed in frame coordinates, with the frame's height, so both
            // row pointers start at the same pixel.
            const std::uint8_t* s = fx::Row(src, srcStride, m_height, y) + left * 4;
            std::uint8_t* d = fx::Row(dst, dstStride, m_height, y) + left * 4;
            for (int x = left; x < right; ++x, s += 4, d += 4) {
                const unsigned keep = 255 - s[3];
                // Source 100 at alpha 128 over 200: keep is 127, 200 * 127 / 255 rounds to 100,
                // and the sum is 200. The limit catches colours larger than their alpha.
                for (int c = 0; c < 4; ++c)
                    d[c] = static_cast<std::uint8_t>(std::min(255u, s[c] + (d[c] * keep + 127) / 255));
            }
        }
    }

    CEffectSetting m_settings[1];
    std::vector<IEffectMultiSrc*> m_sources;
    int m_width = 0;
    int m_height = 0;
    int m_frames = 0;
};

} // namespace

IEffect* CreateGridEffect()
{
    return new CGridEffect;
}
