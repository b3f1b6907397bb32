#include "media/ThumbMgr.h"

#include "media/AnyDecoder.h"
#include "platform/PostMessage.h"
#include "util/PathUtil.h"

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

// Decoding threads of a worker: half the cores, at most 8 (decoding is memory-bound beyond).
int DecodeThreads()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::clamp(cores / 2, 1u, 8u));
}

// Items the decoding threads may run ahead of the one the worker hands out next.
constexpr std::size_t kDecodeAhead = 64;

} // namespace

// Threads that make thumbnails through the cache for the worker, each item once, in the order
// asked; the worker collects the results by position.
class CExtThumbMgr::DecodePool {
public:
    DecodePool(CExtThumbCache* cache, int threads) : m_cache(cache)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Work(); });
    }
    ~DecodePool()
    {
        Cancel();
        for (std::thread& t : m_threads)
            t.join();
    }
    int Threads() const { return int(m_threads.size()); }

    void Add(std::size_t position, QString path)
    {
        {
            std::lock_guard lock(m_lock);
            m_queue.emplace_back(position, std::move(path));
        }
        m_changed.notify_all();
    }
    // The thumbnail made for a position (null image when none could be made); waits for it.
    // Nothing once cancelled.
    std::optional<QImage> Take(std::size_t position)
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_cancelled || m_done.count(position) > 0; });
        if (m_cancelled)
            return std::nullopt;
        QImage thumb = std::move(m_done[position]);
        m_done.erase(position);
        return thumb;
    }
    // Drops what is still queued; a thumbnail in the making is finished and thrown away.
    void Cancel()
    {
        {
            std::lock_guard lock(m_lock);
            m_cancelled = true;
            m_queue.clear();
        }
        m_changed.notify_all();
    }

private:
    void Work()
    {
        std::unique_lock lock(m_lock);
        while (true) {
            m_changed.wait(lock, [&] { return m_cancelled || !m_queue.empty(); });
            if (m_cancelled)
                return;
            auto [position, path] = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            QImage thumb;
            try { // a failing item ends only itself
                thumb = m_cache->Get(path);
            } catch (const std::exception&) {
                thumb = QImage();
            }
            lock.lock();
            m_done[position] = std::move(thumb);
            m_changed.notify_all();
        }
    }

    CExtThumbCache* const m_cache;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::pair<std::size_t, QString>> m_queue;
    std::unordered_map<std::size_t, QImage> m_done;
    bool m_cancelled = false;
    std::vector<std::thread> m_threads;
};

// Receives the messages of one run on the owner's thread and passes them on while the run is
// current; once detached, messages still queued for it are dropped.
class CThumbRelay : public QObject {
public:
    explicit CThumbRelay(QObject* owner) : m_owner(owner) {}

    void Detach() { m_owner = nullptr; }
    bool InDispatch() const { return m_depth > 0; }

protected:
    bool event(QEvent* e) override
    {
        const platform::MessageEvent* m = platform::AsMessage(e);
        if (!m)
            return QObject::event(e);
        if (m_owner) {
            platform::MessageEvent forwarded(m->Message(), m->WParam(), m->LParam());
            ++m_depth; // the owner may stop or restart the worker while handling it
            QCoreApplication::sendEvent(m_owner, &forwarded);
            --m_depth;
        }
        return true;
    }

private:
    QPointer<QObject> m_owner;
    int m_depth = 0;
};

void CExtThumbMgr::RelayDeleter::operator()(CThumbRelay* relay) const
{
    if (relay->InDispatch())
        relay->deleteLater();
    else
        delete relay;
}

// What one run works on: its own copy of the items and its message target.
struct CExtThumbMgr::Job {
    bool pidlMode = false;
    ItemMap pidls;
    PathMap paths;
    int defaultIndex = 0;
    platform::MessageTarget target;
};

int CThumbImageList::Add(QImage image)
{
    std::lock_guard lock(m_lock);
    m_images.push_back(std::move(image));
    return int(m_images.size()) - 1;
}

QImage CThumbImageList::Image(int index) const
{
    std::lock_guard lock(m_lock);
    return index >= 0 && size_t(index) < m_images.size() ? m_images[size_t(index)] : QImage();
}

int CThumbImageList::Count() const
{
    std::lock_guard lock(m_lock);
    return int(m_images.size());
}

void CThumbImageList::Clear()
{
    std::lock_guard lock(m_lock);
    m_images.clear();
}

CExtThumbMgr::CExtThumbMgr(CExtThumbCache* cache)
    : m_started(platform::Event::ResetMode::Auto), m_cache(cache ? cache : &GetExtThumbCache())
{
}

CExtThumbMgr::~CExtThumbMgr()
{
    Stop();
}

void CExtThumbMgr::OnThumbnail(std::uint32_t, QImage&) {}

bool CExtThumbMgr::Prepare(QObject* owner, int defaultIndex)
{
    Stop();
    m_owner = owner;
    m_defaultIndex = defaultIndex;
    if (!owner)
        return false;
    m_stop = false;
    return true;
}

