#pragma once
// The process-wide movie environment: decides once whether the movie decoders (".mov",
// ".mp4", ".m4v", ".3gp" video and their sound) can be used.
//
// Movies are decoded by FFmpeg here. The environment checks at start-up that the FFmpeg
// libraries loaded at run time are the ABI the program was built against and that they
// can demux and decode movie files. The version it reports is in the packed form the
// decoders compare against (major version in the top byte, then minor and revision
// digits, then the release stage):
//   0             no movie support (query failed): movie decoding is absent
//   kSoundExtractionVersion  full support, including sound decoded to any requested
//                            PCM format
// The decoders read IsAvailable() (version at least kMinVersion) and GetVersion().
//
// Start-up order: initialise the media layer, query the version, and only when available
// enter the movie layer. Tear-down: leave the movie layer when it was entered, then always
// terminate the media layer. IMovieLayer carries those steps (tests install a fake).
#include <cstdint>
#include <memory>

class CQuickTimeEnvironment {
public:
    static constexpr std::uint32_t kMinVersion = 0x06008000;
    static constexpr std::uint32_t kSoundExtractionVersion = 0x07048000;

    class IMovieLayer {
    public:
        virtual ~IMovieLayer() = default;
        virtual void Initialise() = 0;
        // False when the query failed; otherwise fills the packed version.
        virtual bool QueryVersion(std::uint32_t& version) = 0;
        virtual void EnterMovies() = 0;
        virtual void ExitMovies() = 0;
        virtual void Terminate() = 0;
    };

    // Over FFmpeg.
    CQuickTimeEnvironment();
    explicit CQuickTimeEnvironment(std::unique_ptr<IMovieLayer> layer);
    ~CQuickTimeEnvironment();
    CQuickTimeEnvironment(const CQuickTimeEnvironment&) = delete;
    CQuickTimeEnvironment& operator=(const CQuickTimeEnvironment&) = delete;

    bool IsAvailable() const { return m_available; }
    // The packed version as the query reported it (0 when the query failed).
    std::uint32_t GetVersion() const { return m_version; }

    // The rule: a successful query with a version, compared as signed 32-bit, of at
    // least kMinVersion.
    static bool IsUsableVersion(bool queryOk, std::uint32_t version);

private:
    std::unique_ptr<IMovieLayer> m_layer;
    bool m_available = false;
    std::uint32_t m_version = 0;
};

// The one environment, built on first use and destroyed at process exit.
const CQuickTimeEnvironment& GetQuickTimeEnvironment();
