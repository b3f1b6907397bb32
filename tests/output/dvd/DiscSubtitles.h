#pragma once
// What a viewer gets of a disc's subtitles: the titles played with libdvdnav as a player
// plays them (the bytes of each title, the sub-picture stream active as it starts), and
// the subtitles of what was played decoded by FFmpeg with the palette the disc gives.
#include "tests/output/dvd/DiscFolder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace discsubs {

inline QRgb RgbOf(uint32_t colorref)
{
    return qRgb(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

// A palette entry 0x00YYCrCb as a player shows it.
inline QRgb RgbOfYCrCb(uint32_t e)
{
    const double y = (e >> 16) & 0xFF, cr = ((e >> 8) & 0xFF) - 128.0, cb = (e & 0xFF) - 128.0;
    const auto c = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    const double l = 1.164 * (y - 16);
    return qRgb(c(l + 1.596 * cr), c(l - 0.813 * cr - 0.391 * cb), c(l + 2.018 * cb));
}

inline bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// What a viewer got from the disc: the bytes played of each title and the sub-picture stream
// libdvdnav had active when the title began (negative: none shown).
struct Playing {
    std::map<int, QByteArray> titles;
    std::map<int, int> activeSubpic;
    bool stopped = false;
    discfolder::LogSink log;
};

inline void Play(const QString& disc, Playing& p)
{
    static const dvdnav_logger_cb cb{&discfolder::LogSink::NavLog};
    dvdnav_t* opened = nullptr;
    if (dvdnav_open2(&opened, &p.log, &cb, QFile::encodeName(disc).constData()) != DVDNAV_STATUS_OK)
        return;
    std::unique_ptr<dvdnav_t, discfolder::DvdnavCloser> nav(opened);
    uint8_t block[DVD_VIDEO_LB_LEN];
    for (int n = 0; n < 100000; ++n) {
        int32_t event = 0, len = 0;
        if (dvdnav_get_next_block(nav.get(), block, &event, &len) != DVDNAV_STATUS_OK)
            return;
        int32_t title = 0, part = 0;
        switch (event) {
        case DVDNAV_NAV_PACKET:
        case DVDNAV_BLOCK_OK:
            if (dvdnav_is_domain_vts(nav.get()) &&
                dvdnav_current_title_info(nav.get(), &title, &part) == DVDNAV_STATUS_OK && title > 0) {
                if (event == DVDNAV_NAV_PACKET && !p.activeSubpic.count(title))
                    p.activeSubpic[title] = dvdnav_get_active_spu_stream(nav.get());
                p.titles[title].append(reinterpret_cast<const char*>(block), len);
            }
            break;
        case DVDNAV_STILL_FRAME: dvdnav_still_skip(nav.get()); break;
        case DVDNAV_WAIT: dvdnav_wait_skip(nav.get()); break;
        case DVDNAV_STOP: p.stopped = true; return;
        default: break;
        }
    }
}

// One subtitle as FFmpeg's DVD subtitle decoder gives it.
struct Decoded {
    double start = 0, end = 0; // seconds from the title's first picture
    QRect rect;                 // in the frame's pixels
    QImage picture;             // ARGB of the rectangle
};

struct Decoding {
    std::vector<Decoded> subtitles;
    int subtitleStreams = 0;
    double firstPicture = -1;
};

// Decodes the played title with the palette the disc gives; only forced subtitles when asked.
inline Decoding Decode(const QString& file, const QString& palette, bool forcedOnly)
{
    Decoding d;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, QFile::encodeName(file).constData(), nullptr, nullptr) < 0)
        return d;
    avformat_find_stream_info(fmt, nullptr);
    int sub = -1, video = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* par = fmt->streams[i]->codecpar;
        if (par->codec_id == AV_CODEC_ID_DVD_SUBTITLE) {
            ++d.subtitleStreams;
            sub = int(i);
        } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            video = int(i);
        }
    }
    AVCodecContext* ctx = nullptr;
    if (sub >= 0) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
        ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[sub]->codecpar);
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "palette", palette.toLatin1().constData(), 0);
        av_dict_set(&opts, "forced_subs_only", forcedOnly ? "1" : "0", 0);
        avcodec_open2(ctx, codec, &opts);
        av_dict_free(&opts);
    }
    std::vector<std::pair<double, AVSubtitle>> found;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        const AVStream* st = fmt->streams[pkt->stream_index];
        if (pkt->stream_index == video && pkt->pts != AV_NOPTS_VALUE) {
            const double t = pkt->pts * av_q2d(st->time_base);
            if (d.firstPicture < 0 || t < d.firstPicture)
                d.firstPicture = t;
        } else if (pkt->stream_index == sub && ctx) {
            AVSubtitle s{};
            int got = 0;
            if (avcodec_decode_subtitle2(ctx, &s, &got, pkt) >= 0 && got)
                found.emplace_back(pkt->pts * av_q2d(st->time_base), s);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    for (auto& [pts, s] : found) {
        Decoded out;
        out.start = pts - d.firstPicture + s.start_display_time / 1000.0;
        out.end = pts - d.firstPicture + s.end_display_time / 1000.0;
        if (s.num_rects > 0 && s.rects[0]->type == SUBTITLE_BITMAP) {
            const AVSubtitleRect* r = s.rects[0];
            out.rect = QRect(r->x, r->y, r->w, r->h);
            out.picture = QImage(r->w, r->h, QImage::Format_ARGB32);
            const auto* colours = reinterpret_cast<const uint32_t*>(r->data[1]);
            for (int y = 0; y < r->h; ++y)
                for (int x = 0; x < r->w; ++x)
                    out.picture.setPixel(x, y, colours[r->data[0][y * r->linesize[0] + x]]);
        }
        d.subtitles.push_back(out);
        avsubtitle_free(&s);
    }
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return d;
}

// Each title played into a file of the folder ("title1.vob", ...), in title order.
inline QStringList WriteTitles(const Playing& played, const QString& folder)
{
    QStringList files;
    for (const auto& [title, bytes] : played.titles) {
        files << folder + QStringLiteral("/title%1.vob").arg(title);
        QFile out(files.back());
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return {};
    }
    return files;
}

// The palette of a program chain (from 1) as the RGB list FFmpeg's decoder takes.
inline QString PaletteOf(const pgc_t& pgc)
{
    QStringList entries;
    for (const uint32_t e : pgc.palette)
        entries << QStringLiteral("%1").arg(RgbOfYCrCb(e) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    return entries.join(QLatin1Char(','));
}

} // namespace discsubs
