/*
 * Decodes a video on a streaming thread and hands its frames one at a time to the thread that asks
 * for them. The streaming thread reads a frame, has it converted straight into a back buffer of
 * the grabber, publishes it, signals it and then blocks until the decoder's thread wants the next.
 * Seeking and stopping first release that block, then wait until the thread is parked; only then
 * may the position change. Positions count frames when the file states its frame count, else 100
 * ns units, and the decoder picks its stepping and seeking rules accordingly.
 */
#include "media/StreamVidDecoder.h"

#include "media/Vexa.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr auto kFirstSampleWait = std::chrono::milliseconds(5000);

} // namespace

// CDShowGrabber

CDShowGrabber::CDShowGrabber() = default;

CDShowGrabber::~CDShowGrabber() { m_evtDoneWithSample.Set(); }

// An accepted type is stored right here, before any connection is made; a refused one leaves the
// earlier format as it was.
bool CDShowGrabber::QueryAccept(const CDShowMediaType& type)
{
    if (!type.video || !type.rgb32)
        return false;
    // Top-down types and empty or oversized pictures are refused: every buffer here is bottom-up.
    if (type.width <= 0 || type.height <= 0)
        return false;
    try {
        PLCheckPictureSize(type.width, type.height);
    } catch (const PLTextException&) {
        return false;
    }
    m_width = type.width;
    m_height = type.height;
    m_avgFrameTime = uint32_t(type.avgTimePerFrame);
    m_interlace = type.videoInfo2 && (type.interlaceFlags & 2) ? 1 : 0;
    // A frame time of 400000 gives 25.0; an unknown one (0) gives 0.0 rather than a division by
    // zero.
    m_fps = m_avgFrameTime ? 1e7 / m_avgFrameTime : 0.0;
    return true;
}

bool CDShowGrabber::ReceiveConnection(const CDShowMediaType& type)
{
    if (!QueryAccept(type))
        return false;
    m_connected = true;
    return true;
}

bool CDShowGrabber::Receive(const CDShowSample& sample)
{
    if (m_endOfStream || m_flushing)
        return false;
    // Preroll samples count as accepted but leave the buffers, times and events untouched.
    if (sample.preroll)
        return true;
    m_sampleStart = sample.start;
    m_sampleEnd = sample.end;
    if (sample.data || sample.fill) {
        const size_t rowBytes = size_t(m_width) * 4;
        const size_t bytes = rowBytes * size_t(m_height);
        std::unique_ptr<uint8_t[]>& back = m_buffers[m_lock.BackIndex()];
        // Each buffer is allocated on first use and never resized, so the format must not change
        // once samples arrive. The slack is room the conversion may need past the last row.
        if (!back)
            back = std::make_unique<uint8_t[]>(bytes + CFfVideoReader::kConvertSlack);
        if (!sample.fill)
            std::memcpy(back.get(), sample.data, std::min(bytes, sample.size));
        else if (!sample.fill(back.get(), -int(rowBytes)))
            return false; // nothing to hand over
        m_lock.Publish();
    }
    // When not running nobody waits for the frame, and blocking here would keep the thread from
    // parking.
    if (m_state != Running)
        return true;
    // The thread stays in this wait until NextSample, StopGraph or SeekTo releases it, so decoding
    // runs at most one frame ahead of the request.
    m_evtNewSampleReady.Set();
    m_evtDoneWithSample.Wait();
    return true;
}

void CDShowGrabber::EndOfStream()
{
    // The flag is set before the event, so a NextSample woken by it already sees the end.
    m_endOfStream = true;
    if (m_state == Running)
        m_evtNewSampleReady.Set();
}

void CDShowGrabber::BeginFlush()
{
    m_flushing = true;
    // Clearing the end is what lets Receive and NextSample work again after a seek back from the
    // end of the file.
    m_endOfStream = false;
}

void CDShowGrabber::EndFlush() { m_flushing = false; }

void CDShowGrabber::GetFormat(int* width, int* height, double* fps, uint32_t* avgFrameTime, int* interlace) const
{
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    if (fps)
        *fps = m_fps;
    if (avgFrameTime)
        *avgFrameTime = m_avgFrameTime;
    if (interlace)
        *interlace = m_interlace;
}

uint8_t* CDShowGrabber::GetBuffer()
{
    m_lock.GetFront();
    return m_buffers[m_lock.FrontIndex()].get();
}

void CDShowGrabber::NextSample()
{
    // After the end the streaming thread signals no more samples, so waiting would block for good.
    if (m_endOfStream)
        return;
    m_evtDoneWithSample.Set();
    m_evtNewSampleReady.Wait();
}

