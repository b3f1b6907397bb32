#pragma once
// The contract between the program and effect libraries. An effect library is a shared
// library that exports GetNumEffects and CreateEffect (extern "C"); every CreateEffect call
// returns a new, independent effect object. GetKind tells which of the three interfaces
// below the object implements; the program releases an object through its kind's Release
// and never uses it afterwards. Arrays returned by GetSettings, GetPictureKeyframes and the
// preview of GetBitmap stay the effect's own. Text is UTF-8. Operations are declared in the
// order of the contract's table.
#include "Effects/EffectSetting.h"
#include "Effects/EffectSources.h"

#include <cstdint>

enum EffectKind : int {
    kEffectTransition = 0,
    kEffectMulti = 1,
    kEffectText = 2,
};

// Size of the name buffers handed to GetName and GetDisplayName.
constexpr int kEffectNameBuffer = 260;

// A preview picture owned by the effect: B, G, R, A pixels, stride in bytes (negative when
// the rows are stored bottom-up, pixels then still address the lowest byte).
struct EffectBitmap {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
};

class IEffect {
public:
    virtual int GetKind() = 0;
    // Writes the effect's fixed name, terminated within size bytes.
    virtual void GetName(char* buffer, int size) = 0;
    // Writes the effect's English display name, terminated within size bytes.
    virtual void GetDisplayName(char* buffer, int size) = 0;
    // The effect's own setting records (may be null); *count gets their number.
    virtual CEffectSetting* GetSettings(int* count) = 0;
    // Transition: draws a frame (result ignored). Multi-picture: 0 when the frame was drawn.
    // Text effects do not render through this operation.
    virtual int Render(int frame, std::uint8_t* pixels, int stride) = 0;
    // Transition: the preview picture, or null. Not called for other kinds.
    virtual const EffectBitmap* GetBitmap() = 0;
    virtual void SetFrameSize(int width, int height) = 0;
    virtual void SetFrameCount(int frames) = 0;

protected:
    ~IEffect() = default;
};

// Kind 0: a transition between two slides.
class IEffectTransition : public IEffect {
public:
    virtual void SetSources(IEffectTranSrc* outgoing, IEffectTranSrc* incoming) = 0;
    virtual void Reset() = 0;
    virtual void Release() = 0;

protected:
    ~IEffectTransition() = default;
};

// Kind 1: a layout or animation of the pictures of one slide.
class IEffectMulti : public IEffect {
public:
    // Drops every source it holds.
    virtual void Detach() = 0;
    // A maximum below 0 means no upper limit.
    virtual void GetPictureRange(int* minimum, int* maximum) = 0;
    virtual int GetDefaultPictureCount() = 0;
    // A fixed layout: one type 3 record per picture (keyframes of picture i in record i).
    // Null or a count below 1 when the effect animates the pictures itself.
    virtual CEffectSetting* GetPictureKeyframes(int pictures, int* count) = 0;
    // Inserts after position (-1 for the front); returns the new source's position.
    virtual int InsertSource(int after, IEffectMultiSrc* source) = 0;
    virtual int ReplaceSource(int position, IEffectMultiSrc* source) = 0;
    // Non-zero when the source may be removed (it is then dropped).
    virtual int RemoveSource(int position) = 0;
    virtual void Release() = 0;

protected:
    ~IEffectMulti() = default;
};

// Kind 2: an animation of a caption.
class IEffectText : public IEffect {
public:
    virtual void Detach() = 0;
    // Non-zero when the effect wants one glyph source per character.
    virtual int UsesCharacterSources() = 0;
    // The whole text and the first node of the per-character list (null when not wanted);
    // (null, null) before the sources are torn down.
    virtual void SetGlyphSources(IEffectGlyphSrc* whole, GlyphNode* first) = 0;
    virtual void SetEffectDuration(double seconds) = 0;
    virtual int RenderGlyphs(int frame) = 0;
    virtual void Release() = 0;

protected:
    ~IEffectText() = default;
};

// Exports of an effect library.
extern "C" {
typedef int (*PFN_GetNumEffects)();
typedef IEffect* (*PFN_CreateEffect)(int index);
}

#define QUILLARY_EFFECT_EXPORT extern "C" __attribute__((visibility("default")))
