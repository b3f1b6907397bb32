#include "media/FfVideoReader.h"

#include "media/PLBitmap.h"
#include "media/VidDecoder.h"
#include "media/VidInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <malloc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Broken packets in a row after which the stream counts as ended.
constexpr int kMaxDecodeErrors = 64;
// Late-landing seeks are retried this many times, each further back.
constexpr int kSeekAttempts = 5;
// Files up to this size are read through on opening when they state no frame count.
constexpr int64_t kMaxCountedBytes = int64_t(2) << 30;
// How long a decoder waits for the file's other decoders to leave it room (a thumbnail or a
// check of the file, opened at the same time, is done well within it).
constexpr std::chrono::milliseconds kRoomPatience{2000};

bool IsMpegDemuxer(const AVInputFormat* f)
{
    return f && (std::strcmp(f->name, "mpeg") == 0 || std::strcmp(f->name, "mpegts") == 0 ||
                 std::strcmp(f->name, "mpegvideo") == 0);
}

} // namespace

CFfVideoReader::~CFfVideoReader() { Close(); }

void CFfVideoReader::Close()
{
    // The decoder of pictures bigger than 4K leaves tens of MB of its tables to the free lists
    // of the threads it ran on; they go back to the system with it.
    const bool big = m_codec && int64_t(m_width) * m_height > kFfProbePixels;
    m_sws.reset();
    m_rgb.reset();
    m_codec.reset();
    m_budget.reset();
    m_fmt.reset();
    m_frame.reset();
    m_work.reset();
    m_prev.reset();
    m_packet.reset();
    m_stream = -1;
    m_width = m_height = 0;
    m_fps = m_duration = 0.0;
    m_statedFrames = m_countedFrames = 0;
    m_hasAudio = m_mpegFamily = false;
    m_timeBase = 0.0;
    m_startTs = 0;
    m_index = -1;
    m_flushSent = m_ended = m_hasPending = false;
    m_halfSize = false;
    m_firstPacket.clear();
    if (big)
        malloc_trim(0);
}

void CFfVideoReader::SetRequestedSize(int width, int height)
{
    m_requestedWidth = width;
    m_requestedHeight = height;
}

CFfVideoReader::OpenResult CFfVideoReader::Open(const QString& path)
{
    Close();
    m_fmt = FfOpenMediaFile(path);
    if (!m_fmt)
        return OpenResult::CannotOpen;
    AVFormatContext* fmt = m_fmt.get();
    m_mpegFamily = IsMpegDemuxer(fmt->iformat);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && st->codecpar->sample_rate > 0 && st->duration != 0)
            m_hasAudio = true;
    }
    if (fmt->duration > 0)
        m_duration = double(fmt->duration) / AV_TIME_BASE;
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0 || (fmt->streams[stream]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return OpenResult::NoVideo;
    // No other decoder of the file starts before this one has its first picture.
    CFfPictureBudget::Turn turn;
    if (!OpenDecoder(stream, &turn))
        return OpenResult::NoFrames;
    if (m_statedFrames == 0)
        CountFrames(path);

    // The first frame fixes where index 0 starts.
    if (!DecodeOne(m_work.get())) {
        m_codec.reset();
        return OpenResult::NoFrames;
    }
    m_startTs = TimestampOf(m_work.get());
    if (m_startTs == AV_NOPTS_VALUE)
        m_startTs = 0;
    av_frame_unref(m_frame.get());
    av_frame_move_ref(m_frame.get(), m_work.get());
    m_index = 0;
    return OpenResult::Ok;
}