void CDShowGrabber::RunGraph()
{
    if (!m_graph)
        return;
    // The graph is parked: no signal of an earlier run may count for this one.
    m_evtDoneWithSample.Reset();
    m_evtNewSampleReady.Reset();
    m_graph->Run();
    // The wait also ends when the stream ends at once or the time runs out, so returning does not
    // prove that a frame arrived.
    m_evtNewSampleReady.WaitFor(kFirstSampleWait);
}

void CDShowGrabber::StopGraph()
{
    // The state changes before the event is set: a thread that has not yet checked it skips its
    // wait, and one already waiting is woken. In the other order it could block again, and Stop
    // would wait for it forever.
    m_state = Paused;
    m_evtDoneWithSample.Set();
    if (m_graph)
        m_graph->Stop();
}

int CDShowGrabber::SeekTo(int64_t position)
{
    m_state = Paused;
    m_evtDoneWithSample.Set();
    if (!m_graph)
        return 1;
    // Returns once the streaming thread is parked, which SetPosition requires.
    m_graph->Pause();
    if (!m_graph->CanSeekAbsolute()) {
        RunGraph();
        return 1;
    }
    m_graph->SetPosition(position);
    RunGraph();
    return 0;
}

// CDShowGraph

CDShowGraph::CDShowGraph() = default;

