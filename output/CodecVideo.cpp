// The MPEG-1/MPEG-2 video encoder of the codec library.
#include "output/CodecLib.h"
#include "output/CodecReport.h"
#include "output/FramePool.h"
#include "output/GopPlan.h"

#include "media/FFmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mcodec {

namespace {

struct Size {
    int w, h;
};

Size DiscSize(int vendorType, int pal)
{
    switch (vendorType) {
    case kTypeDvd: return {720, pal ? 576 : 480};
    case kTypeSvcd: return {480, pal ? 576 : 480};
    case kTypeVcd: return {352, pal ? 288 : 240};
    default: return {0, 0};
    }
}

// Pixel aspect (width of a pixel over its height) for an aspect code: display aspects for
// MPEG-2, pixel aspects for MPEG-1.
AVRational SampleAspect(const VideoSettings& s)
{
    const int w = s.width;
    const int h = s.height;
    if (s.mpeg2Syntax) {
        switch (s.aspectCode) {
        case 2: return av_mul_q(AVRational{4, 3}, AVRational{h, w});
        case 3: return av_mul_q(AVRational{16, 9}, AVRational{h, w});
        case 4: return av_mul_q(AVRational{221, 100}, AVRational{h, w});
        default: return AVRational{1, 1};
        }
    }
    // MPEG-1 pel aspect ratios (height over width of a pixel) by code.
    static const double kPel[15] = {0,      1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                    0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015};
    if (s.aspectCode < 1 || s.aspectCode > 14)
        return AVRational{1, 1};
    return av_d2q(1.0 / kPel[s.aspectCode], 10000);
}

int64_t TicksPerFrame(int pal)
{
    return pal ? kClock / 25 : kClock * 1001 / 30000;
}

// Threads for a picture of `rows` lines: one per `rowsPerThread` lines, no more than the
// machine has. Each thread is woken for every picture; past a few per picture the wake-ups
// cost the coding more than the threads give, the more so while the frames are rendered
// beside it.
int ThreadsFor(int rows, int rowsPerThread)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(rows / rowsPerThread, 1, cores);
}

int32_t AutoBitRate(const VideoSettings& s)
{
    // Enough for a slideshow at the size: about half a bit per pixel and picture for
    // MPEG-2, more for the older MPEG-1 coding.
    const double fps = s.pal ? 25.0 : 29.97;
    const double bpp = s.mpeg2Syntax ? 0.5 : 0.7;
    return static_cast<int32_t>(std::clamp(static_cast<double>(s.width) * s.height * fps * bpp, 300000.0, 15000000.0));
}

} // namespace

// Codes pictures on a thread of its own, so that the caller renders the next picture
// meanwhile. Coded packets wait here until the caller takes them: only the caller's
// thread writes to the output stream.
class CodeWorker {
public:
    explicit CodeWorker(AVCodecContext* ctx) : m_ctx(ctx), m_thread([this] { Run(); }) {}
    ~CodeWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    CodeWorker(const CodeWorker&) = delete;
    CodeWorker& operator=(const CodeWorker&) = delete;

    // Takes a reference to the frame; null ends the stream. Waits while two are queued.
    void Submit(FfFramePtr frame)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [this] { return m_todo.size() < 2 || m_ended; });
        if (m_ended)
            return;
        if (!frame)
            m_flush = true;
        else
            m_todo.push_back(std::move(frame));
        m_wake.notify_all();
    }
    // Moves the packets coded so far to `out`; with `untilEnd`, waits for the end of the
    // stream first. False with the reason when coding failed.
    bool Take(std::deque<FfPacketPtr>& out, bool untilEnd, std::string& error)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (untilEnd)
            m_wake.wait(lock, [this] { return m_ended; });
        while (!m_done.empty()) {
            out.push_back(std::move(m_done.front()));
            m_done.pop_front();
        }
        error = m_error;
        return m_error.empty();
    }

