/*
 * Turns a finished media file into plain values a test can compare. Open and DecodeVideo each open
 * the file anew and release their FFmpeg objects before returning, so calls share no state.
 * DecodeVideo gets its pictures through ForEachVideoFrame, while VideoBytes walks program stream
 * packs already in memory without a demuxer. RunDvdAuthor hands the file to an external program
 * and keeps its verdict.
 */
#pragma once
// Reads an encoded file back with FFmpeg's own demuxers and decoders for the tests.

#include "tests/output/SyntheticSources.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace probe {

struct Stream {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::string codec;
    int width = 0, height = 0;
    double fps = 0;
    int rate = 0, channels = 0;
    int64_t packets = 0;
    double first = -1, last = -1; // first and last presentation time in seconds
    double lastDuration = 0;
    // With first 0, last 1.96 and a last packet of 0.04 s this gives 2 s; with no timed packet
    // last stays -1 and the result is 0.
    double Duration() const { return last < 0 ? 0 : last - first + lastDuration; }
};

struct Result {
    bool ok = false;
    std::string format;
    std::vector<Stream> streams;
    // The first match in file order, or null. It points into streams, so it must not outlive this
    // Result.
    const Stream* Find(AVMediaType t) const
    {
        for (const Stream& s : streams)
            if (s.type == t)
                return &s;
        return nullptr;
    }
};

