#pragma once
// Decoded pictures shared by those that open the same file while one of them holds it: the
// frame sources that ask for the same size (the lanes of an album export load each slide at
// about the same time) take one decode, and a thumbnail is made from a picture a slide holds
// or is decoding at a size at least the thumbnail's, rather than from the file again. The
// first one decodes, the others wait for it and take its pixels, which nobody writes into
// once decoded. A file changed or replaced on disk (its file key, util/LruCache.h) is decoded
// anew. Nothing is kept once no one holds the picture.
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
    // Pixels of a decoded picture: 32-bit BGRA, premultiplied, in rows of stride bytes
    // (negative: bottom-up, pixels at the lowest address). Null pixels: no picture.
    struct Picture {
        std::shared_ptr<Ipp8u> pixels;
        int width = 0;
        int height = 0;
        int stride = 0;
        int margin = 0; // clear pixels kept around the picture in the block the pixels lie in
    };

    static CPictureShare& Instance();

    // The file's picture decoded for the requested size: one held or decoded now for that
    // size, else the result of decode (kept while held when it has pixels).
    Picture Get(const QString& path, int requestedWidth, int requestedHeight, const std::function<Picture()>& decode);
    // A picture of the file held, or being decoded for a size that covers it, that fills at
    // least width x height when fitted into it (aspect kept); none otherwise. Never decodes.
    Picture FindCovering(const QString& path, int width, int height);
    // Pictures held or being decoded.
    int CountHeld();

private:
    struct Entry {
        QString file; // the file's key without the size
        int requestedWidth = 0;
        int requestedHeight = 0;
        std::weak_ptr<Ipp8u> pixels;
        int width = 0;
        int height = 0;
        int stride = 0;
        int margin = 0;
        std::shared_future<Picture> pending; // valid while it is decoded
    };
    void DropUnheld();

    std::mutex m_lock;
    std::map<QString, Entry> m_entries;
};
