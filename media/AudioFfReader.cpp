#include "media/AudioFfReader.h"

#include "media/FFmpegSupport.h"

#include <QFile>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/avstring.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Demuxers of media files a document may name (no playlists, no network or nested opens).
constexpr const char* kDemuxers =
    "wav,w64,aiff,au,caf,voc,mp3,aac,ac3,eac3,dts,flac,ogg,wv,ape,tta,mpc,mpc8,amr,"
    "mov,mpeg,mpegts,mpegvideo,avi,asf,matroska,flv,dv,m4v,mp2";

// Streams whose container length is an estimate, or a last time stamp that nothing confirms
// (an Ogg file's last granule may claim any length): their packets are counted.
constexpr const char* kScannedDemuxers = "mp3,aac,ac3,eac3,dts,ogg";

// Sound frames one byte of a compressed file may hold at most: well beyond any codec's
// silence (a few thousand), so that only lengths no file can hold are doubted.
constexpr int64_t kMostFramesPerByte = int64_t(1) << 16;

// A stated length is doubted when the stream's own bit rate would make a file this many times
// the size it is (variable rates stray from the rate they state, but not this far).
constexpr int64_t kMostBytesOverStated = 4;

// Frames one compressed packet holds at most (FLAC's largest block; other codecs hold fewer).
constexpr int64_t kMostFramesPerPacket = 65536;

// Corrupt packets in a row after which the file counts as ended.
constexpr int kMaxDecodeErrors = 64;

// Sample rates of sound devices and encoders; files claiming others are refused.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;

bool UsableRate(int rate)
{
    return rate >= kMinRate && rate <= kMaxRate;
}

int64_t TimestampOf(const AVFrame* f)
{
    return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
}

} // namespace

void CFfAudioReader::CodecCloser::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void CFfAudioReader::SwrCloser::operator()(SwrContext* p) const { swr_free(&p); }
void CFfAudioReader::FrameCloser::operator()(AVFrame* p) const { av_frame_free(&p); }
void CFfAudioReader::PacketCloser::operator()(AVPacket* p) const { av_packet_free(&p); }

CFfAudioReader::CFfAudioReader() = default;
CFfAudioReader::~CFfAudioReader() { Close(); }

bool CFfAudioReader::IsOpen() const { return m_codec != nullptr; }

void CFfAudioReader::Close()
{
    m_swr.reset();
    m_codec.reset();
    m_fmt.reset();
    m_frame.reset();
    m_packet.reset();
    m_stream = -1;
    m_pending.clear();
    m_pendingStart = 0;
    m_outPos = 0;
    m_skip = 0;
    m_needTimestamp = false;
    m_eof = false;
    m_flushed = false;
    m_errors = 0;
}

bool CFfAudioReader::Open(const QString& path)
{
    Close();
    m_info = Info();
    if (path.isEmpty())
        return false;
    m_fmt = FfOpenMediaFile(path, nullptr, kDemuxers);
    if (!m_fmt)
        return false;
    AVFormatContext* fmt = m_fmt.get();
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) {
        m_info.hasOtherStreams = fmt->nb_streams > 0;
        Close();
        return false;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            m_info.hasOtherStreams = true;
    m_stream = stream;
    if (!OpenDecoder()) {
        Close();
        return false;
    }
    m_info.hasAudio = true;
    return true;
}

bool CFfAudioReader::OpenDecoder()
{
    AVStream* st = m_fmt->streams[m_stream];
    const AVCodecParameters* par = st->codecpar;
    const AVCodec* dec = avcodec_find_decoder(par->codec_id);
    if (!dec || !UsableRate(par->sample_rate) || par->ch_layout.nb_channels <= 0)
        return false;
    m_codec.reset(avcodec_alloc_context3(dec));
    if (!m_codec || avcodec_parameters_to_context(m_codec.get(), par) < 0)
        return false;
    m_codec->pkt_timebase = st->time_base;
    m_codec->thread_count = 1; // sound decodes far faster than it plays
    if (avcodec_open2(m_codec.get(), dec, nullptr) < 0 || !UsableRate(m_codec->sample_rate)) {
        m_codec.reset();
        return false;
    }
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!m_frame || !m_packet) {
        m_codec.reset();
        return false;
    }
    m_info.rate = par->sample_rate;
    m_info.channels = std::min(par->ch_layout.nb_channels, 2);
    const auto sf = static_cast<AVSampleFormat>(par->format);
    m_info.bits = (sf == AV_SAMPLE_FMT_U8 || sf == AV_SAMPLE_FMT_U8P) ? 8 : 16;
    m_info.frames = MeasureFrames();
    if (m_info.frames < 0) {
        m_codec.reset();
        return false;
    }
    m_outRate = m_info.rate;
    m_outChannels = m_info.channels;
    m_outBits = m_info.bits;
    return true;
}

