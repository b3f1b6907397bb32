#include "output/FramePool.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

namespace mcodec {

namespace {

// Rows and planes start on this boundary, as the coder's vector code wants them; each plane
// is followed by as many bytes again, which vector reads past a row's end may touch.
constexpr int kAlign = 64;
// Rows the planes are laid out for: the frame's height rounded up to a whole macroblock row pair.
constexpr int kRowAlign = 32;

int RoundUp(int v, int to)
{
    return (v + to - 1) / to * to;
}

struct AvFree {
    void operator()(std::uint8_t* p) const { av_free(p); }
};
using AvBlock = std::unique_ptr<std::uint8_t, AvFree>;

} // namespace

struct FramePool::Store {
    explicit Store(std::size_t n) : keep(n) {}

    // A buffer whose last reference went: back to the free ones, or freed when enough wait
    // or the pool has ended.
    void Give(std::uint8_t* data)
    {
        AvBlock block(data);
        std::lock_guard<std::mutex> hold(lock);
        if (!closed && free.size() < keep)
            free.push_back(std::move(block));
    }

    // The free callback of the buffers handed out; the opaque pointer is a lease on the store.
    static void Return(void* opaque, std::uint8_t* data)
    {
        const std::unique_ptr<std::shared_ptr<Store>> lease(static_cast<std::shared_ptr<Store>*>(opaque));
        (*lease)->Give(data);
    }

    const std::size_t keep;
    mutable std::mutex lock;
    std::vector<AvBlock> free;
    int made = 0;
    bool closed = false;
};

FramePool::FramePool(int format, int width, int height, int keep)
    : m_store(std::make_shared<Store>(static_cast<std::size_t>(std::max(keep, 0))))
    , m_format(format)
    , m_width(width)
    , m_height(height)
{
    const auto fmt = static_cast<AVPixelFormat>(format);
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() - kAlign ||
        height > std::numeric_limits<int>::max() - kRowAlign ||
        av_image_fill_linesizes(m_linesize, fmt, RoundUp(width, kAlign)) < 0)
        return;
    ptrdiff_t linesizes[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (m_linesize[i] > std::numeric_limits<int>::max() - kAlign)
            return;
        m_linesize[i] = m_linesize[i] > 0 ? RoundUp(m_linesize[i], kAlign) : 0;
        linesizes[i] = m_linesize[i];
    }
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, fmt, RoundUp(height, kRowAlign), linesizes) < 0)
        return;
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (!m_linesize[i])
            break;
        if (sizes[i] > static_cast<std::size_t>(std::numeric_limits<int>::max()) - at - kAlign)
            return;
        m_offset[i] = static_cast<std::ptrdiff_t>(at);
        at += sizes[i] + kAlign;
    }
    m_bytes = at;
}

FramePool::~FramePool()
{
    std::lock_guard<std::mutex> hold(m_store->lock);
    m_store->closed = true;
    m_store->free.clear();
}

FfFramePtr FramePool::Take()
{
    if (!m_bytes)
        return nullptr;
    FfFramePtr frame = FfMakeFrame();
    if (!frame)
        return nullptr;
    AvBlock block;
    {
        std::lock_guard<std::mutex> hold(m_store->lock);
        if (!m_store->free.empty()) {
            block = std::move(m_store->free.back());
            m_store->free.pop_back();
        }
    }
    if (!block) {
        block.reset(static_cast<std::uint8_t*>(av_malloc(m_bytes)));
        if (!block)
            return nullptr;
        std::lock_guard<std::mutex> hold(m_store->lock);
        ++m_store->made;
    }
    auto lease = std::make_unique<std::shared_ptr<Store>>(m_store);
    AVBufferRef* ref = av_buffer_create(block.get(), m_bytes, &Store::Return, lease.get(), 0);
    if (!ref)
        return nullptr; // the block and the lease go with their owners here
    // The buffer owns both from here on: its last unref hands them to Store::Return.
    block.release();
    lease.release();
    AVFrame* f = frame.get();
    f->buf[0] = ref;
    f->format = m_format;
    f->width = m_width;
    f->height = m_height;
    for (int i = 0; i < 4; ++i) {
        f->linesize[i] = m_linesize[i];
        f->data[i] = m_linesize[i] ? ref->data + m_offset[i] : nullptr;
    }
    f->extended_data = f->data;
    return frame;
}

int FramePool::Made() const
{
    std::lock_guard<std::mutex> hold(m_store->lock);
    return m_store->made;
}

int FramePool::Waiting() const
{
    std::lock_guard<std::mutex> hold(m_store->lock);
    return static_cast<int>(m_store->free.size());
}

} // namespace mcodec
