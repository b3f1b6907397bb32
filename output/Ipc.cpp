/*
 * Passes messages between two processes, one at a time, through a named shared block that holds a
 * short header and the payload. A second shared block holds the event flags, their lock and both
 * process ids. The sender fills the first block, sets its sent flag and sleeps until the other
 * side sets the received flag, which is how the two take turns. The server creates both objects
 * and removes their names in Close; a client just opens them. Abort, or the death of a peer, sets
 * a flag that ends the waits on both sides.
 */
#include "output/Ipc.h"

#include "output/WireBytes.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kSyncMagic = 0x43495043; // "CIPC"
// How often a waiting side looks whether its peer's process still runs.
constexpr long kPeerCheckNs = 250 * 1000 * 1000;
// Longest shared-object name we build (the system allows 255 bytes).
constexpr size_t kMaxNameBytes = 200;
// Where the system keeps the named shared objects, and how old an object whose events are
// not yet set up must be before it counts as left over (a server may be creating it).
const char* const kSharedFolder = "/dev/shm";
constexpr time_t kUnfinishedAgeSeconds = 60;
const char* const kEventsSuffix = ".events";

std::string OwnPrefix()
{
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "quillary-%u-", static_cast<unsigned>(::geteuid()));
    return prefix;
}

// The object must belong to this user and give group and others no rights: mode 0600 passes, 0640
// leaves 040 under the mask and fails. The size is checked because touching mapped pages beyond
// the object's end raises SIGBUS.
bool IsOwnPrivateObject(int fd, size_t minimumSize)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
           static_cast<size_t>(st.st_size) >= minimumSize;
}

void* MapShared(int fd, size_t size)
{
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// Creates a fresh object for the user only; an existing one makes the creation fail.
int CreateExclusive(const std::string& name, size_t size)
{
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        ::shm_unlink(name.c_str());
        return -1;
    }
    return fd;
}

} // namespace

// The events of one channel, in the second shared block.
struct CIPC::SyncBlock {
    std::atomic<uint32_t> magic; // kSyncMagic once the rest is initialised
    pthread_mutex_t mutex;       // process-shared, robust; guards the flags
    // Counts the changes of the flags; waiters sleep on it with a futex. (A process-shared
    // condition variable would be left broken by a peer killed while it waits on it.)
    std::atomic<uint32_t> changes;
    uint32_t set[kEventCount];
    int32_t serverPid;
    // 0 until a client has opened the channel. ProcessHasEnded does not count that as ended, so a
    // server goes on waiting for its first client.
    int32_t clientPid;
};

namespace {

class SyncLock {
public:
    // Without the consistent call, unlocking after EOWNERDEAD would leave the mutex unusable for
    // both sides for good.
    explicit SyncLock(pthread_mutex_t* m) : m_mutex(m)
    {
        // A peer that died holding the lock leaves it to us.
        if (::pthread_mutex_lock(m_mutex) == EOWNERDEAD)
            ::pthread_mutex_consistent(m_mutex);
    }
    ~SyncLock() { ::pthread_mutex_unlock(m_mutex); }
    SyncLock(const SyncLock&) = delete;
    SyncLock& operator=(const SyncLock&) = delete;

private:
    pthread_mutex_t* m_mutex;
};

static_assert(std::atomic<uint32_t>::is_always_lock_free && sizeof(std::atomic<uint32_t>) == 4,
              "the futex word is a plain 32-bit word");

// Sleeps while the word holds `expected`, at most `ns` nanoseconds (shared between processes).
void WaitForChange(std::atomic<uint32_t>* word, uint32_t expected, long ns)
{
    // The limit is relative, and its nanosecond field must stay below 1,000,000,000. The plain
    // futex operations are used, since the private ones work only inside one process.
    timespec limit {0, ns};
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected, &limit, nullptr, 0);
}

void WakeAll(std::atomic<uint32_t>* word)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

bool ProcessHasEnded(int32_t pid)
{
    // Signal 0 delivers nothing and just tests the process. Only ESRCH counts as ended; a refusal
    // with EPERM means it still exists. Ids of 0 or less are kept out because kill would address
    // process groups.
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

CIPC::~CIPC()
{
    Close();
}

std::string CIPC::SharedName(const std::string& name, const char* suffix)
{
    std::string clean = name;
    for (char& c : clean) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    }
    std::string out = "/";
    out += OwnPrefix();
    // For user id 1000 the slash and prefix take 15 bytes, so an empty suffix leaves 185 for the
    // name. A longer name keeps 168 bytes and gains a 17-byte tail, whose hash covers the name
    // before cleaning, to tell apart long names with the same start.
    const size_t room = kMaxNameBytes - out.size() - std::strlen(suffix);
    if (clean.size() > room) {
        // Long names keep their start and a hash of the whole.
        uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : name)
            hash = (hash ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
        clean = clean.substr(0, room - std::strlen(tail)) + tail;
    }
    return out + clean + suffix;
}