// The most frames the file can hold: its bytes as samples of a plain sample coding,
// otherwise at the best compression any codec reaches.
int64_t CFfAudioReader::MostFrames() const
{
    const int64_t bytes = avio_size(m_fmt->pb);
    if (bytes <= 0)
        return INT64_MAX;
    const AVCodecParameters* par = m_fmt->streams[m_stream]->codecpar;
    const int64_t frameBits = int64_t(av_get_exact_bits_per_sample(par->codec_id)) * std::max(par->ch_layout.nb_channels, 1);
    if (frameBits > 0) // bytes * 8 / frameBits without overflow
        return bytes / frameBits * 8 + bytes % frameBits * 8 / frameBits;
    return bytes > INT64_MAX / kMostFramesPerByte ? INT64_MAX : bytes * kMostFramesPerByte;
}

// Whether a stated length agrees with the bit rate the stream states (when it states one):
// at that rate its sound would not take many times the file's size.
bool CFfAudioReader::FitsBitRate(int64_t frames) const
{
    const int64_t bytes = avio_size(m_fmt->pb);
    const int64_t bitRate = m_fmt->streams[m_stream]->codecpar->bit_rate;
    if (bytes <= 0 || bitRate <= 0)
        return true;
    // frames / rate * bitRate / 8 bytes, in floating point: any of them may be huge
    const double wanted = double(frames) / m_info.rate * double(bitRate) / 8.0;
    return wanted <= double(kMostBytesOverStated) * double(bytes);
}

// The stream's length in frames: from the container where it is exact and agrees with the
// file's size and bit rate, otherwise by reading every packet once; never more than the file
// can hold (a header may claim any length). -1 when the file cannot be rewound afterwards.
int64_t CFfAudioReader::MeasureFrames()
{
    AVStream* st = m_fmt->streams[m_stream];
    const AVRational perFrame{1, m_info.rate};
    const bool indexed = !av_match_name(m_fmt->iformat->name, kScannedDemuxers);
    const int64_t most = MostFrames();
    if (indexed && st->duration != AV_NOPTS_VALUE && st->duration > 0
        && m_fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        const int64_t stated = av_rescale_q(st->duration, st->time_base, perFrame);
        if (stated <= most && FitsBitRate(stated))
            return stated;
    }

    // Sum the packets, less the samples the decoder will drop (encoder delay and padding). A
    // packet's duration may come from a time stamp after it (an Ogg stream's last packet runs
    // to its page's granule): each is held to what a packet holds, the last to the longest of
    // the others, and a packet drops no more than it holds.
    const AVCodecParameters* par = st->codecpar;
    const int64_t frameBits = int64_t(av_get_exact_bits_per_sample(par->codec_id)) * std::max(par->ch_layout.nb_channels, 1);
    const int64_t mostPerPacket = av_rescale_q(kMostFramesPerPacket, perFrame, st->time_base);
    int64_t units = 0;
    int64_t longest = 0;
    int64_t last = -1; // the last packet's duration, counted once it is known to be the last
    int64_t dropped = 0;
    AVPacket* pkt = m_packet.get();
    while (av_read_frame(m_fmt.get(), pkt) >= 0) {
        if (pkt->stream_index == m_stream) {
            if (last > 0) {
                units = last > INT64_MAX - units ? INT64_MAX : units + last;
                longest = std::max(longest, last);
            }
            int64_t holds = frameBits > 0 ? av_rescale_q(int64_t(pkt->size) * 8 / frameBits, perFrame, st->time_base)
                                          : mostPerPacket;
            last = std::clamp<int64_t>(pkt->duration, 0, std::max<int64_t>(holds, 1));
            size_t size = 0;
            const uint8_t* skip = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size);
            if (skip && size >= 8) {
                const int64_t skipped = static_cast<int64_t>(AV_RL32(skip)) + static_cast<int64_t>(AV_RL32(skip + 4));
                dropped += std::min(skipped, av_rescale_q(last, st->time_base, perFrame));
            }
        }
        av_packet_unref(pkt);
    }
    if (last > 0)
        units += longest > 0 && frameBits <= 0 ? std::min(last, longest) : last;
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (av_seek_frame(m_fmt.get(), m_stream, start, AVSEEK_FLAG_BACKWARD) < 0
        && avformat_seek_file(m_fmt.get(), m_stream, INT64_MIN, start, start, 0) < 0)
        return -1;
    return std::clamp<int64_t>(av_rescale_q(units, st->time_base, perFrame) - dropped, 0, most);
}

