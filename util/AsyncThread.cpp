/*
 * Runs a job on a worker thread and carries its progress and outcome to the owner as posted
 * messages. Start() records the owner and launches ThreadProc(), which calls Run(), turns the
 * outcome into a final code, resets the job and posts that code last. The run state is shared
 * under m_lock, while m_resume wakes a worker held in Progress() by a suspension. Stopping is
 * cooperative: the flag takes effect when Run() next asks for progress or tests it.
 */
#include "util/AsyncThread.h"

#include <exception>

CAsyncThread::CAsyncThread(unsigned message)
    : m_message(message)
{
}

CAsyncThread::~CAsyncThread()
{
    StopAndWait();
}

int CAsyncThread::Progress(int percent)
{
    platform::MessageTarget owner;
    unsigned message = 0;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // The wait gives up the lock while sleeping, so Suspend() and Cancel() can get in. Testing
        // m_stop as well lets a cancelled job leave a suspension that nobody lifts.
        m_resume.wait(hold, [this] { return !m_suspended || m_stop.load(); });
        if (m_stop.load())
            return 0;
        // Owner and id are copied under the lock so that the post can happen without holding it.
        owner = m_owner;
        message = m_message;
    }
    owner.Post(message, kCodeProgress, percent);
    return 1;
}

void CAsyncThread::SetStatusText(const char* text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_owner.IsAlive())
        return;
    m_statusText = QString::fromUtf8(text ? text : "");
    m_owner.Post(m_message, kCodeStatus, 0, m_statusText);
}

bool CAsyncThread::Start(QObject* owner)
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_running)
        return false;
    // A previous worker has reset the job and is only posting its final message.
    if (m_worker.joinable()) {
        std::thread previous = std::move(m_worker);
        hold.unlock();
        // Joined without the lock, so callers of the getters are not held up while the old thread
        // winds down.
        previous.join();
        hold.lock();
        // The lock was open during the join, so another caller may have started a run in between;
        // that run wins.
        if (m_running || m_worker.joinable())
            return false;
    }
    m_owner = platform::MessageTarget(owner);
    m_resultCode = kResultDone;
    m_resultText.clear();
    m_suspended = false;
    m_running = true;
    m_stop = false;
    // Under the lock: the worker cannot reset the job before its handle is recorded.
    m_worker = std::thread([this] { ThreadProc(); });
    return true;
}

void CAsyncThread::Cancel()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_running)
            return;
        // Set under the lock: otherwise a worker between its test and its sleep could miss the
        // notification and wait on.
        m_stop = true;
    }
    m_resume.notify_all();
}

bool CAsyncThread::GetCancelQuestion(QString&)
{
    return true;
}

void CAsyncThread::Suspend(bool suspend)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_running)
            return;
        m_suspended = suspend;
    }
    m_resume.notify_all();
}

unsigned CAsyncThread::GetMessageId() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_message;
}

void CAsyncThread::SetMessageId(unsigned message)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_message = message;
}

bool CAsyncThread::IsRunning() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_running;
}

QString CAsyncThread::GetStatusText() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_statusText;
}

int CAsyncThread::GetResultCode() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_resultCode;
}

QString CAsyncThread::GetResultText() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_resultText;
}

void CAsyncThread::SetResultCode(int code)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_resultCode = code;
}

void CAsyncThread::SetResultText(const QString& text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_resultText = text;
}

void CAsyncThread::StopAndWait()
{
    std::thread worker;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
        m_suspended = false;
        // A thread cannot join itself, so a call on the worker thread leaves the handle where it
        // is. Moving the handle out under the lock means only one caller joins it.
        if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
            worker = std::move(m_worker);
    }
    m_resume.notify_all();
    if (worker.joinable())
        worker.join();
}

int CAsyncThread::FinalCode(int resultCode)
{
    switch (resultCode) {
    case kResultDone:
        return kCodeDone;
    case kResultCancelled:
        return kCodeCancelled;
    default:
        // Any other outcome is a failure: the run must still end with a final code.
        return kCodeFailed;
    }
}

void CAsyncThread::ThreadProc()
{
    // The exit code has no reader on this platform: the outcome travels in the message.
    try {
        // An exception leaving a thread function would end the process, so both handlers turn it
        // into a failed result.
        static_cast<void>(Run());
    } catch (const std::exception& e) {
        SetResultText(QString::fromUtf8(e.what()));
        SetResultCode(kResultFailed);
    } catch (...) {
        SetResultCode(kResultFailed);
    }

    platform::MessageTarget owner;
    unsigned message = 0;
    int code = kCodeDone;
    QString resultText;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Must be read before the reset below sets the result back to done. For example, result 1
        // gives code 3, and an unlisted result such as 7 gives code 4.
        code = FinalCode(m_resultCode);
        owner = std::move(m_owner);
        m_owner = platform::MessageTarget();
        message = m_message;
        resultText = m_resultText;
        m_resultCode = kResultDone;
        m_stop = true;
        m_suspended = false;
        m_running = false;
    }
    // After the reset the job may already be restarted or destroyed: touch nothing of it.
    owner.Post(message, code, 0, resultText);
}
