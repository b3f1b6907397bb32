#pragma once
// The MPEG codec library: a video encoder, an MPEG audio encoder, an LPCM encoder and a
// program-stream multiplexer, each driven the same way: fill a settings record with the
// defaults of a disc type, create a handle, begin a stream on a bufstream, feed it, end
// the stream, free the handle. Built on libavcodec and libavformat; the disc constraints
// (sizes, GOP lengths, rates, buffer sizes, aspect codes) are ours.
//
// Data flows between the parts as elementary streams written into bufstreams. After the
// bytes of each picture, audio frame or sub-picture unit an encoder sends an information
// record through the stream (bsinfo::kPicture, kAudioFrame, kSubpicUnit); a multiplexer
// that reads that stream's FIFO takes the data when the record arrives. Times in the
// records count 27 MHz ticks from the first picture shown (decoding times of pictures
// shown later may lie before it and are then negative).

#include "output/BufStream.h"

#include <cstddef>
#include <cstdint>

namespace mcodec {

// Disc types of the library.
enum VendorType : int {
    kTypeMpeg1 = 0,
    kTypeVcd = 1,
    kTypeMpeg2 = 2,
    kTypeSvcd = 3,
    kTypeDvd = 4,
};

// The resource callback: a function by name. "malloc" and "free" give an allocator;
// "err_printf", "wrn_printf" and "inf_printf" give a PrintFn. Unknown names give null.
using ResourceProc = void* (*)(const char* name);
// Formats and reports one message; `context` is the one handed to the create call.
using PrintFn = void (*)(void* context, const char* format, ...);
using AllocFn = void* (*)(size_t bytes);
using FreeFn = void (*)(void* p);

#pragma pack(push, 1)
// Video encoder settings. The byte offsets are part of the library's contract.
struct VideoSettings {
    int32_t vendorType;           // 0
    int32_t pal;                  // 4
    int32_t mpeg2Syntax;          // 8: 0 MPEG-1 pictures, 1 MPEG-2
    int32_t frameRateCode;        // 12: 3 = 25, 4 = 29.97
    uint8_t reserved16[32];
    int32_t aspectCode;           // 48: aspect_ratio_information of the sequence header
    uint8_t reserved52[20];
    double bitRate;               // 72: average bits per second; 0 = from the frame size
    uint8_t reserved80[8];
    int32_t bFrames;              // 88: B pictures between reference pictures
    int32_t stillPicture;         // 92: one intra picture with the still buffer rules
    int32_t gopSize;              // 96: pictures per GOP
    int32_t sequenceEnd;          // 100: end the sequence right after the picture
    int32_t vbvBits;              // 104: decoder buffer size in bits
    int32_t qMin;                 // 108: finest quantiser allowed
    int32_t qMax;                 // 112: coarsest quantiser allowed
    int32_t sliceThreads;         // 116: 0 = one per six macroblock rows, as many as the machine has at most
    int32_t intraDcPrecision;     // 120: bits above 8 (MPEG-2)
    int32_t scanOffset;           // 124: SVCD scan offset block
    uint8_t reserved128[316];
    int32_t closedGops;           // 444
    int32_t strictGop;            // 448: no extra intra pictures at scene cuts
    int32_t displayExtension;     // 452: MPEG-2 sequence display extension
    uint8_t reserved456[52];
    int32_t predictive;           // 508: P and B pictures allowed
    uint8_t reserved512[32];
    int32_t fixedQuant;           // 544: code at qMin without rate control
    uint8_t reserved548[273];
    double minBitRate;            // 821
    double maxBitRate;            // 829: 0 = no peak limit
    uint8_t reserved837[32];
    int32_t width;                // 869
    int32_t height;               // 873
    uint8_t reserved877[3];
};

// Audio encoder settings (MPEG audio and LPCM).
struct AudioSettings {
    int32_t vendorType;
    int32_t rate;
    int32_t channels;
    int32_t bitRate;      // MPEG audio bits per second
    int32_t bitsPerSample;
    int32_t reserved[4];
};

// Multiplexer settings.
struct MuxSettings {
    int32_t vendorType;
    int32_t muxRate;      // bits per second; 0 = from the streams
    int32_t packetSize;   // bytes per pack
    double preload;       // seconds of decoder buffering before the first picture
    int64_t partLimit;    // bytes per output part (0 = one part); split at a VOBU
    int32_t navigation;   // DVD navigation packs filled and recorded for completion
    int32_t vobId;
    uint8_t reserved[72];
};

// One input stream of the multiplexer.
struct StreamRecord {
    uint8_t streamId;
    uint8_t subStreamId;
    uint8_t reserved2[12];
    uint32_t kind;        // 14, little-endian
    uint8_t reserved18[64];
};

// bsinfo::kPicture: one coded picture.
struct PictureRecord {
    uint32_t bytes;
    uint16_t pictureType;   // 1 I, 2 P, 3 B
    uint16_t flags;         // bit 0: a sequence header precedes, bit 1: a GOP header does
    uint16_t zero;
    uint16_t headerOffset;  // picture start minus header start when a header precedes
    uint32_t firstDelay;    // first picture after a GOP header: its delay
    int64_t dts;
    int64_t pts;
};

// bsinfo::kAudioFrame: one coded audio frame.
struct AudioRecord {
    uint32_t bytes;
    uint32_t samples;
    uint32_t rate;
    uint16_t channels;
    uint16_t format;        // 0 MPEG audio, 1 LPCM
    int64_t pts;
    uint32_t bitRate;
    uint32_t zero;
};

// bsinfo::kSubpicUnit: one sub-picture unit.
struct SubpicRecord {
    uint32_t bytes;
    uint32_t unused;
    int64_t start;
};
#pragma pack(pop)

static_assert(offsetof(VideoSettings, aspectCode) == 48);
static_assert(offsetof(VideoSettings, bitRate) == 72);
static_assert(offsetof(VideoSettings, bFrames) == 88);
static_assert(offsetof(VideoSettings, stillPicture) == 92);
static_assert(offsetof(VideoSettings, sequenceEnd) == 100);
static_assert(offsetof(VideoSettings, closedGops) == 444);
static_assert(offsetof(VideoSettings, strictGop) == 448);
static_assert(offsetof(VideoSettings, displayExtension) == 452);
static_assert(offsetof(VideoSettings, predictive) == 508);
static_assert(offsetof(VideoSettings, fixedQuant) == 544);
static_assert(offsetof(VideoSettings, minBitRate) == 821);
static_assert(offsetof(VideoSettings, maxBitRate) == 829);
static_assert(offsetof(VideoSettings, width) == 869);
static_assert(offsetof(VideoSettings, height) == 873);
static_assert(sizeof(VideoSettings) == 880);
static_assert(sizeof(AudioSettings) == 36);
static_assert(sizeof(MuxSettings) == 108);
static_assert(offsetof(StreamRecord, kind) == 14);
static_assert(sizeof(StreamRecord) == 82);
static_assert(sizeof(PictureRecord) == 32);
static_assert(sizeof(AudioRecord) == 32);
static_assert(sizeof(SubpicRecord) == 16);

// Stream kind codes of StreamRecord.
constexpr uint32_t kKindVideo = 0x10000;
constexpr uint32_t kKindDvdStill = 0x10001;
constexpr uint32_t kKindVcdStill = 0x10003;
constexpr uint32_t kKindSvcdStill = 0x10005;
constexpr uint32_t kKindAudio = 0x20000;
constexpr uint32_t kKindSubpic = 0x40000;

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kBGR4 = FourCC('B', 'G', 'R', '4');
constexpr uint32_t kBGR3 = FourCC('B', 'G', 'R', '3');

// 27 MHz ticks per second.
constexpr int64_t kClock = 27000000;

// --- Video encoder -------------------------------------------------------------------
struct VideoEncoder;
void VideoDefaults(VideoSettings* s, int vendorType, int pal);
// Quality level 0 (smallest files) to 31 (best pictures).
void VideoApplyLevel(VideoSettings* s, int level);
// Null on failure (reported through err_printf).
VideoEncoder* VideoCreate(ResourceProc proc, void* context, const VideoSettings* s, int frameCount);
// Pictures (counted from 0) that must each begin a closed GOP, before the first picture;
// the encoder places its other GOP starts around them, within the settings' GOP length
// and, for a DVD, so that each of them can begin a VOBU (a multiplexer begins one at a GOP
// at least 0.4 s after the last). Without it the encoder places every GOP itself. 0 on
// success.
int VideoSetGopStarts(VideoEncoder* e, const int* pictures, int count);
int VideoBegin(VideoEncoder* e, bufstream* out);
// One picture, top row first, 32-bit (kBGR4) or 24-bit (kBGR3); 0 when accepted.
int VideoPicture(VideoEncoder* e, const uint8_t* topRow, int stride, int width, int height, uint32_t fourcc);
// Flushes what is buffered (unless aborting); 0 on success.
int VideoEnd(VideoEncoder* e, int abort);
void VideoFree(VideoEncoder* e);

// --- MPEG audio and LPCM encoders -----------------------------------------------------
struct AudioEncoder;
void AudioDefaults(AudioSettings* s, int vendorType, bool lpcm);
AudioEncoder* AudioCreate(ResourceProc proc, void* context, const AudioSettings* s, int rate, bool lpcm);
int AudioBegin(AudioEncoder* e, bufstream* out);
// Interleaved 16-bit little-endian samples; 0 when accepted.
int AudioSamples(AudioEncoder* e, const uint8_t* samples, unsigned bytes);
int AudioEnd(AudioEncoder* e, int abort);
void AudioFree(AudioEncoder* e);

// --- Multiplexer ----------------------------------------------------------------------
struct Muxer;
void MuxDefaults(MuxSettings* s, int vendorType);
Muxer* MuxCreate(ResourceProc proc, void* context, const MuxSettings* s);
int MuxBegin(Muxer* m, bufstream* out);
// Adds an input read from `reader` (a FIFO reader face); 0 on success.
int MuxAddStream(Muxer* m, const StreamRecord* record, bufstream* reader);
// Writes what is still queued and the end of the stream (unless aborting); 0 on success.
int MuxEnd(Muxer* m, int abort);
void MuxFree(Muxer* m);

} // namespace mcodec
