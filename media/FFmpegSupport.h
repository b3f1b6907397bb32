#pragma once
// Owners of the FFmpeg contexts and the safe opening of media files named by documents:
// the "file" protocol only and a fixed list of media demuxers.

#include <QString>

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