int CIPC::Open(const char* name, uint32_t payloadSize, bool server)
{
    Close();
    if (!name || payloadSize > UINT32_MAX - kHeaderSize)
        return 0;
    m_server = server;
    m_pid = static_cast<int32_t>(::getpid());
    m_payloadSize = payloadSize;
    m_name = SharedName(name, "");
    m_syncName = SharedName(name, kEventsSuffix);
    m_viewSize = static_cast<size_t>(payloadSize) + kHeaderSize;

    if (server) {
        RemoveStaleChannel();
        // The events first: a client that finds the block finds them ready.
        if (!CreateSync()) {
            Close();
            return 0;
        }
        m_fd = CreateExclusive(m_name, m_viewSize);
    } else {
        m_fd = ::shm_open(m_name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (m_fd >= 0 && !IsOwnPrivateObject(m_fd, m_viewSize)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    if (m_fd < 0) {
        Close();
        return 0;
    }
    m_view = static_cast<uint8_t*>(MapShared(m_fd, m_viewSize));
    if (!m_view || (!server && !OpenSync())) {
        Close();
        return 0;
    }
    return 1;
}

void CIPC::RemoveStaleChannel()
{
    // Live means a finished events block whose server process still runs. Its names are then left
    // alone, and the exclusive creation in CreateSync fails, so a second server cannot take over
    // the channel.
    bool live = false;
    const int fd = ::shm_open(m_syncName.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) >= sizeof(SyncBlock)) {
            void* p = ::mmap(nullptr, sizeof(SyncBlock), PROT_READ, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) {
                const auto* block = static_cast<const SyncBlock*>(p);
                live = block->magic.load(std::memory_order_acquire) == kSyncMagic && block->serverPid > 0 &&
                       !ProcessHasEnded(block->serverPid);
                ::munmap(p, sizeof(SyncBlock));
            }
        }
        ::close(fd);
    }
    if (!live) {
        ::shm_unlink(m_syncName.c_str());
        ::shm_unlink(m_name.c_str());
    }
}

int CIPC::RemoveStaleChannels()
{
    DIR* folder = ::opendir(kSharedFolder);
    if (!folder)
        return 0;
    const std::string prefix = OwnPrefix();
    const size_t suffixSize = std::strlen(kEventsSuffix);
    std::vector<std::string> events;
    std::vector<std::string> blocks;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const bool isEvents =
            name.size() > suffixSize && name.compare(name.size() - suffixSize, suffixSize, kEventsSuffix) == 0;
        std::string path = "/";
        path += name;
        (isEvents ? events : blocks).push_back(std::move(path));
    }
    ::closedir(folder);

    int removed = 0;
    const time_t now = ::time(nullptr);
    for (const std::string& name : events) {
        const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd < 0)
            continue;
        bool stale = false;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) {
            bool ready = false;
            int32_t server = 0;
            if (static_cast<size_t>(st.st_size) >= sizeof(SyncBlock)) {
                void* p = ::mmap(nullptr, sizeof(SyncBlock), PROT_READ, MAP_SHARED, fd, 0);
                if (p != MAP_FAILED) {
                    const auto* block = static_cast<const SyncBlock*>(p);
                    ready = block->magic.load(std::memory_order_acquire) == kSyncMagic;
                    server = block->serverPid;
                    ::munmap(p, sizeof(SyncBlock));
                }
            }
            // Finished events are judged by their server's process, unfinished ones by age: 60
            // seconds old stays, 61 goes.
            stale = ready ? server <= 0 || ProcessHasEnded(server) : now - st.st_mtime > kUnfinishedAgeSeconds;
        }
        ::close(fd);
        if (stale) {
            ::shm_unlink(name.c_str());
            ::shm_unlink(name.substr(0, name.size() - suffixSize).c_str());
            // Events and block count once together: a block unlinked here can no longer be opened
            // in the loop below and is skipped there.
            ++removed;
        }
    }
    // A block whose events are gone is left over from a server that died closing it.
    for (const std::string& name : blocks) {
        const std::string eventsName = name + kEventsSuffix;
        const int probe = ::shm_open(eventsName.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (probe >= 0) {
            ::close(probe);
            continue;
        }
        const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd < 0)
            continue;
        struct stat st {};
        const bool stale = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                           now - st.st_mtime > kUnfinishedAgeSeconds;
        ::close(fd);
        if (stale && ::shm_unlink(name.c_str()) == 0)
            ++removed;
    }
    return removed;
}

bool CIPC::CreateSync()
{
    m_syncFd = CreateExclusive(m_syncName, sizeof(SyncBlock));
    if (m_syncFd < 0)
        return false;
    m_sync = static_cast<SyncBlock*>(MapShared(m_syncFd, sizeof(SyncBlock)));
    if (!m_sync)
        return false;

    pthread_mutexattr_t ma;
    ::pthread_mutexattr_init(&ma);
    ::pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
    const int mr = ::pthread_mutex_init(&m_sync->mutex, &ma);
    ::pthread_mutexattr_destroy(&ma);

    if (mr != 0)
        return false;

    m_sync->changes.store(0);
    std::memset(m_sync->set, 0, sizeof m_sync->set);
    m_sync->serverPid = m_pid;
    m_sync->clientPid = 0;
    // The magic goes in last, with release order: a process that reads it with acquire also sees
    // the mutex, flags and server id written before it.
    m_sync->magic.store(kSyncMagic, std::memory_order_release);
    return true;
}

