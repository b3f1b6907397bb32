#pragma once
// Media facts of a picture or video file, and the process-wide caches of facts and EXIF data.

#include "media/PLBitmap.h"
#include "media/PLExif.h"
#include "util/LruCache.h"

#include <memory>

class PLVidInfo : public PLBmpInfo {
public:
    int m_frameCount = 0;
    double m_duration = 0.0;
    int m_hasSound = 0;
};

// Facts of files by file key (path, size, times and inode); 500 entries.
class PLVidInfoCache : public CLruCache<PLVidInfo, CFileKey, CFileKeyHash> {
public:
    PLVidInfoCache() : CLruCache<PLVidInfo, CFileKey, CFileKeyHash>(500) {}

protected:
    std::optional<CFileKey> MakeKey(const QString& path) override { return MakeFileKey(path); }
    ValuePtr Create(const QString& path) override;
};

// EXIF blocks of files by file key; 500 entries. Only files that can carry EXIF data (JPEG,
// TIFF) are read; those without it are cached as an empty block.
class PLExifCache : public CLruCache<PLExif, CFileKey, CFileKeyHash> {
public:
    PLExifCache() : CLruCache<PLExif, CFileKey, CFileKeyHash>(500) {}

protected:
    std::optional<CFileKey> MakeKey(const QString& path) override { return MakeFileKey(path); }
    ValuePtr Create(const QString& path) override;
};

// Whether the file's type can carry EXIF data (by extension).
bool CanCarryExif(const QString& path);

PLVidInfoCache& GetVidInfoCache();
PLExifCache& GetExifCache();
