#include "render/AlbumFrameSrc.h"

#include "core/Slide.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

// --- Shared -------------------------------------------------------------------------------

void CFrameSrcBase::GetSize(int* width, int* height)
{
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
}

bool CFrameSrcBase::Store(const int* size, double pixelAspect, double fps)
{
    if (!size || size[0] <= 0 || size[1] <= 0 || !(fps > 0.0) || !std::isfinite(fps))
        return false;
    m_width = size[0];
    m_height = size[1];
    m_frameRate = fps;
    m_pixelAspect = pixelAspect > 0.0 && std::isfinite(pixelAspect) ? pixelAspect : 1.0;
    m_clock.SetFrameRate(fps);
    return true;
}

void CFrameSrcBase::Forget()
{
    m_frameRate = 0.0;
    m_width = m_height = 0;
    m_pixelAspect = 1.0;
    m_clock.SetFrameRate(0.0);
    m_clock.SetFrameCount(0);
}

// --- Album --------------------------------------------------------------------------------

CAlbumFrameSrc::CAlbumFrameSrc(bool captionLayer)
    : m_captionLayer(captionLayer)
{
}

CAlbumFrameSrc::~CAlbumFrameSrc()
{
    m_album = nullptr;
    m_skip = 0;
    m_count = -1;
    m_endTransitions = true;
    Close();
}

int CAlbumFrameSrc::Open(const int* size, double pixelAspect, double fps, unsigned, const PixelRect* target)
{
    Close();
    if (!Store(size, pixelAspect, fps))
        return 0;
    m_director = std::make_unique<CAlbumDirector>(m_width, m_height, m_pixelAspect, &m_clock, m_captionLayer, target);
    if (!m_album)
        return 0;
    return SetAlbum(m_album, m_assets, m_skip, m_count, m_endTransitions) ? 1 : 0;
}

bool CAlbumFrameSrc::SetAlbum(CAlbum* album, IAssetLoader* assets, int skip, int count, bool endTransitions)
{
    m_album = album;
    m_assets = assets;
    m_skip = skip;
    m_count = count;
    m_endTransitions = endTransitions;
    if (!m_director)
        return false;
    const bool ok = m_director->SetAlbum(album, assets, skip, count, endTransitions);
    m_clock.SetFrameCount(m_director->GetTotalFrames());
    m_clock.Seek(0, true);
    return ok;
}

const uint8_t* CAlbumFrameSrc::GetFrame(int frame, int* stride)
{
    // The frame may be on its way already (asked for after the last one): wait for it.
    if (!m_director || !m_clock.Seek(frame, true) || !m_clock.WaitAll())
        return nullptr;
    // The renderers start on the next frame as soon as this one's layers are taken: they draw
    // into back buffers while this frame is composed and used, and it stays as it is until
    // the next call.
    const CBmpView* view = m_director->RenderFrame(true, [this, frame] {
        if (frame + 1 < m_clock.GetFrameCount())
            m_clock.Seek(frame + 1, false);
    });
    if (!view || !view->pixels)
        return nullptr;
    if (stride)
        *stride = -view->stride;
    return view->pixels;
}

void CAlbumFrameSrc::Close()
{
    Forget();
    m_director.reset();
}

// --- Slide --------------------------------------------------------------------------------

CSlideFrameSrc::CSlideFrameSrc() = default;

CSlideFrameSrc::~CSlideFrameSrc()
{
    m_slide = nullptr;
    Close();
}

int CSlideFrameSrc::Open(const int* size, double pixelAspect, double fps, unsigned, const PixelRect* target)
{
    Close();
    if (!Store(size, pixelAspect, fps))
        return 0;
    for (int i = 0; i < 3; ++i) {
        if (!MakeFrameBlock(m_width, m_height, m_pixels[i], m_views[i])) {
            Close();
            return 0;
        }
    }
    m_lock = std::make_unique<CTripleBufLock>();
    m_buffer = std::make_unique<CTripleBuf>();
    m_buffer->Init(m_lock.get(), m_views, target);
    m_model = std::make_unique<CRenderModelBuilder>(m_buffer.get(), m_pixelAspect, &m_clock);
    // The asset loader given with the slide stays: packaged media must still load.
    if (m_slide)
        return SetSlide(m_slide, m_assets) ? 1 : 0;
    return 1;
}

bool CSlideFrameSrc::SetSlide(CSlide* slide, IAssetLoader* assets)
{
    m_slide = slide;
    m_assets = assets;
    if (!m_model)
        return false;
    const double total = slide ? slide->GetTotalDuration() : 0.0;
    const double frames = std::trunc(total * m_frameRate + 0.5);
    m_clock.SetFrameCount(std::isfinite(frames) ? static_cast<int>(std::clamp(frames, 0.0, 1e9)) : 0);
    m_clock.Seek(0, true);
    const bool loaded = m_model->Load(slide, assets, true, true, true);
    const bool started = m_model->Start(0);
    return loaded && started;
}

const uint8_t* CSlideFrameSrc::GetFrame(int frame, int* stride)
{
    if (!m_buffer)
        return nullptr;
    if (m_clock.Seek(frame, true))
        m_buffer->AcquireFront();
    const CBmpView* front = m_buffer->GetFront();
    if (!front)
        return nullptr;
    // The whole frame around the front view (which may be a rectangle inside it).
    for (const CBmpView& view : m_views) {
        const std::ptrdiff_t at = front->pixels - view.pixels;
        if (view.pixels && at >= 0 && at < static_cast<std::ptrdiff_t>(view.stride) * view.height) {
            if (stride)
                *stride = -view.stride;
            return view.pixels;
        }
    }
    return nullptr;
}

void CSlideFrameSrc::Close()
{
    Forget();
    m_model.reset();
    m_buffer.reset();
    m_lock.reset();
    for (int i = 0; i < 3; ++i) {
        m_views[i] = CBmpView();
        m_pixels[i].reset();
    }
}
