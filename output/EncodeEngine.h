#pragma once
// The one interface every encode engine offers, the sub-picture source an engine may be
// handed, and the settings base of the MPEG engines.
//
// Operation orders are part of the exporter plug-in contract: do not reorder or insert
// virtual functions.

#include "media/AudioSrc.h"
#include "media/VideoSrc.h"

class IProgress;

// Result codes of IEncodeEngine::Encode.
enum EncodeResult : int {
    kEncodeDone = 0,       // the output file is complete
    kEncodeCancelled = 1,  // the progress sink returned 0
    kEncodeFailed = 2,     // GetErrorText describes the failure
};

class ISubpicSrc {
public:
    ISubpicSrc() = default;
    ISubpicSrc(const ISubpicSrc&) = delete;
    ISubpicSrc& operator=(const ISubpicSrc&) = delete;
    virtual ~ISubpicSrc() = default;

    // Not called by the engines; non-zero when the source is ready.
    virtual int Open() { return 1; }
    virtual int GetCount() = 0;
    // A 32-bit bottom-up picture (row stride width x 4) and its display times in seconds,
    // or null when the index has none. `extra` is not read by the engines; start and end
    // may be null.
    virtual const uint8_t* GetSubpic(int index, int* width, int* height, int* extra, double* start, double* end) = 0;
};

class IEncodeEngine {
public:
    IEncodeEngine() = default;
    IEncodeEngine(const IEncodeEngine&) = delete;
    IEncodeEngine& operator=(const IEncodeEngine&) = delete;
    virtual ~IEncodeEngine() = default;

    // Runs the whole encode on the calling thread. The video source is open in the size
    // and rate the engine expects; audio, sub-pictures and progress may be null. Nothing
    // is owned. Returns an EncodeResult.
    virtual int Encode(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path, IProgress* progress) = 0;
    // The text of the last failure (UTF-8), or null where the engine keeps none. Valid
    // until the engine is used again or deleted.
    virtual const char* GetErrorText() = 0;
};

// Settings shared by the MPEG engines. The setters only store; nothing is checked before
// the encode starts.
class CMpgEncodeEngine : public IEncodeEngine {
public:
    enum OutputType : int {
        kOutDvd = 0,         // 720 wide
        kOutSvcd = 1,        // 480 wide
        kOutVcd = 2,         // 352 wide
        kOutMpeg2Custom = 3, // width and height from SetSize
        kOutMpeg1Custom = 4, // width and height from SetSize (web video)
    };
    enum TvSystem : int { kNtsc = 0, kPal = 1 };
    enum AudioKind : int { kAudioMpeg = 0, kAudioLpcm = 1 };
    static constexpr int kMaxQuality = 31;

    virtual void SetFormat(int outputType, int tvSystem, int wide)
    {
        m_outputType = outputType;
        m_tvSystem = tvSystem;
        m_wide = wide;
    }
    virtual void SetAudioKind(int kind) { m_audioKind = kind; }
    virtual void SetSize(int width, int height)
    {
        m_width = width;
        m_height = height;
    }
    virtual void SetAudioRate(int rate) { m_audioRate = rate; }
    // Non-zero: a video elementary stream only, no multiplexing.
    virtual void SetNoMux(int noMux) { m_mux = noMux == 0 ? 1 : 0; }
    // Quality level for the video encoder presets; -1 keeps the presets. Capped at 31.
    virtual void SetQuality(int level) { m_level = level > kMaxQuality ? kMaxQuality : level; }

    int GetOutputType() const { return m_outputType; }
    int GetTvSystem() const { return m_tvSystem; }
    int GetAudioKind() const { return m_audioKind; }
    int GetWide() const { return m_wide; }
    int GetMux() const { return m_mux; }
    int GetQuality() const { return m_level; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetAudioRate() const { return m_audioRate; }

protected:
    int m_outputType = kOutDvd;
    int m_tvSystem = kNtsc;
    int m_audioKind = kAudioMpeg;
    int m_wide = 0;
    int m_mux = 1;
    int m_level = -1;
    int m_width = 0;
    int m_height = 0;
    int m_audioRate = 44100;
};
