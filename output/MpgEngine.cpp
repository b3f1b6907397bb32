/*
 * Picks one of two MPEG engines at the start of each encode, hands it the settings held here and
 * passes its result and error text back.
 */
#include "output/MpgEngine.h"

#include "output/ExternalEncoder.h"
#include "output/McMpgEngine.h"
#include "output/TMpgEngine.h"
#include "util/Settings.h"

void CopyMpgSettings(const CMpgEncodeEngine& from, CMpgEncodeEngine& to)
{
    to.SetFormat(from.GetOutputType(), from.GetTvSystem(), from.GetWide());
    to.SetAudioKind(from.GetAudioKind());
    to.SetAudioRate(from.GetAudioRate());
    // SetNoMux takes the opposite sense, so a GetMux of 0 becomes true.
    to.SetNoMux(from.GetMux() == 0);
    to.SetQuality(from.GetQuality());
    to.SetSize(from.GetWidth(), from.GetHeight());
}

CMpgEngine::CMpgEngine() = default;

CMpgEngine::~CMpgEngine() = default;

int CMpgEngine::Encode(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path, IProgress* progress)
{
    // This destroys the previous engine, so a pointer from GetInnerEngine must not be kept across
    // encodes.
    m_inner.reset();
    if (GetSettingInt(QStringLiteral("Encoder"), 0) == 1 && FindExternalEncoder(nullptr))
        m_inner = std::make_unique<CTMpgEngine>();
    else
        m_inner = std::make_unique<CMcMpgEngine>();
    CopyMpgSettings(*this, *m_inner);
    return m_inner->Encode(video, audio, subpics, path, progress);
}

const char* CMpgEngine::GetErrorText()
{
    return m_inner ? m_inner->GetErrorText() : nullptr;
}
