#pragma once
// Owners of the FFmpeg contexts and the safe opening of media files named by documents:
// the "file" protocol only and a fixed list of media demuxers.

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

struct FfFormatCloser {
    void operator()(AVFormatContext* p) const;
};
struct FfCodecCloser {
    void operator()(AVCodecContext* p) const;
};
struct FfFrameCloser {
    void operator()(AVFrame* p) const;
};
struct FfPacketCloser {
    void operator()(AVPacket* p) const;
};
struct FfSwsCloser {
    void operator()(SwsContext* p) const;
};

using FfFormatPtr = std::unique_ptr<AVFormatContext, FfFormatCloser>;
using FfCodecPtr = std::unique_ptr<AVCodecContext, FfCodecCloser>;
using FfFramePtr = std::unique_ptr<AVFrame, FfFrameCloser>;
using FfPacketPtr = std::unique_ptr<AVPacket, FfPacketCloser>;
using FfSwsPtr = std::unique_ptr<SwsContext, FfSwsCloser>;

FfFramePtr FfMakeFrame();
FfPacketPtr FfMakePacket();

// Demuxers a media file may be read with (no playlists, no nested or network opens).
const char* FfMediaDemuxers();

// Opens a local regular file (anything else is refused without blocking) and reads its
// stream facts, with the given demuxers (null: FfMediaDemuxers()); null with a short reason
// on failure.
FfFormatPtr FfOpenMediaFile(const QString& path, std::string* error = nullptr, const char* demuxers = nullptr);

// FFmpeg's text for an error code.
std::string FfErrorText(int code);

// Sends FFmpeg's messages through one callback of ours instead of the terminal: its errors are
// kept per thread for the error texts of the caller (FfTakeLastError), and every message goes
// to the logging category "quillary.ffmpeg", whose debug output is off unless enabled (for
// example QT_LOGGING_RULES="quillary.ffmpeg.debug=true"). Installed once; every opener calls it.
void FfInstallLog();
// The last error FFmpeg reported on this thread since the last call; empty when none.
std::string FfTakeLastError();

// Threads each decoder may use: the decoders that run at once (the three slots of a slide, a
// preview and the thumbnail worker) share the machine's cores without oversubscribing it.
int FfDecoderThreads();
// The same, bounded by what the decoder may hold: every thread decodes a picture of its own
// beside the pictures the stream refers to, so big pictures get fewer threads (at least one).
int FfDecoderThreads(int64_t pictureCost, int64_t budget);

// Largest picture (pixels) that opening a file decodes to learn its stream facts; streams of
// bigger pictures are measured from their headers alone.
constexpr int64_t kFfProbePixels = int64_t(4096) * 2304;

// What the decoders' pictures may hold at once. Install() puts a counting allocator on a codec
// context before it is opened: a picture that would take the pictures held (by the decoders and
// by whoever keeps their frames) past the limit is refused, and the decoder reports an error
// for it. A picture counts its buffers and half as much again for the codec's own tables of it.
class CFfPictureBudget {
public:
    struct State;

    // The limit for the video of a file of fileBytes: a base every file gets, and more for
    // bigger files (a long film of big pictures keeps more of them in flight than a clip).
    static int64_t LimitForFile(int64_t fileBytes);
    // Bytes a picture of the format and size counts (0 for an unknown format).
    static int64_t PictureCost(int format, int width, int height);

    // The budget of the file the context reads (opened with FfOpenMediaFile), shared by every
    // decoder of the process that reads the same file (device, inode and size) while one of
    // them, or a frame one of them made, lives: a file shown in several windows at once holds
    // no more than its limit. A context reading anything else gets a budget of its own.
    static std::unique_ptr<CFfPictureBudget> ForFile(const AVFormatContext* fmt);

    // A budget of its own, shared with no other decoder.
    explicit CFfPictureBudget(int64_t limit);
    ~CFfPictureBudget();
    CFfPictureBudget(const CFfPictureBudget&) = delete;
    CFfPictureBudget& operator=(const CFfPictureBudget&) = delete;

    // The context must be freed before the budget; frames it made may outlive both.
    void Install(AVCodecContext* codec);
    int64_t Limit() const;
    int64_t Held() const;
    // The most held at once, and the pictures refused, so far.
    int64_t Peak() const;
    int Refused() const;
    // Whether both count against one limit.
    bool SharedWith(const CFfPictureBudget& other) const { return m_state == other.m_state; }
    // A decoder's turn to start: while it lasts, no other decoder of the file starts.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&&) noexcept = default;
        Turn& operator=(Turn&& other) noexcept;
        ~Turn();
        explicit operator bool() const { return m_state != nullptr; }

    private:
        friend class CFfPictureBudget;
        explicit Turn(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        void End();
        std::shared_ptr<State> m_state;
    };
    // Waits, at most `patience`, until no other decoder of the file is starting and the others
    // leave room to start on pictures of the cost (a few of them; all of the limit for
    // pictures that big): decoders of one file opened at once take turns instead of refusing
    // each other's pictures. The turn is to be kept until the decoder's first picture is
    // made; an empty one when the room did not come (the others keep what they hold).
    Turn AwaitTurn(int64_t pictureCost, std::chrono::milliseconds patience) const;
    // Decoders waiting for their turn now.
    int Waiting() const;

private:
    explicit CFfPictureBudget(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};
