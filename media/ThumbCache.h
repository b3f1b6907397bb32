#pragma once
// Thumbnails of picture and video files: made through the decoder front end at a fixed size
// (or from a picture a slide holds decoded at least as large: CPictureShare) and kept
// JPEG-compressed in a least-recently-used cache keyed by the file key (path, size, times and
// inode), so that a file replaced on disk is shown with its own picture.

#include "media/PLBitmap.h"
#include "util/LruCache.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// The memory the decodes of one cache may hold at once, whatever sizes the files claim. Each
// decode admits its pictures through a Hold before their buffers are made, and gives the
// memory back when the Hold ends; an admission that would pass the limit waits until enough is
// given back (a picture larger than the whole limit waits until it is alone).
class CDecodeBudget {
public:
    // Bytes counted for a pixel: the decoder's buffer, the bitmap and one working copy.
    static constexpr std::int64_t kBytesPerPixel = 12;

    explicit CDecodeBudget(std::int64_t limit) : m_limit(limit) {}

    class Hold : public PLMemoryGate {
    public:
        explicit Hold(CDecodeBudget& budget) : m_budget(budget) {}
        ~Hold() override;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // The first admission may wait; later ones of the same decode add to it at once, so
        // that two decodes never wait for each other.
        void Admit(std::int64_t width, std::int64_t height) override;

    private:
        CDecodeBudget& m_budget;
        std::int64_t m_held = 0;
    };

    std::int64_t Limit() const { return m_limit; }
    // The most held at once so far.
    std::int64_t Peak() const;

private:
    const std::int64_t m_limit;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::int64_t m_held = 0;
    std::int64_t m_peak = 0;
};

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
class CExtThumbCache : public CLruCache<CThumbRecord, CFileKey, CFileKeyHash> {
public:
    using Base = CLruCache<CThumbRecord, CFileKey, CFileKeyHash>;

    // What the decodes of one cache hold at once, at most (beyond it, a larger picture alone).
    static constexpr std::int64_t kDecodeBytes = std::int64_t(256) << 20;

    CExtThumbCache(int capacity, int width, int height, std::int64_t decodeBytes = kDecodeBytes);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // Decodes a file into a thumbnail: pictures fitted and centred on white (translucent
    // parts blended with it), videos on black with film-strip bands. A null image when the file cannot be opened or decoded.
    virtual QImage MakeThumb(const QString& path);
    // The same from the file's bytes (the path names their kind).
    QImage MakeThumbFromData(const QString& path, const QByteArray& bytes);

    // The cached thumbnail, or a null image; never decodes the media file.
    QImage Find(const QString& path);
    // The cached thumbnail, else a new one (cached when it can be compressed); null image
    // when none can be made.
    QImage Get(const QString& path);

    CDecodeBudget& DecodeBudget() { return m_budget; }
    // Files opened and decoded for thumbnails so far (a thumbnail made from a picture a slide
    // holds decodes none).
    int GetDecodeCount() const { return m_decodes.load(); }

protected:
    // The file key: a file changed or replaced on disk gets a new entry.
    std::optional<CFileKey> MakeKey(const QString& path) override;
    ValuePtr Create(const QString& path) override;

private:
    // From the source, or from the file at path when there is none.
    QImage DecodeThumb(const QString& path, PLDataSource* source);

    const int m_width;
    const int m_height;
    CDecodeBudget m_budget;
    std::atomic<int> m_decodes{0};
};

// The process-wide cache: 2000 thumbnails of 96 x 96, built on first use.
CExtThumbCache& GetExtThumbCache();
