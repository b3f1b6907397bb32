/*
 * Keeps a map from file and size to weakly held pixels, so a picture lives as long as some caller
 * has it. Get returns live pixels, waits for another thread's decode, or decodes itself and gives
 * the result first to the map and then to the waiters.
 */
#include "render/PictureShare.h"

#include "util/LruCache.h"

#include <QFileInfo>

CPictureShare& CPictureShare::Instance()
{
    static CPictureShare share;
    return share;
}

CPictureShare::Picture CPictureShare::Get(const QString& path, int requestedWidth, int requestedHeight,
                                          const std::function<Picture()>& decode)
{
    // The file key tells a file replaced or rewritten on disk from the one a source holds.
    const QFileInfo file(path);
    const auto fileKey = MakeFileKey(path);
    // The path goes in last, so a %1 in a file name is not taken for a place marker by a later
    // arg.
    const QString key = QStringLiteral("%1x%2 %3 %4")
                            .arg(requestedWidth)
                            .arg(requestedHeight)
                            .arg(fileKey ? QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(fileKey->data()),
                                                                          static_cast<int>(fileKey->size()))
                                                                   .toHex())
                                         : QStringLiteral("-"))
                            .arg(file.absoluteFilePath());
    std::promise<Picture> decoded;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        DropUnheld();
        auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            Entry& entry = found->second;
            if (entry.pending.valid()) {
                std::shared_future<Picture> pending = entry.pending;
                // The decoding thread needs the lock to store its result, so the wait must happen
                // without it.
                hold.unlock();
                return pending.get();
            }
            // The last holder may let go at any moment without this lock. lock() either gets a
            // share or fails, and then the entry is replaced below.
            if (std::shared_ptr<Ipp8u> pixels = entry.pixels.lock())
                return {std::move(pixels), entry.width, entry.height, entry.stride};
        }
        m_entries[key] = Entry{{}, 0, 0, 0, decoded.get_future().share()};
    }
    Picture picture;
    try {
        picture = decode();
    } catch (...) {
        // A decode that throws counts as no picture: the entry goes, the waiters get null pixels
        // and a later call tries again.
        picture = Picture();
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The new entry has no future, since one left there would keep the pixels alive.
        if (picture.pixels)
            m_entries[key] = Entry{picture.pixels, picture.width, picture.height, picture.stride, {}};
        else
            m_entries.erase(key);
    }
    decoded.set_value(picture);
    return picture;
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
        // An entry being decoded has no pixels yet but must stay, or a second caller would decode
        // the same file.
        if (!it->second.pending.valid() && it->second.pixels.expired())
            it = m_entries.erase(it);
        else
            ++it;
    }
}
