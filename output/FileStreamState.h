#pragma once
// The private state of a file or pipe bufstream, with the navigation data it records for
// the completion pass (NavPack.h).

#include <cstdint>
#include <string>
#include <vector>

// One part file while recording: the VOBUs [firstVobu, firstVobu + vobuCount) lie in it.
struct NavPartRecord {
    int firstVobu = 0;
    int vobuCount = 0;
    int endValue = 0; // end time of the part's video (90 kHz), written into every pack
    std::string fileName;
};

struct NavRecording {
    std::vector<int> sector;   // start sector of each VOBU in its part file
    std::vector<int> duration; // length of each VOBU in 90 kHz ticks
    std::vector<int> flags;    // bit 0: the VOBU holds video
    std::vector<NavPartRecord> parts;
    int sectorLimit = 0;
    std::vector<std::vector<int>> audio;  // per audio stream, one entry per VOBU
    std::vector<std::vector<int>> subpic; // per sub-picture stream, one entry per VOBU
    bool highlight = false;
    std::vector<int> cellStart; // VOBU index at which each cell starts

    int VobuCount() const { return static_cast<int>(sector.size()); }
};

struct FileStreamState {
    int fd = -1;
    bool pipe = false;
    std::vector<uint8_t> buffer;
    unsigned buffered = 0;
    unsigned bufferSize = 0;
    uint64_t partBytes = 0;
    int partIndex = 0;
    std::string path;
    std::string base;      // path without the extension of its file name, set at the first split
    std::string extension; // that extension with its dot
    bool recording = false;
    bool noRewrite = false;
    NavRecording nav;
    int lastError = 0;
};
