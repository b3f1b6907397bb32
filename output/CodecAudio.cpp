// The MPEG audio (layer II) and LPCM encoders of the codec library.
#include "output/CodecLib.h"
#include "output/CodecReport.h"

#include "media/FFmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace mcodec {

namespace {

struct FifoCloser {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

// LPCM goes out in blocks of this many sample frames: 1/300 s at 48 kHz, so that block
// times stay whole 90 kHz ticks.
constexpr int kLpcmBlock = 160;

} // namespace

// State of one encoder handle. Samples wait in fifo until there are frameSamples of them; the
// packets coded from them go to out, each followed by its record. One frame and one packet are
// reused for the whole stream.
struct AudioEncoder {
    AudioEncoder(const Reporter& r, const AudioSettings& s, bool pcm) : report(r), settings(s), lpcm(pcm) {}

    bool Open(int rate);
    bool EncodeFrames(bool flush);
    bool Drain();

    Reporter report;
    AudioSettings settings;
    bool lpcm;
    FfCodecPtr ctx;
    FfFramePtr frame;
    FfPacketPtr packet;
    std::unique_ptr<AVAudioFifo, FifoCloser> fifo;
    int frameSamples = 0;
    // Sample frames sent to the coder so far, padding included, and so the time of the next frame.
    int64_t samplesIn = 0;
    // Not owned. Null before AudioBegin and after AudioEnd, which is how AudioSamples and AudioEnd
    // tell that no stream is running.
    bufstream* out = nullptr;
    // Set when AudioSamples fails and not cleared again: later calls return -1 and AudioEnd skips
    // the flush.
    bool failed = false;
};

void AudioDefaults(AudioSettings* s, int vendorType, bool lpcm)
{
    std::memset(s, 0, sizeof *s);
    s->vendorType = vendorType;
    s->rate = vendorType == kTypeDvd ? 48000 : 44100;
    s->channels = 2;
    // LPCM has no rate to choose: Open leaves the codec's value alone and Drain computes the
    // figure for the record.
    s->bitRate = lpcm ? 0 : 224000;
    s->bitsPerSample = 16;
}

// Prepares the codec, the reusable frame and the FIFO. The sample rate is the argument, not
// settings.rate. After a failure the members made so far stay in place until AudioCreate frees the
// handle.
bool AudioEncoder::Open(int rate)
{
    if (lpcm && rate != 48000 && rate != 96000) {
        report.Error("LPCM sound needs 48000 or 96000 samples per second, not " + std::to_string(rate) + ".");
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(lpcm ? AV_CODEC_ID_PCM_DVD : AV_CODEC_ID_MP2);
    ctx.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    frame = FfMakeFrame();
    packet = FfMakePacket();
    if (!ctx || !frame || !packet) {
        report.Error("The sound encoder is not available.");
        return false;
    }
    AVCodecContext* c = ctx.get();
    c->sample_rate = rate;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    // int{} makes a copy because std::clamp takes references, which cannot bind to a field of a
    // packed record. A count of 0 becomes mono and 6 becomes stereo.
    av_channel_layout_default(&c->ch_layout, std::clamp(int{settings.channels}, 1, 2));
    // One tick is one sample, so frame and packet times are plain sample counts; the conversion in
    // Drain relies on that.
    c->time_base = AVRational{1, rate};
    if (!lpcm)
        c->bit_rate = settings.bitRate > 0 ? settings.bitRate : 224000;
    const int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        report.Error(AvText("The sound encoder cannot be set up", r));
        return false;
    }
    // A coder that sets its own frame length gets that; one that takes any length gets kLpcmBlock.
    frameSamples = c->frame_size > 0 ? c->frame_size : kLpcmBlock;
    fifo.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, frameSamples * 4));
    frame->format = c->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    frame->nb_samples = frameSamples;
    if (!fifo || av_frame_get_buffer(frame.get(), 0) < 0) {
        report.Error("Out of memory for the sound encoder.");
        return false;
    }
    return true;
}

AudioEncoder* AudioCreate(ResourceProc proc, void* context, const AudioSettings* s, int rate, bool lpcm)
{
    const Reporter r(proc, context);
    if (!r.IsComplete() || !s)
        return nullptr;
    AudioEncoder* e = NewHandle<AudioEncoder>(r, *s, lpcm);
    if (!e) {
        r.Error("Out of memory for the sound encoder.");
        return nullptr;
    }
    if (!e->Open(rate)) {
        FreeHandle(e);
        return nullptr;
    }
    return e;
}

int AudioBegin(AudioEncoder* e, bufstream* out)
{
    if (!e || !out)
        return -1;
    e->out = out;
    return 0;
}

