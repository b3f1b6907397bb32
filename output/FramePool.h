#pragma once
// Picture buffers of one pixel format and size for an encoder. A picture handed to the coder
// comes back to the pool when the last reference to it goes (on whatever thread that is)
// and is handed out again, so that a long encode asks the heap for no fresh picture memory
// per frame. At most `keep` free buffers wait in the pool; when more are in use at once the
// extra ones are made on demand and freed when they come back. The pool's end gives the
// waiting buffers back; a buffer still in use then is freed when its last reference goes.

#include "media/FFmpegSupport.h"

#include <cstddef>
#include <memory>

namespace mcodec {

class FramePool {
public:
    // format: an AVPixelFormat. A size or format FFmpeg cannot lay out leaves the pool
    // without buffers: Take then gives null.
    FramePool(int format, int width, int height, int keep);
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A frame of the pool's format and size whose planes lie in a buffer of the pool, its own
    // to write; null when the memory cannot be had.
    FfFramePtr Take();

    // Buffers made so far, and the free ones waiting to be handed out.
    int Made() const;
    int Waiting() const;
    std::size_t BufferBytes() const { return m_bytes; }

private:
    struct Store;

    std::shared_ptr<Store> m_store;
    int m_format;
    int m_width;
    int m_height;
    int m_linesize[4] = {};
    std::ptrdiff_t m_offset[4] = {};
    std::size_t m_bytes = 0;
};

} // namespace mcodec
