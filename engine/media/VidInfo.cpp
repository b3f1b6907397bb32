/*
 * Builds the cached values for media files, opening a fresh decoder for each and returning null
 * when the file does not open or gives no Exif data. Each accessor returns one process-wide cache,
 * constructed on its first call.
 */
#include "engine/media/VidInfo.h"

#include "engine/media/AnyDecoder.h"
#include "util/PathUtil.h"

PLVidInfoCache::ValuePtr PLVidInfoCache::Create(const QString& path)
{
    PLAnyDecoder dec;
    if (!dec.OpenFile2(path))
        return nullptr;
    auto info = std::make_shared<PLVidInfo>();
    info->SetBmpInfo(dec);
    info->m_frameCount = dec.GetFrameCount();
    info->m_duration = dec.GetDuration();
    info->m_hasSound = dec.HasAudio();
    return info;
}

PLExifCache::ValuePtr PLExifCache::Create(const QString& path)
{
    // Tested first, so that no decoder is constructed for an empty path.
    if (path.isEmpty() || !HasFileStatus(path))
        return nullptr;
    PLAnyDecoder dec;
    if (!dec.OpenFile2(path))
        return nullptr;
    auto exif = std::make_shared<PLExif>();
    if (!dec.GetExif(*exif))
        return nullptr;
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