void CFfAudioReader::SetOutput(int rate, int channels, int bits)
{
    if (rate <= 0 || channels <= 0 || (bits != 8 && bits != 16))
        return;
    if (rate == m_outRate && channels == m_outChannels && bits == m_outBits)
        return;
    const int64_t at = m_outPos;
    const int oldRate = m_outRate;
    m_outRate = rate;
    m_outChannels = channels;
    m_outBits = bits;
    m_swr.reset();
    if (IsOpen())
        Seek(oldRate > 0 ? at * rate / oldRate : 0);
}

bool CFfAudioReader::MakeResampler(const AVFrame* frame)
{
    m_swr.reset();
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, m_outChannels);
    AVChannelLayout inLayout{};
    if (frame->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&inLayout, &frame->ch_layout);
    else
        av_channel_layout_copy(&inLayout, &m_codec->ch_layout);
    if (inLayout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int n = inLayout.nb_channels;
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_default(&inLayout, n);
    }
    SwrContext* swr = nullptr;
    const int r = swr_alloc_set_opts2(&swr, &outLayout, m_outBits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16,
                                      m_outRate, &inLayout, static_cast<AVSampleFormat>(frame->format),
                                      frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (r < 0 || !swr)
        return false;
    m_swr.reset(swr);
    if (swr_init(swr) < 0) {
        m_swr.reset();
        return false;
    }
    m_swrInRate = frame->sample_rate;
    m_swrInFormat = frame->format;
    m_swrInChannels = frame->ch_layout.nb_channels;
    return true;
}

bool CFfAudioReader::Convert(AVFrame* frame)
{
    if (frame) {
        if (frame->nb_samples <= 0)
            return false;
        if (!m_swr || frame->sample_rate != m_swrInRate || frame->format != m_swrInFormat
            || frame->ch_layout.nb_channels != m_swrInChannels) {
            // A resampler that cannot be set up for this sound will not be for the next frame
            // either: the stream ends here.
            if (!UsableRate(frame->sample_rate) || !MakeResampler(frame)) {
                m_eof = true;
                return false;
            }
        }
        if (m_needTimestamp) {
            m_needTimestamp = false;
            const int64_t ts = TimestampOf(frame);
            if (ts != AV_NOPTS_VALUE) {
                const AVStream* st = m_fmt->streams[m_stream];
                const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
                const int64_t at = av_rescale_q(ts - start, st->time_base, AVRational{1, m_outRate});
                m_skip = std::max<int64_t>(0, m_seekTarget - at);
            }
        }
    }
    if (!m_swr)
        return false;
    const int bpf = m_outChannels * m_outBits / 8;
    const int inCount = frame ? frame->nb_samples : 0;
    const int room = swr_get_out_samples(m_swr.get(), inCount) + 16;
    if (room <= 0)
        return false;
    const size_t old = m_pending.size();
    m_pending.resize(old + static_cast<size_t>(room) * bpf);
    uint8_t* out = m_pending.data() + old;
    const int got = swr_convert(m_swr.get(), &out, room,
                                frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inCount);
    if (got <= 0) {
        m_pending.resize(old);
        return got == 0;
    }
    size_t keep = static_cast<size_t>(got);
    size_t drop = 0;
    if (m_skip > 0) {
        drop = static_cast<size_t>(std::min<int64_t>(m_skip, got));
        m_skip -= static_cast<int64_t>(drop);
        keep -= drop;
    }
    if (drop)
        std::memmove(out, out + drop * bpf, keep * bpf);
    m_pending.resize(old + keep * bpf);
    return true;
}

