#pragma once
// What the parts of a DVD-Video disc hand each other: navigation commands, the cells of the
// VOB files as written, the stream attributes and the program chains of the disc.

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace dvd {

constexpr int kSectorBytes = 2048;
constexpr uint8_t kStillForever = 255;

// What a DVD-Video holds: titles on the disc, chapters (programs) and cells in one program
// chain, commands in one program chain, and the program chain numbers a link can name.
constexpr int kMaxTitles = 99;
constexpr int kMaxChapters = 99;
constexpr int kMaxCells = 255;
constexpr int kMaxCommands = 128;
constexpr int kMaxPgcNumber = 32767;

// One 8-byte navigation command, as stored.
using Command = std::array<uint8_t, 8>;

// One cell as written. Sectors count from the first sector of the first file of its set.
struct CellInfo {
    uint16_t vobId = 1;
    uint8_t cellId = 1;
    uint32_t firstSector = 0;
    uint32_t lastVobuStart = 0;
    uint32_t lastSector = 0; // inclusive
    uint32_t startPts = 0;   // 90 kHz presentation times of its video
    uint32_t endPts = 0;
};

// The VOB files of one domain: the menus (VIDEO_TS.VOB) or the titles (VTS_01_1.VOB on).
struct VobSet {
    std::vector<CellInfo> cells;       // in file order
    std::vector<uint32_t> vobuSectors; // first sector of every VOBU, ascending
    uint32_t sectorCount = 0;
    std::vector<QString> files;        // the files written, in order
};

struct StreamAttributes {
    bool pal = true;
    bool wide = false;  // 16:9
    int width = 720;
    int height = 576;
    bool lpcm = false;  // else MPEG-1 layer II
    int audioStreams = 1;
    int audioChannels = 2;
    int audioRate = 48000;
    int subpicStreams = 0;
};

// One program chain.
struct Pgc {
    std::vector<Command> pre;
    std::vector<Command> post;
    std::vector<Command> cellCommands;
    std::vector<int> cells;         // indices into the domain's VobSet::cells, in playing order
    std::vector<int> programs;      // first entry of `cells` of each program (the chapters)
    std::vector<uint8_t> cellStill; // per entry of `cells`; empty: none; kStillForever: until a button
    std::array<uint32_t, 16> palette{}; // 0x00YYCrCb
    int subpicStreams = -1;         // sub-picture streams it plays; -1: all of its domain's
    bool titleMenuEntry = false;    // menu domain: the PGC the Title and Menu keys open
};

struct DiscProgram {
    Pgc firstPlay;            // commands only
    std::vector<Pgc> menus;   // video manager menu PGCs, numbered from 1
    std::vector<Pgc> titles;  // title set 1, title i+1 = titles[i]
    // Title set 1's menu PGCs, commands only (the set has no menu VOBs); the first opens
    // with the Menu key during a title.
    std::vector<Pgc> titleSetMenus;
};

struct DiscLayout {
    DiscProgram program;
    StreamAttributes menuAttributes;
    StreamAttributes titleAttributes;
    VobSet menuVobs;
    VobSet titleVobs;
};

} // namespace dvd
