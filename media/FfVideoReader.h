#pragma once
// The video stream of a media file decoded by FFmpeg, frame by frame and by frame index, and
// converted to 32-bit BGRA. The common layer under the video back ends. Frame indices come
// from the frames' time stamps at the stream's frame rate, counted from the first frame.

#include "media/FFmpegSupport.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct CFfVideoProbe;

class CFfVideoReader {
public:
    enum class OpenResult { Ok, CannotOpen, NoVideo, NoFrames };

    // What the process's readers did so far: files opened, and first frames decoded on opening
    // (the costly part of opening a video of big pictures).
    struct Counts {
        std::atomic<int64_t> opens{0};
        std::atomic<int64_t> firstFrames{0};
    };
    static Counts& ProcessCounts();
    // Lets go of every probed file's facts and first frame (the next open of each probes again).
    static void ForgetProbes();

    CFfVideoReader() = default;
    ~CFfVideoReader();
    CFfVideoReader(const CFfVideoReader&) = delete;
    CFfVideoReader& operator=(const CFfVideoReader&) = delete;

    // Opens the file and decodes its first frame, after the file's other decoders in the
    // process have started theirs and left room (it waits at most two seconds for that, and
    // gives NoFrames when the room does not come). Without a video stream the file stays open
    // for its facts (NoVideo); a video stream of which no frame decodes gives NoFrames.
    // Streams that state no frame count are counted once per file: the count is kept with the
    // file's facts in the video-information cache.
    // Pictures bigger than kFfProbePixels are probed once per file: what the first open
    // learned (facts and the first frame, kept at the largest size delivered) serves every
    // later open of the unchanged file, and the decoder itself is made only when a frame
    // after the first is asked for. Their readers let go of the decoder after the first frame,
    // so that one window holding the file leaves the others room to decode it.
    OpenResult Open(const QString& path);
    // A wanted output size for the next Open (0: no wish). When it fits in half the picture's
    // width and height, the reader works at half size: MPEG-1 and MPEG-2 video is decoded at
    // reduced size, other video is decoded whole (callers convert to the half size). MPEG-1
    // and MPEG-2 pictures bigger than any frame delivered (kMaxFramePixels) are decoded
    // reduced whatever is wanted. What the decoder holds is bounded by the file's
    // CFfPictureBudget, which the process's other decoders of the file share.
    void SetRequestedSize(int width, int height);
    bool IsHalfSize() const { return m_halfSize; }
    void Close();
    bool HasVideo() const { return m_codec != nullptr || m_probe != nullptr; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    double FrameRate() const { return m_fps; }
    // Seconds of the container (0 when unknown).
    double Duration() const { return m_duration; }
    // Frames the container states, 0 when it states none.
    int64_t StatedFrames() const { return m_statedFrames; }
    // Stated frames, else the frames counted on opening, else duration x rate.
    int FrameCount() const;
    bool HasAudio() const { return m_hasAudio; }
    // Size of the frames the decoder delivers (half the picture's at half size; a probed
    // file's first frame at the size it is kept at).
    int DecodedWidth() const;
    int DecodedHeight() const;
    bool IsMpeg2() const;
    bool IsMpeg1() const;
    // Bytes of the first video packet (MPEG sequence headers live there).
    const std::vector<uint8_t>& FirstPacket() const { return m_firstPacket; }
    // What the pictures of the file's decoders may hold (null when no video is open), and
    // this decoder's threads.
    const CFfPictureBudget* PictureBudget() const { return m_budget.get(); }
    int DecoderThreads() const;

    // Decodes frame n, or the last frame before n where the stream skips it. False past the end.
    bool SeekToIndex(int n);
    // Decodes the next frame; false at the end or on a broken stream.
    bool Next();
    // Index of the frame held, -1 when none.
    int Index() const { return m_index; }
    // Start of the held frame (its index over the rate), in 100 ns units.
    int64_t FrameStart100ns() const;

    // Converts the held frame to BGRA (alpha 255) at dw x dh; a negative stride with dst at
    // the lowest-addressed row stores the rows bottom-up. False when no frame is held.
    bool Convert(uint8_t* lowestRow, int stride, int dw, int dh);
    // Bytes past its highest-addressed row that memory for ConvertDirect must have.
    static constexpr size_t kConvertSlack = 256;
    // The same as Convert, straight into memory that has kConvertSlack bytes to spare after
    // its rows: a scaled conversion writes the rows in memory order, each a little past its
    // end (an unscaled one goes through the reader's own frame, as Convert does).
    bool ConvertDirect(uint8_t* lowestRow, int stride, int dw, int dh);

private:
    // The scaler from the held frame to BGRA at dw x dh; null when no frame is held.
    SwsContext* Scaler(int dw, int dh);
    // Converts into a frame of the reader's own (rows top-down, *stride apart), valid until
    // the next conversion or Close.
    bool ConvertToOwnFrame(int dw, int dh, const uint8_t** rows, int* stride);
    bool OpenDecoder(int stream, CFfPictureBudget::Turn* turn);
    bool DecodeOne(AVFrame* out);
    bool SeekToSeconds(double seconds);
    int64_t TimestampOf(const AVFrame* f) const;
    int IndexOf(const AVFrame* f, int previous) const;
    void CountFrames(const QString& path);
    // Takes the facts and first frame of the probe; no file is opened.
    void TakeProbe(std::shared_ptr<const CFfVideoProbe> probe);
    // Keeps what was learned of a big picture's file and lets go of the decoder.
    void KeepProbe(const QString& path);
    // Makes the decoder of a probed file (the file opened again); false when it cannot.
    bool Reopen(CFfPictureBudget::Turn* turn);
    // Holds the probe's first frame as frame 0; false when it cannot.
    bool ShowProbedFrame();

    FfFormatPtr m_fmt;
    std::unique_ptr<CFfPictureBudget> m_budget; // outlives the codec that borrows it
    FfCodecPtr m_codec;
    FfFramePtr m_frame; // held frame
    FfFramePtr m_work;
    FfFramePtr m_prev;
    FfFramePtr m_rgb; // the converted frame, in memory laid out by FFmpeg
    FfPacketPtr m_packet;
    FfSwsPtr m_sws;
    int m_stream = -1;
    int m_width = 0;
    int m_height = 0;
    double m_fps = 0.0;
    double m_duration = 0.0;
    int64_t m_statedFrames = 0;
    int64_t m_countedFrames = 0;
    bool m_hasAudio = false;
    bool m_mpegFamily = false;
    double m_timeBase = 0.0;
    int64_t m_startTs = 0;
    int m_index = -1;
    bool m_flushSent = false;
    bool m_ended = false;
    bool m_hasPending = false; // m_work holds a decoded frame not yet handed out
    int m_requestedWidth = 0;
    int m_requestedHeight = 0;
    bool m_halfSize = false;
    std::vector<uint8_t> m_firstPacket;
    QString m_path;
    std::shared_ptr<const CFfVideoProbe> m_probe; // what the file's first open learned
    bool m_fromProbe = false;                     // the held frame is the probe's
    int m_codecId = 0;
};
