#pragma once
// Sits between the DVD multiplexer and its output stream: holds each VOBU until the next
// navigation pack begins, fills the fields of its navigation pack that are known once the
// VOBU is complete (own sector, SCR, VOBU end, start and end times, the end time of a
// sequence ending in it, reference picture ends, cell elapsed time, VOB and cell ids),
// reports the VOBU to the stream for the completion pass, and splits the output into parts
// at VOBU boundaries when asked to.

#include "output/BufStream.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace mcodec {

class DvdNavWriter {
public:
    // fps 25 or 29.97; partLimit in bytes (0: one part); counts of the audio and
    // sub-picture streams the multiplexer carries. Without navigation the packs only pass
    // through (with their LPCM times mended).
    DvdNavWriter(bufstream* out, double fps, int64_t partLimit, int vobId, int audioStreams, int subpicStreams,
                 bool navigation = true);

    // Takes multiplexer output; false when the output failed (see Error()).
    bool Feed(const uint8_t* data, size_t n);
    // Completes the last VOBU; false when the output failed.
    bool Finish();
    const std::string& Error() const { return m_error; }

private:
    struct AudioPack {
        int sector; // in the part
        int64_t pts;
    };
    struct PendingSync {
        int navSector;
        int64_t start;
    };

    bool Sector(uint8_t* s);
    void MendLpcmTimes(uint8_t* s);
    bool CloseVobu();
    bool Write(const uint8_t* data, size_t n);
    void ScanVobu(uint8_t* nav);
    void SendAudioSync(int stream, bool final);

    bufstream* m_out;
    bool m_navigation;
    int64_t m_period90;  // 90 kHz ticks per picture
    bool m_ntsc;
    int64_t m_partLimit;
    int m_vobId;
    std::string m_error;

    std::vector<uint8_t> m_partial; // bytes of an unfinished sector
    std::vector<uint8_t> m_vobu;    // sectors of the open VOBU, its navigation pack first
    bool m_open = false;
    int m_partSector = 0;           // sectors written to the current part
    int64_t m_partBytes = 0;
    int64_t m_cellStart = -1;       // start time of the cell (the stream)
    int64_t m_lastEnd = 0;          // end time of the last VOBU written
    int64_t m_firstStart = -1;
    int m_vobus = 0;

    // Audio synchronisation: packs seen lately and VOBUs still looking for theirs.
    std::vector<std::deque<AudioPack>> m_audioPacks;
    std::vector<std::deque<PendingSync>> m_audioPending;
    std::vector<int> m_audioTable;
    std::vector<int> m_subpicTable;
    int m_lastSubpicSector = -1;

    // LPCM: every packet's time is that of its first sample, counted from the first one.
    struct LpcmTrack {
        int64_t start = -1;
        int64_t bytes = 0;
    };
    LpcmTrack m_lpcm[8];
};

} // namespace mcodec