bool CIPC::OpenSync()
{
    m_syncFd = ::shm_open(m_syncName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (m_syncFd < 0 || !IsOwnPrivateObject(m_syncFd, sizeof(SyncBlock)))
        return false;
    m_sync = static_cast<SyncBlock*>(MapShared(m_syncFd, sizeof(SyncBlock)));
    if (!m_sync || m_sync->magic.load(std::memory_order_acquire) != kSyncMagic)
        return false;
    SyncLock hold(&m_sync->mutex);
    m_sync->clientPid = m_pid;
    return true;
}

void CIPC::Close()
{
    if (m_view)
        ::munmap(m_view, m_viewSize);
    if (m_sync)
        ::munmap(m_sync, sizeof(SyncBlock));
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_syncFd >= 0)
        ::close(m_syncFd);
    // A descriptor of 0 or more shows that this server created the object itself. If creating the
    // events failed because a live server has the name, nothing is unlinked and that channel stays
    // intact. The events go first, which is the order RemoveStaleChannels relies on for a
    // half-closed channel.
    if (m_server && m_syncFd >= 0) {
        ::shm_unlink(m_syncName.c_str());
        if (m_fd >= 0)
            ::shm_unlink(m_name.c_str());
    }
    m_view = nullptr;
    m_sync = nullptr;
    m_fd = m_syncFd = -1;
    m_server = false;
}

void CIPC::SetEvent(int event)
{
    SyncLock hold(&m_sync->mutex);
    m_sync->set[event] = 1;
    // The count rises under the lock together with the flag. All sleepers are woken because both
    // sides share the one word; each then checks its own flag again.
    m_sync->changes.fetch_add(1);
    WakeAll(&m_sync->changes);
}

bool CIPC::WaitEvent(int event)
{
    for (;;) {
        uint32_t seen = 0;
        {
            // The abort flag is read without being cleared, so it stops every later wait of both
            // sides too, while an ordinary flag is used up by one wait.
            SyncLock hold(&m_sync->mutex);
            // Abort wins when both are set.
            if (m_sync->set[kAbortEvent])
                return false;
            if (m_sync->set[event]) {
                m_sync->set[event] = 0;
                return true;
            }
            // Taken under the lock: if the peer sets a flag after the unlock, the count moves
            // from, say, 7 to 8, and the futex call returns at once instead of missing the
            // wake-up.
            seen = m_sync->changes.load();
        }
        // Sleeps unless a flag changed since; wakes up now and then to look at the peer.
        WaitForChange(&m_sync->changes, seen, kPeerCheckNs);
        // Only a sleep that saw no change looks at the peer, about every 250 ms. A dead peer is
        // turned into an abort, which the next turn of the loop returns as false.
        if (m_sync->changes.load() == seen && ProcessHasEnded(m_server ? m_sync->clientPid : m_sync->serverPid))
            SetEvent(kAbortEvent);
    }
}

int CIPC::Send(const void* data, uint32_t length, int code)
{
    if (!m_view || length > m_payloadSize)
        return 0;
    if (!data)
        length = 0;
    PutLE32(m_view, static_cast<uint32_t>(m_pid));
    PutLE32(m_view + 4, static_cast<uint32_t>(code));
    PutLE32(m_view + 8, length);
    if (length > 0)
        std::memcpy(m_view + kHeaderSize, data, length);
    // The flag is set once the block is complete. Send then returns 1 when the message was taken,
    // or 0 after an abort; until it was taken the block must not be written again.
    SetEvent(m_server ? kDoneServerSent : kDoneClientSent);
    return WaitEvent(m_server ? kDoneClientReceived : kDoneServerReceived) ? 1 : 0;
}

int CIPC::Receive(void* buffer, uint32_t* length)
{
    return ReceiveMessage(buffer, length).value_or(-1);
}

std::optional<int> CIPC::ReceiveMessage(void* buffer, uint32_t* length)
{
    if (!m_view || !WaitEvent(m_server ? kDoneClientSent : kDoneServerSent))
        return std::nullopt;
    // A message stamped with this process's own id is not taken, so the two ends must live in
    // different processes.
    if (static_cast<int32_t>(GetLE32(m_view)) == m_pid)
        return std::nullopt;
    uint32_t size = GetLE32(m_view + 8);
    if (size > m_payloadSize)
        size = m_payloadSize;
    const uint32_t room = length ? *length : 0;
    if (buffer && room > 0 && size > 0)
        std::memcpy(buffer, m_view + kHeaderSize, room < size ? room : size);
    // The caller learns the full size sent even when less was copied: with room for 12 and 20
    // sent, 12 bytes are copied and 20 is reported.
    if (length)
        *length = size;
    // The code is read before the received flag is set, because from then on the peer may
    // overwrite the block.
    const int code = static_cast<int32_t>(GetLE32(m_view + 4));
    SetEvent(m_server ? kDoneServerReceived : kDoneClientReceived);
    return code;
}

void CIPC::Abort()
{
    if (m_sync)
        SetEvent(kAbortEvent);
}
