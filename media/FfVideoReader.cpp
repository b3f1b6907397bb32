#include "media/FfVideoReader.h"

#include "media/PLBitmap.h"
#include "media/VidDecoder.h"
#include "media/VidInfo.h"
#include "util/LruCache.h"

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

// What the first open of a file of big pictures learned: the facts the reader reports, and the
// first frame reduced to the largest size delivered, in memory of its own (it counts against
// no decoder's budget).
struct CFfVideoProbe {
    FfFramePtr frame;
    std::vector<uint8_t> firstPacket;
    int stream = -1;
    int width = 0;
    int height = 0;
    int codecId = 0;
    double fps = 0.0;
    double duration = 0.0;
    double timeBase = 0.0;
    int64_t statedFrames = 0;
    int64_t countedFrames = 0;
    int64_t startTs = 0;
    bool hasAudio = false;
    bool mpegFamily = false;
    // The file's budget holds two of its pictures (one held, the next decoded): without that
    // no frame after the first can come.
    bool laterFrames = true;
};

namespace {

// Probes by file key: a file changed on disk (size, times, inode) is probed again. A few
// files only, each first frame being some megabytes.
class CFfProbeCache : public CLruCache<CFfVideoProbe, CFileKey, CFileKeyHash> {
public:
    CFfProbeCache() : CLruCache<CFfVideoProbe, CFileKey, CFileKeyHash>(4) {}

protected:
    std::optional<CFileKey> MakeKey(const QString& path) override { return MakeFileKey(path); }
    ValuePtr Create(const QString&) override { return nullptr; } // made by the readers
};

CFfProbeCache& TheProbes()
{
    static CFfProbeCache probes;
    return probes;
}

// The frame reduced to fit in kMaxFramePixels, in its own pixel format where the scaler can
// write it; null when it cannot be made.
FfFramePtr ReducedCopy(const AVFrame* f)
{
    if (!f || f->width <= 0 || f->height <= 0)
        return nullptr;
    int dw = 0, dh = 0;
    PLDeliveredSize(f->width, f->height, 0, 0, &dw, &dh);
    const AVPixelFormat in = AVPixelFormat(f->format);
    const AVPixelFormat out = sws_isSupportedOutput(in) ? in : AV_PIX_FMT_BGRA;
    FfSwsPtr sws(sws_getContext(f->width, f->height, in, dw, dh, out, SWS_BILINEAR, nullptr, nullptr, nullptr));
    FfFramePtr copy = FfMakeFrame();
    if (!sws || !copy)
        return nullptr;
    copy->format = out;
    copy->width = dw;
    copy->height = dh;
    copy->color_range = f->color_range;
    copy->colorspace = f->colorspace;
    if (av_frame_get_buffer(copy.get(), 0) < 0
        || sws_scale(sws.get(), f->data, f->linesize, 0, f->height, copy->data, copy->linesize) != dh)
        return nullptr;
    return copy;
}

} // namespace

CFfVideoReader::Counts& CFfVideoReader::ProcessCounts()
{
    static Counts counts;
    return counts;
}

void CFfVideoReader::ForgetProbes() { TheProbes().RemoveAll(); }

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
    m_path.clear();
    m_probe.reset();
    m_fromProbe = false;
    m_codecId = 0;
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
    m_path = path;
    if (std::shared_ptr<const CFfVideoProbe> probe = TheProbes().Find(path)) {
        TakeProbe(std::move(probe));
        return OpenResult::Ok;
    }
    m_fmt = FfOpenMediaFile(path);
    if (!m_fmt)
        return OpenResult::CannotOpen;
    ++ProcessCounts().opens;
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
    const bool mpegVideo = m_codecId == AV_CODEC_ID_MPEG1VIDEO || m_codecId == AV_CODEC_ID_MPEG2VIDEO;
    const bool probed = !mpegVideo && int64_t(m_width) * m_height > kFfProbePixels;
    // Another decoder of the file may have probed it while this one waited for its turn.
    if (probed) {
        if (std::shared_ptr<const CFfVideoProbe> probe = TheProbes().Find(path)) {
            Close();
            m_path = path;
            TakeProbe(std::move(probe));
            return OpenResult::Ok;
        }
    }
    if (m_statedFrames == 0)
        CountFrames(path);

    // The first frame fixes where index 0 starts.
    ++ProcessCounts().firstFrames;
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
    if (probed)
        KeepProbe(path);
    return OpenResult::Ok;
}

