/*
 * Turns pictures and samples delivered by callbacks into an AVI file through FFmpeg, and tells
 * which of its table codecs this FFmpeg build can use. A Handle holds both the settings and the
 * state of the running conversion; the setters store values that Handle::Run checks later. Run
 * opens the coders, creates the file, then asks for a picture, encodes it and pulls sound up to
 * that picture's end. The callbacks answer through the MclSource functions, which fill vframe or
 * the sample FIFO and set flags that Run reads once the callback returns.
 */
#include "output/Mcl.h"
#include "output/FramePool.h"

#include "media/FFmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace mcl {

namespace {

struct VideoCodec {
    const char* fourcc;
    // Tried from left to right; the second entry is null when there is no fallback. XVID, for
    // example, is written by mpeg4 when FFmpeg was built without libxvid.
    const char* encoders[2];
    int bitsPerPixelFrame; // default bit rate: width x height x fps x this / 100
};

// FourCCs the library writes, and the encoders behind them in order of preference.
const VideoCodec kVideoCodecs[] = {
    {"XVID", {"libxvid", "mpeg4"}, 15}, {"DIVX", {"mpeg4", nullptr}, 15}, {"DX50", {"mpeg4", nullptr}, 15},
    {"FMP4", {"mpeg4", nullptr}, 15},   {"MJPG", {"mjpeg", nullptr}, 80}, {"H264", {"libx264", nullptr}, 8},
    {"DIB ", {"rawvideo", nullptr}, 0},
};

// An audio format tag and the encoder behind it. With a bitRate of 0, OpenAudio leaves the coder's
// bit rate alone, even if the caller set one.
struct AudioCodec {
    int tag;
    const char* encoder;
    const char* name;
    int bitRate;
};

const AudioCodec kAudioCodecs[] = {
    {0x50, "mp2", "MPEG Layer-2", 128000},
    {0x55, "libmp3lame", "MPEG Layer-3", 128000},
    {0x01, "pcm_s16le", "PCM", 0},
    {0x2000, "ac3", "Dolby AC-3", 192000},
};

// Packs four characters with the first in the lowest byte: XVID gives 0x44495658. It reads exactly
// four, so a shorter text must be padded first, as MclFourCC does with spaces.
uint32_t FourCCOf(const char* t)
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

const VideoCodec* FindVideo(uint32_t fourcc)
{
    for (const VideoCodec& c : kVideoCodecs)
        if (FourCCOf(c.fourcc) == fourcc)
            return &c;
    return nullptr;
}

const AudioCodec* FindAudio(int tag)
{
    for (const AudioCodec& c : kAudioCodecs)
        if (c.tag == tag)
            return &c;
    return nullptr;
}

const AVCodec* VideoEncoder(const VideoCodec& c)
{
    for (const char* name : c.encoders)
        if (name)
            if (const AVCodec* e = avcodec_find_encoder_by_name(name))
                return e;
    return nullptr;
}

// The codec list and OpenVideo share this test, so a codec the list offers for a size is not
// refused later for that size.
bool VideoUsable(const VideoCodec& c, int width, int height)
{
    const AVCodec* e = VideoEncoder(c);
    if (!e || width <= 0 || height <= 0)
        return false;
    if (e->id == AV_CODEC_ID_RAWVIDEO || e->id == AV_CODEC_ID_MJPEG)
        return true;
    // The remaining codecs work on 4:2:0 pictures, whose colour planes have half the width and
    // height, so both must be even: 321x240 is refused here but passes as MJPG.
    return width % 2 == 0 && height % 2 == 0;
}

bool AudioUsable(const AudioCodec& c, int rate, int channels)
{
    const AVCodec* e = avcodec_find_encoder_by_name(c.encoder);
    if (!e || channels < 1 || channels > 2)
        return false;
    // No table of rates means the encoder states no limit, so any positive rate passes; otherwise
    // the table ends with a 0 and must hold the exact rate.
    if (!e->supported_samplerates)
        return rate > 0;
    for (const int* r = e->supported_samplerates; *r; ++r)
        if (*r == rate)
            return true;
    return false;
}

// Closes the output file before freeing the context, because avformat_free_context does not close
// pb. pb is still null when the conversion failed before the file was created.
struct IoCloser {
    void operator()(AVFormatContext* f) const
    {
        if (f->pb)
            avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
struct SwrCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

ICodecChooser* g_chooser = nullptr;

} // namespace

struct CodecList {
    std::vector<CodecInfo> items;
};

struct Handle {
    // Settings.
    int videoFormat = 0, audioFormat = 0;
    uint32_t videoCodec = 0;
    int videoBitRate = 0;
    int audioTag = 0x50;
    int audioBitRate = 0;
    int width = 0, height = 0, bits = 24;
    double fps = 25.0;
    AVRational pixelAspect{0, 1};
    int rate = 44100, channels = 2, sampleBits = 16;
    int keepDuration = 0;
    std::string videoPath, audioPath;
    VideoCallback video = nullptr;
    void* videoContext = nullptr;
    AudioCallback audio = nullptr;
    void* audioContext = nullptr;
    ProgressCallback progress = nullptr;
    void* progressContext = nullptr;
    ErrorCallback error = nullptr;
    void* errorContext = nullptr;
    std::string errorText;

