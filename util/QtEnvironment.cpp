/*
 * Runs the movie start-up and tear-down sequence against an IMovieLayer and remembers the outcome
 * for the life of the object. The constructor queries the version, derives availability from it
 * and enters the layer only when usable; the destructor undoes those steps in reverse. In the
 * FFmpeg layer QueryVersion does all the work and the other steps are empty.
 */
#include "util/QtEnvironment.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace {

// Movie support through the FFmpeg libraries loaded at run time.
class FfmpegMovieLayer final : public CQuickTimeEnvironment::IMovieLayer {
public:
    void Initialise() override {}

    bool QueryVersion(std::uint32_t& version) override
    {
        // A different major version is a different ABI from the one we were built with.
        if (AV_VERSION_MAJOR(avformat_version()) != LIBAVFORMAT_VERSION_MAJOR
            || AV_VERSION_MAJOR(avcodec_version()) != LIBAVCODEC_VERSION_MAJOR
            || AV_VERSION_MAJOR(avutil_version()) != LIBAVUTIL_VERSION_MAJOR)
            return false;
        // The movie demuxer and the usual movie codecs.
        if (!av_find_input_format("mov") || !avcodec_find_decoder(AV_CODEC_ID_H264)
            || !avcodec_find_decoder(AV_CODEC_ID_MPEG4) || !avcodec_find_decoder(AV_CODEC_ID_AAC))
            return false;
        // Reports a fixed version instead of FFmpeg's own number, because callers compare against
        // the packed constants: 0x07048000 passes the 0x06008000 minimum.
        version = CQuickTimeEnvironment::kSoundExtractionVersion;
        return true;
    }

    void EnterMovies() override {}
    void ExitMovies() override {}
    void Terminate() override {}
};

} // namespace

CQuickTimeEnvironment::CQuickTimeEnvironment()
    : CQuickTimeEnvironment(std::make_unique<FfmpegMovieLayer>())
{
}

CQuickTimeEnvironment::CQuickTimeEnvironment(std::unique_ptr<IMovieLayer> layer)
    : m_layer(std::move(layer))
{
    if (!m_layer)
        return;
    m_layer->Initialise();
    std::uint32_t version = 0;
    const bool ok = m_layer->QueryVersion(version);
    // A version that is read but too old is still kept here, while m_available stays false.
    m_version = ok ? version : 0;
    m_available = IsUsableVersion(ok, version);
    if (m_available)
        m_layer->EnterMovies();
}

CQuickTimeEnvironment::~CQuickTimeEnvironment()
{
    if (!m_layer)
        return;
    if (m_available)
        m_layer->ExitMovies();
    m_layer->Terminate();
}

bool CQuickTimeEnvironment::IsUsableVersion(bool queryOk, std::uint32_t version)
{
    // Signed comparison turns versions from 0x80000000 up into negative numbers, so they are
    // refused.
    return queryOk && static_cast<std::int32_t>(version) >= static_cast<std::int32_t>(kMinVersion);
}

const CQuickTimeEnvironment& GetQuickTimeEnvironment()
{
    static const CQuickTimeEnvironment environment;
    return environment;
}
