/*
 * Reaches pixel blocks through views that do not own them, passes finished frames from a writer to
 * a reader by swapping three indices, and blends a clip's layer into a frame. After Init, the
 * writer gets the back view, draws and publishes, while the reader acquires and then gets the
 * front view. The mutex guards the indices alone; pixels and dirty rectangles rely on each side
 * keeping to its own slot. Block operations start at the lowest address and use a positive stride,
 * whichever way the rows run.
 */
#include "media/FrameBuffers.h"

#include <cstdlib>
#include <cstring>
#include <utility>

// --- CBmpView ---

CBmpView::CBmpView(const CBmpView& other)
{
    *this = other;
}

// A row table has one owner, so Attach builds a new one over the same pixels, and drawing through
// either view changes both. A source without a table gives a copy without one.
CBmpView& CBmpView::operator=(const CBmpView& other)
{
    if (this == &other)
        return *this;
    if (other.rows) {
        Attach(other.pixels, other.width, other.height, other.SignedStride());
    } else {
        rows.reset();
        pixels = other.pixels;
        width = other.width;
        height = other.height;
        stride = other.stride;
        bottomUp = other.bottomUp;
    }
    return *this;
}

int CBmpView::Attach(Ipp8u* newPixels, int w, int h, int signedStride)
{
    rows.reset();
    pixels = newPixels;
    width = w;
    height = h;
    bottomUp = signedStride <= 0;
    stride = std::abs(signedStride);
    if (h > 0) {
        rows = std::make_unique<Ipp8u*[]>(static_cast<std::size_t>(h));
        for (int i = 0; i < h; ++i) {
            // For a bottom-up block with h = 3, entries 0, 1 and 2 point at memory rows 2, 1 and
            // 0.
            const int r = bottomUp ? h - 1 - i : i;
            rows[static_cast<std::size_t>(i)] = pixels + static_cast<std::ptrdiff_t>(r) * stride;
        }
    }
    return 1;
}

void CBmpView::SetPixels(Ipp8u* newPixels)
{
    // The table holds addresses in the previous block, so it must go. GetRectStart still works,
    // from the geometry.
    rows.reset();
    pixels = newPixels;
}

void CBmpView::Free()
{
    rows.reset();
}

Ipp8u* CBmpView::GetRow(int i) const
{
    if (!rows || i < 0 || i >= height)
        return nullptr;
    return rows[static_cast<std::size_t>(i)];
}

Ipp8u* CBmpView::GetRectStart(const PixelRect& r) const
{
    if (!pixels)
        return nullptr;
    // In a bottom-up block the rectangle's bottom row comes first in memory. With height 100, top
    // 10 and bottom 30, row is 29, which lies at memory row 100 - 29 - 1 = 70. The far edges are
    // not checked here, so callers must clip first.
    const int row = bottomUp ? r.bottom - 1 : r.top;
    if (row < 0 || row >= height || r.left < 0 || r.left >= width)
        return nullptr;
    if (rows)
        return rows[static_cast<std::size_t>(row)] + 4 * r.left;
    if (!pixels)
        return nullptr;
    const int memRow = bottomUp ? height - row - 1 : row;
    return pixels + static_cast<std::ptrdiff_t>(memRow) * stride + 4 * r.left;
}

bool CBmpView::Fill(std::uint32_t colour, const PixelRect* rect)
{
    const Ipp8u value[4] = {static_cast<Ipp8u>(colour), static_cast<Ipp8u>(colour >> 8),
                            static_cast<Ipp8u>(colour >> 16), static_cast<Ipp8u>(colour >> 24)};
    if (!rect)
        return CVexa::ippiSet_8u_C4R(value, pixels, stride, {width, height}) == ippStsNoErr;
    // Clipping keeps the fill inside the block; a rectangle wholly outside it counts as success.
    const PixelRect area = rect->Intersect(Bounds());
    if (area.IsEmpty())
        return true;
    return CVexa::ippiSet_8u_C4R(value, GetRectStart(area), stride, {area.Width(), area.Height()}) == ippStsNoErr;
}

// --- CTripleBufLock ---

bool CTripleBufLock::GetFront()
{
    std::lock_guard<std::mutex> guard(m_cs);
    // Without this test a second call would swap the older frame back to the front.
    if (m_newFrame) {
        std::swap(m_front, m_ready);
        m_newFrame = false;
    }
    return true;
}

bool CTripleBufLock::Publish()
{
    std::lock_guard<std::mutex> guard(m_cs);
    // From front 0, ready 1, back 2, this gives ready 2, back 1; the reader's GetFront then gives
    // front 2, ready 0. A frame the reader has not taken by the next Publish returns to the writer
    // and may be overwritten.
    std::swap(m_back, m_ready);
    m_newFrame = true;
    return true;
}

int CTripleBufLock::FrontIndex() const
{
    std::lock_guard<std::mutex> guard(m_cs);
    return m_front;
}

int CTripleBufLock::BackIndex() const
{
    std::lock_guard<std::mutex> guard(m_cs);
    return m_back;
}

bool CTripleBufLock::HasNewFrame() const
{
    std::lock_guard<std::mutex> guard(m_cs);
    return m_newFrame;
}

// --- CTripleBuf ---

void CTripleBuf::Init(CTripleBufLock* lock, const CBmpView views[3], const PixelRect* rect)
{
    const CBmpView* const src[3] = {&views[0], &views[1], &views[2]};
    InitFrom(lock, src, rect);
}