private:
    void Run()
    {
        for (;;) {
            FfFramePtr frame;
            bool flush = false;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [this] { return m_stop || m_flush || !m_todo.empty(); });
                if (m_todo.empty() && !m_flush)
                    break; // stopped
                if (!m_todo.empty()) {
                    frame = std::move(m_todo.front());
                    m_todo.pop_front();
                } else {
                    flush = true;
                }
                m_wake.notify_all();
            }
            std::string error;
            std::deque<FfPacketPtr> coded;
            int r = avcodec_send_frame(m_ctx, frame.get());
            if (r < 0)
                error = AvText("The video encoder refused a picture", r);
            while (error.empty()) {
                FfPacketPtr pkt = FfMakePacket();
                r = pkt ? avcodec_receive_packet(m_ctx, pkt.get()) : AVERROR(ENOMEM);
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                    break;
                if (r < 0)
                    error = AvText("The video encoder failed", r);
                else
                    coded.push_back(std::move(pkt));
            }
            std::lock_guard<std::mutex> lock(m_lock);
            for (auto& p : coded)
                m_done.push_back(std::move(p));
            if (!error.empty())
                m_error = error;
            if (flush || !error.empty()) {
                m_ended = true;
                m_todo.clear();
                m_wake.notify_all();
                return;
            }
            m_wake.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_ended = true;
        m_wake.notify_all();
    }

    AVCodecContext* m_ctx;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<FfFramePtr> m_todo;
    std::deque<FfPacketPtr> m_done;
    std::string m_error;
    bool m_flush = false;
    bool m_ended = false;
    bool m_stop = false;
    std::thread m_thread; // last: starts once everything above exists
};

struct VideoEncoder {
    VideoEncoder(const Reporter& r, const VideoSettings& s, int count) : report(r), settings(s), frameCount(count) {}
    // The worker goes before the codec context it uses.
    ~VideoEncoder() { worker.reset(); }

    bool Open();
    // Writes out what the worker has coded; with `untilEnd` everything up to the stream end.
    bool TakeCoded(bool untilEnd);
    bool Emit(const AVPacket* pkt, bool last);

    Reporter report;
    VideoSettings settings;
    int frameCount;
    FfCodecPtr ctx;
    // The pictures the coder is handed, taken again once it lets go of them.
    std::unique_ptr<FramePool> picturePool;
    FfFramePtr frame;
    FfFramePtr input = FfMakeFrame(); // a copy of the caller's pixels
    FfSwsPtr sws;
    int swsWidth = 0, swsHeight = 0;
    AVPixelFormat swsFormat = AV_PIX_FMT_NONE;
    bufstream* out = nullptr;
    int64_t pictures = 0;
    int64_t period = 0;
    // The newest coded picture waits until the next one arrives, so that the end code of
    // the sequence joins the last picture.
    std::vector<uint8_t> pending;
    PictureRecord pendingRecord{};
    bool hasPending = false;
    bool failed = false;
    // The first picture of every GOP when they are planned (empty: the coder's own).
    std::vector<int> gopStarts;
    size_t nextGopStart = 0;
    std::unique_ptr<CodeWorker> worker;
};

void VideoDefaults(VideoSettings* s, int vendorType, int pal)
{
    std::memset(s, 0, sizeof *s);
    s->vendorType = vendorType;
    s->pal = pal ? 1 : 0;
    s->mpeg2Syntax = vendorType == kTypeMpeg2 || vendorType == kTypeSvcd || vendorType == kTypeDvd;
    s->frameRateCode = pal ? 3 : 4;
    const Size size = DiscSize(vendorType, pal);
    s->width = size.w;
    s->height = size.h;
    s->bFrames = 2;
    s->gopSize = pal ? 15 : 18;
    s->qMin = 2;
    s->qMax = 31;
    s->sequenceEnd = 1;
    switch (vendorType) {
    case kTypeDvd:
        s->aspectCode = 2;
        s->bitRate = 6000000.0;
        s->maxBitRate = 9000000.0;
        s->vbvBits = 1835008;
        break;
    case kTypeSvcd:
        s->aspectCode = 2;
        s->bitRate = 2040000.0;
        s->maxBitRate = 2516000.0;
        s->vbvBits = 1835008;
        s->scanOffset = 1;
        break;
    case kTypeVcd:
        s->aspectCode = pal ? 8 : 12;
        s->bitRate = 1150000.0;
        s->minBitRate = 1150000.0;
        s->maxBitRate = 1150000.0;
        s->vbvBits = 327680;
        break;
    default:
        s->aspectCode = 1;
        break;
    }
}

void VideoApplyLevel(VideoSettings* s, int level)
{
    if (level < 0)
        return;
    s->qMin = std::clamp(32 - level, 2, 31);
    s->qMax = std::max(int{s->qMax}, int{s->qMin});
}

