// A multi-picture effect whose layout call answers with five settings (an option list and
// ranges) for two or more pictures and with nothing for one; for the configuration tab tests.
#include "tests/support/StillMultiEffect.h"

namespace {

class CSettingsEffect final : public CStillMultiEffect {
public:
    CSettingsEffect() : CStillMultiEffect("Test Settings")
    {
        m_settings[0].SetNames("Corners", "corners");
        m_settings[0].SetOptions({"Square", "Round", "Cut"}, 1);
        m_settings[1].SetNames("Columns", "columns");
        m_settings[1].SetRange(2, 5, 4);
        m_settings[2].SetNames("Gap", "gap");
        m_settings[2].SetRange(0, 20, 99); // a default outside the range shows the first entry
        m_settings[3].SetNames("Huge", "huge");
        m_settings[3].SetRange(0, 2000000000, 7);
        m_settings[4].SetNames("Frame", "frame");
        m_settings[4].SetOptions({"None", "Thin"}, 0);
    }
    void GetPictureRange(int* minimum, int* maximum) override
    {
        *minimum = 1;
        *maximum = -1;
    }
    int GetDefaultPictureCount() override { return 2; }
    CEffectSetting* GetPictureKeyframes(int pictures, int* count) override
    {
        *count = pictures >= 2 ? 5 : 0;
        return pictures >= 2 ? m_settings : nullptr;
    }

private:
    CEffectSetting m_settings[5];
};

} // namespace

QUILLARY_EFFECT_EXPORT int GetNumEffects()
{
    return 1;
}

QUILLARY_EFFECT_EXPORT IEffect* CreateEffect(int index)
{
    return index == 0 ? new CSettingsEffect : nullptr;
}
