#include "media/VexaBands.h"

#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vexa {

namespace {

constexpr int kMaxBands = 4;

struct Bands {
    int rows = 0;
    int count = 0;
    const std::function<void(int, int)>* work = nullptr;
    std::atomic<int> next{0};
    std::mutex lock;
    std::condition_variable finished;
    int done = 0; // under lock

    // Takes and runs bands until none is left.
    void Run()
    {
        for (;;) {
            const int band = next.fetch_add(1);
            if (band >= count)
                return;
            const int first = static_cast<int>(static_cast<long long>(rows) * band / count);
            const int last = static_cast<int>(static_cast<long long>(rows) * (band + 1) / count);
            (*work)(first, last);
            std::lock_guard<std::mutex> hold(lock);
            if (++done == count)
                finished.notify_all();
        }
    }
};

// A caller below normal priority (a frame rendered ahead of an encoder) keeps its work: the
// pool's threads would do it at their own priority, taking the cores from those it yields to.
bool BelowNormalPriority()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 && nice > 0;
}

} // namespace

int PlanBands(int rows, int minRows, int cores, int running, int idleThreads)
{
    const int share = std::max(cores, 1) / std::max(running, 1);
    return std::max(1, std::min({kMaxBands, share, 1 + std::max(idleThreads, 0), rows / std::max(minRows, 1)}));
}

void ForBands(int rows, int minRows, const std::function<void(int first, int last)>& work)
{
    static const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Calls in progress on every thread: renderers working at the same time share the cores.
    static std::atomic<int> running{0};
    struct Running {
        Running() { ++running; }
        ~Running() { --running; }
    } self;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int count = BelowNormalPriority() ? 1
                                            : PlanBands(rows, minRows, cores, running.load(),
                                                        pool->maxThreadCount() - pool->activeThreadCount());
    if (count < 2) {
        if (rows > 0)
            work(0, rows);
        return;
    }
    auto bands = std::make_shared<Bands>();
    bands->rows = rows;
    bands->count = count;
    bands->work = &work;
    // A pool task that starts after every band was taken finds nothing to do; the shared
    // state outlives it, and work is only called for bands the caller waits for.
    for (int i = 1; i < count; ++i)
        pool->start([bands] { bands->Run(); });
    bands->Run();
    std::unique_lock<std::mutex> hold(bands->lock);
    bands->finished.wait(hold, [&] { return bands->done == bands->count; });
}

} // namespace vexa
