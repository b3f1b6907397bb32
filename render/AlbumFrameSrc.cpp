#include "render/AlbumFrameSrc.h"

#include "core/Slide.h"
#include "platform/UsableCores.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <future>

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

namespace {

// Frames rendered ahead wait in line for the encoder that takes them; a lane must never hold
// a core the encoder's threads are waiting for, so it runs at the lowest priority and takes
// the cores the encoder leaves. The lowered priority passes to the threads the lane starts
// (its director's renderers and loader), and its band work stays on its own threads.
constexpr int kLaneNice = 19;

// Lowers the calling thread's priority to the lanes' (never raises it). A refusal leaves the
// lane at the priority it has: slower beside an encoder, the frames the same.
void LowerToLanePriority()
{
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && nice < kLaneNice)
        setpriority(PRIO_PROCESS, self, kLaneNice);
}

} // namespace

// A director on a clock of its own, rendering the frames asked of it one after another on
// its worker. A frame stays as rendered until the lane renders the next one.
class CAlbumFrameSrc::CLane {
public:
    CLane(int width, int height, double pixelAspect, double fps, bool captionLayer, const PixelRect* target, int step)
        : m_step(step)
    {
        m_clock.SetFrameRate(fps);
        const auto make = [&] {
            m_director = std::make_unique<CAlbumDirector>(width, height, pixelAspect, &m_clock, captionLayer, target);
            return true;
        };
        // With one lane the frames are rendered on the caller's thread, which keeps its priority.
        // Lanes rendering ahead build their director on the worker once it is lowered, so that
        // the threads the director starts begin at the lane's priority too.
        if (m_step == 1) {
            make();
            return;
        }
        m_worker->Run([&] {
            LowerToLanePriority();
            return make();
        }).get();
    }

    CAlbumDirector* GetDirector() const { return m_director.get(); }
    int GetFrame() const { return m_frame; }

    // Lays the album out on the worker.
    std::future<bool> SetAlbum(CAlbum* album, IAssetLoader* assets, int skip, int count, bool endTransitions)
    {
        m_frame = -1;
        return m_worker->Run([=, this] {
            const bool ok = m_director->SetAlbum(album, assets, skip, count, endTransitions);
            m_clock.SetFrameCount(m_director->GetTotalFrames());
            return ok;
        });
    }

    void Ask(int frame)
    {
        m_frame = frame;
        m_result = -1;
        if (m_step == 1) {
            // One lane: nothing to render ahead, the frame is rendered when it is waited for.
            m_ready = std::future<bool>();
            return;
        }
        m_ready = m_worker->Run([this, frame] { return Render(frame); });
    }

    // Waits for the frame asked for last; null when it could not be composed.
    const uint8_t* Wait(int* stride)
    {
        if (m_ready.valid())
            m_result = m_ready.get() ? 1 : 0;
        else if (m_result < 0 && m_frame >= 0)
            m_result = Render(m_frame) ? 1 : 0;
        if (m_result != 1)
            return nullptr;
        if (stride)
            *stride = m_stride;
        return m_pixels;
    }

private:
    // On the worker; with one lane on the caller's thread.
    bool Render(int frame)
    {
        m_pixels = nullptr;
        // The frame may be on its way already (asked for after this lane's last one): wait for it.
        if (!m_clock.Seek(frame, true) || !m_clock.WaitAll())
            return false;
        // The renderers start on this lane's next frame as soon as this one's layers are taken:
        // they draw into back buffers while this frame is composed and used.
        const CBmpView* view = m_director->RenderFrame(true, [this, frame] {
            if (frame + m_step < m_clock.GetFrameCount())
                m_clock.Seek(frame + m_step, false);
        });
        if (!view || !view->pixels)
            return false;
        m_pixels = view->pixels;
        m_stride = -view->stride;
        return true;
    }

    const int m_step;
    CTimerGenerate m_clock;
    std::unique_ptr<CAlbumDirector> m_director;
    int m_frame = -1;
    std::future<bool> m_ready;
    int m_result = -1; // of the frame asked for last: 1 rendered, 0 failed, -1 not known yet
    // Written by Render, read once the frame's future is ready.
    const uint8_t* m_pixels = nullptr;
    int m_stride = 0;
    // Goes first: it finishes what is queued while the director is still there.
    std::unique_ptr<CLoadWorker> m_worker = std::make_unique<CLoadWorker>();
};

int CAlbumFrameSrc::LanesFor(int cores)
{
    return cores >= 12 ? 3 : cores >= 4 ? 2 : 1;
}

int CAlbumFrameSrc::DefaultLanes()
{
    return LanesFor(platform::UsableCores());
}

CAlbumFrameSrc::CAlbumFrameSrc(bool captionLayer, int lanes)
    : m_captionLayer(captionLayer)
    , m_laneChoice(lanes)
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

CAlbumDirector* CAlbumFrameSrc::GetDirector() const
{
    return m_lanes.empty() ? nullptr : m_lanes.front()->GetDirector();
}

int CAlbumFrameSrc::Open(const int* size, double pixelAspect, double fps, unsigned, const PixelRect* target)
{
    Close();
    if (!Store(size, pixelAspect, fps))
        return 0;
    const int lanes = std::clamp(m_laneChoice > 0 ? m_laneChoice : DefaultLanes(), 1, 3);
    for (int i = 0; i < lanes; ++i)
        m_lanes.push_back(std::make_unique<CLane>(m_width, m_height, m_pixelAspect, fps, m_captionLayer, target, lanes));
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
    if (m_lanes.empty())
        return false;
    // The lanes load their first slides at the same time.
    std::vector<std::future<bool>> laid;
    for (auto& lane : m_lanes)
        laid.push_back(lane->SetAlbum(album, assets, skip, count, endTransitions));
    bool ok = true;
    for (auto& result : laid)
        ok = result.get() && ok;
    m_first = -1;
    m_clock.SetFrameCount(m_lanes.front()->GetDirector()->GetTotalFrames());
    return ok;
}

void CAlbumFrameSrc::Ask(int frame)
{
    if (frame < 0 || frame >= GetFrameCount())
        return;
    m_lanes[static_cast<size_t>(frame) % m_lanes.size()]->Ask(frame);
}

const uint8_t* CAlbumFrameSrc::GetFrame(int frame, int* stride)
{
    if (m_lanes.empty() || frame < 0 || frame >= GetFrameCount())
        return nullptr;
    const int lanes = static_cast<int>(m_lanes.size());
    if (m_first >= 0 && frame >= m_first && frame < m_first + lanes) {
        // On through the window: the frames before this one are done with, and their lanes go
        // on to the frames after the window.
        for (int f = m_first + lanes; f < frame + lanes; ++f)
            Ask(f);
    } else {
        // A jump: the lanes finish what they were asked and render from here.
        for (int f = frame; f < frame + lanes; ++f)
            Ask(f);
    }
    m_first = frame;
    CLane& lane = *m_lanes[static_cast<size_t>(frame % lanes)];
    if (lane.GetFrame() != frame)
        return nullptr;
    return lane.Wait(stride);
}

void CAlbumFrameSrc::Close()
{
    Forget();
    m_lanes.clear();
    m_first = -1;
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
    // As in an album: media that cannot be loaded leave their place black, and the slide
    // shows what did load (at least its background).
    m_model->Load(slide, assets, true, true, true);
    return m_model->Start(0);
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
