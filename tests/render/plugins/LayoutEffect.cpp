// A multi-picture effect with a fixed layout of three pictures side by side, each zooming
// from 0.3 to 0.6 over the slide; for the render model tests.
#include "tests/support/StillMultiEffect.h"

namespace {

class CLayoutEffect final : public CStillMultiEffect {
public:
    CLayoutEffect() : CStillMultiEffect("Test Layout")
    {
        for (int i = 0; i < 3; ++i) {
            const double x = (i - 1) * 0.3;
            const CPZKeyframe keys[2] = {CPZKeyframe(0.0, x, 0.0, 0.3, 0.0, 1.0), CPZKeyframe(1.0, x, 0.0, 0.6, 0.0, 1.0)};
            m_layout[i].SetNames("Picture", "picture");
            m_layout[i].SetKeyframes(keys, 2);
        }
    }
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
