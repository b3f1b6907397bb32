#pragma once
// The signals that ask a desktop program to end (SIGTERM from kill, a logout or a shutdown;
// SIGINT from Ctrl+C in its terminal), handed to the GUI thread: the handler only writes the
// signal's number into a pipe that the event loop watches, and the callback runs from the
// event loop. A second signal while the first is being answered ends the process at once,
// as the signal does without a handler.
//
// One watcher at a time; its destructor puts the default actions back.
#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

class EndSignals {
public:
    using Callback = std::function<void(int signal)>;

    // Needs the Qt application. The callback runs on the GUI thread once per watcher.
    explicit EndSignals(Callback callback);
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // False when the pipe or the handlers could not be set up (the signals then keep their
    // default actions).
    bool IsWatching() const { return m_notifier != nullptr; }
    // The signal a watcher caught (0: none yet), already while it waits for the event loop to
    // hand it on: what runs before then, such as a save under way, asks nothing more.
    static int Caught();

private:
    void OnReadable();

    Callback m_callback;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace platform