bool CFfVideoReader::OpenDecoder(int stream, CFfPictureBudget::Turn* turn)
{
    AVStream* st = m_fmt->streams[stream];
    const AVCodecParameters* par = st->codecpar;
    const AVCodec* dec = avcodec_find_decoder(par->codec_id);
    if (!dec || par->width <= 0 || par->height <= 0)
        return false;
    try {
        PLCheckPictureSize(par->width, par->height);
    } catch (const PLTextException&) {
        return false;
    }
    // Made first, so that it outlives the context that borrows it on every way out.
    std::unique_ptr<CFfPictureBudget> budget = CFfPictureBudget::ForFile(m_fmt.get());
    FfCodecPtr codec(avcodec_alloc_context3(dec));
    if (!codec || avcodec_parameters_to_context(codec.get(), par) < 0)
        return false;
    m_halfSize = m_requestedWidth >= 1 && m_requestedWidth <= par->width / 2 && m_requestedHeight >= 1
        && m_requestedHeight <= par->height / 2;
    // MPEG-1 and MPEG-2 decode at reduced size themselves (other video is scaled down): at
    // half size for a small request, and pictures bigger than any frame delivered as far
    // down as still holds that frame.
    int shift = 0;
    if (par->codec_id == AV_CODEC_ID_MPEG1VIDEO || par->codec_id == AV_CODEC_ID_MPEG2VIDEO) {
        int dw = 0, dh = 0;
        PLDeliveredSize(par->width, par->height, 0, 0, &dw, &dh);
        while (shift < dec->max_lowres && AV_CEIL_RSHIFT(par->width, shift + 1) >= dw
               && AV_CEIL_RSHIFT(par->height, shift + 1) >= dh)
            ++shift;
        if (m_halfSize && dec->max_lowres >= 1)
            shift = std::max(shift, 1);
        codec->lowres = shift;
    }
    // The pictures in flight are bounded by what the file can justify; streams too big for
    // the probe state no format, and are counted as the common 8-bit 4:2:0.
    const int format = par->format >= 0 ? par->format : AV_PIX_FMT_YUV420P;
    const int64_t cost = CFfPictureBudget::PictureCost(format, AV_CEIL_RSHIFT(par->width, shift),
                                                       AV_CEIL_RSHIFT(par->height, shift));
    if (cost <= 0 || cost > budget->Limit() || !(*turn = budget->AwaitTurn(cost, kRoomPatience)))
        return false;
    budget->Install(codec.get());
    // Threads from the room the file's other decoders leave.
    codec->thread_count = FfDecoderThreads(cost, budget->Limit() - budget->Held());
    if (avcodec_open2(codec.get(), dec, nullptr) < 0)
        return false;
    m_budget = std::move(budget);
    m_codec = std::move(codec);
    m_stream = stream;
    m_width = par->width;
    m_height = par->height;
    AVRational rate = st->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = st->r_frame_rate;
    m_fps = (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 25.0;
    m_timeBase = av_q2d(st->time_base);
    m_statedFrames = st->nb_frames > 0 ? st->nb_frames : 0;
    if (m_duration <= 0.0 && st->duration > 0)
        m_duration = double(st->duration) * m_timeBase;
    m_frame = FfMakeFrame();
    m_work = FfMakeFrame();
    m_prev = FfMakeFrame();
    m_packet = FfMakePacket();
    return true;
}

void CFfVideoReader::CountFrames(const QString& path)
{
    // A file measured before (and unchanged since) keeps its count in the facts cache.
    if (const auto known = GetVidInfoCache().Find(path); known && known->m_frameCount > 0) {
        m_countedFrames = known->m_frameCount;
        return;
    }
    // Streams without a frame index (program streams) are counted by their packets, one a
    // frame after parsing, unless the file is too big to read through when opening.
    if (m_fmt->pb && avio_size(m_fmt->pb) > kMaxCountedBytes)
        return;
    int64_t frames = 0;
    while (av_read_frame(m_fmt.get(), m_packet.get()) >= 0) {
        if (m_packet->stream_index == m_stream) {
            ++frames;
            if (m_firstPacket.empty() && m_packet->size > 0)
                m_firstPacket.assign(m_packet->data, m_packet->data + m_packet->size);
        }
        av_packet_unref(m_packet.get());
    }
    m_countedFrames = frames;
    SeekToSeconds(0.0);
    if (frames <= 0)
        return;
    // The file's facts, as the video back ends report them.
    auto info = std::make_shared<PLVidInfo>();
    info->SetBmpInfo(m_width, m_height, 32, {}, false, false);
    info->m_frameCount = FrameCount();
    info->m_duration = m_fps > 0.0 ? info->m_frameCount / m_fps : 0.0;
    info->m_hasSound = m_hasAudio ? 1 : 0;
    GetVidInfoCache().Insert(path, std::move(info));
}

int CFfVideoReader::FrameCount() const
{
    if (!m_codec)
        return 0;
    if (m_statedFrames > 0)
        return int(std::min<int64_t>(m_statedFrames, INT32_MAX));
    if (m_countedFrames > 0)
        return int(std::min<int64_t>(m_countedFrames, INT32_MAX));
    const double frames = std::floor(m_duration * m_fps + 0.5);
    return frames > 0 ? int(std::min(frames, double(INT32_MAX))) : 1;
}

int CFfVideoReader::DecoderThreads() const
{
    return m_codec ? m_codec->thread_count : 0;
}

int CFfVideoReader::DecodedWidth() const
{
    return m_frame && m_index >= 0 ? m_frame->width : 0;
}

int CFfVideoReader::DecodedHeight() const
{
    return m_frame && m_index >= 0 ? m_frame->height : 0;
}

bool CFfVideoReader::IsMpeg2() const
{
    return m_codec && m_codec->codec_id == AV_CODEC_ID_MPEG2VIDEO;
}

bool CFfVideoReader::IsMpeg1() const
{
    return m_codec && m_codec->codec_id == AV_CODEC_ID_MPEG1VIDEO;
}

int64_t CFfVideoReader::TimestampOf(const AVFrame* f) const
{
    return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
}

int CFfVideoReader::IndexOf(const AVFrame* f, int previous) const
{
    // Frames without their own time stamp follow the previous one: the decoder's guess for
    // them (from decoding times) repeats earlier times in program streams.
    int64_t ts = f->pts;
    if (ts == AV_NOPTS_VALUE) {
        if (previous >= 0)
            return previous + 1;
        ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            return 0;
    }
    return int(std::llround(double(ts - m_startTs) * m_timeBase * m_fps));
}

int64_t CFfVideoReader::FrameStart100ns() const
{
    if (m_index < 0 || m_fps <= 0.0)
        return 0;
    return int64_t(std::llround(m_index * 1e7 / m_fps));
}

bool CFfVideoReader::DecodeOne(AVFrame* out)
{
    int errors = 0;
    while (true) {
        const int r = avcodec_receive_frame(m_codec.get(), out);
        if (r == 0)
            return true;
        if (r == AVERROR_EOF) {
            m_ended = true;
            return false;
        }
        if (r != AVERROR(EAGAIN) && ++errors > kMaxDecodeErrors)
            return false;
        if (m_flushSent) {
            m_ended = true;
            return false;
        }
        const int rd = av_read_frame(m_fmt.get(), m_packet.get());
        if (rd < 0) {
            // End of file (or an unreadable tail): drain the decoder.
            avcodec_send_packet(m_codec.get(), nullptr);
            m_flushSent = true;
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            if (m_firstPacket.empty() && m_packet->size > 0)
                m_firstPacket.assign(m_packet->data, m_packet->data + m_packet->size);
            const int s = avcodec_send_packet(m_codec.get(), m_packet.get());
            if (s < 0 && s != AVERROR(EAGAIN) && ++errors > kMaxDecodeErrors) {
                av_packet_unref(m_packet.get());
                return false;
            }
        }
        av_packet_unref(m_packet.get());
    }
}

bool CFfVideoReader::SeekToSeconds(double seconds)
{
    AVFormatContext* fmt = m_fmt.get();
    int r;
    if (seconds <= 0.0 && m_mpegFamily) {
        // Program streams land late on time seeks, so the start is found by position.
        r = av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE);
    } else {
        const int64_t ts = m_startTs + int64_t(std::floor(std::max(seconds, 0.0) / m_timeBase));
        r = av_seek_frame(fmt, m_stream, ts, AVSEEK_FLAG_BACKWARD);
        if (r < 0)
            r = avformat_seek_file(fmt, m_stream, INT64_MIN, ts, ts, 0);
    }
    avcodec_flush_buffers(m_codec.get());
    m_hasPending = false;
    m_flushSent = false;
    m_ended = false;
    return r >= 0;
}

