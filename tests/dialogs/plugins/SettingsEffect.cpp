// A multi-picture effect whose layout call answers with five settings (an option list and
// ranges) for two or more pictures and with nothing for one; for the configuration tab tests.
#include "Effects/IEffect.h"

#include <cstdio>

namespace {

class CSettingsEffect final : public IEffectMulti {
public:
    CSettingsEffect()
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
    int GetKind() override { return kEffectMulti; }
    void GetName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", "Test Settings"); }
    void GetDisplayName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", "Test Settings"); }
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
        *minimum = 1;
        *maximum = -1;
    }
    int GetDefaultPictureCount() override { return 2; }
    CEffectSetting* GetPictureKeyframes(int pictures, int* count) override
    {
        *count = pictures >= 2 ? 5 : 0;
        return pictures >= 2 ? m_settings : nullptr;
    }
    int InsertSource(int after, IEffectMultiSrc*) override { return after + 1; }
    int ReplaceSource(int, IEffectMultiSrc*) override { return 1; }
    int RemoveSource(int) override { return 1; }
    void Release() override { delete this; }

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
