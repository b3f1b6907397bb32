/*
 * Wraps the video, audio and multiplexer objects of the codec library as pipeline stages with one
 * interface. Attach gives an input stage its FIFO, starts its stream on the writer and registers
 * the reader with the multiplexer; then EncodeNext or EncodeSamples feeds the codec until
 * EndStream. The video encoder exists only between Open and Close, so Open has to come before
 * Attach, whereas the audio and multiplexer objects are made in their constructors. Library calls
 * that report success as 0 are turned into the stages' non-zero results.
 */
#include "output/MpgFilters.h"

#include "media/VideoSrc.h"

#include <cstring>

using namespace mcodec;

// Derived destructors run first, so an encoder is freed while the FIFO it was given still exists.
CFilter::~CFilter()
{
    FreeFifoPair(m_fifo);
}

int CFilter::Attach(CFilter* mux)
{
    FreeFifoPair(m_fifo);
    m_fifo = CreateFifoPair(GetFifoSize(), GetFifoReserve());
    if (!m_fifo)
        return 0;
    // The flag is set before the multiplexer is asked, so when AddStream refuses the stage,
    // IsStreamOpen still tells the caller that a stream was begun.
    m_streamOpen = BeginStream(FifoWriter(m_fifo));
    if (!m_streamOpen)
        return 0;
    return mux->AddStream(GetStreamKind(), FifoReader(m_fifo)) != 0 ? 1 : 0;
}

int CFilter::AddStream(int, bufstream*)
{
    return 0;
}

// --- Video --------------------------------------------------------------------------

namespace {

struct DiscSize {
    int w, h;
};

DiscSize MotionSize(int vendorType, int pal, int width, int height)
{
    switch (vendorType) {
    case kTypeDvd: return {720, pal ? 576 : 480};
    case kTypeSvcd: return {480, pal ? 576 : 480};
    case kTypeVcd: return {352, pal ? 288 : 240};
    default: return {width, height};
    }
}

// Stills on VCD and SVCD are larger than their motion video: a PAL VCD gives 704x576 here but
// 352x288 in MotionSize.
DiscSize StillSize(int vendorType, int pal, int width, int height)
{
    switch (vendorType) {
    case kTypeDvd: return {720, pal ? 576 : 480};
    case kTypeSvcd:
    case kTypeVcd: return {704, pal ? 576 : 480};
    default: return {width, height};
    }
}

// Only the VCD codes depend on the TV system: wide gives 3 in PAL but 6 in NTSC, while DVD and
// SVCD give 3 in both.
int AspectCode(int vendorType, int pal, int wide)
{
    switch (vendorType) {
    case kTypeDvd:
    case kTypeSvcd: return wide ? 3 : 2;
    case kTypeVcd: return pal ? (wide ? 3 : 8) : (wide ? 6 : 12);
    default: return 1;
    }
}

void PutInt(VideoSettings& s, int offset, int32_t v)
{
    // Offsets such as 869 are not aligned for an int, so the bytes are copied rather than stored
    // through a cast pointer.
    std::memcpy(reinterpret_cast<uint8_t*>(&s) + offset, &v, 4);
}

void PutDouble(VideoSettings& s, int offset, double v)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&s) + offset, &v, 8);
}

} // namespace

CVidEnc::CVidEnc(IVideoSrc* video, int vendorType, int pal, int wide, int level, int width, int height,
                 CodecContext codec)
    : m_video(video), m_codec(codec)
{
    // Without a source the count is 0, so EncodeNext returns -1 before it touches m_video.
    m_frameCount = video ? video->GetFrameCount() : 0;
    m_still = m_frameCount == 1;
    if (m_still) {
        switch (vendorType) {
        case kTypeVcd: m_stillKind = kStreamVcdStill; break;
        case kTypeSvcd: m_stillKind = kStreamSvcdStill; break;
        case kTypeDvd: m_stillKind = kStreamDvdStill; break;
        // A single frame without a disc type keeps kind 0: it is reported as kStreamVideo and
        // IsStill is false, although m_still is set.
        default: m_stillKind = 0; break;
        }
    }
    // The defaults go in first so that the single fields written below have the last word.
    VideoDefaults(&m_settings, vendorType, pal);
    const DiscSize size = m_still ? StillSize(vendorType, pal, width, height) : MotionSize(vendorType, pal, width, height);
    PutInt(m_settings, 869, size.w);
    PutInt(m_settings, 873, size.h);
    const int aspect = AspectCode(vendorType, pal, wide);
    if (!m_still) {
        PutInt(m_settings, 508, 1);
        PutInt(m_settings, 444, 1);
        PutInt(m_settings, 448, 1);
        PutInt(m_settings, 452, 1);
        PutInt(m_settings, 48, aspect);
        if (level >= 0)
            VideoApplyLevel(&m_settings, level);
    } else if (vendorType == kTypeVcd) {
        PutInt(m_settings, 92, 1);
        PutDouble(m_settings, 821, 0.0);
        PutDouble(m_settings, 829, 0.0);
        PutInt(m_settings, 8, 0);
        PutInt(m_settings, 544, 1);
        PutInt(m_settings, 88, 0);
        PutDouble(m_settings, 72, 2000000.0);
    } else if (vendorType == kTypeSvcd) {
        PutInt(m_settings, 92, 1);
        PutDouble(m_settings, 821, 0.0);
        PutDouble(m_settings, 829, 0.0);
        PutDouble(m_settings, 72, 3000000.0);
    } else if (vendorType == kTypeDvd) {
        PutInt(m_settings, 48, aspect);
        PutInt(m_settings, 100, 1);
    }
}