    // One conversion.
    bool aborted = false;
    // Set by MclSourceFinished and cleared before each source callback, so one flag serves both
    // the video and the audio source.
    bool finished = false;
    bool sourceFailed = false;
    bool delivered = false;
    std::unique_ptr<AVFormatContext, IoCloser> fmt;
    FfCodecPtr vctx, actx;
    AVStream* vst = nullptr;
    AVStream* ast = nullptr;
    // The pictures the coder is handed, taken again once it lets go of them.
    std::unique_ptr<mcodec::FramePool> vpool;
    FfFramePtr vframe, aframe;
    FfPacketPtr packet;
    FfSwsPtr sws;
    FfFramePtr vsource; // the source's pixels, copied for the scaler
    int swsW = 0, swsH = 0;
    AVPixelFormat swsFmt = AV_PIX_FMT_NONE;
    std::unique_ptr<SwrContext, SwrCloser> swr;
    int swrRate = 0, swrChannels = 0;
    std::unique_ptr<AVAudioFifo, FifoCloser> fifo;
    // Samples handed to the coder so far, padding included. It is also the time stamp of the next
    // block, as the audio time base is 1/rate.
    int64_t samplesOut = 0;
    int audioFrame = 0;

    // Keeps the first text, so that errors following from it do not hide it. The false it returns
    // lets a caller report and fail in one statement.
    bool Fail(const std::string& text)
    {
        if (errorText.empty())
            errorText = text;
        return false;
    }
    bool OpenVideo();
    bool OpenAudio();
    bool Write(AVCodecContext* c, AVStream* st, const AVFrame* f);
    bool EncodeAudio(bool flush);
    int Run();
};

Handle* MclCreate()
{
    return new Handle;
}

void MclFree(Handle* h)
{
    delete h;
}

void MclVideoSetFileFormat(Handle* h, int format)
{
    h->videoFormat = format;
}
void MclAudioSetFileFormat(Handle* h, int format)
{
    h->audioFormat = format;
}
uint32_t MclFourCC(const char* text)
{
    if (!text)
        return 0;
    char t[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && text[i]; ++i)
        t[i] = text[i];
    return FourCCOf(t);
}
void MclVideoSetCodec(Handle* h, uint32_t fourcc)
{
    h->videoCodec = fourcc;
}
void MclVideoSetBitRate(Handle* h, int bitsPerSecond)
{
    h->videoBitRate = bitsPerSecond;
}
void MclAudioSetCodec(Handle* h, int tag)
{
    h->audioTag = tag;
}
void MclAudioSetBitRate(Handle* h, int bitsPerSecond)
{
    h->audioBitRate = bitsPerSecond;
}

void SetCodecChooser(ICodecChooser* chooser)
{
    g_chooser = chooser;
}
ICodecChooser* GetCodecChooser()
{
    return g_chooser;
}

int MclVideoHasCodecDlg(Handle*)
{
    return g_chooser ? 1 : 0;
}
int MclAudioHasCodecDlg(Handle*)
{
    return g_chooser ? 1 : 0;
}

namespace {

// Copies the list into a vector and frees it, so the caller must not touch the list afterwards. A
// null list becomes an empty vector.
std::vector<CodecInfo> Items(CodecList* list)
{
    std::vector<CodecInfo> v;
    if (list)
        v = list->items;
    MclCodecsFree(list);
    return v;
}

} // namespace

int MclVideoShowCodecDlg(Handle* h)
{
    if (!g_chooser)
        return 0;
    const std::vector<CodecInfo> codecs =
        Items(MclCodecsVideoCreate(h->videoFormat, h->width > 0 ? h->width : 320, h->height > 0 ? h->height : 240,
                                   h->bits));
    uint32_t id = h->videoCodec;
    int rate = h->videoBitRate;
    if (codecs.empty() || !g_chooser->Choose(true, codecs, id, rate))
        return 0;
    h->videoCodec = id;
    h->videoBitRate = rate;
    return 1;
}

int MclAudioShowCodecDlg(Handle* h)
{
    if (!g_chooser)
        return 0;
    const std::vector<CodecInfo> codecs = Items(MclCodecsAudioCreate(h->audioFormat, h->rate, h->channels, h->sampleBits));
    uint32_t id = static_cast<uint32_t>(h->audioTag);
    int rate = h->audioBitRate;
    if (codecs.empty() || !g_chooser->Choose(false, codecs, id, rate))
        return 0;
    h->audioTag = static_cast<int>(id);
    h->audioBitRate = rate;
    return 1;
}

void MclVideoSetFormat(Handle* h, int width, int height, int bits)
{
    h->width = width;
    h->height = height;
    h->bits = bits;
}
void MclVideoSetFrameRate(Handle* h, double fps)
{
    h->fps = fps;
}
void MclVideoSetPixelAspect(Handle* h, double aspect)
{
    // Codec headers hold the two terms in 8 bits each.
    h->pixelAspect = aspect > 0 && std::isfinite(aspect) ? av_d2q(aspect, 255) : AVRational{0, 1};
}
double MclVideoGetFrameRate(Handle* h)
{
    return h->fps;
}
void MclAudioSetFormat(Handle* h, int rate, int channels, int bits)
{
    h->rate = rate;
    h->channels = channels;
    h->sampleBits = bits;
}
void MclVideoSetKeepDuration(Handle* h, int keep)
{
    h->keepDuration = keep;
}
void MclVideoSetFileName(Handle* h, const char* path)
{
    h->videoPath = path ? path : "";
}
void MclAudioSetFileName(Handle* h, const char* path)
{
    h->audioPath = path ? path : "";
}
void MclAssignVideoSource(Handle* h, VideoCallback cb, void* context)
{
    h->video = cb;
    h->videoContext = context;
}
void MclAssignAudioSource(Handle* h, AudioCallback cb, void* context)
{
    h->audio = cb;
    h->audioContext = context;
}
void MclAssignProgress(Handle* h, ProgressCallback cb, void* context)
{
    h->progress = cb;
    h->progressContext = context;
}
void MclAssignError(Handle* h, ErrorCallback cb, void* context)
{
    h->error = cb;
    h->errorContext = context;
}

void MclSourceFinished(Handle* h)
{
    h->finished = true;
}

void MclSourceFailed(Handle* h, const char* text)
{
    h->sourceFailed = true;
    h->Fail(text ? text : "The source failed.");
}

void MclAbort(Handle* h)
{
    // Just a flag: it takes effect when Run next tests it, so the sound belonging to the current
    // picture is still pulled.
    h->aborted = true;
}

const char* MclGetErrorStr(Handle* h)
{
    // The pointer leads into the handle's own string and goes stale when MclConvert runs again or
    // the handle is freed.
    return h->errorText.c_str();
}

// Creates the video coder, its stream in fmt and the pool of pictures. fmt must exist already,
// since the stream belongs to it and its flags decide where the codec headers go.
bool Handle::OpenVideo()
{
    const VideoCodec* vc = FindVideo(videoCodec ? videoCodec : FourCCOf("XVID"));
    if (!vc || !VideoUsable(*vc, width, height))
        return Fail("The chosen video codec cannot write " + std::to_string(width) + "x" + std::to_string(height) +
                    " pictures.");
    const AVCodec* enc = VideoEncoder(*vc);
    vctx.reset(avcodec_alloc_context3(enc));
    vst = avformat_new_stream(fmt.get(), nullptr);
    if (!vctx || !vst)
        return Fail("Out of memory for the video encoder.");
    AVCodecContext* c = vctx.get();
    c->width = width;
    c->height = height;
    // The time base is one picture long, so a picture's number serves as its time stamp. 25.0
    // becomes 25/1 and a time base of 1/25; 29.97 becomes 2997/100 and 100/2997.
    const AVRational rate = av_d2q(fps, 100000);
    c->time_base = av_inv_q(rate);
    c->framerate = rate;
    c->sample_aspect_ratio = pixelAspect;
    c->pix_fmt = enc->pix_fmts ? enc->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    if (enc->id == AV_CODEC_ID_RAWVIDEO)
        c->pix_fmt = AV_PIX_FMT_BGR24;
    c->codec_tag = FourCCOf(vc->fourcc);
    if (enc->id == AV_CODEC_ID_RAWVIDEO)
        c->codec_tag = 0;
    // Computed in double because the product can exceed an int: 1920x1080 MJPG at 25 fps reaches
    // 4,147,200,000 before the division. 320x240 XVID at 25 fps comes to 320 x 240 x 25 x 15 / 100
    // = 288,000 bits per second.
    c->bit_rate = videoBitRate > 0 ? videoBitRate
                                   : static_cast<int64_t>(double(width) * height * fps * vc->bitsPerPixelFrame / 100.0);
    // At most ten seconds between key pictures, which bounds how far a player must go back when
    // seeking: 250 pictures at 25 fps.
    c->gop_size = std::max(1, static_cast<int>(std::lround(fps * 10)));
    // Must be set before avcodec_open2, which is where the coder decides whether its headers go
    // into extradata or into the packets.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(c, enc, nullptr);
    if (r < 0)
        return Fail("The video encoder cannot be set up: " + FfErrorText(r));
    // Copied after opening, because the coder fills in extradata and settles its final parameters
    // there.
    avcodec_parameters_from_context(vst->codecpar, c);
    vst->codecpar->codec_tag = c->codec_tag;
    vst->sample_aspect_ratio = pixelAspect;
    vst->time_base = c->time_base;
    // In use at once: the one being converted and those the coder holds back to reorder.
    vpool = std::make_unique<mcodec::FramePool>(c->pix_fmt, width, height, c->max_b_frames + 4);
    vframe = vpool->Take();
    if (!vframe)
        return Fail("Out of memory for the video encoder.");
    return true;
}

// Creates the sound coder, its stream, the FIFO and the one frame that EncodeAudio reuses.
// Delivered blocks can have any length; the FIFO regroups them into blocks of audioFrame samples.
bool Handle::OpenAudio()
{
    const AudioCodec* ac = FindAudio(audioTag);
    if (!ac || !AudioUsable(*ac, rate, channels))
        return Fail("The chosen audio codec cannot write sound at " + std::to_string(rate) + " samples per second.");
    const AVCodec* enc = avcodec_find_encoder_by_name(ac->encoder);
    actx.reset(avcodec_alloc_context3(enc));
    ast = avformat_new_stream(fmt.get(), nullptr);
    if (!actx || !ast)
        return Fail("Out of memory for the audio encoder.");
    AVCodecContext* c = actx.get();
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_fmt = enc->sample_fmts ? enc->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->time_base = AVRational{1, rate};
    if (ac->bitRate)
        c->bit_rate = audioBitRate > 0 ? audioBitRate : ac->bitRate;
    const int r = avcodec_open2(c, enc, nullptr);
    if (r < 0)
        return Fail("The audio encoder cannot be set up: " + FfErrorText(r));
    avcodec_parameters_from_context(ast->codecpar, c);
    ast->time_base = c->time_base;
    // A frame_size of 0 means the coder accepts blocks of any length, as PCM does; 1024 is then
    // used.
    audioFrame = c->frame_size > 0 ? c->frame_size : 1024;
    fifo.reset(av_audio_fifo_alloc(c->sample_fmt, channels, audioFrame * 4));
    aframe = FfMakeFrame();
    aframe->format = c->sample_fmt;
    aframe->sample_rate = rate;
    av_channel_layout_copy(&aframe->ch_layout, &c->ch_layout);
    aframe->nb_samples = audioFrame;
    if (!fifo || av_frame_get_buffer(aframe.get(), 0) < 0)
        return Fail("Out of memory for the audio encoder.");
    return true;
}

// Sends one frame, or null to start draining, then writes each packet the coder has ready. A coder
// may hold pictures back, so one call can write no packet or several.
bool Handle::Write(AVCodecContext* c, AVStream* st, const AVFrame* f)
{
    int r = avcodec_send_frame(c, f);
    if (r < 0 && r != AVERROR_EOF)
        return Fail("A picture or sound block could not be encoded: " + FfErrorText(r));
    for (;;) {
        r = avcodec_receive_packet(c, packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return Fail("Encoding failed: " + FfErrorText(r));
        // The stream's time base is read for each packet because avformat_write_header may have
        // replaced the one set when the stream was opened.
        av_packet_rescale_ts(packet.get(), c->time_base, st->time_base);
        packet->stream_index = st->index;
        r = av_interleaved_write_frame(fmt.get(), packet.get());
        if (r < 0)
            return Fail("The file could not be written: " + FfErrorText(r));
    }
}

// Encodes full blocks from the FIFO; with flush it also encodes the shorter rest and drains the
// coder, after which no more sound can be sent.
bool Handle::EncodeAudio(bool flush)
{
    AVCodecContext* c = actx.get();
    while (av_audio_fifo_size(fifo.get()) >= audioFrame || (flush && av_audio_fifo_size(fifo.get()) > 0)) {
        // The coder may still refer to the data of the last block, which must not be overwritten.
        if (av_frame_make_writable(aframe.get()) < 0)
            return Fail("Out of memory for the audio encoder.");
        int n = std::min(audioFrame, av_audio_fifo_size(fifo.get()));
        av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(aframe->data), n);
        // A coder that needs full blocks gets the last one filled up with silence: with 848
        // samples left and blocks of 1152, 304 silent ones are added and samplesOut grows by 1152.
        if (n < audioFrame && !(c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
            !(c->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
            av_samples_set_silence(aframe->data, n, audioFrame - n, channels, c->sample_fmt);
            n = audioFrame;
        }
        aframe->nb_samples = n;
        aframe->pts = samplesOut;
        samplesOut += n;
        const bool ok = Write(c, ast, aframe.get());
        // Back to the full length, because av_frame_make_writable sizes a new buffer from
        // nb_samples and a short one would not hold the next full block.
        aframe->nb_samples = audioFrame;
        if (!ok)
            return false;
    }
    if (flush)
        return Write(c, ast, nullptr);
    return true;
}

void MclSourceSetPixels(Handle* h, const uint8_t* pixels, int stride, int width, int height, int bits)
{
    h->delivered = true;
    if (!h->vctx || !pixels || width <= 0 || height == 0 || (bits != 24 && bits != 32)) {
        h->sourceFailed = true;
        h->Fail("The video source delivered a picture the library cannot read.");
        return;
    }
    const bool bottomUp = height < 0;
    const int rows = std::abs(height);
    // With stride 0 the row length is rounded up to 4 bytes: 5 pixels of 24 bits take 15 bytes and
    // are stored in 16.
    const int rowBytes = stride != 0 ? std::abs(stride) : ((width * bits / 8 + 3) & ~3);
    const AVPixelFormat fmt = bits == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    if (!h->sws || h->swsW != width || h->swsH != rows || h->swsFmt != fmt) {
        h->sws.reset(sws_getContext(width, rows, fmt, h->width, h->height, h->vctx->pix_fmt, SWS_BICUBIC, nullptr,
                                    nullptr, nullptr));
        h->swsW = width;
        h->swsH = rows;
        h->swsFmt = fmt;
    }
    if (!h->sws) {
        h->sourceFailed = true;
        h->Fail("The pictures cannot be converted.");
        return;
    }
    // The picture the coder still holds stays its own: the conversion writes the whole of
    // another one from the pool instead of a copy of it.
    if (!av_frame_is_writable(h->vframe.get()) && !(h->vframe = h->vpool->Take())) {
        h->sourceFailed = true;
        h->Fail("Out of memory for the video encoder.");
        return;
    }
    // The scaler reads whole vectors past the end of a row: it reads from a padded copy.
    AVFrame* in = h->vsource.get();
    if (!in || in->width != width || in->height != rows || in->format != fmt) {
        h->vsource = FfMakeFrame();
        in = h->vsource.get();
        in->format = fmt;
        in->width = width;
        in->height = rows;
        if (av_frame_get_buffer(in, 0) < 0) {
            h->vsource.reset();
            h->sourceFailed = true;
            h->Fail("The pictures cannot be converted.");
            return;
        }
        std::memset(in->buf[0]->data, 0, in->buf[0]->size); // the padding the scaler reads stays defined
    }
    // For bottom-up input, start at the last row in memory and step backwards, which turns the
    // picture over during the copy: 240 rows of 960 bytes start at offset 229,440.
    const uint8_t* top = bottomUp ? pixels + static_cast<ptrdiff_t>(rows - 1) * rowBytes : pixels;
    av_image_copy_plane(in->data[0], in->linesize[0], top, bottomUp ? -rowBytes : rowBytes, width * bits / 8, rows);
    sws_scale(h->sws.get(), in->data, in->linesize, 0, rows, h->vframe->data, h->vframe->linesize);
}

void MclSourceSetSamples(Handle* h, const uint8_t* samples, int frames, int rate, int channels, int bits)
{
    if (!h->actx || !samples || frames <= 0)
        return;
    if (bits != 16 || channels < 1 || channels > 2 || rate <= 0) {
        h->sourceFailed = true;
        h->Fail("The audio source delivered samples the library cannot read.");
        return;
    }
    // The resampler can keep some sound between calls, so it is replaced just when the source's
    // rate or channel count changes.
    if (!h->swr || h->swrRate != rate || h->swrChannels != channels) {
        AVChannelLayout in{}, out{};
        av_channel_layout_default(&in, channels);
        av_channel_layout_copy(&out, &h->actx->ch_layout);
        SwrContext* s = nullptr;
        swr_alloc_set_opts2(&s, &out, h->actx->sample_fmt, h->rate, &in, AV_SAMPLE_FMT_S16, rate, 0, nullptr);
        h->swr.reset(s);
        h->swrRate = rate;
        h->swrChannels = channels;
        if (!s || swr_init(s) < 0) {
            h->sourceFailed = true;
            h->Fail("The sound cannot be converted.");
            return;
        }
    }
    // An upper limit, since the resampler may also give back samples it kept from earlier blocks;
    // n below tells how many really came out.
    const int room = swr_get_out_samples(h->swr.get(), frames);
    uint8_t** out = nullptr;
    if (av_samples_alloc_array_and_samples(&out, nullptr, h->channels, room, h->actx->sample_fmt, 0) < 0) {
        h->sourceFailed = true;
        h->Fail("Out of memory for the sound.");
        return;
    }
    const uint8_t* in[1] = {samples};
    const int n = swr_convert(h->swr.get(), out, room, in, frames);
    if (n > 0)
        av_audio_fifo_write(h->fifo.get(), reinterpret_cast<void**>(out), n);
    av_freep(&out[0]);
    av_freep(&out);
}

// Returns early while nothing has been written. Once the header is out, every path goes through
// the trailer below, so a failed run also tries to finish its file.
int Handle::Run()
{
    if (videoFormat != kFormatAvi || (audio && audioFormat != kFormatAvi)) {
        Fail("The library writes AVI files only.");
        return kConvertFailed;
    }
    if (videoPath.empty() || !video) {
        Fail("Nothing to convert: no file name or no video source.");
        return kConvertFailed;
    }
    if (fps <= 0 || width <= 0 || height <= 0) {
        Fail("The video format is not set.");
        return kConvertFailed;
    }
    AVFormatContext* f = nullptr;
    if (avformat_alloc_output_context2(&f, nullptr, "avi", nullptr) < 0 || !f) {
        Fail("The AVI writer is not available.");
        return kConvertFailed;
    }
    fmt.reset(f);
    packet = FfMakePacket();
    if (!OpenVideo() || (audio && !OpenAudio()))
        return kConvertFailed;
    // The name is a file, never a protocol or a device of FFmpeg's.
    const std::string url = "file:" + videoPath;
    // Created after the coders have opened, so that a refused codec or format does not empty an
    // existing file.
    int r = avio_open2(&fmt->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (r < 0) {
        Fail("The file " + videoPath + " could not be created: " + FfErrorText(r));
        return kConvertFailed;
    }
    r = avformat_write_header(fmt.get(), nullptr);
    if (r < 0) {
        Fail("The file could not be started: " + FfErrorText(r));
        return kConvertFailed;
    }

    bool ok = true;
    bool audioDone = !audio;
    int picture = 0;
    for (; ok && !aborted; ++picture) {
        finished = false;
        delivered = false;
        video(this, picture, videoContext);
        if (sourceFailed)
            ok = false;
        // A picture delivered in the same call as MclSourceFinished is not written; the end takes
        // priority.
        if (!ok || finished)
            break;
        if (!delivered) {
            ok = Fail("The video source delivered no picture.");
            break;
        }
        vframe->pts = picture;
        ok = Write(vctx.get(), vst, vframe.get());
        // Sound up to the end of this picture.
        const double until = (picture + 1) / fps;
        // The sound already encoded plus what waits in the FIFO is compared with the picture's
        // end, which keeps the two interleaved. At 25 fps and 44,100 samples per second, picture 0
        // ends at 0.04 seconds, so blocks are asked for until 1764 samples are in.
        while (ok && !audioDone && static_cast<double>(samplesOut + av_audio_fifo_size(fifo.get())) / rate < until) {
            finished = false;
            audio(this, audioContext);
            if (sourceFailed)
                ok = false;
            // Unlike a picture, samples delivered together with the end are still encoded, since
            // they already sit in the FIFO.
            audioDone = finished;
            if (ok)
                ok = EncodeAudio(false);
        }
        if (ok && progress)
            progress(this, kProgressPicture, picture, progressContext);
    }
    // The rest of the sound, then the ends of both streams; a stopped conversion still
    // leaves a file that plays.
    while (ok && !aborted && !audioDone) {
        finished = false;
        audio(this, audioContext);
        if (sourceFailed)
            ok = false;
        audioDone = finished;
        if (ok)
            ok = EncodeAudio(false);
    }
    // An abort drains the coders, so that pictures they hold back still reach the file; after any
    // other failure this step is left out.
    if (ok || aborted) {
        const bool flushed = Write(vctx.get(), vst, nullptr) && (!actx || EncodeAudio(true));
        ok = ok && flushed;
    }
    r = av_write_trailer(fmt.get());
    if (r < 0)
        ok = Fail("The file could not be finished: " + FfErrorText(r));
    // Output is buffered, so a full disk may show up no earlier than this flush; pb->error keeps
    // the code.
    avio_flush(fmt->pb);
    if (fmt->pb->error < 0)
        ok = Fail("The file could not be written: " + FfErrorText(fmt->pb->error));
    if (!ok) {
        if (error) {
            int answer = 0;
            error(this, 1, &answer, errorContext);
        }
        return kConvertFailed;
    }
    if (aborted)
        return kConvertAborted;
    // picture now equals the number of pictures written, because the break at the source's end
    // skips the increment.
    if (progress)
        progress(this, kProgressDone, picture, progressContext);
    return kConvertDone;
}

// Clears the flags and text of the previous run, converts, then frees the coders and the file
// whatever the outcome. The error text stays for MclGetErrorStr, and an MclAbort made before this
// call has no effect.
int MclConvert(Handle* h)
{
    h->errorText.clear();
    h->aborted = h->finished = h->sourceFailed = false;
    h->samplesOut = 0;
    const int r = h->Run();
    h->fmt.reset();
    h->vctx.reset();
    h->actx.reset();
    h->vst = h->ast = nullptr;
    h->sws.reset();
    h->swr.reset();
    h->fifo.reset();
    h->vframe.reset();
    h->vpool.reset();
    h->aframe.reset();
    h->packet.reset();
    return r;
}

// Null means a format or depth that is not handled, whereas an empty list means that no codec fits
// the size.
CodecList* MclCodecsVideoCreate(int format, int width, int height, int bits)
{
    if (format != kFormatAvi || (bits != 24 && bits != 32))
        return nullptr;
    auto* list = new CodecList;
    for (const VideoCodec& c : kVideoCodecs) {
        if (!VideoUsable(c, width, height))
            continue;
        CodecInfo info{};
        // VideoUsable has already found the encoder, so VideoEncoder does not return null here.
        std::snprintf(info.name, sizeof info.name, "%s (%s)", VideoEncoder(c)->long_name, c.fourcc);
        info.id = FourCCOf(c.fourcc);
        // This call is given no frame rate, so 25 fps is assumed; OpenVideo uses the handle's own
        // rate.
        info.defaultBitRate = static_cast<int32_t>(double(width) * height * 25 * c.bitsPerPixelFrame / 100.0);
        list->items.push_back(info);
    }
    return list;
}

CodecList* MclCodecsAudioCreate(int format, int rate, int channels, int bits)
{
    if (format != kFormatAvi || bits != 16)
        return nullptr;
    auto* list = new CodecList;
    for (const AudioCodec& c : kAudioCodecs) {
        if (!AudioUsable(c, rate, channels))
            continue;
        CodecInfo info{};
        std::snprintf(info.name, sizeof info.name, "%s", c.name);
        info.id = static_cast<uint32_t>(c.tag);
        info.defaultBitRate = c.bitRate;
        list->items.push_back(info);
    }
    return list;
}

int MclCodecsGetCount(CodecList* list)
{
    return list ? static_cast<int>(list->items.size()) : 0;
}

int MclCodecsGetInfo(CodecList* list, CodecInfo* info, int index)
{
    if (!list || !info || index < 0 || index >= static_cast<int>(list->items.size()))
        return 0;
    *info = list->items[static_cast<size_t>(index)];
    return 1;
}

void MclCodecsFree(CodecList* list)
{
    delete list;
}

} // namespace mcl
