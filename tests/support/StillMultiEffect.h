#pragma once
// Base of the tests' multi-picture effects: an effect that draws nothing itself and only gives
// its pictures' layout. The derived effect answers the picture range, the default count and
// the layout.
#include "Effects/IEffect.h"

#include <cstdio>

class CStillMultiEffect : public IEffectMulti {
public:
    explicit CStillMultiEffect(const char* name) : m_name(name) {}

    int GetKind() override { return kEffectMulti; }
    void GetName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", m_name); }
    void GetDisplayName(char* buffer, int size) override { std::snprintf(buffer, size, "%s", m_name); }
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
    int InsertSource(int after, IEffectMultiSrc*) override { return after + 1; }
    int ReplaceSource(int, IEffectMultiSrc*) override { return 1; }
    int RemoveSource(int) override { return 1; }
    void Release() override { delete this; }

protected:
    virtual ~CStillMultiEffect() = default;

private:
    const char* m_name;
};