// Decodes until more converted frames are pending; false at the end of the stream.
bool CFfAudioReader::DecodeMore()
{
    if (m_eof || !IsOpen())
        return false;
    const size_t before = m_pending.size();
    AVCodecContext* codec = m_codec.get();
    AVFrame* frame = m_frame.get();
    AVPacket* pkt = m_packet.get();
    bool draining = false;
    while (m_pending.size() == before) {
        const int r = avcodec_receive_frame(codec, frame);
        if (r == 0) {
            if (!Convert(frame) && ++m_errors > kMaxDecodeErrors)
                m_eof = true;
            av_frame_unref(frame);
            if (m_eof)
                break;
            continue;
        }
        if (r == AVERROR_EOF) {
            if (!m_flushed) {
                m_flushed = true;
                Convert(nullptr);
            }
            m_eof = true;
            break;
        }
        if (r != AVERROR(EAGAIN)) {
            if (++m_errors > kMaxDecodeErrors) {
                m_eof = true;
                break;
            }
            continue;
        }
        if (draining) {
            m_eof = true;
            break;
        }
        if (av_read_frame(m_fmt.get(), pkt) < 0) {
            draining = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (pkt->stream_index == m_stream) {
            const int s = avcodec_send_packet(codec, pkt);
            if (s < 0 && s != AVERROR(EAGAIN)) {
                if (++m_errors > kMaxDecodeErrors)
                    m_eof = true;
            } else {
                m_errors = 0;
            }
        }
        av_packet_unref(pkt);
        if (m_eof)
            break;
    }
    return m_pending.size() > before;
}

int CFfAudioReader::Read(uint8_t* dst, int frames)
{
    if (!IsOpen() || frames <= 0)
        return 0;
    const size_t bpf = static_cast<size_t>(m_outChannels * m_outBits / 8);
    const size_t want = static_cast<size_t>(frames) * bpf;
    while (m_pending.size() - m_pendingStart < want && DecodeMore()) {
    }
    const size_t have = (m_pending.size() - m_pendingStart) / bpf;
    const size_t n = std::min(have, static_cast<size_t>(frames));
    if (n == 0)
        return 0;
    std::memcpy(dst, m_pending.data() + m_pendingStart, n * bpf);
    m_pendingStart += n * bpf;
    if (m_pendingStart == m_pending.size()) {
        m_pending.clear();
        m_pendingStart = 0;
    } else if (m_pendingStart > (1u << 20)) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(m_pendingStart));
        m_pendingStart = 0;
    }
    m_outPos += static_cast<int64_t>(n);
    return static_cast<int>(n);
}

bool CFfAudioReader::Seek(int64_t frame)
{
    if (!IsOpen())
        return false;
    if (frame < 0)
        frame = 0;
    const int bpf = m_outChannels * m_outBits / 8;
    // Short hops forward are served from what is already decoded.
    const int64_t pendingFrames = static_cast<int64_t>((m_pending.size() - m_pendingStart) / bpf);
    if (frame >= m_outPos && frame - m_outPos <= pendingFrames && !m_needTimestamp) {
        m_pendingStart += static_cast<size_t>(frame - m_outPos) * bpf;
        m_outPos = frame;
        return true;
    }
    AVStream* st = m_fmt->streams[m_stream];
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // Decode from a little earlier: compressed frames lean on the frames before them.
    const int64_t inFrame = frame * m_info.rate / m_outRate;
    const int64_t from = std::max<int64_t>(0, inFrame - m_info.rate / 10);
    const int64_t ts = start + av_rescale_q(from, AVRational{1, m_info.rate}, st->time_base);
    if (av_seek_frame(m_fmt.get(), m_stream, ts, AVSEEK_FLAG_BACKWARD) < 0
        && avformat_seek_file(m_fmt.get(), m_stream, INT64_MIN, ts, ts, 0) < 0)
        return false;
    avcodec_flush_buffers(m_codec.get());
    m_swr.reset();
    m_pending.clear();
    m_pendingStart = 0;
    m_eof = false;
    m_flushed = false;
    m_errors = 0;
    m_skip = 0;
    m_needTimestamp = true;
    m_seekTarget = frame;
    m_outPos = frame;
    return true;
}
