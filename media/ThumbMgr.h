#pragma once
// The thumbnail worker of a media list: hands out the cached thumbnails of the list's items
// first, then decodes the rest, on a thread of its own; each item once. Each finished item is
// added to the worker's image list and announced to the owner with message 1224 (item key,
// image index).
// The decoding of the second pass runs ahead on a small pool of threads of the worker's; the
// worker alone hands out the results, in the list's order.

#include "media/ThumbCache.h"
#include "platform/Event.h"

#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Posted to the owner for every finished item: first parameter the item key, second the
// image list index of the item's new image (the default index when it got no thumbnail).
constexpr unsigned kThumbReadyMessage = 1224;

// The images of a list, filled by the worker and read by the owner; thread-safe.
class CThumbImageList {
public:
    // Appends an image; its index.
    int Add(QImage image);
    // The image at an index; a null image when out of range.
    QImage Image(int index) const;
    int Count() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<QImage> m_images;
};

class CThumbRelay;

class CExtThumbMgr {
public:
    // Items by key: file-browser entries or paths.
    using ItemMap = std::map<std::uint32_t, QFileInfo>;
    using PathMap = std::map<std::uint32_t, QString>;

    // Uses the process-wide cache when given none.
    explicit CExtThumbMgr(CExtThumbCache* cache = nullptr);
    // Stops the worker. A subclass that replaces OnThumbnail stops it in its own destructor.
    virtual ~CExtThumbMgr();

    CExtThumbMgr(const CExtThumbMgr&) = delete;
    CExtThumbMgr& operator=(const CExtThumbMgr&) = delete;

    // Start, Stop and the destruction run on the owner's thread. A worker still running is
    // stopped first; messages of an earlier run are never delivered after a new start or Stop.
    // Nothing starts without an owner or with no items.
    void StartPidls(QObject* owner, int defaultIndex, const ItemMap& items);
    void StartPaths(QObject* owner, int defaultIndex, const PathMap& items);
    // Ends the worker (after the item at hand) and waits for its thread.
    void Stop();

    CThumbImageList& GetImageList() { return m_images; }
    const CThumbImageList& GetImageList() const { return m_images; }

protected:
    // Called on the worker thread with every thumbnail obtained; may replace it.
    virtual void OnThumbnail(std::uint32_t key, QImage& thumb);
    // For long OnThumbnail work: true once a stop was asked for.
    bool IsStopRequested() const { return m_stop.load(); }

private:
    struct RelayDeleter {
        void operator()(CThumbRelay* relay) const;
    };
    struct Job;
    class DecodePool;

    bool Prepare(QObject* owner, int defaultIndex);
    void Launch(std::unique_ptr<Job> job);
    void Run(const Job& job);

    std::thread m_thread;
    // The running worker's decoding threads; made before it starts, gone after it ends.
    std::unique_ptr<DecodePool> m_pool;
    std::atomic<bool> m_stop{true};
    platform::Event m_started;
    int m_defaultIndex = 0;
    QPointer<QObject> m_owner;
    ItemMap m_pidls;
    PathMap m_paths;
    CThumbImageList m_images;
    CExtThumbCache* const m_cache;
    std::unique_ptr<CThumbRelay, RelayDeleter> m_relay;
};

// The thumbnails a list has asked a worker for. Each request goes out under a key of its own
// with the item it was made for and the file the item stood for then, so that a thumbnail
// coming back late finds its item wherever the item is by then, and one made for an item
// since removed or given another file is dropped.
class CThumbRequests {
public:
    struct Request {
        quintptr item = 0;
        QString path;
    };

    // A new key for the item and its file now.
    std::uint32_t Add(quintptr item, const QString& path);
    // The request of a key, once; none for a key unknown or already taken.
    std::optional<Request> Take(std::uint32_t key);
    void Clear() { m_pending.clear(); }
    bool IsEmpty() const { return m_pending.empty(); }

    // The row of the request's item among rows rows (item and file of a row as given), when
    // that row still stands for the same file; -1 otherwise.
    static int FindRow(const Request& request, int rows, const std::function<quintptr(int)>& itemOf,
                       const std::function<QString(int)>& pathOf);

private:
    std::map<std::uint32_t, Request> m_pending;
    std::uint32_t m_nextKey = 0;
};
