// The program-stream multiplexer of the codec library.
//
// Each input is a FIFO reader face whose SendInfo the multiplexer takes over: when a
// record arrives, the bytes it describes are read out of the FIFO into a packet. The
// header of the program stream is written once every video and audio input has sent its
// first record (their stream facts come from it); until then packets wait in a queue.
// Video streams are numbered in the order they were added; a VCD or SVCD still stream
// takes the id its kind has on those discs.
#include "output/CodecLib.h"
#include "output/CodecReport.h"
#include "output/DvdNavWriter.h"
#include "output/PackStreamIds.h"

#include "media/FFmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace mcodec {

namespace {

constexpr int kIoBufferSize = 32768;

// avio_context_free leaves the buffer alone, so it is freed first. It is taken from the context
// because libavformat may have replaced the one passed in at creation.
struct IoCloser {
    void operator()(AVIOContext* io) const
    {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};
// This does not close the context's pb; the Muxer's io member owns that.
struct OutputCloser {
    void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};

// Gives libavformat's short name for the disc type's program-stream flavour. Plain MPEG-2 is
// written as "vob"; MPEG-1 and unknown types fall back to "mpeg".
const char* FormatName(int vendorType)
{
    switch (vendorType) {
    case kTypeDvd: return "dvd";
    case kTypeSvcd: return "svcd";
    case kTypeVcd: return "vcd";
    case kTypeMpeg2: return "vob";
    default: return "mpeg";
    }
}

// What the stream header needs to know about a video input, read from its first picture. bitRate
// is in bits per second, vbvBytes in bytes.
struct SequenceFacts {
    bool found = false;
    bool mpeg2 = false;
    int width = 0, height = 0;
    int64_t bitRate = 0;
    int vbvBytes = 0;
};

// The first sequence header of a coded picture, and whether an MPEG-2 extension follows.
SequenceFacts ReadSequence(const uint8_t* d, size_t n)
{
    SequenceFacts f;
    // The bound keeps h[0] to h[7], which are d[i + 4] to d[i + 11], inside the data. Fewer than
    // 12 bytes give no facts.
    for (size_t i = 0; i + 11 < n; ++i) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1)
            continue;
        if (d[i + 3] == 0xB3 && !f.found) {
            const uint8_t* h = d + i + 4;
            f.found = true;
            // Width and height are 12 bits each and share the middle byte: 2D 01 E0 gives 0x2D0 =
            // 720 and 0x1E0 = 480.
            f.width = (h[0] << 4) | (h[1] >> 4);
            f.height = ((h[1] & 0x0F) << 8) | h[2];
            // The 18-bit rate counts units of 400 bits per second, so 24500 means 9800000. The
            // 10-bit buffer size below counts units of 2048 bytes, so 112 means 229376.
            f.bitRate = static_cast<int64_t>((h[4] << 10) | (h[5] << 2) | (h[6] >> 6)) * 400;
            f.vbvBytes = (((h[6] & 0x1F) << 5) | (h[7] >> 3)) * 2048;
        } else if (d[i + 3] == 0xB5) {
            f.mpeg2 = true;
        } else if (d[i + 3] == 0x00) {
            // The first picture header ends the search, as extensions after it belong to the
            // picture and not to the sequence.
            break;
        }
    }
    return f;
}

} // namespace

struct Muxer;

// One input and its link to a FIFO reader face. The face's owner pointer refers to this object, so
// it lives on the heap and keeps its address while the inputs vector grows.
struct MuxInput {
    Muxer* mux = nullptr;
    StreamRecord record{};
    bufstream* reader = nullptr;
    int (*readerInfo)(bufstream*, unsigned, unsigned, void*, unsigned) = nullptr; // the face's own
    // Stays -1 for an input that is left out of the header.
    int index = -1;           // stream index once the header is written
    bool hasFacts = false;    // the first record arrived
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codec = AV_CODEC_ID_NONE;
    SequenceFacts video;
    AudioRecord audio{};
};

// A packet with its times kept apart in record units, because the shift and the 90 kHz conversion
// are applied only when it is written.
struct QueuedPacket {
    MuxInput* input;
    FfPacketPtr packet;
    int64_t dts, pts; // 27 MHz
};

