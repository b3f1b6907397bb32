// A multi-picture effect with a fixed layout of three pictures side by side, each zooming
// from 0.3 to 0.6 over the slide; for the render model tests.
#include "Effects/IEffect.h"

#include <cstdio>

namespace {

class CLayoutEffect final : public IEffectMulti {
public:
    CLayoutEffect()
    {
        for (int i = 0; i < 3; ++i) {
            const double x = (i - 1) * 0.3;
            const CPZKeyframe keys[2] = {CPZKeyframe(0.0, x, 0.0, 0.3, 0.0, 1.0), CPZKeyframe(1.0, x, 0.0, 0.6, 0.0, 1.0)};
            m_layout[i].SetNames("Picture", "picture");
            m_layout[i].SetKeyframes(keys, 2);
        }
    }
    int GetKind() override { return kEffectMulti; }
    void GetName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", "Test Layout"); }
    void GetDisplayName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", "Test Layout"); }
    CEffectSetting* GetSettings(int* count) override
    {
        *count = 0;
        return nullptr;
    }
    int Render(int, std::uint8_t*, int) override { return 1; }
    const EffectBitmap* GetBitmap() override { return nullptr; }
    void SetFrameSize(int, int) override {}
    void SetFrameCount(int) override {}
    void Detach() override {}
    void GetPictureRange(int* minimum, int* maximum) override
    {
        *minimum = 3;
        *maximum = 3;
    }
    int GetDefaultPictureCount() override { return 3; }
    CEffectSetting* GetPictureKeyframes(int, int* count) override
    {
        *count = 3;
        return m_layout;
    }
    int InsertSource(int after, IEffectMultiSrc*) override { return after + 1; }
    int ReplaceSource(int, IEffectMultiSrc*) override { return 1; }
    int RemoveSource(int) override { return 1; }
    void Release() override { delete this; }

private:
    CEffectSetting m_layout[3];
};

} // namespace

QUILLARY_EFFECT_EXPORT int GetNumEffects()
{
    return 1;
}

QUILLARY_EFFECT_EXPORT IEffect* CreateEffect(int index)
{
    return index == 0 ? new CLayoutEffect : nullptr;
}
