#pragma once
// Sound of a media file decoded by FFmpeg into interleaved PCM (8-bit unsigned or 16-bit
// signed) at a chosen rate and channel count. Files open through the "file" protocol only,
// with a fixed list of media demuxers. Bad files fail to open or end early; nothing throws.

#include "media/FFmpegSupport.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct SwrContext;
struct AVFrame;
struct AVPacket;

class CFfAudioReader {
public:
    struct Info {
        bool hasAudio = false;
        bool hasOtherStreams = false; // streams of other kinds (video, subtitles)
        int rate = 0;                 // the file's sample rate
        int channels = 0;             // the file's channels (more than 2 are mixed to 2)
        int bits = 0;                 // 8 for unsigned 8-bit files, else 16
        int64_t frames = 0;           // length in frames at the file's rate
    };

    CFfAudioReader();
    ~CFfAudioReader();
    CFfAudioReader(const CFfAudioReader&) = delete;
    CFfAudioReader& operator=(const CFfAudioReader&) = delete;

    // Opens the file and its first sound stream; false for unreadable files. A file
    // without sound opens the container only: Info() tells what it holds, IsOpen() is false.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const;
    const Info& GetInfo() const { return m_info; }

    // Output format of Read (the file's after Open). Resets the decoding position to the
    // current output frame.
    void SetOutput(int rate, int channels, int bits);
    int OutRate() const { return m_outRate; }
    int OutChannels() const { return m_outChannels; }
    int OutBits() const { return m_outBits; }

    // Copies up to `frames` output frames to dst; the frames delivered, 0 at the end.
    int Read(uint8_t* dst, int frames);
    // Positions at an output frame (decodes forward from a seek point); false on failure.
    bool Seek(int64_t frame);
    // Output frame that the next Read delivers first.
    int64_t Position() const { return m_outPos; }

private:
    struct CodecCloser { void operator()(AVCodecContext* p) const; };
    struct SwrCloser { void operator()(SwrContext* p) const; };
    struct FrameCloser { void operator()(AVFrame* p) const; };
    struct PacketCloser { void operator()(AVPacket* p) const; };

    bool OpenDecoder();
    int64_t MostFrames() const;
    bool FitsBitRate(int64_t frames) const;
    int64_t MeasureFrames();
    bool DecodeMore();
    bool Convert(AVFrame* frame);
    bool MakeResampler(const AVFrame* frame);

    FfFormatPtr m_fmt;
    std::unique_ptr<AVCodecContext, CodecCloser> m_codec;
    std::unique_ptr<SwrContext, SwrCloser> m_swr;
    std::unique_ptr<AVFrame, FrameCloser> m_frame;
    std::unique_ptr<AVPacket, PacketCloser> m_packet;
    int m_stream = -1;
    Info m_info;
    int m_outRate = 0;
    int m_outChannels = 0;
    int m_outBits = 16;
    // Resampler input as configured.
    int m_swrInRate = 0;
    int m_swrInFormat = -1;
    int m_swrInChannels = 0;

    std::vector<uint8_t> m_pending; // converted frames not yet read
    size_t m_pendingStart = 0;      // bytes of m_pending already delivered
    int64_t m_outPos = 0;           // output frame of the next Read
    int64_t m_skip = 0;             // output frames still to drop after a seek
    bool m_needTimestamp = false;   // the next decoded frame fixes the decode position
    int64_t m_seekTarget = 0;
    bool m_eof = false;
    bool m_flushed = false;
    int m_errors = 0;
};
