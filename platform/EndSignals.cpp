#include "platform/EndSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// What the handler may touch: the pipe's write end and whether a signal came already.
std::atomic<int> g_writeEnd{-1};
volatile std::sig_atomic_t g_received = 0;

extern "C" void OnEndSignal(int signal)
{
    if (g_received != 0) {
        // Asked again while the first one is answered: the signal's own action.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_received = signal;
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    const int fd = g_writeEnd.load();
    if (fd >= 0)
        (void)::write(fd, &number, 1);
    errno = saved;
}

void SetAction(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int other : kSignals)
        sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

EndSignals::EndSignals(Callback callback) : m_callback(std::move(callback))
{
    if (g_writeEnd.load() >= 0 || ::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    g_received = 0;
    g_writeEnd.store(m_pipe[1]);
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { OnReadable(); });
    for (const int signal : kSignals)
        SetAction(signal, OnEndSignal);
}

EndSignals::~EndSignals()
{
    if (!m_notifier)
        return;
    for (const int signal : kSignals)
        SetAction(signal, SIG_DFL);
    m_notifier.reset();
    g_writeEnd.store(-1);
    g_received = 0;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

int EndSignals::Caught()
{
    return static_cast<int>(g_received);
}

void EndSignals::OnReadable()
{
    unsigned char number = 0;
    if (::read(m_pipe[0], &number, 1) != 1)
        return;
    // Only the first signal is answered; a later one has ended the process already.
    m_notifier->setEnabled(false);
    if (m_callback)
        m_callback(number);
}

} // namespace platform
