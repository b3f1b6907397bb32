#pragma once
// Thumbnails of picture and video files: made through the decoder front end at a fixed size
// and kept JPEG-compressed in a least-recently-used cache keyed by path and modification time.

#include "util/LruCache.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

// A JPEG-compressed thumbnail.
struct CThumbRecord {
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t size = 0;
};

// The thumbnail as a JPEG record; null when it cannot be compressed.
std::shared_ptr<CThumbRecord> CompressThumb(const QImage& thumb);
// The record decoded into an opaque 32-bit image; a null image when the bytes are broken.
QImage DecompressThumb(const CThumbRecord& record);

// Thumbnails are opaque 32-bit images (bytes B, G, R, 0xFF) of the cache's size.
class CExtThumbCache : public CLruCache<CThumbRecord> {
public:
    CExtThumbCache(int capacity, int width, int height);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // Decodes a file into a thumbnail: pictures fitted and centred on white (translucent
    // parts blended with it), videos on black with film-strip bands. A null image when the file cannot be opened or decoded.
    virtual QImage MakeThumb(const QString& path);

    // The cached thumbnail, or a null image; never decodes the media file.
    QImage Find(const QString& path);
    // The cached thumbnail, else a new one (cached when it can be compressed); null image
    // when none can be made.
    QImage Get(const QString& path);

protected:
    // The first 32 bits of the file key: a file changed on disk gets a new entry.
    std::optional<std::uint32_t> MakeKey(const QString& path) override;
    ValuePtr Create(const QString& path) override;

private:
    const int m_width;
    const int m_height;
};

// The process-wide cache: 2000 thumbnails of 96 x 96, built on first use.
CExtThumbCache& GetExtThumbCache();
