#include "media/VidInfo.h"

#include "media/AnyDecoder.h"
#include "util/PathUtil.h"

namespace {

std::shared_ptr<PLVidInfo> InfoOf(PLAnyDecoder& dec)
{
    auto info = std::make_shared<PLVidInfo>();
    info->SetBmpInfo(dec);
    info->m_frameCount = dec.GetFrameCount();
    info->m_duration = dec.GetDuration();
    info->m_hasSound = dec.HasAudio();
    return info;
}

} // namespace

PLVidInfoCache::ValuePtr PLVidInfoCache::Create(const QString& path)
{
    // The facts only: a video is measured without making frames.
    PLAnyDecoder dec;
    dec.SetRenderFrames(false);
    if (!dec.OpenFile2(path))
        return nullptr;
    return InfoOf(dec);
}

bool CanCarryExif(const QString& path)
{
    return ExtInList(path, QStringLiteral("jpg;jpeg;tif;tiff"));
}

PLExifCache::ValuePtr PLExifCache::Create(const QString& path)
{
    if (path.isEmpty() || !CanCarryExif(path) || !HasFileStatus(path))
        return nullptr;
    // A file without EXIF data is kept as an empty block, so that it is read only once.
    auto exif = std::make_shared<PLExif>();
    PLAnyDecoder dec;
    dec.SetRenderFrames(false);
    const bool opened = dec.OpenFile2(path);
    if (!opened || !dec.GetExif(*exif))
        exif->Clear();
    // The same reading gives the file's facts: the facts cache need not read the file again.
    if (opened)
        GetVidInfoCache().Insert(path, InfoOf(dec));
    return exif;
}

PLVidInfoCache& GetVidInfoCache()
{
    static PLVidInfoCache cache;
    return cache;
}

PLExifCache& GetExifCache()
{
    static PLExifCache cache;
    return cache;
}