CVidEnc::~CVidEnc()
{
    Close();
}

int CVidEnc::Open()
{
    Close();
    m_encoder = VideoCreate(m_codec.proc, m_codec.context, &m_settings, m_frameCount);
    m_next = 0;
    // A refused list of GOP starts closes the encoder again, which makes the result below 0.
    if (m_encoder && !m_still && !m_gopStarts.empty() &&
        VideoSetGopStarts(m_encoder, m_gopStarts.data(), static_cast<int>(m_gopStarts.size())) != 0)
        Close();
    return m_encoder != nullptr;
}

void CVidEnc::Close()
{
    VideoFree(m_encoder);
    // With the pointer cleared, BeginStream and EndStream fail instead of using a freed encoder,
    // and the Close in the destructor cannot free it twice.
    m_encoder = nullptr;
}

int CVidEnc::GetPercent()
{
    // The product is formed in 64 bits because 100 times the frame number leaves the int range
    // above 21474836 frames.
    return m_frameCount > 0 ? static_cast<int>(static_cast<int64_t>(m_next) * 100 / m_frameCount) : 0;
}

int CVidEnc::GetStreamKind()
{
    return m_stillKind;
}

int CVidEnc::BeginStream(bufstream* out)
{
    return m_encoder && VideoBegin(m_encoder, out) == 0 ? 1 : 0;
}

bool CVidEnc::EndStream(int abort)
{
    return m_encoder && VideoEnd(m_encoder, abort) == 0;
}

int CVidEnc::EncodeNext()
{
    if (m_next >= m_frameCount)
        return -1;
    int width = 0;
    int height = 0;
    m_video->GetSize(&width, &height);
    const int bpp = m_video->GetBitsPerPixel();
    int stride = 0;
    // The position moves on before the frame is fetched, so a frame that fails is not tried again
    // by the next call.
    const int index = m_next++;
    const uint8_t* pixels = m_video->GetFrame(index, &stride);
    // A source that runs dry before its count would leave a shorter video behind a
    // result of success.
    if (!pixels) {
        m_failure = "The video source delivered no picture for frame " + std::to_string(index + 1) + " of " +
                    std::to_string(m_frameCount) + ".";
        return 1;
    }
    const uint8_t* top = FrameTopRow(pixels, stride, height);
    return VideoPicture(m_encoder, top, stride, width, height, bpp == 32 ? kBGR4 : kBGR3) != 0 ? 1 : 0;
}

// --- Audio --------------------------------------------------------------------------

int CAudEnc::RateFor(int vendorType, int rate)
{
    if (vendorType == kTypeDvd)
        return 48000;
    if (vendorType == kTypeVcd || vendorType == kTypeSvcd)
        return 44100;
    return rate;
}

// The encoder is set up for the forced rate, not the requested one: a DVD asked for 44100 runs at
// 48000, and GetRate tells which rate applies.
CAudEnc::CAudEnc(int vendorType, int rate, bool lpcm, CodecContext codec) : m_rate(RateFor(vendorType, rate))
{
    AudioSettings s{};
    AudioDefaults(&s, vendorType, lpcm);
    m_encoder = AudioCreate(codec.proc, codec.context, &s, m_rate, lpcm);
}

CAudEnc::~CAudEnc()
{
    AudioFree(m_encoder);
}

int CAudEnc::EncodeSamples(const uint8_t* samples, unsigned bytes)
{
    return m_encoder && AudioSamples(m_encoder, samples, bytes) == 0 ? 1 : 0;
}

int CAudEnc::BeginStream(bufstream* out)
{
    return m_encoder && AudioBegin(m_encoder, out) == 0 ? 1 : 0;
}

bool CAudEnc::EndStream(int abort)
{
    return m_encoder && AudioEnd(m_encoder, abort) == 0;
}

// --- Multiplexer --------------------------------------------------------------------

CMuxer::CMuxer(int vendorType, CodecContext codec)
{
    MuxSettings s{};
    MuxDefaults(&s, vendorType);
    m_mux = MuxCreate(codec.proc, codec.context, &s);
}

CMuxer::~CMuxer()
{
    MuxFree(m_mux);
}

int CMuxer::BeginStream(bufstream* out)
{
    return m_mux && MuxBegin(m_mux, out) == 0 ? 1 : 0;
}

bool CMuxer::EndStream(int abort)
{
    return m_mux && MuxEnd(m_mux, abort) == 0;
}

StreamRecord CMuxer::MakeRecord(int kind)
{
    // The record starts zeroed, so kinds that set no stream id below pass 0 to the library.
    StreamRecord r{};
    switch (kind) {
    case kStreamVideo: r.kind = kKindVideo; break;
    case kStreamVcdStill:
        r.kind = kKindVcdStill;
        r.streamId = 0xE2;
        break;
    case kStreamSvcdStill:
        r.kind = kKindSvcdStill;
        r.streamId = 0xE1;
        break;
    case kStreamDvdStill: r.kind = kKindDvdStill; break;
    case kStreamAudio: r.kind = kKindAudio; break;
    case kStreamSubpic:
        r.kind = kKindSubpic;
        r.streamId = 0xBD;
        r.subStreamId = 0x20;
        break;
    default: r.kind = 0; break;
    }
    return r;
}

int CMuxer::AddStream(int kind, bufstream* reader)
{
    const StreamRecord r = MakeRecord(kind);
    // The reader belongs to the FIFO of the input stage, so that stage has to stay alive as long
    // as the multiplexer reads from it.
    return m_mux && MuxAddStream(m_mux, &r, reader) == 0 ? 1 : 0;
}
