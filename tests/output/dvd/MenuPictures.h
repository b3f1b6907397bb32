#pragma once
// A menu's pictures as a player shows them: its video frames and sub-pictures decoded with
// FFmpeg's decoders, palette entries as colours, and the pixels the highlight lights.

#include "tests/output/Probe.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace menupictures {

// A palette entry (0x00YYCrCb) as a colour.
inline QRgb YCrCbToRgb(uint32_t e)
{
    const double Y = ((e >> 16) & 0xFF) - 16.0, V = ((e >> 8) & 0xFF) - 128.0, U = (e & 0xFF) - 128.0;
    const auto c = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
    return qRgb(c(1.164 * Y + 1.596 * V), c(1.164 * Y - 0.392 * U - 0.813 * V), c(1.164 * Y + 2.017 * U));
}

// A decoded 4:2:0 picture.
inline QImage YuvToImage(const AVFrame& f)
{
    QImage out(f.width, f.height, QImage::Format_RGB32);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const uint32_t y8 = f.data[0][y * f.linesize[0] + x];
            const uint32_t cb = f.data[1][(y / 2) * f.linesize[1] + x / 2];
            const uint32_t cr = f.data[2][(y / 2) * f.linesize[2] + x / 2];
            out.setPixel(x, y, YCrCbToRgb(y8 << 16 | cr << 8 | cb));
        }
    return out;
}

// The first video picture of a program stream (a VOB too); null when there is none.
inline QImage FirstPicture(const QString& path)
{
    QImage out;
    probe::ForEachVideoFrame(path.toStdString(), [&](const AVFrame& f) {
        if (out.isNull())
            out = YuvToImage(f);
    });
    return out;
}

// One decoded sub-picture unit.
struct Subpic {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<uint8_t> pixels; // values 0..3
    bool menu = false;           // shown at once, without waiting for a start time
    int maxAlpha = 0;            // of the colours the unit itself gives its pixel values
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    int at(int px, int py) const { return pixels[static_cast<size_t>(py - y) * w + (px - x)]; }
    // The value at a point of the screen: 0 outside the unit's area.
    int value(int px, int py) const { return contains(px, py) ? at(px, py) : 0; }
};

// The sub-picture units of the file, decoded.
inline std::vector<Subpic> DecodeSubpics(const QString& path)
{
    std::vector<Subpic> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        if (fmt->streams[pkt->stream_index]->codecpar->codec_id == AV_CODEC_ID_DVD_SUBTITLE) {
            AVSubtitle sub{};
            int got = 0;
            if (avcodec_decode_subtitle2(ctx, &sub, &got, pkt) >= 0 && got) {
                for (unsigned r = 0; r < sub.num_rects; ++r) {
                    const AVSubtitleRect* rect = sub.rects[r];
                    Subpic s;
                    s.x = rect->x;
                    s.y = rect->y;
                    s.w = rect->w;
                    s.h = rect->h;
                    s.menu = sub.end_display_time == UINT32_MAX || sub.end_display_time == 0;
                    for (int c = 0; c < std::min(rect->nb_colors, 4); ++c)
                        s.maxAlpha =
                            std::max<int>(s.maxAlpha, reinterpret_cast<const uint32_t*>(rect->data[1])[c] >> 24);
                    for (int y = 0; y < rect->h; ++y)
                        s.pixels.insert(s.pixels.end(), rect->data[0] + y * rect->linesize[0],
                                        rect->data[0] + y * rect->linesize[0] + rect->w);
                    out.push_back(std::move(s));
                }
                avsubtitle_free(&sub);
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return out;
}

// The pixels a player lights for a button: those of the sub-picture inside the button's
// rectangle (x0, y0 to x1, y1) to whose value the button's colour word gives a contrast.
// The rectangle names its last column and row; `endOutside` reads x1 and y1 as the first
// column and row past it instead, as some players do.
inline std::vector<QPoint> LitPixels(const Subpic& s, int x0, int y0, int x1, int y1, uint32_t colourWord,
                                     bool endOutside = false)
{
    std::vector<QPoint> lit;
    const int last = endOutside ? 1 : 0;
    for (int y = y0; y <= y1 - last; ++y)
        for (int x = x0; x <= x1 - last; ++x)
            if ((colourWord >> (4 * s.value(x, y))) & 0xF)
                lit.emplace_back(x, y);
    return lit;
}

// The colour a lit pixel of value v shows: the palette entry the colour word names.
inline QRgb LitColour(const Subpic& s, const QPoint& p, uint32_t colourWord, const std::array<uint32_t, 16>& palette)
{
    return YCrCbToRgb(palette[(colourWord >> (16 + 4 * s.value(p.x(), p.y()))) & 0xF]);
}

} // namespace menupictures