// State of one multiplexer handle. Records enter through Take, and packets go to libavformat
// through WritePacket. The resulting bytes come back through WriteOutput, pass ids when a stream
// is renamed, and reach nav or the output in Pass. libavformat and the renamer hold pointers to
// this object, so it must not move.
struct Muxer {
    Muxer(const Reporter& r, const MuxSettings& s) : report(r), settings(s) {}

    bool Open();
    bool Take(MuxInput* in, unsigned code, const void* data, unsigned size);
    bool ReadBytes(MuxInput* in, uint32_t bytes, AVPacket* pkt);
    bool ReadyForHeader() const;
    bool WriteHeader();
    bool WritePacket(QueuedPacket& q);
    bool RenameStreams();
    // Hands program-stream bytes to the navigation writer or the output.
    bool Pass(const uint8_t* data, size_t n);
    void Fail(const std::string& text);
    static int WriteOutput(void* opaque, uint8_t* buf, int size);

    Reporter report;
    MuxSettings settings;
    bufstream* out = nullptr;
    std::unique_ptr<AVFormatContext, OutputCloser> fmt;
    std::unique_ptr<AVIOContext, IoCloser> io;
    std::vector<std::unique_ptr<MuxInput>> inputs;
    std::deque<QueuedPacket> queue;
    std::unique_ptr<DvdNavWriter> nav;
    std::unique_ptr<PackStreamIds> ids; // set when a stream is renamed
    bool headerWritten = false;
    // Set by Fail and not cleared; from then on Take and Pass refuse their work.
    bool failed = false;
    int64_t offset = 0; // added to every time so that none is negative
};

// Fills the settings for a disc type. A muxRate left at 0 makes WriteHeader omit the option, so
// libavformat settles the rate; a partLimit left at 0 means a single part.
void MuxDefaults(MuxSettings* s, int vendorType)
{
    std::memset(s, 0, sizeof *s);
    s->vendorType = vendorType;
    s->packetSize = (vendorType == kTypeVcd || vendorType == kTypeSvcd) ? 2324 : 2048;
    s->preload = vendorType == kTypeVcd ? 0.44 : 0.5;
    switch (vendorType) {
    case kTypeDvd:
        s->muxRate = 10080000;
        // Disc authoring takes VOB files of at most 1 GiB.
        s->partLimit = int64_t(1) << 30;
        s->navigation = 1;
        break;
    case kTypeVcd: s->muxRate = 1411200; break;
    default: break;
    }
    s->vobId = 1;
}

// Reports just the first failure, since later ones tend to follow from it and would hide the
// cause.
void Muxer::Fail(const std::string& text)
{
    if (!failed)
        report.Error(text);
    failed = true;
}

bool Muxer::Pass(const uint8_t* data, size_t n)
{
    if (failed || !out)
        return false;
    // With a navigation writer in place the bytes go to it and not to out directly; it was given
    // the same output when it was made.
    if (nav) {
        if (!nav->Feed(data, n)) {
            Fail(nav->Error());
            return false;
        }
        return true;
    }
    if (out->Write(out, data, static_cast<unsigned>(n)) != n) {
        Fail(StreamWriteError(out, "The output could not be written", "The output could not be written."));
        return false;
    }
    return true;
}

// libavformat's write callback, where opaque is the Muxer. The error code tells libavformat just
// that output failed; the readable reason was reported through Fail.
int Muxer::WriteOutput(void* opaque, uint8_t* buf, int size)
{
    auto* m = static_cast<Muxer*>(opaque);
    if (m->failed || !m->out)
        return AVERROR(EIO);
    const bool ok = m->ids ? m->ids->Feed(buf, static_cast<size_t>(size)) : m->Pass(buf, static_cast<size_t>(size));
    return ok ? size : AVERROR(EIO);
}

bool Muxer::Open()
{
    AVFormatContext* f = nullptr;
    const int r = avformat_alloc_output_context2(&f, nullptr, FormatName(settings.vendorType), nullptr);
    if (r < 0 || !f) {
        report.Error(AvText("The multiplexer is not available", r));
        return false;
    }
    fmt.reset(f);
    // The buffer must come from av_malloc, because libavformat may free or replace it.
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    // There is no read or seek callback, so libavformat treats the output as a stream it can only
    // append to.
    io.reset(buffer ? avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, WriteOutput, nullptr) : nullptr);
    if (!io) {
        // No context took the buffer over, so it is still ours to free; av_free accepts null.
        av_free(buffer);
        report.Error("Out of memory for the multiplexer.");
        return false;
    }
    fmt->pb = io.get();
    // Tells libavformat that pb belongs to the caller.
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