bool VideoEncoder::Open()
{
    const VideoSettings& s = settings;
    if (s.width <= 0 || s.height <= 0 || (s.width & 1) || (s.height & 1)) {
        report.Error("The video size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                     " cannot be encoded: width and height must be even and above zero.");
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(s.mpeg2Syntax ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO);
    ctx.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!ctx) {
        report.Error("The video encoder is not available.");
        return false;
    }
    AVCodecContext* c = ctx.get();
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = s.pal ? AVRational{1, 25} : AVRational{1001, 30000};
    c->framerate = av_inv_q(c->time_base);
    c->sample_aspect_ratio = SampleAspect(s);
    const bool intraOnly = s.stillPicture || !s.predictive;
    c->gop_size = intraOnly ? 0 : std::max(1, int{s.gopSize});
    c->max_b_frames = intraOnly ? 0 : std::clamp(int{s.bFrames}, 0, 4);
    // With a plan the planned pictures alone begin GOPs: the coder's own count, which
    // begins one max_b_frames pictures before gop_size, lies past the longest planned GOP.
    if (!intraOnly && !gopStarts.empty())
        c->gop_size += c->max_b_frames + 1;
    c->qmin = std::clamp(int{s.qMin}, 1, 31);
    c->qmax = std::clamp(int{s.qMax}, c->qmin, 31);
    c->bit_rate = s.bitRate > 0 ? static_cast<int64_t>(s.bitRate) : AutoBitRate(s);
    // The decoder buffer bounds the pictures only under a peak rate (the coder takes the two
    // together); without one, as for disc stills, pictures are coded as the settings ask.
    if (s.maxBitRate > 0) {
        c->rc_max_rate = static_cast<int64_t>(std::max(double{s.maxBitRate}, static_cast<double>(c->bit_rate)));
        c->rc_buffer_size = s.vbvBits > 0 ? s.vbvBits : (s.mpeg2Syntax ? 1835008 : 327680);
        c->rc_initial_buffer_occupancy = c->rc_buffer_size * 3 / 4;
    }
    if (s.minBitRate > 0)
        c->rc_min_rate = static_cast<int64_t>(s.minBitRate);
    // A planned GOP is entered directly: it is closed whatever the settings say.
    if (s.closedGops || !gopStarts.empty())
        c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    if (s.fixedQuant) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = c->qmin * FF_QP2LAMBDA;
    }
    if (s.mpeg2Syntax)
        c->intra_dc_precision = std::clamp(int{s.intraDcPrecision}, 0, 3);
    // Six macroblock rows per thread: six threads for a PAL picture.
    c->thread_count = s.sliceThreads > 0 ? s.sliceThreads : ThreadsFor(s.height, 96);
    c->thread_type = FF_THREAD_SLICE;
    if (s.strictGop)
        av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0);
    if (s.mpeg2Syntax) {
        av_opt_set_int(c->priv_data, "scan_offset", s.scanOffset ? 1 : 0, 0);
        av_opt_set(c->priv_data, "seq_disp_ext", s.displayExtension ? "always" : "never", 0);
    }
    const int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        report.Error(AvText("The video encoder cannot be set up", r));
        return false;
    }
    // In use at once: the one being converted, two waiting for the worker, the one it codes
    // and those the coder holds back to reorder around its B pictures.
    picturePool = std::make_unique<FramePool>(c->pix_fmt, c->width, c->height, c->max_b_frames + 6);
    frame = picturePool->Take();
    if (!frame) {
        report.Error("Out of memory for the video encoder.");
        return false;
    }
    period = TicksPerFrame(s.pal);
    return true;
}

VideoEncoder* VideoCreate(ResourceProc proc, void* context, const VideoSettings* s, int frameCount)
{
    const Reporter r(proc, context);
    if (!r.IsComplete() || !s)
        return nullptr;
    VideoEncoder* e = NewHandle<VideoEncoder>(r, *s, frameCount);
    if (!e) {
        r.Error("Out of memory for the video encoder.");
        return nullptr;
    }
    if (!e->Open()) {
        FreeHandle(e);
        return nullptr;
    }
    return e;
}

int VideoSetGopStarts(VideoEncoder* e, const int* pictures, int count)
{
    if (!e || e->pictures > 0 || e->worker || count < 0 || (count > 0 && !pictures))
        return -1;
    const VideoSettings& s = e->settings;
    e->gopStarts.clear();
    e->nextGopStart = 0;
    if (count > 0 && !s.stillPicture && s.predictive) {
        // A DVD multiplexer begins a VOBU at a GOP at least 0.4 s (36000 ticks of 90 kHz)
        // after the last one.
        const int ticks = s.pal ? 3600 : 3003;
        const int minVobu = s.vendorType == kTypeDvd ? (36000 + ticks - 1) / ticks : 1;
        e->gopStarts = PlanGopStarts(std::vector<int>(pictures, pictures + count), e->frameCount,
                                     std::max(1, int{s.gopSize}), minVobu);
    }
    // The coder takes its GOP length when it opens.
    return e->Open() ? 0 : -1;
}

