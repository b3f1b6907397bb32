/*
 * Answers password requests from the desktop keyring or from a map in memory, and holds the one
 * store the process currently uses. Each keyring call builds a QKeychain job, names its key and
 * passes it to RunJob, which waits for the end, translates the error and copies a result out only
 * on success. The memory store guards its map and its availability flag with one mutex. The
 * current store has a mutex of its own, held just while the pointer is copied or swapped, so no
 * keyring wait happens under it.
 */
#include "platform/SecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <utility>

namespace platform {
namespace {

std::mutex g_currentLock;
std::shared_ptr<SecretStore> g_current;

// Callers see a missing backend the same way as a time-out; errors not named here, such as a
// denied access, become Failed.
SecretStore::Result ToResult(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return SecretStore::Result::Ok;
    case QKeychain::EntryNotFound: return SecretStore::Result::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return SecretStore::Result::Unavailable;
    default: return SecretStore::Result::Failed;
    }
}

// Runs a keyring job to completion. A job that outlives the time-out is left to delete
// itself when it eventually finishes.
template <typename JobT, typename After>
SecretStore::Result RunJob(std::unique_ptr<JobT> job, std::chrono::milliseconds timeout, After after)
{
    // The unique_ptr owns the job: one that deleted itself on finishing would be freed twice, and
    // its error could not be read below.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout);
    job->start();
    // A job may finish inside start(). Its quit() would then come before exec() and have no
    // effect, leaving the loop to wait for the timer.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // The lambda refers to locals of this frame, so a late finish must not reach it.
        QObject::disconnect(job.get(), nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        job.release(); // deletes itself on finishing
        return SecretStore::Result::Unavailable;
    }
    const SecretStore::Result result = ToResult(job->error());
    if (result == SecretStore::Result::Ok)
        after(*job);
    return result;
}

} // namespace

KeyringSecretStore::KeyringSecretStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout)
{
}

SecretStore::Result KeyringSecretStore::Read(const QString& key, QString& secret)
{
    // Cleared before the job runs, so the caller holds an empty text after any result but Ok.
    secret.clear();
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    return RunJob(std::move(job), m_timeout,
                  [&](QKeychain::ReadPasswordJob& done) { secret = done.textData(); });
}

SecretStore::Result KeyringSecretStore::Write(const QString& key, const QString& secret)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(secret);
    return RunJob(std::move(job), m_timeout, [](QKeychain::WritePasswordJob&) {});
}

SecretStore::Result KeyringSecretStore::Remove(const QString& key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    return RunJob(std::move(job), m_timeout, [](QKeychain::DeletePasswordJob&) {});
}

SecretStore::Result MemorySecretStore::Read(const QString& key, QString& secret)
{
    std::lock_guard<std::mutex> lock(m_lock);
    secret.clear();
    if (!m_available)
        return Result::Unavailable;
    // A lookup with find, because operator[] would store an empty secret under the missing key.
    const auto it = m_secrets.find(key);
    if (it == m_secrets.end())
        return Result::NotFound;
    secret = it->second;
    return Result::Ok;
}

SecretStore::Result MemorySecretStore::Write(const QString& key, const QString& secret)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_available)
        return Result::Unavailable;
    m_secrets[key] = secret;
    return Result::Ok;
}

SecretStore::Result MemorySecretStore::Remove(const QString& key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_available)
        return Result::Unavailable;
    return m_secrets.erase(key) ? Result::Ok : Result::NotFound;
}

void MemorySecretStore::SetAvailable(bool available)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_available = available;
}

bool MemorySecretStore::Contains(const QString& key) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Looks at the map even while the store is set unavailable, unlike Read.
    return m_secrets.count(key) != 0;
}

std::size_t MemorySecretStore::Count() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_secrets.size();
}

std::shared_ptr<SecretStore> CurrentSecretStore()
{
    std::lock_guard<std::mutex> lock(g_currentLock);
    // The copy shares ownership, so a caller can go on using its store after another thread has
    // replaced it.
    return g_current;
}

std::shared_ptr<SecretStore> SetCurrentSecretStore(std::shared_ptr<SecretStore> store)
{
    std::lock_guard<std::mutex> lock(g_currentLock);
    // After the swap the parameter holds the former store, which goes back to the caller instead
    // of being destroyed under the lock.
    std::swap(store, g_current);
    return store;
}

} // namespace platform