Muxer* MuxCreate(ResourceProc proc, void* context, const MuxSettings* s)
{
    const Reporter r(proc, context);
    if (!r.IsComplete() || !s)
        return nullptr;
    Muxer* m = NewHandle<Muxer>(r, *s);
    if (!m) {
        r.Error("Out of memory for the multiplexer.");
        return nullptr;
    }
    if (!m->Open()) {
        FreeHandle(m);
        return nullptr;
    }
    return m;
}

// Attaches the output, which stays the caller's. It must come before the first records, as
// WriteOutput fails while out is null.
int MuxBegin(Muxer* m, bufstream* out)
{
    if (!m || !out)
        return -1;
    m->out = out;
    return 0;
}

namespace {

// Stands in for the SendInfo of a reader face. An encoder's call on the writer face is forwarded
// here, so the packet is taken, and possibly written, before the encoder's call returns.
int InputInfo(bufstream* bs, unsigned, unsigned code, void* data, unsigned size)
{
    auto* in = static_cast<MuxInput*>(bs->owner);
    return in && in->mux->Take(in, code, data, size) ? 0 : -1;
}

} // namespace

// Adds an input and hooks its reader face. It is refused once the header is written, because the
// set of streams is then fixed. The face must outlive MuxEnd, which unhooks it.
int MuxAddStream(Muxer* m, const StreamRecord* record, bufstream* reader)
{
    if (!m || !record || !reader || m->headerWritten)
        return -1;
    auto in = std::make_unique<MuxInput>();
    in->mux = m;
    in->record = *record;
    in->reader = reader;
    switch (record->kind) {
    case kKindVideo:
    case kKindDvdStill:
    case kKindVcdStill:
    case kKindSvcdStill: in->type = AVMEDIA_TYPE_VIDEO; break;
    case kKindAudio: in->type = AVMEDIA_TYPE_AUDIO; break;
    case kKindSubpic:
        in->type = AVMEDIA_TYPE_SUBTITLE;
        in->codec = AV_CODEC_ID_DVD_SUBTITLE;
        // Nothing in the header depends on a sub-picture unit, and the first may come late or not
        // at all, so the header does not wait for one.
        in->hasFacts = true;
        break;
    default: m->report.Error("The multiplexer does not know that kind of stream."); return -1;
    }
    // The face's own function is kept so that MuxEnd can put it back. The hook comes after the
    // kind check, so a refused stream leaves the face untouched.
    in->readerInfo = reader->SendInfo;
    reader->owner = in.get();
    reader->SendInfo = InputInfo;
    m->inputs.push_back(std::move(in));
    return 0;
}

// Moves one record's bytes from the front of the FIFO into a new packet. They must all be there
// already; fewer means that records and data no longer match, and the stream fails.
bool Muxer::ReadBytes(MuxInput* in, uint32_t bytes, AVPacket* pkt)
{
    bufstream* r = in->reader;
    if (r->FreeSpace(r) < bytes || av_new_packet(pkt, static_cast<int>(bytes)) < 0) {
        Fail("The multiplexer lost track of an input stream.");
        return false;
    }
    const unsigned block = r->GetBlockSize(r);
    uint32_t done = 0;
    while (done < bytes) {
        // A span longer than the block size may not be contiguous in the ring, so the copy goes in
        // pieces: 5000 bytes with a block of 2048 go as 2048, 2048 and 904.
        const unsigned n = std::min<unsigned>(block, bytes - done);
        const uint8_t* p = r->Reserve(r, n);
        if (!p) {
            Fail("The multiplexer lost track of an input stream.");
            return false;
        }
        std::memcpy(pkt->data + done, p, n);
        // Drops the bytes just copied, so that the next Reserve starts behind them.
        r->Commit(r, n);
        done += n;
    }
    return true;
}