bool CFfVideoReader::SeekToIndex(int n)
{
    if (!m_codec || n < 0)
        return false;
    double backoff = m_mpegFamily ? 1.0 : 0.0;
    for (int attempt = 0; attempt < kSeekAttempts; ++attempt) {
        const double t = n / m_fps - backoff;
        m_index = -1;
        if (!SeekToSeconds(t) && t > 0.0)
            SeekToSeconds(0.0);
        bool first = true;
        bool havePrev = false;
        bool late = false;
        int last = -1;
        while (DecodeOne(m_work.get())) {
            const int idx = IndexOf(m_work.get(), last);
            last = idx;
            if (first && idx > n && t > 0.0) {
                late = true;
                break;
            }
            first = false;
            if (idx >= n) {
                if (idx > n && havePrev) {
                    av_frame_unref(m_frame.get());
                    av_frame_move_ref(m_frame.get(), m_prev.get());
                    m_index = n;
                    m_hasPending = true; // the frame after the gap, for the next step
                    return true;
                }
                av_frame_unref(m_frame.get());
                av_frame_move_ref(m_frame.get(), m_work.get());
                m_index = idx;
                return true;
            }
            av_frame_unref(m_prev.get());
            av_frame_move_ref(m_prev.get(), m_work.get());
            havePrev = true;
        }
        av_frame_unref(m_prev.get());
        if (!late)
            return false;
        backoff += 1.0 + attempt;
    }
    return false;
}

