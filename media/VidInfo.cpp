#include "media/VidInfo.h"

#include "media/AnyDecoder.h"
#include "util/PathUtil.h"

PLVidInfoCache::ValuePtr PLVidInfoCache::Create(const QString& path)
{
    // The facts only: a video is measured without making frames.
    PLAnyDecoder dec;
    dec.SetRenderFrames(false);
    if (!dec.OpenFile2(path))
        return nullptr;
    auto info = std::make_shared<PLVidInfo>();
    info->SetBmpInfo(dec);
    info->m_frameCount = dec.GetFrameCount();
    info->m_duration = dec.GetDuration();
    info->m_hasSound = dec.HasAudio();
    return info;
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
    if (!dec.OpenFile2(path) || !dec.GetExif(*exif))
        exif->Clear();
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
