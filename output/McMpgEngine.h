#pragma once
// The internal MPEG engine: pulls frames and sound, encodes them with the codec library,
// multiplexes video, audio and optional DVD sub-pictures into a program stream (or writes
// one elementary stream) and writes it to a file, split into parts, or to a named pipe.

#include "output/EncodeEngine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CVidMuxSrc;

class CMcMpgEngine : public CMpgEncodeEngine {
public:
    // Also derives the codec library's disc type (0 DVD -> 4, 1 SVCD -> 3, 2 VCD -> 1,
    // 3 MPEG-2 -> 2, 4 MPEG-1 -> 0) and PAL flag; other values leave them alone.
    void SetFormat(int outputType, int tvSystem, int wide) override;

    int Encode(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path, IProgress* progress) override;
    // This engine's text of the last failure; empty (never null) until something fails.
    const char* GetErrorText() override { return m_error.c_str(); }

    // Multiplexes an existing MPEG video elementary file (none for an empty path) with the
    // sound and sub-pictures into the output.
    int MuxExisting(const char* videoFile, IAudioSrc* audio, ISubpicSrc* subpics, const char* path, IProgress* progress);

    // Colours and contrasts of the sub-pictures of moving video (the colour word of
    // CSubEnc::EncodeSubpic) instead of the "SubtitleClrCon" setting; a menu gives 0, so
    // that its buttons show only where the highlight information lights them.
    void SetSubpicColours(uint32_t colourWord) { m_subpicColours = colourWord; }

    // Frames of the video source (from 0) that must each begin a closed GOP, and on a DVD a
    // VOBU, so that a cell can start on them (a title's chapters). None by default: the
    // encoder places its GOPs itself.
    void SetGopStarts(std::vector<int> frames) { m_gopStarts = std::move(frames); }

    int GetVendorType() const { return m_vendorType; }
    int GetVendorPal() const { return m_vendorPal; }

    // Reports of the codec library: the first error of an encode becomes the error text.
    void ReportError(const char* text);

private:
    int MuxStreams(CVidMuxSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path, IProgress* progress);

    int m_vendorType = 4;
    int m_vendorPal = 0;
    std::optional<uint32_t> m_subpicColours;
    std::vector<int> m_gopStarts;
    std::string m_error;
};

// The resource callback handed to the codec library: "malloc", "free", "err_printf",
// "wrn_printf", "inf_printf"; null for any other name.
void* VendorResourceProc(const char* name);

// The 44-byte header of a WAVE file of `frames` sample frames.
void MakeWaveHeader(uint8_t* header, int channels, int bits, int rate, uint64_t frames);
