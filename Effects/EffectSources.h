#pragma once
// Sources the program hands to effects. They belong to the program; effects never delete
// them. Pixels are 32-bit B, G, R, A (premultiplied); a pointer addresses the lowest byte of
// its buffer and a negative stride means the rows are stored bottom-up.
#include <cstdint>

// A rectangle in pixels, top-down, right and bottom exclusive.
struct EffectRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// One side of a transition: valid until the next SetSources or Release.
class IEffectTranSrc {
public:
    // The slide's frame for the frame being rendered, at the effect's frame size. Non-zero on
    // success; on failure the outputs are untouched.
    virtual int GetFrame(std::uint8_t** pixels, int* stride) = 0;

protected:
    ~IEffectTranSrc() = default;
};

// One picture of a multi-picture slide: valid until RemoveSource (when it agreed),
// ReplaceSource of its position, Detach or Release.
class IEffectMultiSrc {
public:
    // Scale 1 = fitted to the frame, positions in fractions of the frame from its centre
    // (y upwards), rotation in half turns, opacity 0..1.
    virtual void SetTransform(double scaleX, double scaleY, double posX, double posY, double rotation,
                              double opacity) = 0;
    // Each pointer may be null.
    virtual void GetTransform(double* scaleX, double* scaleY, double* posX, double* posY, double* rotation,
                              double* opacity) = 0;
    // The picture drawn with its transform for that frame of the slide into a frame-sized
    // buffer, and the rectangle it covers (rect may be null). Non-zero on success.
    virtual int GetFrame(int frame, std::uint8_t** pixels, int* stride, EffectRect* rect) = 0;

protected:
    ~IEffectMultiSrc() = default;
};

// The whole text of a caption or one character of it: valid until the next
// SetGlyphSources, Detach or Release.
class IEffectGlyphSrc {
public:
    // Offsets from the rest position in fractions of the frame, rotation in half turns,
    // opacity 0..1; (1, 1, 0, 0, 0, 1) is the untransformed glyph.
    virtual void SetTransform(double scaleX, double scaleY, double offsetX, double offsetY, double rotation,
                              double opacity) = 0;
    virtual void GetTransform(double* scaleX, double* scaleY, double* offsetX, double* offsetY, double* rotation,
                              double* opacity) = 0;
    // Untransformed position (fractions of the frame) and the glyph's box in pixels (box may be null).
    virtual void GetRestPosition(double* x, double* y, EffectRect* box) = 0;
    // Text colour of the caption, red in the low byte.
    virtual std::uint32_t GetColor() = 0;
    // The caption layer being drawn (its lowest byte and signed stride); 0, with nothing
    // written, outside a drawing of the caption.
    virtual int GetFrame(std::uint8_t** pixels, int* stride) = 0;
    // Draws the glyph with its current transform into the caption layer and gives the changed
    // rectangle (may be null). Non-zero on success.
    virtual int Draw(EffectRect* changed) = 0;
    // The program's own; effects never delete glyph sources.
    virtual ~IEffectGlyphSrc() = default;
};

// Node of the per-character glyph list handed to text effects.
template <class T>
struct LListT {
    T* item = nullptr;
    LListT* prev = nullptr; // null for the first node
    LListT* next = nullptr; // null for the last node
};
using GlyphNode = LListT<IEffectGlyphSrc>;
