/*
 * Keeps one process-wide list of live tasks, which constructors join and destructors leave, and
 * runs Pause or Resume over it. The mutex is held only for single list operations and the walk
 * uses a copy, so a callback can change the list without a deadlock.
 */
#include "util/TaskPause.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

class TaskRegistry {
public:
    void Add(CTaskPause* task)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_tasks.push_back(task);
    }

    void Remove(CTaskPause* task)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_tasks.erase(std::remove(m_tasks.begin(), m_tasks.end(), task), m_tasks.end());
    }

    template <class Fn>
    void ForEach(CTaskPause* except, Fn fn)
    {
        for (CTaskPause* task : Snapshot()) {
            // Looked up again just before the call, because an earlier callback may have destroyed
            // this task; only the address is compared.
            if (task != except && Contains(task))
                fn(*task);
        }
    }

private:
    std::vector<CTaskPause*> Snapshot()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_tasks;
    }

    bool Contains(CTaskPause* task)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return std::find(m_tasks.begin(), m_tasks.end(), task) != m_tasks.end();
    }

    std::mutex m_lock;
    std::vector<CTaskPause*> m_tasks;
};

TaskRegistry& Registry()
{
    static TaskRegistry registry;
    return registry;
}

} // namespace

CTaskPause::CTaskPause()
{
    Registry().Add(this);
}

CTaskPause::~CTaskPause()
{
    Registry().Remove(this);
}

void PauseAllExcept(CTaskPause* except)
{
    Registry().ForEach(except, [](CTaskPause& task) { task.Pause(); });
}

void ResumeAll()
{
    Registry().ForEach(nullptr, [](CTaskPause& task) { task.Resume(); });
}
