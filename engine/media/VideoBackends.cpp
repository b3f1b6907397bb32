/*
 * Ties each video backend to a factory that makes a new decoder, owned by the caller, on every
 * call; registering constructs no decoder by itself.
 */
#include "engine/media/VideoBackends.h"

#include "engine/media/MovieVidDecoder.h"
#include "engine/media/MpegVidDecoder.h"
#include "engine/media/StreamVidDecoder.h"
#include "engine/media/VidDecoder.h"

void RegisterVideoBackends()
{
    RegisterVidDecoderFactory(PLVidBackend::QuickTime, [] { return std::make_unique<PLQtVidDecoder>(true); });
    RegisterVidDecoderFactory(PLVidBackend::Mpeg, [] { return std::make_unique<PLMpgVidDecoder>(); });
    RegisterVidDecoderFactory(PLVidBackend::DirectShow, [] { return std::make_unique<PLDxVidDecoder>(); });
}