// Passes on the packets the coder has ready. EAGAIN (it wants more samples) and EOF (it is fully
// flushed) both end the loop as success.
bool AudioEncoder::Drain()
{
    AVCodecContext* c = ctx.get();
    for (;;) {
        const int r = avcodec_receive_packet(c, packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            report.Error(AvText("The sound encoder failed", r));
            return false;
        }
        AudioRecord rec{};
        rec.bytes = static_cast<uint32_t>(packet->size);
        rec.samples = static_cast<uint32_t>(packet->duration > 0 ? packet->duration : frameSamples);
        rec.rate = static_cast<uint32_t>(c->sample_rate);
        rec.channels = static_cast<uint16_t>(c->ch_layout.nb_channels);
        rec.format = lpcm ? 1 : 0;
        // At 48 kHz a packet time of 1152 samples becomes 1152 * 27000000 / 48000 = 648000 ticks.
        rec.pts = packet->pts * kClock / c->sample_rate;
        rec.bitRate = static_cast<uint32_t>(lpcm ? int64_t(c->sample_rate) * rec.channels * 16 : c->bit_rate);
        const auto n = static_cast<unsigned>(packet->size);
        // The bytes must go in before the record: through a FIFO the record reaches the
        // multiplexer inside the SendInfo call, and it reads the bytes out right then.
        const bool written = out->Write(out, packet->data, n) == n;
        av_packet_unref(packet.get());
        if (!written) {
            report.Error(StreamWriteError(out, "The sound stream could not be written",
                                          "The multiplexer could not take a sound frame."));
            return false;
        }
        // No message is added here, since the multiplexer reports its own failures.
        if (out->SendInfo(out, 0, bsinfo::kAudioFrame, &rec, sizeof rec) < 0)
            return false;
    }
}

bool AudioEncoder::EncodeFrames(bool flush)
{
    AVCodecContext* c = ctx.get();
    while (av_audio_fifo_size(fifo.get()) >= frameSamples || (flush && av_audio_fifo_size(fifo.get()) > 0)) {
        // The coder may still hold a reference to the buffer sent last; this gives the frame a
        // fresh one in that case.
        if (av_frame_make_writable(frame.get()) < 0) {
            report.Error("Out of memory for the sound encoder.");
            return false;
        }
        const int n = std::min(frameSamples, av_audio_fifo_size(fifo.get()));
        av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), n);
        // A short last frame is filled with silence where the coder takes whole frames only.
        int samples = n;
        if (n < frameSamples && !(c->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) && !lpcm) {
            // With 500 stereo samples left for a frame of 1152, the silence starts at byte 500 * 2
            // * 2 = 2000 and covers 652 * 4 = 2608 bytes.
            std::memset(frame->data[0] + n * 2 * c->ch_layout.nb_channels, 0,
                        static_cast<size_t>(frameSamples - n) * 2 * c->ch_layout.nb_channels);
            samples = frameSamples;
        }
        frame->nb_samples = samples;
        frame->pts = samplesIn;
        samplesIn += samples;
        const int r = avcodec_send_frame(c, frame.get());
        // Back to full length, because av_frame_make_writable sizes a replacement buffer by
        // nb_samples and a short one could not hold the next full frame.
        frame->nb_samples = frameSamples;
        if (r < 0) {
            report.Error(AvText("The sound encoder refused samples", r));
            return false;
        }
        if (!Drain())
            return false;
    }
    if (flush) {
        // A null frame tells the coder that the input is over, so it releases what it holds back.
        // A refusal is taken to mean that nothing is left.
        if (avcodec_send_frame(c, nullptr) < 0)
            return true;
        return Drain();
    }
    return true;
}

int AudioSamples(AudioEncoder* e, const uint8_t* samples, unsigned bytes)
{
    if (!e || !e->out || e->failed || (!samples && bytes))
        return -1;
    const int blockAlign = 2 * e->ctx->ch_layout.nb_channels;
    const int count = static_cast<int>(bytes / static_cast<unsigned>(blockAlign));
    void* planes[1] = {const_cast<uint8_t*>(samples)};
    // The FIFO grows when it is full, so a short write means that memory ran out. After a
    // successful call fewer than frameSamples samples remain in it.
    if (count > 0 && av_audio_fifo_write(e->fifo.get(), planes, count) < count) {
        e->report.Error("Out of memory for the sound encoder.");
        e->failed = true;
        return -1;
    }
    if (!e->EncodeFrames(false)) {
        e->failed = true;
        return -1;
    }
    return 0;
}

// Codes the remaining samples, aborted or not, and detaches the output without closing it. The
// flush leaves the codec in its drained state, in which it refuses further frames, so a handle
// serves one stream.
int AudioEnd(AudioEncoder* e, int abort)
{
    if (!e || !e->out)
        return -1;
    (void)abort;
    const bool ok = !e->failed && e->EncodeFrames(true);
    e->out = nullptr;
    return ok ? 0 : -1;
}

void AudioFree(AudioEncoder* e)
{
    FreeHandle(e);
}

} // namespace mcodec
