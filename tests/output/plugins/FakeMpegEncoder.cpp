// A stand-in for the external MPEG encoder, for the tests of the external-encoder road.
// Called as: fake_mpeg_encoder /batch /close <job file>. It reads the job ("key = value"
// lines), opens the frame-serving channel named after the stub file, asks for the video
// (and, for a system stream, the audio) information, pulls every picture (and the sound),
// and writes an MPEG video elementary stream, or a program stream with MPEG audio.
//
// Environment: QUILLARY_FAKE_ENCODER_MODE "exit3" ends with status 3 at once, "empty"
// writes an empty output and ends with 0; QUILLARY_FAKE_ENCODER_JOBCOPY names a file the
// job is copied to. Values may be quoted: 'text', a quote inside doubled. Exit statuses:
// 0 done, 2 bad call or bad job (a key twice, a broken quote), 3 asked to fail, 4 no channel,
// 5 the exchange ended early, 6 a picture missing, 7 encoding failed.
#include "output/Ipc.h"
#include "output/WireBytes.h"
#include "tests/output/FrameRequest.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using framerequest::Ask;
using framerequest::kPayloadSize;

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    const size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A quoted value: single quotes around it, a quote inside doubled. False when it is not one
// (a lone quote inside, or text after the closing quote).
bool Unquote(const std::string& value, std::string& out)
{
    out.clear();
    for (size_t i = 1; i < value.size(); ++i) {
        if (value[i] != '\'') {
            out += value[i];
        } else if (i + 1 < value.size() && value[i + 1] == '\'') {
            out += '\'';
            ++i;
        } else {
            return i + 1 == value.size();
        }
    }
    return false;
}

// The job's "key = value" lines; a key seen twice, or a quoted value that is not well formed,
// makes the job bad.
std::map<std::string, std::string> ReadJob(const std::string& path, bool& bad)
{
    std::map<std::string, std::string> job;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = Trim(line.substr(eq + 1));
        if (!value.empty() && value.front() == '\'') {
            std::string inner;
            if (!Unquote(value, inner))
                bad = true;
            value = inner;
        }
        bad = bad || !job.emplace(Trim(line.substr(0, eq)), value).second;
    }
    return job;
}

struct Output {
    AVFormatContext* format = nullptr; // null for an elementary stream
    FILE* raw = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;

    ~Output()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
        if (raw)
            std::fclose(raw);
    }

    bool Write(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        if (avcodec_send_frame(codec, frame) < 0)
            return false;
        AVPacket* packet = av_packet_alloc();
        bool ok = true;
        while (ok && avcodec_receive_packet(codec, packet) == 0) {
            if (format) {
                av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
                packet->stream_index = stream->index;
                ok = av_interleaved_write_frame(format, packet) >= 0;
            } else {
                ok = std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), raw) ==
                     static_cast<size_t>(packet->size);
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        return ok;
    }
};

AVCodecContext* OpenVideo(bool mpeg1, int width, int height, AVRational frameTime, bool global)
{
    const AVCodec* codec = avcodec_find_encoder(mpeg1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c)
        return nullptr;
    c->width = width;
    c->height = height;
    c->time_base = frameTime;
    c->framerate = av_inv_q(frameTime);
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = 12;
    c->bit_rate = 2000000;
    if (global)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0)
        avcodec_free_context(&c);
    return c;
}

AVCodecContext* OpenAudio(int rate, int channels)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c)
        return nullptr;
    c->sample_rate = rate;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = 192000;
    c->time_base = AVRational{1, rate};
    if (avcodec_open2(c, codec, nullptr) < 0)
        avcodec_free_context(&c);
    return c;
}