void CExtThumbMgr::StartPidls(QObject* owner, int defaultIndex, const ItemMap& items)
{
    m_pidls = items;
    m_paths.clear();
    if (!Prepare(owner, defaultIndex) || items.empty())
        return;
    auto job = std::make_unique<Job>();
    job->pidlMode = true;
    job->pidls = items;
    Launch(std::move(job));
}

void CExtThumbMgr::StartPaths(QObject* owner, int defaultIndex, const PathMap& items)
{
    m_paths = items;
    m_pidls.clear();
    if (!Prepare(owner, defaultIndex) || items.empty())
        return;
    auto job = std::make_unique<Job>();
    job->paths = items;
    Launch(std::move(job));
}

void CExtThumbMgr::Launch(std::unique_ptr<Job> job)
{
    m_relay.reset(new CThumbRelay(m_owner));
    job->defaultIndex = m_defaultIndex;
    job->target = platform::MessageTarget(m_relay.get());
    m_pool = std::make_unique<DecodePool>(m_cache, DecodeThreads());
    m_thread = std::thread([this, job = std::move(job)] { Run(*job); });
    m_started.Wait();
}

void CExtThumbMgr::Stop()
{
    m_stop = true;
    if (m_pool)
        m_pool->Cancel(); // a worker waiting for a result wakes
    if (m_thread.joinable())
        m_thread.join();
    m_pool.reset();
    if (m_relay) {
        m_relay->Detach();
        m_relay.reset();
    }
}

void CExtThumbMgr::Run(const Job& job)
{
    m_started.Set();
    const QString& media = GetExtList(ExtMedia);
    // The item's path when it is a media file worth a thumbnail; empty otherwise.
    auto pathOf = [&](std::uint32_t key) -> QString {
        if (job.pidlMode) {
            const QFileInfo item(job.pidls.at(key).filePath());
            if (!item.isFile())
                return {};
            const QString path = item.absoluteFilePath();
            return ExtInList(path, media) ? path : QString();
        }
        const QString& path = job.paths.at(key);
        return !path.isEmpty() && ExtInList(path, media) ? path : QString();
    };
    std::vector<std::uint32_t> keys;
    if (job.pidlMode)
        for (const auto& item : job.pidls)
            keys.push_back(item.first);
    else
        for (const auto& item : job.paths)
            keys.push_back(item.first);

    // Pass 2 has the pool decode ahead of the item handed out next, far enough that a slow
    // item does not leave the other threads idle (the thumbnails made ahead wait for their
    // turn: 96 x 96 each). Its threads end with the run.
    DecodePool& pool = *m_pool;
    struct EndPool {
        DecodePool& pool;
        ~EndPool() { pool.Cancel(); }
    } endPool{pool};
    const std::size_t ahead = std::max(kDecodeAhead, std::size_t(2 * pool.Threads()));
    std::vector<bool> isMedia(keys.size(), false);
    // Items handed out from the cache in pass 1 are done: pass 2 leaves them alone.
    std::vector<bool> handedOut(keys.size(), false);
    std::size_t queued = 0;
    auto queueUpTo = [&](std::size_t end) {
        for (; queued < std::min(end, keys.size()); ++queued) {
            if (handedOut[queued])
                continue;
            QString path;
            try {
                path = pathOf(keys[queued]);
            } catch (const std::exception&) {
                path.clear();
            }
            isMedia[queued] = !path.isEmpty();
            if (isMedia[queued])
                pool.Add(queued, path);
        }
    };

    for (int pass = 1; pass <= 2; ++pass) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (handedOut[i])
                continue;
            const std::uint32_t key = keys[i];
            QImage thumb;
            try { // a failing item ends only itself
                if (pass == 1) {
                    const QString path = pathOf(key);
                    if (!path.isEmpty())
                        thumb = m_cache->Find(path);
                } else {
                    queueUpTo(i + ahead);
                    if (isMedia[i]) {
                        std::optional<QImage> made = pool.Take(i);
                        if (!made)
                            return; // stopped
                        thumb = std::move(*made);
                    }
                }
                if (!thumb.isNull())
                    OnThumbnail(key, thumb);
            } catch (const std::exception&) {
                thumb = QImage();
            }
            if (m_stop)
                return;
            if (!thumb.isNull()) {
                job.target.Post(kThumbReadyMessage, key, m_images.Add(std::move(thumb)));
                handedOut[i] = true;
            } else if (pass == 2)
                job.target.Post(kThumbReadyMessage, key, job.defaultIndex);
        }
        if (m_stop)
            return;
    }
}

std::uint32_t CThumbRequests::Add(quintptr item, const QString& path)
{
    const std::uint32_t key = m_nextKey++;
    m_pending[key] = {item, path};
    return key;
}

std::optional<CThumbRequests::Request> CThumbRequests::Take(std::uint32_t key)
{
    auto it = m_pending.find(key);
    if (it == m_pending.end())
        return std::nullopt;
    Request request = std::move(it->second);
    m_pending.erase(it);
    return request;
}

int CThumbRequests::FindRow(const Request& request, int rows, const std::function<quintptr(int)>& itemOf,
                            const std::function<QString(int)>& pathOf)
{
    for (int row = 0; row < rows; ++row)
        if (itemOf(row) == request.item)
            return pathOf(row) == request.path ? row : -1;
    return -1;
}
