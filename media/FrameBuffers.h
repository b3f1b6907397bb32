#pragma once
// Frame memory shared by the rendering code: views over 32-bit BGRA blocks (top-down or
// bottom-up), the locked triple buffer through which one thread hands finished frames to
// another, and a clip's own layer buffer.

#include "media/PixelRect.h"
#include "media/Vexa.h"

#include <cstdint>
#include <memory>
#include <mutex>

// A view over a block of four-byte pixels. It owns only its row table, never the pixels.
struct CBmpView {
    Ipp8u* pixels = nullptr; // lowest address of the block
    int width = 0;
    int height = 0;
    int stride = 0;        // bytes from one row to the next in memory, never negative
    bool bottomUp = false; // the first row in memory is the bottom row

    CBmpView() = default;
    CBmpView(const CBmpView& other);
    CBmpView& operator=(const CBmpView& other);
    CBmpView(CBmpView&&) noexcept = default;
    CBmpView& operator=(CBmpView&&) noexcept = default;
    ~CBmpView() = default;

    // Stores the geometry; a stride of 0 or below marks the view bottom-up. Builds the row table.
    int Attach(Ipp8u* pixels, int width, int height, int signedStride);
    // Replaces the pixel pointer and drops the row table; the geometry stays.
    void SetPixels(Ipp8u* newPixels);
    void Free();

    // Row i counted from the top, or null without a row table or for a row outside the view.
    Ipp8u* GetRow(int i) const;
    // The lowest-addressed byte of the rectangle, which with `stride` describes it as a block;
    // null without pixels or when that row or the left edge lies outside the view.
    Ipp8u* GetRectStart(const PixelRect& r) const;
    // Fills the rectangle (clipped to the view) or the whole view; the colour's bytes, lowest
    // first, become blue, green, red, alpha (0xAARRGGBB).
    bool Fill(std::uint32_t colour, const PixelRect* rect = nullptr);

    int SignedStride() const { return bottomUp ? -stride : stride; }
    PixelRect Bounds() const { return {0, 0, width, height}; }

private:
    std::unique_ptr<Ipp8u*[]> rows; // top-down
};

// The indices of a triple buffer. The reader owns front, the writer back; ready holds the
// newest finished frame. Every swap and every read of an index happens under the lock.
class CTripleBufLock {
public:
    // Reader: takes the newest finished frame when there is one. True when the lock was taken.
    bool GetFront();
    // Writer: hands the back buffer over as the newest frame. True when the lock was taken.
    bool Publish();

    int FrontIndex() const;
    int BackIndex() const;
    bool HasNewFrame() const;

private:
    mutable std::mutex m_cs;
    int m_front = 0;
    int m_ready = 1;
    int m_back = 2;
    bool m_newFrame = false;
};

// Three views over three frame buffers (or the same sub-rectangle of each) switched by a shared lock.
class CTripleBuf {
public:
    CTripleBuf() = default;
    CTripleBuf(const CTripleBuf&) = delete;
    CTripleBuf& operator=(const CTripleBuf&) = delete;

    void Init(CTripleBufLock* lock, const CBmpView views[3], const PixelRect* rect = nullptr);
    void Init(CTripleBufLock* lock, CBmpView* const views[3], const PixelRect* rect = nullptr);
    void Free();

    // Reader side.
    bool AcquireFront();
    CBmpView* GetFront(PixelRect* dirtyOut = nullptr);

    // Writer side. The dirty rectangle of the back buffer may be updated through *dirtyOut.
    CBmpView* GetBack(PixelRect** dirtyOut = nullptr);
    bool ClearBack(std::uint32_t colour, const PixelRect* rect = nullptr);
    bool Publish();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Stride() const { return m_stride; }
    bool IsBottomUp() const { return m_bottomUp; }
    CTripleBufLock* Lock() const { return m_lock; }

private:
    void InitFrom(CTripleBufLock* lock, const CBmpView* const src[3], const PixelRect* rect);

    CTripleBufLock* m_lock = nullptr; // shared, not owned
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    bool m_bottomUp = false;
    std::unique_ptr<CBmpView> m_views[3];
    PixelRect m_dirty[3];
};

// A clip's layer: a frame-sized buffer from the primitive allocator and the area last drawn.
class CClipBuffer {
public:
    CClipBuffer(int width, int height, bool bottomUp);
    CClipBuffer(const CClipBuffer&) = delete;
    CClipBuffer& operator=(const CClipBuffer&) = delete;
    ~CClipBuffer();

    // Allocates the pixels (not cleared) and a view over them; empties the dirty rectangle.
    bool Alloc();
    void Free();

    int GetView(CBmpView** viewOut, PixelRect* rectOut = nullptr);
    int GetTarget(CBmpView** viewOut, PixelRect** rectOut);
    // Composites this buffer over `target` inside the dirty rectangle, or, with a background,
    // this buffer over the background into `target` over the whole frame. Kind plus when `plus`.
    bool Composite(const CBmpView& target, const CBmpView* background, bool plus, PixelRect* rectOut = nullptr);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsBottomUp() const { return m_bottomUp; }
    int Stride() const { return m_stride; }
    PixelRect& Dirty() { return m_dirty; }
    // The area outside which every pixel is known to be 0: the whole buffer after Alloc; the
    // animator narrows it as it clears and draws.
    PixelRect& Written() { return m_written; }

private:
    int m_width;
    int m_height;
    bool m_bottomUp;
    std::unique_ptr<CBmpView> m_view;
    CVexaBlock m_pixels;
    int m_stride = 0;
    PixelRect m_dirty;
    PixelRect m_written;
};