// Handles one record from an encoder: reads its bytes, notes the stream facts from an input's
// first record, then writes the packet or queues it until the header can be written. Code, size
// and stream type must all match; anything else is accepted and ignored, with no bytes read.
bool Muxer::Take(MuxInput* in, unsigned code, const void* data, unsigned size)
{
    if (failed)
        return false;
    QueuedPacket q{in, FfMakePacket(), 0, 0};
    if (!q.packet) {
        Fail("Out of memory for the multiplexer.");
        return false;
    }
    if (code == bsinfo::kPicture && size == sizeof(PictureRecord) && in->type == AVMEDIA_TYPE_VIDEO) {
        PictureRecord rec;
        // Copied out because data comes as an untyped pointer with no promise of alignment.
        std::memcpy(&rec, data, sizeof rec);
        if (!ReadBytes(in, rec.bytes, q.packet.get()))
            return false;
        if (!in->hasFacts) {
            // Size, rate and MPEG version come from the coded bytes, since the record does not
            // carry them. The first picture must therefore have a sequence header.
            in->video = ReadSequence(q.packet->data, static_cast<size_t>(q.packet->size));
            if (!in->video.found) {
                Fail("The video stream does not start with a sequence header.");
                return false;
            }
            in->codec = in->video.mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO;
            in->hasFacts = true;
        }
        if (rec.pictureType == 1)
            q.packet->flags |= AV_PKT_FLAG_KEY;
        q.dts = rec.dts;
        q.pts = rec.pts;
    } else if (code == bsinfo::kAudioFrame && size == sizeof(AudioRecord) && in->type == AVMEDIA_TYPE_AUDIO) {
        AudioRecord rec;
        std::memcpy(&rec, data, sizeof rec);
        if (!ReadBytes(in, rec.bytes, q.packet.get()))
            return false;
        if (!in->hasFacts) {
            in->audio = rec;
            in->codec = rec.format == 1 ? AV_CODEC_ID_PCM_DVD : AV_CODEC_ID_MP2;
            in->hasFacts = true;
        }
        q.packet->flags |= AV_PKT_FLAG_KEY;
        // The duration is already in the stream's 90 kHz units, because WritePacket converts only
        // dts and pts. 1152 samples at 48 kHz give 2160.
        q.packet->duration = rec.rate ? av_rescale(rec.samples, 90000, rec.rate) : 0;
        q.dts = q.pts = rec.pts;
    } else if (code == bsinfo::kSubpicUnit && size == sizeof(SubpicRecord) && in->type == AVMEDIA_TYPE_SUBTITLE) {
        SubpicRecord rec;
        std::memcpy(&rec, data, sizeof rec);
        if (!ReadBytes(in, rec.bytes, q.packet.get()))
            return false;
        q.packet->flags |= AV_PKT_FLAG_KEY;
        q.dts = q.pts = rec.start;
    } else {
        return true; // not a record of this input
    }
    if (headerWritten)
        return WritePacket(q);
    queue.push_back(std::move(q));
    if (!ReadyForHeader())
        return true;
    if (!WriteHeader())
        return false;
    // The record that completed the facts is in the queue too, so everything held back is written
    // in order of arrival.
    while (!queue.empty()) {
        QueuedPacket next = std::move(queue.front());
        queue.pop_front();
        if (!WritePacket(next))
            return false;
    }
    return true;
}

bool Muxer::ReadyForHeader() const
{
    return std::all_of(inputs.begin(), inputs.end(), [](const auto& in) { return in->hasFacts; });
}

