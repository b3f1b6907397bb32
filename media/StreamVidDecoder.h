#pragma once
// Video back end for AVI and every other non-movie video (MPEG too while MPEG goes this way):
// a decoding graph whose streaming thread pushes frames into a sink of ours, the grabber, which
// hands them to the decoder's thread through a locked triple buffer and two events.

#include "media/FfVideoReader.h"
#include "media/FrameBuffers.h"
#include "media/VidDecoder.h"
#include "platform/Event.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The video format a graph offers the grabber's pin.
struct CDShowMediaType {
    bool video = true;
    bool rgb32 = true;           // 32-bit BGRA
    bool videoInfo2 = false;     // the extended header with interlace flags
    int interlaceFlags = 0;      // bit 1: one field per sample
    int width = 0;
    int height = 0;              // negative: rows stored top-down
    int64_t avgTimePerFrame = 0; // 100 ns units
};

// One frame pushed by the streaming thread: rows bottom-up, times in 100 ns units. A sample
// the graph makes where it is received has no data but a fill, which writes the frame's rows
// (bottom-up, the lowest-addressed row first) into the receiver's buffer; that buffer has
// CFfVideoReader::kConvertSlack bytes to spare after them.
struct CDShowSample {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int64_t start = 0;
    int64_t end = 0;
    bool preroll = false;
    std::function<bool(uint8_t* lowestRow, int stride)> fill;
};

class CDShowGraph;

// The sink filter: one input pin taking 32-bit frames, held one at a time while running.
class CDShowGrabber {
public:
    enum State { Stopped = 0, Paused = 1, Running = 2 };

    CDShowGrabber();
    ~CDShowGrabber();
    CDShowGrabber(const CDShowGrabber&) = delete;
    CDShowGrabber& operator=(const CDShowGrabber&) = delete;

    // Filter side, called by the graph.
    void JoinFilterGraph(CDShowGraph* graph) { m_graph = graph; }
    void Stop() { m_state = Stopped; }
    void Pause() { m_state = Paused; }
    void Run() { m_state = Running; }
    State GetState() const { return m_state; }

    // Pin side: accepts uncompressed 32-bit video only and keeps its format.
    bool QueryAccept(const CDShowMediaType& type);
    bool ReceiveConnection(const CDShowMediaType& type);
    bool IsConnected() const { return m_connected; }
    void Disconnect() { m_connected = false; }

    // Transport, on the streaming thread. False for "unexpected" (ended or flushing, or a
    // sample that could not be filled).
    bool Receive(const CDShowSample& sample);
    void EndOfStream();
    void BeginFlush();
    void EndFlush();

    // Decoder side.
    void GetFormat(int* width, int* height, double* fps, uint32_t* avgFrameTime, int* interlace) const;
    // Takes the newest frame; null before the first one arrived.
    uint8_t* GetBuffer();
    void NextSample();
    // Runs the graph and waits at most 5000 ms for the first frame.
    void RunGraph();
    void StopGraph();
    // 0 when the position changed, 1 when the graph cannot seek.
    int SeekTo(int64_t position);
    bool AtEndOfStream() const { return m_endOfStream; }
    int64_t SampleStart() const { return m_sampleStart; }
    int64_t SampleEnd() const { return m_sampleEnd; }

private:
    CDShowGraph* m_graph = nullptr;
    std::atomic<State> m_state{Stopped};
    std::atomic<bool> m_endOfStream{false};
    std::atomic<bool> m_flushing{false};
    bool m_connected = false;

    int m_width = 0;
    int m_height = 0;
    double m_fps = 0.0;
    uint32_t m_avgFrameTime = 0;
    int m_interlace = 0;

    std::unique_ptr<uint8_t[]> m_buffers[3];
    CTripleBufLock m_lock;
    std::atomic<int64_t> m_sampleStart{0};
    std::atomic<int64_t> m_sampleEnd{0};

    platform::Event m_evtDoneWithSample;
    platform::Event m_evtNewSampleReady;
};

// The decoding graph: a file's video stream decoded on a streaming thread of its own and
// pushed, as 32-bit bottom-up frames, into the grabber. It runs without a clock.
class CDShowGraph {
public:
    CDShowGraph();
    ~CDShowGraph();
    CDShowGraph(const CDShowGraph&) = delete;
    CDShowGraph& operator=(const CDShowGraph&) = delete;

    // Builds the graph for the file around the grabber; false when the file cannot be read
    // or its video cannot be delivered to the grabber. The graph scales the frames to the
    // size delivered for the requested one (see PLDeliveredSize), as a resizer in it would.
    bool RenderFile(const QString& path, CDShowGrabber* grabber, int requestedWidth = 0, int requestedHeight = 0);
    bool HasAudio() const { return m_reader.HasAudio(); }
    // The size of the file's own pictures.
    int SourceWidth() const { return m_reader.Width(); }
    int SourceHeight() const { return m_reader.Height(); }

    // Seeking units: frames when the file states its frame count, else 100 ns units.
    bool SetTimeFormatFrames();
    bool UsesFrames() const { return m_frames; }
    // Length in the current unit.
    int64_t GetDuration() const;
    bool CanSeekAbsolute() const { return true; }
    // Only while paused or stopped; the next run delivers the sample at the position.
    bool SetPosition(int64_t position);

    void Run();
    void Pause();
    void Stop();

private:
    enum class Mode { Stopped, Paused, Running, Quit };
    // Pauses or stops (mode) the grabber and the streaming thread; returns once the thread is parked.
    void Park(Mode mode);
    void StreamingThread();
    bool Deliver();

    CFfVideoReader m_reader;
    CDShowGrabber* m_grabber = nullptr;
    bool m_frames = false;
    int64_t m_frameTime = 0; // 100 ns
    int m_width = 0;         // of the frames delivered
    int m_height = 0;

    std::mutex m_cs;
    std::condition_variable m_cond;
    Mode m_mode = Mode::Stopped;
    bool m_parked = true;
    bool m_ended = false;
    int64_t m_pendingSeek = -1; // frame index
    std::thread m_thread;
};

class PLDxVidDecoder : public PLVidDecoder {
public:
    PLDxVidDecoder();
    ~PLDxVidDecoder() override;

    void Open(PLDataSource& src) override;
    void Close() override;

    const uint8_t* GetFrameAtTime(double seconds, int* stride) override;
    const uint8_t* GetFrame(int index, int* stride) override;
    double GetFrameRate() override { return m_fps; }
    double GetDuration() override { return m_duration; }
    int HasAudio() override { return m_hasSound ? 1 : 0; }
    int GetFrameCount() override { return int(m_frameCount); }
    // The graph gives no aspect information.
    void GetAspectRatio(int* x, int* y) override;

    bool UsesFrameFormat() const { return m_frameFormat; }
    int GetSeekCount() const { return m_seeks; }
    int GetStepCount() const { return m_steps; }

private:
    const uint8_t* FrontBuffer(int* stride);
    bool Step();
    bool Seek(int64_t position);

    std::unique_ptr<CDShowGraph> m_graph;
    std::unique_ptr<CDShowGrabber> m_grabber;
    double m_fps = 0.0;
    double m_duration = 0.0;
    uint32_t m_avgFrameTime = 0;
    bool m_frameFormat = false;
    bool m_running = false; // the graph runs and delivers frames
    uint32_t m_current = 0;
    uint32_t m_frameCount = 0;
    bool m_hasSound = false;
    int m_seeks = 0;
    int m_steps = 0;
};
