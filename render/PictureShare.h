#pragma once
// Decoded pictures shared by the frame sources that open the same file for the same size
// while one of them holds it (the lanes of an album export load each slide at about the
// same time): the first one decodes, the others wait for it and take its pixels, which
// nobody writes into once decoded. A file changed or replaced on disk (its file key, util/
// LruCache.h) is decoded anew.
// Nothing is kept once no source holds the picture.
//
// Threads: any; a decode runs on the thread that asked first, without the share's lock.

#include "media/Vexa.h"

#include <QString>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>

class CPictureShare {
public:
    // Pixels of a decoded picture: rows of stride bytes (negative: bottom-up, pixels at the
    // lowest address). Null pixels: no picture.
    struct Picture {
        std::shared_ptr<Ipp8u> pixels;
        int width = 0;
        int height = 0;
        int stride = 0;
    };

    static CPictureShare& Instance();

    // The file's picture decoded for the requested size: one a source holds or decodes now,
    // else the result of decode (kept while held when it has pixels).
    Picture Get(const QString& path, int requestedWidth, int requestedHeight, const std::function<Picture()>& decode);
    // Pictures held or being decoded.
    int CountHeld();

private:
    struct Entry {
        std::weak_ptr<Ipp8u> pixels;
        int width = 0;
        int height = 0;
        int stride = 0;
        std::shared_future<Picture> pending; // valid while it is decoded
    };
    void DropUnheld();

    std::mutex m_lock;
    std::map<QString, Entry> m_entries;
};
