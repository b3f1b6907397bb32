/*
 * Lets callers that want the same picture share one decode. A map under one mutex has an entry per
 * file and requested size: a future while the picture is being decoded, then a weak reference to
 * its pixels, so the callers' own references decide how long it lives. Decoding and waiting for a
 * decode both happen with the mutex released.
 */
#include "media/PictureShare.h"

#include "util/LruCache.h"

#include <QByteArray>
#include <QFileInfo>

namespace {

// The file by path and file key (size, times and inode): a file changed or replaced on disk
// is another one.
QString FileKey(const QString& path)
{
    const auto key = MakeFileKey(path);
    const QString stamp = key ? QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(key->data()),
                                                               static_cast<int>(key->size()))
                                                        .toHex())
                              : QStringLiteral("-");
    return stamp + QLatin1Char(' ') + QFileInfo(path).absoluteFilePath();
}

// Whether a picture of width x height, fitted into the target with its aspect kept, is only
// ever reduced: it fills the target's width or its height.
bool Covers(int width, int height, int targetWidth, int targetHeight)
{
    // For a 160x120 target, 400x100 covers (400 >= 160, scaled by 0.4), while 100x100 reaches
    // neither side and would have to be enlarged.
    return width > 0 && height > 0 && (width >= targetWidth || height >= targetHeight);
}

} // namespace

CPictureShare& CPictureShare::Instance()
{
    static CPictureShare share;
    return share;
}

CPictureShare::Picture CPictureShare::Get(const QString& path, int requestedWidth, int requestedHeight,
                                          const std::function<Picture()>& decode)
{
    const QString file = FileKey(path);
    // The path goes in last, since a later arg() would replace a "%1" that occurs in it.
    const QString key = QStringLiteral("%1x%2 %3").arg(requestedWidth).arg(requestedHeight).arg(file);
    std::promise<Picture> decoded;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        DropUnheld();
        auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            Entry& entry = found->second;
            if (entry.pending.valid()) {
                // The decoding thread needs the lock to store its result before it fulfils the
                // promise, so waiting here with the lock held would never end.
                std::shared_future<Picture> pending = entry.pending;
                hold.unlock();
                return pending.get();
            }
            // The last holder can let go without the lock, even right after DropUnheld, so only
            // lock() tells; if it fails, the picture is decoded again below.
            if (std::shared_ptr<Ipp8u> pixels = entry.pixels.lock())
                return {std::move(pixels), entry.width, entry.height, entry.stride, entry.margin};
        }
        // Inserted under the same lock as the search, so a second caller finds the future. The
        // decode function must not ask for this file and size itself: it would wait for its own
        // result.
        m_entries[key] = Entry{file, requestedWidth, requestedHeight, {}, 0, 0, 0, 0, decoded.get_future().share()};
    }
    Picture picture;
    try {
        picture = decode();
    } catch (...) {
        // Waiters need an answer even when decoding throws: they get an empty picture, and the
        // erased entry lets a later call try again.
        picture = Picture();
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (picture.pixels)
            m_entries[key] = Entry{file,           requestedWidth, requestedHeight, picture.pixels, picture.width,
                                   picture.height, picture.stride, picture.margin, {}};
        else
            m_entries.erase(key);
    }
    decoded.set_value(picture);
    return picture;
}

CPictureShare::Picture CPictureShare::FindCovering(const QString& path, int width, int height)
{
    const QString file = FileKey(path);
    std::shared_future<Picture> pending;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        DropUnheld();
        for (const auto& [key, entry] : m_entries) {
            if (entry.file != file)
                continue;
            if (!entry.pending.valid()) {
                if (!Covers(entry.width, entry.height, width, height))
                    continue;
                if (std::shared_ptr<Ipp8u> pixels = entry.pixels.lock())
                    return {std::move(pixels), entry.width, entry.height, entry.stride, entry.margin};
            } else if (!pending.valid() && (entry.requestedWidth <= 0 || entry.requestedHeight <= 0 ||
                                            (entry.requestedWidth >= width && entry.requestedHeight >= height))) {
                // Decoded whole or for a size at least this one: it covers it unless the
                // picture itself is smaller, which is seen once it is there.
                pending = entry.pending;
            }
        }
    }
    if (!pending.valid())
        return {};
    // Waits without the lock; a failed decode gives null pixels and so no picture.
    Picture picture = pending.get();
    return picture.pixels && Covers(picture.width, picture.height, width, height) ? picture : Picture();
}

int CPictureShare::CountHeld()
{
    std::lock_guard<std::mutex> hold(m_lock);
    DropUnheld();
    return static_cast<int>(m_entries.size());
}

void CPictureShare::DropUnheld()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // A pending entry has no pixels yet and looks expired too, hence the test of the future
        // first.
        if (!it->second.pending.valid() && it->second.pixels.expired())
            it = m_entries.erase(it);
        else
            ++it;
    }
}