int Run(const std::string& jobPath)
{
    bool bad = false;
    const auto job = ReadJob(jobPath, bad);
    if (const char* copy = std::getenv("QUILLARY_FAKE_ENCODER_JOBCOPY")) {
        std::ifstream in(jobPath, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    const std::string mode = std::getenv("QUILLARY_FAKE_ENCODER_MODE") ? std::getenv("QUILLARY_FAKE_ENCODER_MODE") : "";
    const auto value = [&](const char* key) {
        const auto it = job.find(key);
        return it == job.end() ? std::string() : it->second;
    };
    const std::string stub = value("JOB.Source.Video");
    const std::string outPath = value("JOB.Output.File");
    const bool system = value("JOB.Output.Stream") == "MPEG_OutputStreamType_System_VideoAudio";
    if (mode == "exit3")
        return 3;
    if (bad)
        return 2;
    if (mode == "empty") {
        std::ofstream(outPath, std::ios::binary);
        return 0;
    }

    CIPC channel;
    const std::string name = stub.substr(stub.find_last_of('/') + 1);
    if (stub.empty() || !channel.Open(name.c_str(), kPayloadSize, false))
        return 4;
    std::vector<uint8_t> a;
    if (Ask(channel, 2, 0, 0, a) != 0 || a.size() != 32)
        return 5;
    const int count = static_cast<int>(GetLE32(&a[4]));
    const AVRational frameTime{static_cast<int>(GetLE32(&a[16])), static_cast<int>(GetLE32(&a[12]))};
    const int width = static_cast<int>(GetLE32(&a[20]));
    const int height = static_cast<int>(GetLE32(&a[24]));
    int rate = 0, channels = 0;
    if (system) {
        if (Ask(channel, 3, 0, 0, a) != 0 || a.size() != 32)
            return 5;
        rate = static_cast<int>(GetLE32(&a[12]));
        channels = static_cast<int>(GetLE32(&a[20]));
    }

    Output out;
    const bool mpeg1 = value("JOB.Video.MPEG") == "1";
    if (system) {
        if (avformat_alloc_output_context2(&out.format, nullptr, mpeg1 ? "mpeg" : "vob", outPath.c_str()) < 0)
            return 7;
        out.video = OpenVideo(mpeg1, width, height, frameTime, false);
        out.audio = OpenAudio(rate, channels);
        if (!out.video || !out.audio)
            return 7;
        out.videoStream = avformat_new_stream(out.format, nullptr);
        out.audioStream = avformat_new_stream(out.format, nullptr);
        avcodec_parameters_from_context(out.videoStream->codecpar, out.video);
        avcodec_parameters_from_context(out.audioStream->codecpar, out.audio);
        out.videoStream->time_base = out.video->time_base;
        out.audioStream->time_base = out.audio->time_base;
        if (avio_open(&out.format->pb, outPath.c_str(), AVIO_FLAG_WRITE) < 0 ||
            avformat_write_header(out.format, nullptr) < 0)
            return 7;
    } else {
        out.video = OpenVideo(mpeg1, width, height, frameTime, false);
        out.raw = std::fopen(outPath.c_str(), "wb");
        if (!out.video || !out.raw)
            return 7;
    }

    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    av_frame_get_buffer(picture, 0);
    AVFrame* sound = av_frame_alloc();
    std::vector<int16_t> pending;
    int64_t samplesIn = 0, samplesOut = 0;
    int status = 0;

    for (int i = 0; i < count && status == 0; ++i) {
        const int code = Ask(channel, 0, i, 0, a);
        if (code != 0) {
            status = code == framerequest::kEnded ? 5 : 6;
            break;
        }
        // Rows arrive bottom-up: start at the last row and step backwards.
        const int rowBytes = width * 3;
        const uint8_t* top = a.data() + static_cast<size_t>(height - 1) * rowBytes;
        const int strides[1] = {-rowBytes};
        av_frame_make_writable(picture);
        sws_scale(sws, &top, strides, 0, height, picture->data, picture->linesize);
        picture->pts = i;
        if (!out.Write(out.video, out.videoStream, picture))
            status = 7;
        if (!system)
            continue;
        // Sound up to the end of this picture, coded in whole MPEG audio frames.
        const int64_t until = (static_cast<int64_t>(i) + 1) * rate * frameTime.num / frameTime.den;
        if (until > samplesIn) {
            if (Ask(channel, 1, 0, static_cast<int32_t>(until - samplesIn), a) != 0) {
                status = 5;
                break;
            }
            const size_t got = a.size() / 2;
            const size_t old = pending.size();
            pending.resize(old + got);
            if (got > 0)
                std::memcpy(pending.data() + old, a.data(), got * 2);
            samplesIn += static_cast<int64_t>(got) / channels;
        }
        const int frameSize = out.audio->frame_size;
        while (status == 0 && pending.size() >= static_cast<size_t>(frameSize * channels)) {
            av_frame_unref(sound);
            sound->format = AV_SAMPLE_FMT_S16;
            sound->nb_samples = frameSize;
            sound->sample_rate = rate;
            av_channel_layout_copy(&sound->ch_layout, &out.audio->ch_layout);
            av_frame_get_buffer(sound, 0);
            std::memcpy(sound->data[0], pending.data(), static_cast<size_t>(frameSize * channels) * 2);
            pending.erase(pending.begin(), pending.begin() + frameSize * channels);
            sound->pts = samplesOut;
            samplesOut += frameSize;
            if (!out.Write(out.audio, out.audioStream, sound))
                status = 7;
        }
    }
    if (status == 0 && !out.Write(out.video, out.videoStream, nullptr))
        status = 7;
    if (status == 0 && system && !out.Write(out.audio, out.audioStream, nullptr))
        status = 7;
    if (status == 0 && out.format && av_write_trailer(out.format) < 0)
        status = 7;
    av_frame_free(&picture);
    av_frame_free(&sound);
    sws_freeContext(sws);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[1], "/batch") != 0 || std::strcmp(argv[2], "/close") != 0)
        return 2;
    return Run(argv[3]);
}
