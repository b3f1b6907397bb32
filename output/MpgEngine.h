#pragma once
// The MPEG engine callers create: it keeps the MPEG settings and decides only when the
// encode starts which engine does the work: the external-encoder engine when the user
// chose the external encoder (setting "Encoder" = 1) and it is found, else the internal
// pipeline. The inner engine lives until the next encode, so that its error text can be
// read afterwards.
#include "output/EncodeEngine.h"

#include <memory>

// Copies the six settings of one MPEG engine onto another, in the order the setters take
// them: format, audio kind, audio rate, multiplexing, quality, size.
void CopyMpgSettings(const CMpgEncodeEngine& from, CMpgEncodeEngine& to);

class CMpgEngine : public CMpgEncodeEngine {
public:
    CMpgEngine();
    ~CMpgEngine() override;

    // Replaces the inner engine of an earlier encode by a new one with these settings and
    // returns its result.
    int Encode(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path, IProgress* progress) override;
    // The inner engine's text; null before the first encode.
    const char* GetErrorText() override;

    // The engine of the last encode, or null.
    CMpgEncodeEngine* GetInnerEngine() const { return m_inner.get(); }

private:
    std::unique_ptr<CMpgEncodeEngine> m_inner;
};