void CTripleBuf::Init(CTripleBufLock* lock, CBmpView* const views[3], const PixelRect* rect)
{
    const CBmpView* const src[3] = {views[0], views[1], views[2]};
    InitFrom(lock, src, rect);
}

// All three views get the stride and row order of src[0], so the sources must agree in them. A
// rectangle changes just the size: the stride stays that of the full block, so each step still
// passes the pixels beside the rectangle. The lock's indices are not reset.
void CTripleBuf::InitFrom(CTripleBufLock* lock, const CBmpView* const src[3], const PixelRect* rect)
{
    m_lock = lock;
    m_width = src[0]->width;
    m_height = src[0]->height;
    m_stride = src[0]->stride;
    m_bottomUp = src[0]->bottomUp;
    if (rect) {
        m_width = rect->Width();
        m_height = rect->Height();
    }
    const int signedStride = m_bottomUp ? -m_stride : m_stride;
    for (int i = 0; i < 3; ++i) {
        Ipp8u* start = rect ? src[i]->GetRectStart(*rect) : src[i]->pixels;
        m_views[i] = std::make_unique<CBmpView>();
        m_views[i]->Attach(start, m_width, m_height, signedStride);
        m_dirty[i].SetEmpty();
    }
}

void CTripleBuf::Free()
{
    for (auto& v : m_views)
        v.reset();
}

bool CTripleBuf::AcquireFront()
{
    return m_lock && m_lock->GetFront();
}

// Reads the slot the reader already holds; call AcquireFront first to move on to a newer frame.
CBmpView* CTripleBuf::GetFront(PixelRect* dirtyOut)
{
    if (!m_lock)
        return nullptr;
    const int i = m_lock->FrontIndex();
    if (dirtyOut)
        *dirtyOut = m_dirty[i];
    return m_views[i].get();
}

CBmpView* CTripleBuf::GetBack(PixelRect** dirtyOut)
{
    if (!m_lock)
        return nullptr;
    const int i = m_lock->BackIndex();
    // The pointer stays tied to this slot, which leaves the writer at Publish, so fetch it again
    // for each frame.
    if (dirtyOut)
        *dirtyOut = &m_dirty[i];
    return m_views[i].get();
}

bool CTripleBuf::ClearBack(std::uint32_t colour, const PixelRect* rect)
{
    CBmpView* back = GetBack();
    return back && back->Fill(colour, rect);
}

bool CTripleBuf::Publish()
{
    return m_lock && m_lock->Publish();
}

// --- CClipBuffer ---

CClipBuffer::CClipBuffer(int width, int height, bool bottomUp)
    : m_width(width)
    , m_height(height)
    , m_bottomUp(bottomUp)
{
    Alloc();
}

CClipBuffer::~CClipBuffer() = default;

bool CClipBuffer::Alloc()
{
    Free();
    // The allocator supplies the stride, so the view can be attached only afterwards. If it fails,
    // a view still exists, with null pixels.
    m_pixels.reset(CVexa::ippiMalloc_8u_C4(m_width, m_height, &m_stride));
    if (!m_pixels)
        m_stride = 0;
    m_view = std::make_unique<CBmpView>();
    m_view->Attach(m_pixels.get(), m_width, m_height, m_bottomUp ? -m_stride : m_stride);
    m_dirty.SetEmpty();
    m_written = {0, 0, m_width, m_height};
    return m_pixels != nullptr;
}

void CClipBuffer::Free()
{
    m_view.reset();
    m_pixels.reset();
}

int CClipBuffer::GetView(CBmpView** viewOut, PixelRect* rectOut)
{
    if (viewOut)
        *viewOut = m_view.get();
    if (rectOut)
        *rectOut = m_dirty;
    return 1;
}

int CClipBuffer::GetTarget(CBmpView** viewOut, PixelRect** rectOut)
{
    if (viewOut)
        *viewOut = m_view.get();
    if (rectOut)
        *rectOut = &m_dirty;
    return 1;
}

bool CClipBuffer::Composite(const CBmpView& target, const CBmpView* background, bool plus, PixelRect* rectOut)
{
    // With a background the target's old content is replaced everywhere, so the dirty area is not
    // enough.
    const PixelRect area = background ? PixelRect{0, 0, m_width, m_height} : m_dirty;
    if (rectOut)
        *rectOut = area;
    if (area.IsEmpty())
        return true;
    // Every block must hold the area; a smaller view would be read past its end.
    auto holds = [&area](const CBmpView& v) { return v.width >= area.right && v.height >= area.bottom; };
    if (!m_view || !holds(target) || (background && !holds(*background)))
        return false;
    const Ipp8u* first = m_view->GetRectStart(area);
    Ipp8u* dst = target.GetRectStart(area);
    // Without a background the target is both lower layer and destination, blended in place. Rows
    // are paired in memory order, so the blocks need the same row order.
    const Ipp8u* second = background ? background->pixels : dst;
    const int secondStride = background ? background->stride : target.stride;
    return CVexa::ippiAlphaComp_8u_AC4R(first, m_view->stride, second, secondStride, dst, target.stride,
                                        {area.Width(), area.Height()},
                                        plus ? ippAlphaPlusPremul : ippAlphaOverPremul) == ippStsNoErr;
}