int VideoBegin(VideoEncoder* e, bufstream* out)
{
    if (!e || !out)
        return -1;
    e->out = out;
    return 0;
}

namespace {

// Where the headers and the picture start code of a coded picture lie.
void DescribeUnit(const uint8_t* d, size_t n, PictureRecord& rec)
{
    long header = -1;
    for (size_t i = 0; i + 3 < n; ++i) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1)
            continue;
        const uint8_t code = d[i + 3];
        if (code == 0xB3 || code == 0xB8) {
            if (header < 0)
                header = static_cast<long>(i);
            rec.flags |= code == 0xB3 ? 1 : 2;
        } else if (code == 0x00) {
            if (header >= 0)
                rec.headerOffset = static_cast<uint16_t>(std::min<long>(static_cast<long>(i) - header, 0xFFFF));
            if (i + 5 < n) {
                const int tr = (d[i + 4] << 2) | (d[i + 5] >> 6);
                const int type = (d[i + 5] >> 3) & 7;
                rec.pictureType = static_cast<uint16_t>(type);
                if (rec.flags & 2)
                    rec.firstDelay = static_cast<uint32_t>(tr);
            }
            return;
        }
    }
}

} // namespace

bool VideoEncoder::Emit(const AVPacket* pkt, bool last)
{
    if (hasPending) {
        if (last && settings.sequenceEnd) {
            static const uint8_t kEnd[4] = {0, 0, 1, 0xB7};
            pending.insert(pending.end(), kEnd, kEnd + 4);
            pendingRecord.bytes += 4;
        }
        const auto n = static_cast<unsigned>(pending.size());
        if (out->Write(out, pending.data(), n) != n) {
            report.Error(StreamWriteError(out, "The video stream could not be written",
                                          "The multiplexer could not take a coded picture."));
            return false;
        }
        hasPending = false;
        // The multiplexer has said why when it refuses.
        if (out->SendInfo(out, 0, bsinfo::kPicture, &pendingRecord, sizeof pendingRecord) < 0)
            return false;
    }
    if (!pkt)
        return true;
    pending.assign(pkt->data, pkt->data + pkt->size);
    // The settings decide the aspect code; the coder would pick its own equal one.
    for (size_t i = 0; i + 8 < pending.size(); ++i) {
        if (pending[i] == 0 && pending[i + 1] == 0 && pending[i + 2] == 1 && pending[i + 3] == 0xB3) {
            pending[i + 7] = static_cast<uint8_t>((settings.aspectCode & 0x0F) << 4 | (pending[i + 7] & 0x0F));
        } else if (pending[i] == 0 && pending[i + 1] == 0 && pending[i + 2] == 1 && pending[i + 3] == 0x00) {
            break;
        }
    }
    pendingRecord = PictureRecord{};
    pendingRecord.bytes = static_cast<uint32_t>(pkt->size);
    DescribeUnit(pkt->data, static_cast<size_t>(pkt->size), pendingRecord);
    if (pendingRecord.firstDelay)
        pendingRecord.firstDelay = static_cast<uint32_t>(pendingRecord.firstDelay * period);
    pendingRecord.dts = (pkt->dts == AV_NOPTS_VALUE ? pkt->pts : pkt->dts) * period;
    pendingRecord.pts = pkt->pts * period;
    hasPending = true;
    return true;
}

bool VideoEncoder::TakeCoded(bool untilEnd)
{
    std::deque<FfPacketPtr> coded;
    std::string error;
    const bool ok = worker->Take(coded, untilEnd, error);
    for (auto& p : coded)
        if (!Emit(p.get(), false))
            return false;
    if (!ok)
        report.Error(error);
    return ok;
}

