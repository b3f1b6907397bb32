/*
 * Binds each back end to a factory that builds a fresh decoder per request; nothing is constructed
 * here, and repeated calls merely replace the factories.
 */
#include "media/VideoBackends.h"

#include "media/MovieVidDecoder.h"
#include "media/MpegVidDecoder.h"
#include "media/StreamVidDecoder.h"
#include "media/VidDecoder.h"

void RegisterVideoBackends()
{
    RegisterVidDecoderFactory(PLVidBackend::QuickTime, [] { return std::make_unique<PLQtVidDecoder>(true); });
    RegisterVidDecoderFactory(PLVidBackend::Mpeg, [] { return std::make_unique<PLMpgVidDecoder>(); });
    RegisterVidDecoderFactory(PLVidBackend::DirectShow, [] { return std::make_unique<PLDxVidDecoder>(); });
}