bool CFfVideoReader::Next()
{
    if (!m_codec)
        return false;
    if (m_index < 0)
        return SeekToIndex(0);
    if (m_hasPending)
        m_hasPending = false;
    else if (m_ended || !DecodeOne(m_work.get()))
        return false;
    const int idx = IndexOf(m_work.get(), m_index);
    av_frame_unref(m_frame.get());
    av_frame_move_ref(m_frame.get(), m_work.get());
    m_index = idx > m_index ? idx : m_index + 1;
    return true;
}

SwsContext* CFfVideoReader::Scaler(int dw, int dh)
{
    const AVFrame* f = m_frame.get();
    if (!f || m_index < 0 || !f->data[0] || f->width <= 0 || f->height <= 0 || dw <= 0 || dh <= 0)
        return nullptr;
    m_sws.reset(sws_getCachedContext(m_sws.release(), f->width, f->height, AVPixelFormat(f->format), dw, dh,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    return m_sws.get();
}

bool CFfVideoReader::ConvertDirect(uint8_t* lowestRow, int stride, int dw, int dh)
{
    const AVFrame* f = m_frame.get();
    SwsContext* sws = lowestRow && std::abs(stride) >= dw * 4 ? Scaler(dw, dh) : nullptr;
    const AVPixFmtDescriptor* desc = f ? av_pix_fmt_desc_get(AVPixelFormat(f->format)) : nullptr;
    if (!sws || !desc)
        return false;
    // Unscaled, the scaler may write two rows at once, each past its end into the other.
    if (dw == f->width && dh == f->height)
        return Convert(lowestRow, stride, dw, dh);
    const uint8_t* planes[4] = {f->data[0], f->data[1], f->data[2], f->data[3]};
    int strides[4] = {f->linesize[0], f->linesize[1], f->linesize[2], f->linesize[3]};
    if (stride < 0) {
        // Rows stored bottom-up are written in memory order too: from the picture read upside
        // down (a palette is no picture plane, and is not turned).
        const int count = std::min(av_pix_fmt_count_planes(AVPixelFormat(f->format)), 4);
        for (int i = 0; i < count; ++i) {
            const int rows = (i == 1 || i == 2) ? AV_CEIL_RSHIFT(f->height, desc->log2_chroma_h) : f->height;
            planes[i] += ptrdiff_t(rows - 1) * strides[i];
            strides[i] = -strides[i];
        }
    }
    uint8_t* dst[4] = {lowestRow, nullptr, nullptr, nullptr};
    const int dstStrides[4] = {std::abs(stride), 0, 0, 0};
    return sws_scale(sws, planes, strides, 0, f->height, dst, dstStrides) == dh;
}

bool CFfVideoReader::ConvertToOwnFrame(int dw, int dh, const uint8_t** rows, int* stride)
{
    const AVFrame* f = m_frame.get();
    SwsContext* sws = Scaler(dw, dh);
    if (!sws)
        return false;
    // The scaler writes whole vectors past the end of a row, so it fills a frame of FFmpeg's
    // own (padded and aligned).
    AVFrame* rgb = m_rgb.get();
    if (!rgb || rgb->width != dw || rgb->height != dh) {
        m_rgb = FfMakeFrame();
        rgb = m_rgb.get();
        rgb->format = AV_PIX_FMT_BGRA;
        rgb->width = dw;
        rgb->height = dh;
        if (av_frame_get_buffer(rgb, 0) < 0) {
            m_rgb.reset();
            return false;
        }
    }
    if (sws_scale(sws, f->data, f->linesize, 0, f->height, rgb->data, rgb->linesize) != dh)
        return false;
    *rows = rgb->data[0];
    *stride = rgb->linesize[0];
    return true;
}

bool CFfVideoReader::Convert(uint8_t* lowestRow, int stride, int dw, int dh)
{
    const uint8_t* rows = nullptr;
    int rowStride = 0;
    if (!lowestRow || std::abs(stride) < dw * 4 || !ConvertToOwnFrame(dw, dh, &rows, &rowStride))
        return false;
    // The rows are copied into the caller's memory from there.
    const size_t rowBytes = size_t(dw) * 4;
    for (int y = 0; y < dh; ++y) {
        const int stored = stride < 0 ? dh - 1 - y : y;
        std::memcpy(lowestRow + ptrdiff_t(stored) * std::abs(stride), rows + ptrdiff_t(y) * rowStride, rowBytes);
    }
    return true;
}