int VideoPicture(VideoEncoder* e, const uint8_t* topRow, int stride, int width, int height, uint32_t fourcc)
{
    if (!e || !e->out || e->failed || !topRow || width <= 0 || height <= 0)
        return -1;
    const AVPixelFormat fmt = fourcc == kBGR4 ? AV_PIX_FMT_BGRA : fourcc == kBGR3 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_NONE;
    if (fmt == AV_PIX_FMT_NONE) {
        e->report.Error("The video encoder cannot read pictures of that pixel format.");
        e->failed = true;
        return -1;
    }
    AVCodecContext* c = e->ctx.get();
    if (!e->sws || e->swsWidth != width || e->swsHeight != height || e->swsFormat != fmt) {
        const int flags = (width == c->width && height == c->height) ? SWS_BILINEAR : SWS_BICUBIC;
        // Colour conversion in slices on several threads: alone it costs as much as the
        // coding of a picture; four threads for a PAL picture.
        SwsContext* sws = sws_alloc_context();
        if (sws) {
            av_opt_set_int(sws, "srcw", width, 0);
            av_opt_set_int(sws, "srch", height, 0);
            av_opt_set_int(sws, "src_format", fmt, 0);
            av_opt_set_int(sws, "dstw", c->width, 0);
            av_opt_set_int(sws, "dsth", c->height, 0);
            av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
            av_opt_set_int(sws, "sws_flags", flags, 0);
            av_opt_set_int(sws, "threads", ThreadsFor(c->height, 144), 0);
            if (sws_init_context(sws, nullptr, nullptr) < 0) {
                sws_freeContext(sws);
                sws = nullptr;
            }
        }
        e->sws.reset(sws);
        e->swsWidth = width;
        e->swsHeight = height;
        e->swsFormat = fmt;
        if (!e->sws) {
            e->report.Error("The pictures cannot be converted for the video encoder.");
            e->failed = true;
            return -1;
        }
    }
    // The picture the encoder still holds stays its own: another one is taken from the pool
    // instead of a copy of it, which the conversion would overwrite anyway.
    if (!av_frame_is_writable(e->frame.get())) {
        e->frame = e->picturePool->Take();
        if (!e->frame) {
            e->report.Error("Out of memory for the video encoder.");
            e->failed = true;
            return -1;
        }
    }
    AVFrame* f = e->frame.get();
    // The scaler reads whole vectors past the end of a row, so the caller's pixels are
    // copied into a frame of FFmpeg's own (padded and aligned) first.
    AVFrame* in = e->input.get();
    if (in->width != width || in->height != height || in->format != fmt || !in->data[0]) {
        av_frame_unref(in);
        in->format = fmt;
        in->width = width;
        in->height = height;
        if (av_frame_get_buffer(in, 0) < 0) {
            av_frame_unref(in);
            e->report.Error("Out of memory for the video encoder.");
            e->failed = true;
            return -1;
        }
        std::memset(in->buf[0]->data, 0, in->buf[0]->size); // the padding the scaler reads stays defined
    }
    av_image_copy_plane(in->data[0], in->linesize[0], topRow, stride, width * (fmt == AV_PIX_FMT_BGRA ? 4 : 3),
                        height);
    const int scaled = sws_scale_frame(e->sws.get(), f, in);
    if (scaled < 0) {
        e->report.Error(AvText("The picture could not be converted", scaled));
        e->failed = true;
        return -1;
    }
    f->pts = e->pictures++;
    if (e->settings.fixedQuant)
        f->quality = c->global_quality;
    f->pict_type = e->settings.stillPicture ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // A planned GOP start: the coder closes the GOP before it (its last pictures coded
    // without B pictures that would look ahead) and begins a closed one here.
    if (e->nextGopStart < e->gopStarts.size() && e->gopStarts[e->nextGopStart] == f->pts) {
        f->pict_type = AV_PICTURE_TYPE_I;
        ++e->nextGopStart;
    }
    FfFramePtr ref(av_frame_clone(f));
    if (!ref) {
        e->report.Error("Out of memory for the video encoder.");
        e->failed = true;
        return -1;
    }
    if (!e->worker)
        e->worker = std::make_unique<CodeWorker>(c);
    e->worker->Submit(std::move(ref));
    if (!e->TakeCoded(false)) {
        e->failed = true;
        return -1;
    }
    return 0;
}

int VideoEnd(VideoEncoder* e, int abort)
{
    if (!e || !e->out)
        return -1;
    (void)abort;
    bool ok = !e->failed;
    // A cancelled encode still codes the few pictures the encoder holds back, so that the
    // shorter file plays without a hole before its end.
    if (ok && e->worker) {
        e->worker->Submit(nullptr);
        ok = e->TakeCoded(true);
    }
    if (ok)
        ok = e->Emit(nullptr, true);
    e->worker.reset();
    e->out = nullptr;
    return ok ? 0 : -1;
}

void VideoFree(VideoEncoder* e)
{
    FreeHandle(e);
}

} // namespace mcodec