// Creates the output streams in the order of the inputs, then sets up renaming, navigation and the
// time shift, and starts the container. Take calls it once all inputs have facts; MuxEnd calls it
// with whatever has arrived by then.
bool Muxer::WriteHeader()
{
    int audioCount = 0;
    int subpicCount = 0;
    double fps = 25.0;
    for (auto& in : inputs) {
        if (!in->hasFacts)
            continue; // sent nothing at all: left out
        AVStream* st = avformat_new_stream(fmt.get(), nullptr);
        if (!st) {
            Fail("Out of memory for the multiplexer.");
            return false;
        }
        in->index = st->index;
        st->time_base = AVRational{1, 90000};
        AVCodecParameters* par = st->codecpar;
        par->codec_type = in->type;
        par->codec_id = in->codec;
        if (in->type == AVMEDIA_TYPE_VIDEO) {
            par->width = in->video.width;
            par->height = in->video.height;
            par->bit_rate = in->video.bitRate;
            size_t propsSize = 0;
            AVCPBProperties* props = av_cpb_properties_alloc(&propsSize);
            if (props) {
                // The property is in bits: 229376 bytes become 1835008.
                props->buffer_size = static_cast<int64_t>(in->video.vbvBytes) * 8;
                props->max_bitrate = in->video.bitRate;
                // On success the stream owns props, so it is freed here only after a failure.
                if (av_stream_add_side_data(st, AV_PKT_DATA_CPB_PROPERTIES, reinterpret_cast<uint8_t*>(props),
                                            propsSize) < 0)
                    av_free(props);
            }
            // The frame rate is inferred from the picture height and goes to the navigation
            // writer. With several video inputs the last one decides.
            fps = in->video.height == 480 || in->video.height == 240 ? 29.97 : 25.0;
        } else if (in->type == AVMEDIA_TYPE_AUDIO) {
            par->sample_rate = static_cast<int>(in->audio.rate);
            av_channel_layout_default(&par->ch_layout, std::max(1, int{in->audio.channels}));
            par->bit_rate = in->audio.bitRate;
            if (in->codec == AV_CODEC_ID_PCM_DVD) {
                par->bits_per_coded_sample = 16;
                par->block_align = 2 * std::max(1, int{in->audio.channels});
            } else {
                par->frame_size = 1152;
            }
            ++audioCount;
        } else {
            ++subpicCount;
        }
    }
    // No input sent anything. The header counts as written so that it is not tried again, and
    // MuxEnd skips the trailer because there are no streams.
    if (fmt->nb_streams == 0) {
        headerWritten = true;
        return true;
    }
    // The renamer and the navigation writer must exist before avformat_write_header, which may
    // already send bytes through WriteOutput.
    if (!RenameStreams())
        return false;
    AVDictionary* opts = nullptr;
    if (settings.muxRate > 0)
        av_dict_set_int(&opts, "muxrate", settings.muxRate, 0);
    if (settings.packetSize > 0)
        fmt->packet_size = static_cast<unsigned>(settings.packetSize);
    // libavformat takes the preload in microseconds: 0.5 s becomes 500000.
    av_dict_set_int(&opts, "preload", static_cast<int64_t>(settings.preload * 1000000.0), 0);
    const bool lpcm = std::any_of(inputs.begin(), inputs.end(),
                                  [](const auto& in) { return in->hasFacts && in->codec == AV_CODEC_ID_PCM_DVD; });
    // LPCM in 2048-byte packs goes through this writer even with navigation off, and the last
    // argument tells it which case applies. The braces copy packed fields, which make_unique could
    // not take by reference.
    if (settings.navigation || (lpcm && settings.packetSize == 2048))
        nav = std::make_unique<DvdNavWriter>(out, fps, int64_t{settings.partLimit}, int{settings.vobId}, audioCount,
                                             subpicCount, settings.navigation != 0);
    // Times start at zero: the earliest decoding time waiting in the queue gives the shift.
    int64_t earliest = 0;
    for (const QueuedPacket& q : queue)
        earliest = std::min(earliest, q.dts);
    // If the first picture is decoded at -900900, one frame at 29.97 before it is shown at 0, all
    // times move up by 900900 and it is shown at 3003 in 90 kHz units. Without negative times the
    // shift is 0.
    offset = -earliest;
    const int r = avformat_write_header(fmt.get(), &opts);
    av_dict_free(&opts);
    // Set on failure as well, so that the header is not tried twice; failed then stops further
    // work.
    headerWritten = true;
    if (r < 0) {
        Fail(AvText("The multiplexer cannot start the stream", r));
        return false;
    }
    // A write error may have been noted through the callback although libavformat returned
    // success.
    return !failed;
}

