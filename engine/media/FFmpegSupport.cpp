/*
 * Wraps FFmpeg objects in owning pointers and opens local media files for reading. The closers
 * free what the pointers hold, the two makers throw std::bad_alloc instead of returning null, and
 * FfOpenMediaFile reports failure by an empty pointer and an optional text. Opening is limited to
 * the file protocol and the demuxers named by FfMediaDemuxers.
 */
#include "engine/media/FFmpegSupport.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

void FfFormatCloser::operator()(AVFormatContext* p) const { avformat_close_input(&p); }
void FfCodecCloser::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void FfFrameCloser::operator()(AVFrame* p) const { av_frame_free(&p); }
void FfPacketCloser::operator()(AVPacket* p) const { av_packet_free(&p); }
void FfSwsCloser::operator()(SwsContext* p) const { sws_freeContext(p); }

FfFramePtr FfMakeFrame()
{
    FfFramePtr f(av_frame_alloc());
    if (!f)
        throw std::bad_alloc();
    return f;
}

FfPacketPtr FfMakePacket()
{
    FfPacketPtr p(av_packet_alloc());
    if (!p)
        throw std::bad_alloc();
    return p;
}

const char* FfMediaDemuxers()
{
    return "mpeg,mpegts,mpegvideo,mov,avi,m4v,h264,dv,asf,matroska,flv,"
           "mp3,wav,mp2,aac,ac3";
}

std::string FfErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

FfFormatPtr FfOpenMediaFile(const QString& path, std::string* error)
{
    auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return FfFormatPtr();
    };
    if (path.isEmpty())
        return fail("no file name");
    // The "file:" prefix keeps names such as "concat:..." or "x:y" from picking a protocol.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    av_dict_set(&opts, "format_whitelist", FfMediaDemuxers(), 0);
    AVFormatContext* raw = nullptr;
    const int r = avformat_open_input(&raw, url.constData(), nullptr, &opts);
    // FFmpeg takes out the entries it used and leaves the rest here, so the dictionary is freed on
    // success and failure alike.
    av_dict_free(&opts);
    // On failure avformat_open_input leaves raw null, so there is nothing to close.
    if (r < 0)
        return fail(FfErrorText(r));
    FfFormatPtr fmt(raw);
    // Some formats, MPEG streams among them, have no full header; this reads some packets to fill
    // in the stream parameters.
    const int info = avformat_find_stream_info(fmt.get(), nullptr);
    if (info < 0)
        return fail(FfErrorText(info));
    return fmt;
}
