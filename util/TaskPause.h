#pragma once
// Pausable tasks: every playing preview and audio player registers itself here, so that
// modal work can pause all of them and resume them afterwards.
//
// A task is registered from its construction to its destruction, in order of
// construction. PauseAllExcept/ResumeAll call the tasks first to last, outside the
// registry's lock; a task may unregister itself or others from inside Pause/Resume
// (tasks gone by the time their turn comes are skipped). Pause and Resume run on the
// caller's thread (the user-interface thread).
#include <exception>

class CTaskPause {
public:
    CTaskPause();
    virtual ~CTaskPause();
    CTaskPause(const CTaskPause&) = delete;
    CTaskPause& operator=(const CTaskPause&) = delete;

    // Pause the task's playing.
    virtual void Pause() = 0;
    // Let the task go on after a pause (each task decides what that means for it).
    virtual void Resume() = 0;
};

// Pauses every registered task except the given one (null: all of them).
void PauseAllExcept(CTaskPause* except);
// Resumes every registered task.
void ResumeAll();

// Scope guard for a paused region: calls ResumeAll when an exception leaves the scope.
class ResumeAllOnUnwind {
public:
    ResumeAllOnUnwind()
        : m_exceptions(std::uncaught_exceptions())
    {
    }
    ~ResumeAllOnUnwind()
    {
        if (std::uncaught_exceptions() > m_exceptions)
            ResumeAll();
    }
    ResumeAllOnUnwind(const ResumeAllOnUnwind&) = delete;
    ResumeAllOnUnwind& operator=(const ResumeAllOnUnwind&) = delete;

private:
    int m_exceptions;
};
