#pragma once
// Default MPEG stream settings per disc preset: video bit rate, audio (MPEG audio layer
// and bit-rate index, or LPCM), and multiplexer packing. The disc-usage estimate reads
// them, and the MPEG encoders use the same numbers, so estimate and output agree.
#include <cstdint>

namespace encoder_presets {

// Disc types (setting "DiscType").
enum DiscType { kDiscVcd = 0, kDiscSvcd = 1, kDiscDvd = 2 };

// Preset numbers of the disc types.
enum Preset { kPresetVcd = 1, kPresetSvcd = 3, kPresetDvd = 4 };

// The preset of a disc type; 0 for a disc type that has none.
constexpr int PresetForDisc(int discType)
{
    switch (discType) {
    case kDiscVcd: return kPresetVcd;
    case kDiscSvcd: return kPresetSvcd;
    case kDiscDvd: return kPresetDvd;
    default: return 0;
    }
}

// VCD and SVCD carry MPEG audio only.
constexpr bool DiscAllowsLpcm(int discType) { return discType == kDiscDvd; }

struct VideoPreset {
    double bitRate = 0.0; // bits per second
};

struct MpegAudioPreset {
    int layer = 0;        // 1 or 2
    int bitRateIndex = 0; // index into the layer's bit-rate table
    int sampleRate = 0;   // Hz
};

struct LpcmPreset {
    int stereo = 0;       // 48 kHz, 16 bits: 192000 bytes/s stereo, 96000 mono
};

struct MuxPreset {
    int packSize = 0;       // bytes per pack
    int packetsPerPack = 0;
    int streamKind = 0;     // 0-1 MPEG-1 system stream, 2-4 MPEG-2 program stream, 5 raw
    int extraPack = 0;      // one more pack per second (navigation)
};

// Video bit rate by preset and TV system (pal 0 NTSC, 1 PAL); zero for an unknown preset.
constexpr VideoPreset GetVideoPreset(int preset, int pal)
{
    (void)pal; // the bit rates do not differ between the TV systems
    switch (preset) {
    case kPresetVcd: return {1150000.0};
    case kPresetSvcd: return {2424000.0};
    case kPresetDvd: return {6000000.0};
    default: return {};
    }
}

constexpr MpegAudioPreset GetMpegAudioPreset(int preset)
{
    switch (preset) {
    case kPresetVcd: return {2, 11, 44100};  // layer II, 224 kbit/s
    case kPresetSvcd: return {2, 11, 44100}; // layer II, 224 kbit/s
    case kPresetDvd: return {2, 11, 48000};  // layer II, 224 kbit/s
    default: return {};
    }
}

constexpr LpcmPreset GetLpcmPreset(int preset)
{
    return preset == kPresetDvd ? LpcmPreset{1} : LpcmPreset{};
}

constexpr MuxPreset GetMuxPreset(int preset)
{
    switch (preset) {
    case kPresetVcd: return {2324, 1, 1, 0};
    case kPresetSvcd: return {2324, 1, 3, 0};
    case kPresetDvd: return {2048, 1, 4, 1};
    default: return {};
    }
}

// MPEG-1 audio bit rate in kbit/s for layers I and II; 0 for anything else.
constexpr int MpegAudioBitRateKbps(int layer, int index)
{
    constexpr int layer1[15] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
    constexpr int layer2[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    if (index < 0 || index >= 15)
        return 0;
    if (layer == 1)
        return layer1[index];
    if (layer == 2)
        return layer2[index];
    return 0;
}

// Payload bytes per packet of a pack, by stream kind.
constexpr int PacketPayload(const MuxPreset& mux)
{
    const int s = mux.packSize;
    const int p = mux.packetsPerPack;
    if (p <= 0)
        return 0;
    switch (mux.streamKind) {
    case 0:
    case 1: return (s - 18 * p - 12) / p;
    case 2:
    case 3:
    case 4: return (s - 22 * p - 14) / p;
    case 5: return s - 4;
    default: return s;
    }
}

// Bytes per second of the multiplexed stream of a disc type. lpcm is ignored where the
// disc type carries MPEG audio only. 0 for a disc type without preset.
constexpr int StreamRate(int discType, bool withVideo, int pal, bool withAudio, bool lpcm)
{
    const int preset = PresetForDisc(discType);
    if (preset == 0)
        return 0;
    if (!DiscAllowsLpcm(discType))
        lpcm = false;

    std::uint32_t video = 0;
    if (withVideo)
        video = static_cast<std::uint32_t>(GetVideoPreset(preset, pal).bitRate * 0.125);

    std::uint32_t audio = 0;
    if (withAudio) {
        if (lpcm) {
            audio = GetLpcmPreset(preset).stereo ? 192000u : 96000u;
        } else {
            const MpegAudioPreset a = GetMpegAudioPreset(preset);
            audio = static_cast<std::uint32_t>(MpegAudioBitRateKbps(a.layer, a.bitRateIndex) * 1000 / 8);
        }
    }

    const MuxPreset mux = GetMuxPreset(preset);
    const std::int64_t perPack = std::int64_t(PacketPayload(mux)) * mux.packetsPerPack;
    if (perPack <= 0)
        return 0;
    const std::uint32_t sum = video + audio;
    const std::int64_t bytes = std::int64_t(mux.packSize) * sum;
    std::int64_t rate = (bytes + perPack - 1) / perPack;
    if (mux.extraPack)
        rate += mux.packSize;
    return static_cast<int>(rate);
}

} // namespace encoder_presets