void CFfVideoReader::KeepProbe(const QString& path)
{
    auto probe = std::make_shared<CFfVideoProbe>();
    probe->frame = ReducedCopy(m_frame.get());
    if (!probe->frame)
        return; // the reader keeps its decoder
    probe->firstPacket = m_firstPacket;
    probe->stream = m_stream;
    probe->width = m_width;
    probe->height = m_height;
    probe->codecId = m_codecId;
    probe->fps = m_fps;
    probe->duration = m_duration;
    probe->timeBase = m_timeBase;
    probe->statedFrames = m_statedFrames;
    probe->countedFrames = m_countedFrames;
    probe->startTs = m_startTs;
    probe->hasAudio = m_hasAudio;
    probe->mpegFamily = m_mpegFamily;
    probe->laterFrames = m_budget
        && 2 * CFfPictureBudget::PictureCost(m_frame->format, m_frame->width, m_frame->height) <= m_budget->Limit();
    TheProbes().Insert(path, probe);
    // The decoder's pictures and tables go; the first frame is the probe's.
    const QString kept = m_path;
    const int64_t counted = m_countedFrames;
    const bool half = m_halfSize;
    Close();
    m_path = kept;
    TakeProbe(std::move(probe));
    m_countedFrames = counted;
    m_halfSize = half;
}

void CFfVideoReader::TakeProbe(std::shared_ptr<const CFfVideoProbe> probe)
{
    m_frame = FfMakeFrame();
    m_work = FfMakeFrame();
    m_prev = FfMakeFrame();
    m_packet = FfMakePacket();
    if (!m_frame || av_frame_ref(m_frame.get(), probe->frame.get()) < 0)
        return;
    m_firstPacket = probe->firstPacket;
    m_stream = probe->stream;
    m_width = probe->width;
    m_height = probe->height;
    m_codecId = probe->codecId;
    m_fps = probe->fps;
    m_duration = probe->duration;
    m_timeBase = probe->timeBase;
    m_statedFrames = probe->statedFrames;
    m_countedFrames = probe->countedFrames;
    m_startTs = probe->startTs;
    m_hasAudio = probe->hasAudio;
    m_mpegFamily = probe->mpegFamily;
    m_halfSize = m_requestedWidth >= 1 && m_requestedWidth <= m_width / 2 && m_requestedHeight >= 1
        && m_requestedHeight <= m_height / 2;
    m_index = 0;
    m_fromProbe = true;
    m_probe = std::move(probe);
}

bool CFfVideoReader::Reopen(CFfPictureBudget::Turn* turn)
{
    const std::shared_ptr<const CFfVideoProbe> probe = m_probe;
    if (!probe)
        return false;
    m_fmt = FfOpenMediaFile(m_path);
    if (!m_fmt)
        return false;
    ++ProcessCounts().opens;
    if (probe->stream < 0 || unsigned(probe->stream) >= m_fmt->nb_streams || !OpenDecoder(probe->stream, turn)) {
        m_codec.reset();
        m_fmt.reset();
        return false;
    }
    m_countedFrames = probe->countedFrames;
    m_startTs = probe->startTs;
    m_index = -1;
    m_hasPending = m_flushSent = m_ended = false;
    return true;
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
    m_codecId = par->codec_id;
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
    if (!HasVideo())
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
    return HasVideo() && m_codecId == AV_CODEC_ID_MPEG2VIDEO;
}

bool CFfVideoReader::IsMpeg1() const
{
    return HasVideo() && m_codecId == AV_CODEC_ID_MPEG1VIDEO;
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
    if (n < 0)
        return false;
    // A probed file shows its first frame without a decoder; later ones need one, which has
    // its turn until its first picture is made.
    if (n == 0 && m_probe && ShowProbedFrame())
        return true;
    if (m_probe && !m_probe->laterFrames)
        return false;
    CFfPictureBudget::Turn turn;
    if (!m_codec && !Reopen(&turn))
        return false;
    m_fromProbe = false;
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

bool CFfVideoReader::ShowProbedFrame()
{
    if (!m_fromProbe || m_index != 0) {
        av_frame_unref(m_frame.get());
        if (av_frame_ref(m_frame.get(), m_probe->frame.get()) < 0)
            return false;
    }
    m_index = 0;
    m_fromProbe = true;
    return true;
}

bool CFfVideoReader::Next()
{
    // After the probe's frame the decoder (made now when there is none) is positioned anew.
    if (m_fromProbe || !m_codec) {
        if (!m_probe)
            return false;
        const int from = m_index;
        if (SeekToIndex(from < 0 ? 0 : from + 1))
            return true;
        // As at the end of the stream, the frame held stays.
        if (from == 0)
            ShowProbedFrame();
        return false;
    }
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
