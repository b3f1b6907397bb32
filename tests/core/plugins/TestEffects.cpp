// Effect libraries with faults, for the manager's tests. Built in several variants:
// TEST_EFFECTS_GAPPED: three indices, the middle one making no object, names differing in case;
// TEST_EFFECTS_NONE: reports no effects; TEST_EFFECTS_NO_CREATE: lacks CreateEffect;
// TEST_EFFECTS_SPARSE: claims two billion effects and makes objects for indices 0 and 2 only;
// TEST_EFFECTS_CROWDED: claims and makes 5000. Each counts its CreateEffect calls.
#include "Effects/IEffect.h"

#include <atomic>
#include <cstdio>

namespace {

class CTestTransition final : public IEffectTransition {
public:
    explicit CTestTransition(const char* name) : m_name(name) {}
    int GetKind() override { return kEffectTransition; }
    void GetName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", m_name); }
    void GetDisplayName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", m_name); }
    CEffectSetting* GetSettings(int* count) override
    {
        *count = 0;
        return nullptr;
    }
    int Render(int, std::uint8_t*, int) override { return 0; }
    const EffectBitmap* GetBitmap() override { return nullptr; }
    void SetFrameSize(int, int) override {}
    void SetFrameCount(int) override {}
    void SetSources(IEffectTranSrc*, IEffectTranSrc*) override {}
    void Reset() override {}
    void Release() override { delete this; }

private:
    const char* m_name;
};

} // namespace

std::atomic<int> g_createCalls{0};

QUILLARY_EFFECT_EXPORT int TestCreateCalls()
{
    return g_createCalls.load();
}

#if defined(TEST_EFFECTS_NONE)
QUILLARY_EFFECT_EXPORT int GetNumEffects()
{
    return 0;
}
QUILLARY_EFFECT_EXPORT IEffect* CreateEffect(int)
{
    return new CTestTransition("Never");
}
#elif defined(TEST_EFFECTS_NO_CREATE)
QUILLARY_EFFECT_EXPORT int GetNumEffects()
{
    return 1;
}
#elif defined(TEST_EFFECTS_SPARSE)
QUILLARY_EFFECT_EXPORT int GetNumEffects()
{
    return 2000000000;
}
QUILLARY_EFFECT_EXPORT IEffect* CreateEffect(int index)
{
    ++g_createCalls;
    return index == 0 || index == 2 ? new CTestTransition("Sparse") : nullptr;
}
#elif defined(TEST_EFFECTS_CROWDED)
QUILLARY_EFFECT_EXPORT int GetNumEffects()
{
    return 5000;
}
QUILLARY_EFFECT_EXPORT IEffect* CreateEffect(int)
{
    ++g_createCalls;
    return new CTestTransition("Crowded");
}
#else
QUILLARY_EFFECT_EXPORT int GetNumEffects()
{
    return 3;
}
QUILLARY_EFFECT_EXPORT IEffect* CreateEffect(int index)
{
    ++g_createCalls;
    switch (index) {
    case 0: return new CTestTransition("Twin");
    case 2: return new CTestTransition("TWIN");
    default: return nullptr;
    }
}
#endif