// The program-stream writer numbers video streams from 0xE0 in the order they were added;
// VCD and SVCD stills take the id of their kind instead (the record's, else 0xE2 for VCD
// and 0xE1 for SVCD stills).
bool Muxer::RenameStreams()
{
    auto renamed = std::make_unique<PackStreamIds>([this](const uint8_t* d, size_t n) { return Pass(d, n); });
    std::vector<int> used;
    int video = 0;
    for (const auto& in : inputs) {
        if (in->index < 0 || in->type != AVMEDIA_TYPE_VIDEO)
            continue;
        // Predicts the id libavformat will give, counting just the video streams that made it into
        // the header.
        const auto written = static_cast<uint8_t>(0xE0 + video++);
        uint8_t id = written;
        if (in->record.kind == kKindVcdStill)
            id = in->record.streamId ? in->record.streamId : 0xE2;
        else if (in->record.kind == kKindSvcdStill)
            id = in->record.streamId ? in->record.streamId : 0xE1;
        // Two streams under one id could not be told apart in the output. Example: a VCD video
        // keeps 0xE0, while the still added after it is written as 0xE1 and becomes 0xE2.
        if (id < 0xE0 || id > 0xEF || std::find(used.begin(), used.end(), id) != used.end()) {
            Fail("A video stream was given a stream id that is not a free video stream id.");
            return false;
        }
        used.push_back(id);
        renamed->Rename(written, id);
    }
    // Without a renamed stream ids stays null and WriteOutput passes the bytes straight on.
    if (renamed->Renames())
        ids = std::move(renamed);
    return true;
}

// Gives a packet its stream and final times and hands it to libavformat, which may hold it back to
// interleave the streams by decoding time. A write error can therefore show up at a later packet.
bool Muxer::WritePacket(QueuedPacket& q)
{
    if (q.input->index < 0)
        return true;
    AVPacket* pkt = q.packet.get();
    pkt->stream_index = q.input->index;
    // 27 MHz to 90 kHz.
    pkt->dts = (q.dts + offset) / 300;
    pkt->pts = (q.pts + offset) / 300;
    // The shift comes from the packets queued when the header was written, so a later packet with
    // a still earlier time would fall below zero.
    if (pkt->dts < 0 || pkt->pts < 0) {
        Fail("A stream reached the multiplexer with times from before its start.");
        return false;
    }
    const int r = av_interleaved_write_frame(fmt.get(), pkt);
    if (r < 0) {
        Fail(AvText("The multiplexer could not write a packet", r));
        return false;
    }
    return !failed;
}

int MuxEnd(Muxer* m, int abort)
{
    if (!m || !m->out)
        return -1;
    (void)abort; // a cancelled stream is still ended properly, so that it plays
    bool ok = !m->failed;
    // Reached when an input stayed silent and kept the header waiting. The stream is now started
    // without it and the queue is written.
    if (ok && !m->headerWritten) {
        ok = m->WriteHeader();
        while (ok && !m->queue.empty()) {
            QueuedPacket next = std::move(m->queue.front());
            m->queue.pop_front();
            ok = m->WritePacket(next);
        }
    }
    if (ok && m->fmt->nb_streams > 0) {
        // The trailer also writes the packets libavformat still holds for interleaving. It may
        // follow only a successful header, which ok guarantees here.
        const int r = av_write_trailer(m->fmt.get());
        if (r < 0)
            m->Fail(AvText("The multiplexer could not end the stream", r));
        // The stages are emptied in the order the bytes travel: the io buffer, then the renamer,
        // then the navigation writer. Each may still pass bytes to the next, so another order
        // would lose the tail.
        avio_flush(m->io.get());
        ok = !m->failed;
    }
    if (ok && m->ids && !m->ids->Finish())
        ok = false;
    if (ok && m->nav && !m->nav->Finish()) {
        m->Fail(m->nav->Error());
        ok = false;
    }
    for (auto& in : m->inputs) {
        // Done after failures too, because the face's owner would otherwise point to an input that
        // is gone once the handle is freed.
        in->reader->SendInfo = in->readerInfo;
        in->reader->owner = nullptr;
    }
    m->queue.clear();
    // Only detached; finishing the output stream is left to its owner. A second MuxEnd now returns
    // -1.
    m->out = nullptr;
    return ok ? 0 : -1;
}

// The input FIFOs may already be gone: MuxEnd gave them back their own SendInfo.
void MuxFree(Muxer* m)
{
    FreeHandle(m);
}

} // namespace mcodec
