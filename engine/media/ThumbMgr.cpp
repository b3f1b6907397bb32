/*
 * Fetches thumbnails for a list of files on a worker thread and posts the results to the owner as
 * messages with the item's key and an image index. A start call stops the previous run, copies the
 * items into a Job and launches a thread, whose posts reach the owner through a relay object.
 * Images go into a locked list before their index is posted. Stop joins the thread and then
 * detaches the relay, so nothing from an old run arrives later.
 */
#include "engine/media/ThumbMgr.h"

#include "engine/media/AnyDecoder.h"
#include "platform/PostMessage.h"
#include "util/PathUtil.h"

#include <QCoreApplication>

#include <exception>
#include <utility>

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
    // Turns null by itself when the owner is destroyed, so late messages are dropped.
    QPointer<QObject> m_owner;
    int m_depth = 0;
};

void CExtThumbMgr::RelayDeleter::operator()(CThumbRelay* relay) const
{
    // Deleting the relay inside its own event call would leave event() counting m_depth down in
    // freed memory.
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
    // Images are only appended between calls of Clear, so a posted index keeps its image until
    // then.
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

// Does nothing here; Run calls it on the worker thread before storing the image, so a change made
// through the reference reaches the list.
void CExtThumbMgr::OnThumbnail(std::uint32_t, QImage&) {}

bool CExtThumbMgr::Prepare(QObject* owner, int defaultIndex)
{
    Stop();
    m_owner = owner;
    m_defaultIndex = defaultIndex;
    if (!owner)
        return false;
    // Cleared only after Stop has joined the old thread, which would otherwise carry on.
    m_stop = false;
    return true;
}

void CExtThumbMgr::StartPidls(QObject* owner, int defaultIndex, const ItemMap& items)
{
    // Run takes its items from its own Job, so this map may change before Prepare stops the old
    // worker.
    m_pidls = items;
    m_paths.clear();
    // Prepare comes first in the test, so an empty list still stops the previous run.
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
    m_thread = std::thread([this, job = std::move(job)] { Run(*job); });
    m_started.Wait();
}

void CExtThumbMgr::Stop()
{
    m_stop = true;
    // Waits for the item in work to finish, since Run reads m_stop only between its steps.
    if (m_thread.joinable())
        m_thread.join();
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

    // Pass 1 delivers early what the cache finds; pass 2 asks Get for every item and alone posts
    // the default index for those without a thumbnail.
    for (int pass = 1; pass <= 2; ++pass) {
        for (const std::uint32_t key : keys) {
            QImage thumb;
            try { // a failing item ends only itself
                const QString path = pathOf(key);
                if (!path.isEmpty())
                    thumb = pass == 1 ? m_cache->Find(path) : m_cache->Get(path);
                if (!thumb.isNull())
                    OnThumbnail(key, thumb);
            } catch (const std::exception&) {
                // OnThumbnail may have thrown after thumb was set; emptied, the item gets the
                // default index in pass 2.
                thumb = QImage();
            }
            if (m_stop)
                return;
            if (!thumb.isNull())
                job.target.Post(kThumbReadyMessage, key, m_images.Add(std::move(thumb)));
            else if (pass == 2)
                job.target.Post(kThumbReadyMessage, key, job.defaultIndex);
        }
        if (m_stop)
            return;
    }
}