// Opens the file and reads every packet (frames counted, times taken from packets).
inline Result Open(const std::string& path)
{
    Result r;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return r;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return r;
    }
    r.format = fmt->iformat->name;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        Stream s;
        s.type = st->codecpar->codec_type;
        s.codec = avcodec_get_name(st->codecpar->codec_id);
        s.width = st->codecpar->width;
        s.height = st->codecpar->height;
        s.fps = st->avg_frame_rate.den ? av_q2d(st->avg_frame_rate) : av_q2d(st->r_frame_rate);
        s.rate = st->codecpar->sample_rate;
        s.channels = st->codecpar->ch_layout.nb_channels;
        // Every stream is added, whatever its type, because the packet loop uses stream_index
        // directly as the index into this vector.
        r.streams.push_back(s);
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        Stream& s = r.streams[static_cast<size_t>(pkt->stream_index)];
        const AVStream* st = fmt->streams[pkt->stream_index];
        ++s.packets;
        if (pkt->pts != AV_NOPTS_VALUE) {
            const double t = pkt->pts * av_q2d(st->time_base);
            // Packets come in decoding order, so times can step back: 0, 0.12, 0.04, 0.08 must
            // leave last at 0.12. Hence a minimum and a maximum, not simply the first and last
            // packet read.
            if (s.first < 0 || t < s.first)
                s.first = t;
            if (t >= s.last) {
                s.last = t;
                s.lastDuration = pkt->duration * av_q2d(st->time_base);
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    r.ok = true;
    return r;
}

// Decodes the video stream; per frame in display order: the frame number its bars show,
// and whether the grey ramp below rises from top to bottom.
struct Frames {
    std::vector<int> numbers;
    // Starts true and one failing frame clears it for good; with no frames it stays true, so check
    // numbers as well.
    bool rampDown = true;
    int width = 0, height = 0;
};

// Decodes the video stream and hands every picture to take, in display order; false when
// the file has no video stream that can be decoded.
template <class Take>
bool ForEachVideoFrame(const std::string& path, Take&& take)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return false;
    avformat_find_stream_info(fmt, nullptr);
    const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = vi < 0 ? nullptr : avcodec_find_decoder(fmt->streams[vi]->codecpar->codec_id);
    if (!codec) {
        avformat_close_input(&fmt);
        return false;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[vi]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet can yield no picture or several, so this empties the decoder each time. The same
    // frame is reused for the next picture; take must copy what it wants to keep.
    const auto receive = [&] {
        while (avcodec_receive_frame(ctx, frame) >= 0)
            take(*frame);
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vi && avcodec_send_packet(ctx, pkt) >= 0)
            receive();
        av_packet_unref(pkt);
    }
    // A null packet starts draining: pictures held back for reordering come out now and would
    // otherwise be missing at the end.
    avcodec_send_packet(ctx, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return true;
}

inline Frames DecodeVideo(const std::string& path)
{
    Frames out;
    ForEachVideoFrame(path, [&](const AVFrame& frame) {
        const int w = frame.width, h = frame.height;
        out.width = w;
        out.height = h;
        out.numbers.push_back(synth::FrameNumberOfRow(frame.data[0] + (h / 8) * frame.linesize[0], w));
        const uint8_t upper = frame.data[0][(h * 3 / 8) * frame.linesize[0] + w / 2];
        const uint8_t lower = frame.data[0][(h * 7 / 8) * frame.linesize[0] + w / 2];
        // The lower sample must be at least 40 brighter: 100 over 140 passes, 100 over 139 does
        // not.
        if (upper + 40 > lower)
            out.rampDown = false;
    });
    return out;
}

inline QByteArray ReadFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The video elementary bytes of the 2048-byte program stream packs from `first` up to `end`
// (exclusive; negative: to the end).
inline QByteArray VideoBytes(const QByteArray& packs, int first = 0, int end = -1)
{
    QByteArray video;
    const auto* d = reinterpret_cast<const uint8_t*>(packs.constData());
    // Only whole packs count: 5000 bytes hold two, and the rest is ignored.
    const int last = end < 0 ? int(packs.size() / 2048) : std::min(end, int(packs.size() / 2048));
    for (int s = first; s < last; ++s) {
        const uint8_t* p = d + static_cast<size_t>(s) * 2048;
        // The pack header takes 14 bytes plus the stuffing counted in the low three bits of its
        // last byte.
        int at = 14 + (p[13] & 7);
        while (at + 6 <= 2048 && Be32(p + at) >> 8 == 1) {
            // The length field counts the bytes after itself, hence the 6: a packet at 14 with
            // length 2028 ends exactly at 2048.
            const int next = at + 6 + ((p[at + 4] << 8) | p[at + 5]);
            if (next > 2048)
                break;
            if (p[at + 3] == 0xE0) {
                // Nine fixed header bytes, then as many optional ones as the ninth says: a value
                // of 10 puts the payload at offset 19.
                const int payload = at + 9 + p[at + 8];
                video.append(reinterpret_cast<const char*>(p + payload), next - payload);
            }
            at = next;
        }
    }
    return video;
}

// The aspect_ratio_information of the first sequence header in the file.
inline int SequenceAspect(const QByteArray& bytes)
{
    // The explicit length keeps the leading zero bytes, which would otherwise end the string at
    // once.
    const int at = bytes.indexOf(QByteArray("\x00\x00\x01\xB3", 4));
    // Width and height, 12 bits each, fill the three bytes after the start code, so the aspect is
    // the high half of byte 7: 0x33 gives 3. A missing or cut header gives -1.
    return at < 0 || at + 8 > bytes.size() ? -1 : (static_cast<uint8_t>(bytes[at + 7]) >> 4);
}

// Runs dvdauthor over a VOB; its exit code and what it printed.
struct Authoring {
    int exitCode = -1;
    QString output;
};

inline Authoring RunDvdAuthor(const std::string& vob, const std::string& outDir, bool pal)
{
    Authoring a;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set in a copy of the environment, so the child keeps the rest and the test process is
    // unchanged.
    env.insert(QStringLiteral("VIDEO_FORMAT"), pal ? QStringLiteral("PAL") : QStringLiteral("NTSC"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("dvdauthor"), {QStringLiteral("-o"), QString::fromStdString(outDir), QStringLiteral("-t"),
                                          QString::fromStdString(vob)});
    if (!p.waitForStarted(10000))
        return a;
    p.waitForFinished(120000);
    a.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    a.output = QString::fromLocal8Bit(p.readAll());
    return a;
}

} // namespace probe