// The thread must not be blocked in the grabber's Receive at this point, or the join never
// returns; the decoder stops the grabber first for that reason.
CDShowGraph::~CDShowGraph()
{
    {
        std::lock_guard<std::mutex> guard(m_cs);
        m_mode = Mode::Quit;
    }
    m_cond.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Works once per graph, as a running thread makes it refuse. The grabber is kept as a plain
// pointer and must outlive the thread.
bool CDShowGraph::RenderFile(const QString& path, CDShowGrabber* grabber, int requestedWidth, int requestedHeight)
{
    if (!grabber || m_thread.joinable())
        return false;
    m_grabber = grabber;
    grabber->JoinFilterGraph(this);
    m_reader.SetRequestedSize(requestedWidth, requestedHeight);
    if (m_reader.Open(path) != CFfVideoReader::OpenResult::Ok)
        return false;
    CDShowMediaType type;
    PLDeliveredSize(m_reader.Width(), m_reader.Height(), requestedWidth, requestedHeight, &type.width, &type.height);
    // The frame time is rounded to whole 100 ns: 30000/1001 frames per second gives 333667.
    type.avgTimePerFrame = m_reader.FrameRate() > 0 ? std::llround(1e7 / m_reader.FrameRate()) : 0;
    if (!grabber->ReceiveConnection(type))
        return false;
    m_frameTime = type.avgTimePerFrame;
    m_width = type.width;
    m_height = type.height;
    m_pendingSeek = -1;
    m_ended = false;
    // Started last, because the thread uses the fields set above. It parks at once, the mode still
    // being Stopped.
    m_thread = std::thread(&CDShowGraph::StreamingThread, this);
    return true;
}

bool CDShowGraph::SetTimeFormatFrames()
{
    // This switches the unit of both GetDuration and SetPosition.
    m_frames = m_reader.StatedFrames() > 0;
    return m_frames;
}

int64_t CDShowGraph::GetDuration() const
{
    if (m_frames)
        return m_reader.FrameCount();
    // The length of the video stream, not of the longest stream.
    const double fps = m_reader.FrameRate();
    // 250 frames at 25 fps give 100000000, that is 10 s. Without a frame rate the reader's own
    // duration is used.
    return fps > 0.0 ? std::llround(m_reader.FrameCount() * 1e7 / fps) : std::llround(m_reader.Duration() * 1e7);
}

bool CDShowGraph::SetPosition(int64_t position)
{
    std::lock_guard<std::mutex> guard(m_cs);
    if (m_mode == Mode::Running || !m_parked || position < 0)
        return false;
    int64_t index = position;
    // At 25 fps position 1400000 gives 3.5 and so frame 3. The small addend keeps a product such
    // as 2.9999999999 from falling to the frame before.
    if (!m_frames)
        index = int64_t(std::floor(double(position) * m_reader.FrameRate() / 1e7 + 1e-6));
    // With the thread parked there is nothing to flush; the pair serves to clear the grabber's end
    // flag.
    m_grabber->BeginFlush();
    m_grabber->EndFlush();
    // Capped because the streaming thread passes the index on as an int.
    m_pendingSeek = std::min<int64_t>(index, INT32_MAX);
    m_ended = false;
    return true;
}

void CDShowGraph::Run()
{
    {
        std::lock_guard<std::mutex> guard(m_cs);
        if (m_mode == Mode::Quit || !m_thread.joinable())
            return;
        // Set before the thread can wake, so that Receive holds the first frame instead of passing
        // it by as if paused.
        m_grabber->Run();
        m_mode = Mode::Running;
    }
    m_cond.notify_all();
}

void CDShowGraph::Pause()
{
    Park(Mode::Paused);
}

void CDShowGraph::Stop()
{
    Park(Mode::Stopped);
}

// Changing the grabber's state does not wake a thread already blocked in Receive, so the caller
// must have set its event beforehand, as StopGraph and SeekTo do.
void CDShowGraph::Park(Mode mode)
{
    std::unique_lock<std::mutex> lock(m_cs);
    if (m_mode == Mode::Quit)
        return;
    if (mode == Mode::Paused)
        m_grabber->Pause();
    else
        m_grabber->Stop();
    m_mode = mode;
    m_cond.notify_all();
    m_cond.wait(lock, [this] { return m_parked; });
}

bool CDShowGraph::Deliver()
{
    // The frame is converted where the grabber receives it.
    CDShowSample sample;
    sample.fill = [this](uint8_t* lowestRow, int stride) {
        return m_reader.ConvertDirect(lowestRow, stride, m_width, m_height);
    };
    sample.start = m_reader.FrameStart100ns();
    // The end is the start plus the nominal frame time, not the start of the following frame.
    sample.end = sample.start + m_frameTime;
    return m_grabber->Receive(sample);
}

void CDShowGraph::StreamingThread()
{
    std::unique_lock<std::mutex> lock(m_cs);
    bool first = true; // the reader already holds frame 0 after opening
    while (true) {
        // Others see this as true only while the thread really waits or has quit: if it goes
        // straight on, it clears the flag before giving up the lock.
        m_parked = true;
        m_cond.notify_all();
        m_cond.wait(lock, [this] {
            return m_mode == Mode::Quit || (m_mode == Mode::Running && (!m_ended || m_pendingSeek >= 0));
        });
        if (m_mode == Mode::Quit)
            break;
        m_parked = false;
        const int64_t seek = m_pendingSeek;
        m_pendingSeek = -1;
        // Reading and delivering run unlocked, since Deliver may block for as long as the decoder
        // keeps its frame.
        lock.unlock();

        bool ok;
        if (seek >= 0)
            ok = m_reader.SeekToIndex(int(seek));
        else if (first)
            ok = m_reader.Index() >= 0;
        else
            ok = m_reader.Next();
        first = false;
        // A frame that cannot be handed over ends the stream as a failed read does, so a
        // waiting step or seek returns instead of blocking.
        const bool delivered = ok && Deliver();
        if (!delivered)
            m_grabber->EndOfStream();

        lock.lock();
        // Keeps the thread parked until SetPosition clears it. A seek cannot have its clearing
        // overwritten here, as it waits for the thread to park first.
        if (!delivered)
            m_ended = true;
    }
    m_parked = true;
    m_cond.notify_all();
}

// PLDxVidDecoder

PLDxVidDecoder::PLDxVidDecoder() = default;

PLDxVidDecoder::~PLDxVidDecoder() { Close(); }

// Can be called on a closed decoder too. The order matters: the grabber releases the thread, the
// graph joins it, and only then may the grabber go.
void PLDxVidDecoder::Close()
{
    if (m_grabber)
        m_grabber->StopGraph();
    m_graph.reset(); // joins the streaming thread
    m_grabber.reset();
    m_fps = m_duration = 0.0;
    m_avgFrameTime = 0;
    m_frameFormat = false;
    m_running = false;
    m_current = 0;
    m_frameCount = 0;
    m_hasSound = false;
    m_seeks = m_steps = 0;
    SetBmpInfo(0, 0, 0, {}, false, false);
}

void PLDxVidDecoder::Open(PLDataSource& src)
{
    Close();
    const QString path = src.GetName();
    if (path.isEmpty())
        throw PLTextException(PL_ERRBAD_INPUT, "Empty Filename");
    m_grabber = std::make_unique<CDShowGrabber>();
    m_graph = std::make_unique<CDShowGraph>();
    if (!m_graph->RenderFile(path, m_grabber.get(), m_requestedWidth, m_requestedHeight) || !m_grabber->IsConnected()) {
        Close();
        throw PLTextException(PL_ERRDECODER, "DShow Error");
    }
    m_hasSound = m_graph->HasAudio();
    // Read before the unit may change to frames, while the result is still in 100 ns.
    m_duration = double(m_graph->GetDuration()) / 1e7;
    m_frameFormat = m_graph->SetTimeFormatFrames();
    int w = 0, h = 0;
    m_grabber->GetFormat(&w, &h, &m_fps, &m_avgFrameTime, nullptr);
    if (m_frameFormat) {
        const int64_t frames = m_graph->GetDuration();
        if (m_fps > 0.0)
            m_duration = double(frames) / m_fps;
        m_frameCount = uint32_t(std::clamp<int64_t>(frames, 0, INT32_MAX));
    }
    if ((!m_frameFormat || m_frameCount == 0) && m_avgFrameTime > 0)
        m_frameCount = uint32_t(std::min(m_duration * 1e7 / m_avgFrameTime, double(INT32_MAX)));
    m_current = 0;
    m_running = m_renderFrames;
    if (m_running) {
        // Waits for the first frame, so that frame 0 can be fetched without a step.
        m_grabber->RunGraph();
    } else {
        // Only measured: the graph never runs, and the file's own size is reported.
        w = m_graph->SourceWidth();
        h = m_graph->SourceHeight();
    }
    SetBmpInfo(w, h, 32, {}, false, false);
}

bool PLDxVidDecoder::Step()
{
    ++m_steps;
    m_grabber->NextSample();
    return !m_grabber->AtEndOfStream();
}

bool PLDxVidDecoder::Seek(int64_t position)
{
    ++m_seeks;
    // A seek that ran into the end delivered nothing: the buffers still hold an older frame.
    return m_grabber->SeekTo(position) == 0 && !m_grabber->AtEndOfStream();
}

const uint8_t* PLDxVidDecoder::FrontBuffer(int* stride)
{
    uint8_t* buffer = m_grabber->GetBuffer();
    if (!buffer)
        return nullptr;
    // Starting at byte 3 with one channel set per pixel, this leaves the colours alone.
    CVexa::ippiSet_8u_C4CR(255, buffer + 3, m_width * 4, {m_width, m_height}); // the alpha byte
    if (stride)
        *stride = -m_width * 4;
    return buffer;
}

const uint8_t* PLDxVidDecoder::GetFrame(int index, int* stride)
{
    if (!m_running || index < 0 || uint32_t(index) >= m_frameCount)
        return nullptr;
    const uint32_t n = uint32_t(index);
    if (m_frameFormat) {
        // Short moves forward are stepped: from frame 100, frames 100 to 110 need no seek, while
        // 99 and 111 do.
        if (n >= m_current && n <= m_current + 10) {
            while (m_current < n) {
                Step();
                ++m_current;
            }
        } else if (Seek(n)) {
            m_current = n;
        } else {
            while (n > m_current) {
                Step();
                ++m_current;
            }
        }
    } else {
        const int64_t T = m_avgFrameTime;
        // Aims at the middle of the frame, so small rounding in the sample times does no harm:
        // with T = 400000, frame 3 gives 1400000, past the end of frame 2 (1200000) and before
        // that of frame 3 (1600000).
        const int64_t target = int64_t(n) * T + T / 2;
        // Signed, because a step backwards would wrap around in the unsigned types.
        const int64_t ahead = int64_t(n) - int64_t(m_current);
        if (ahead >= 1 && ahead <= 9) {
            while (m_grabber->SampleEnd() <= target && Step()) {
            }
            if (m_grabber->SampleEnd() > target)
                m_current = n;
        } else if (ahead != 0 && Seek(target)) {
            m_current = n;
        }
    }
    if (m_current != n)
        return nullptr;
    return FrontBuffer(stride);
}

const uint8_t* PLDxVidDecoder::GetFrameAtTime(double seconds, int* stride)
{
    if (!m_running || seconds < 0.0 || seconds > m_duration || m_duration <= 0.0)
        return nullptr;
    if (m_frameFormat)
        return GetFrame(int(seconds * m_frameCount / m_duration), stride);
    if (m_avgFrameTime == 0)
        return nullptr;
    const int64_t position = int64_t(seconds * 1e7);
    if (position / m_avgFrameTime >= int64_t(m_frameCount))
        return nullptr;
    // In time units each call seeks, even for the frame already in front.
    if (!Seek(position))
        return nullptr;
    // The index of the sample the graph delivered for the position.
    m_current = uint32_t(double(m_grabber->SampleStart()) / m_avgFrameTime + 0.5);
    return FrontBuffer(stride);
}

void PLDxVidDecoder::GetAspectRatio(int* x, int* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
}
