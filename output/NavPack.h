#pragma once
// Completion of DVD navigation packs once a part file is written: end time, neighbour and
// search pointers, audio and sub-picture synchronisation, all known only at the end.

#include "output/FileStreamState.h"

#include <cstdint>

// Byte offsets inside a 2048-byte navigation pack (presentation control packet from 45,
// data search packet from 1031). Values are big-endian.
namespace navpack {
constexpr int kPackSize = 2048;
// Presentation control information.
constexpr int kPciLbn = 45;          // sector number of this pack
constexpr int kPciVobuStartPtm = 57; // first picture shown (90 kHz)
constexpr int kPciVobuEndPtm = 61;   // end of the last picture shown
constexpr int kPciSequenceEndPtm = 65; // end of the sequence ending in this VOBU, else 0
constexpr int kPciCellElapsed = 69;  // BCD time since the cell start
constexpr int kHighlightEnd = 147;
constexpr int kButtonSelectEnd = 151;
// Data search information.
constexpr int kDsiScr = 1031;        // system clock reference of this pack (90 kHz base)
constexpr int kDsiLbn = 1035;
constexpr int kDsiVobuEnd = 1039;    // last sector of the VOBU, relative
constexpr int kDsiRefEnd1 = 1043;    // last sectors of the first three reference pictures
constexpr int kDsiRefEnd2 = 1047;
constexpr int kDsiRefEnd3 = 1051;
constexpr int kDsiVobId = 1055;      // 16 bits
constexpr int kDsiCellId = 1058;     // 8 bits
constexpr int kDsiCellElapsed = 1059;
constexpr int kDsiVobVideoStart = 1075;
constexpr int kDsiVobVideoEnd = 1079;
constexpr int kNextVideo = 1265;
constexpr int kForwardLong = 1269;   // 120 s, 60 s, 30 s, 10 s
constexpr int kForwardHalf = 1341;   // 0.5 s; n x 0.5 s lies at kForwardHalf - 4 (n - 1)
constexpr int kNext = 1345;
constexpr int kPrevious = 1349;
constexpr int kBackwardHalf = 1353;  // 0.5 s; n x 0.5 s lies at kBackwardHalf + 4 (n - 1)
constexpr int kBackwardLong = 1413;  // 10 s, 30 s, 60 s, 120 s
constexpr int kPreviousVideo = 1429;
constexpr int kAudioSync = 1433;     // 2 bytes per audio stream
constexpr int kSubpicSync = 1449;    // 4 bytes per sub-picture stream

// Search pointer values.
constexpr uint32_t kHasVideo = 0x80000000u;
constexpr uint32_t kVideoBetween = 0x40000000u;
constexpr uint32_t kDistanceMask = 0x3FFFFFFFu;
constexpr uint32_t kBeyondCell = 0x3FFFFFFFu;
constexpr uint32_t kNoVideo = 0xBFFFFFFFu;
constexpr uint32_t kVideoBeyondCell = 0x7FFFFFFFu;
constexpr uint16_t kNoAudioSync = 0x7FFF;
constexpr uint32_t kNoSubpicSync = 0x7FFFFFFFu;

inline void Put32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline uint32_t Get32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// A navigation pack as the DVD multiplexer lays it out: pack header, system header, the
// presentation control packet at 38 and the data search packet at 1024.
inline bool IsNavPack(const uint8_t* s)
{
    const auto code = [s](int at, uint8_t id) { return s[at] == 0 && s[at + 1] == 0 && s[at + 2] == 1 && s[at + 3] == id; };
    return code(0, 0xBA) && (s[13] & 7) == 0 && code(14, 0xBB) && code(38, 0xBF) && s[44] == 0 && code(1024, 0xBF) &&
           s[1030] == 1;
}

inline uint8_t Bcd(int v)
{
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

// A cell elapsed time: hh:mm:ss:ff in BCD; the top bits of the frame byte give the rate
// (01 = 25, 11 = 30). period is the length of one picture in 90 kHz ticks.
inline void PutElapsed(uint8_t* p, int64_t ticks, int64_t period, bool ntsc)
{
    const int fps = ntsc ? 30 : 25;
    const int64_t frames = (ticks > 0 ? ticks : 0) / period;
    const int64_t seconds = frames / fps;
    p[0] = Bcd(static_cast<int>(seconds / 3600 < 99 ? seconds / 3600 : 99));
    p[1] = Bcd(static_cast<int>(seconds / 60 % 60));
    p[2] = Bcd(static_cast<int>(seconds % 60));
    p[3] = static_cast<uint8_t>((ntsc ? 0xC0 : 0x40) | Bcd(static_cast<int>(frames % fps)));
}
} // namespace navpack

// Fills the VOBU search information of the pack of VOBU `vobu` (next and previous VOBU,
// with video, and the forward and backward jumps), none reaching outside the cell
// [cellFirst, cellLast] of VOBU indices. Only nav.sector, duration and flags are used.
void FillSearchPointers(uint8_t* pack, const NavRecording& nav, int vobu, int cellFirst, int cellLast);

// Rewrites the navigation pack of every VOBU of the part in its file. A file that cannot
// be opened is skipped; a failed read, seek or write ends the pass for that part.
void CompletePartNavPacks(const NavPartRecord& part, const NavRecording& nav);

