/*
 * Runs one Upload call on a helper thread while the job's own thread waits, so that a hanging
 * uploader cannot hold the job for ever. Both sides share one UploadCall under its lock: each
 * report passed on renews the time of the last sign of life, and the uploader's answer ends the
 * wait. When the time runs out, the job marks the call abandoned, lets the thread go and fails.
 * Otherwise it joins the thread and turns the answer into a result code and text.
 */
#include "output/UploadEngine.h"

#include "output/OutputTexts.h"
#include "output/UploadMgr.h"
#include "util/UiText.h"

#include <QFileInfo>
#include <QUrl>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// One call of the uploader, shared with the thread that makes it: the thread may outlive
// the job when the uploader hangs.
struct UploadCall {
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    bool abandoned = false; // the job gave up: reports are no longer passed on
    bool inReport = false;  // a report is being passed on (the job may be paused there)
    int answer = 0;
    std::chrono::steady_clock::time_point lastSign = std::chrono::steady_clock::now();
    // Used only by a report that found the call not abandoned. The job does not give up while
    // inReport is set, so it is still there until the report returns.
    IProgress* job = nullptr;
    QByteArray file;
    QByteArray user;
    QByteArray password;
};

// The uploader's progress sink: passes reports on to the job while it listens and notes
// each as a sign of life.
class CallProgress : public IProgress {
public:
    explicit CallProgress(std::shared_ptr<UploadCall> call) : m_call(std::move(call)) {}

    int Progress(int percent) override
    {
        return Report([percent](IProgress& job) { return job.Progress(percent); });
    }
    void SetStatusText(const char* text) override
    {
        Report([text](IProgress& job) {
            job.SetStatusText(text);
            return 1;
        });
    }

private:
    template <class F>
    int Report(F&& pass)
    {
        IProgress* job = nullptr;
        {
            std::lock_guard guard(m_call->lock);
            if (m_call->abandoned)
                return 0;
            m_call->inReport = true;
            job = m_call->job;
        }
        // Called without the lock, because a paused job may stay in here for long and Run needs
        // the lock to see inReport.
        const int result = pass(*job);
        std::lock_guard guard(m_call->lock);
        m_call->inReport = false;
        // Taken after the report returns, so time spent paused inside it does not count against
        // the uploader.
        m_call->lastSign = std::chrono::steady_clock::now();
        m_call->changed.notify_all();
        return result;
    }

    std::shared_ptr<UploadCall> m_call;
};

} // namespace

CUploadEngine::CUploadEngine(IUploader* uploader)
    : CAsyncThread(kDefaultMessage), m_uploader(uploader)
{
}

CUploadEngine::~CUploadEngine()
{
    // Run uses the members of this class, so the thread has to end before they are destroyed.
    StopAndWait();
}

void CUploadEngine::SetUpload(const QString& file, const QString& user, const QString& password)
{
    m_file = file;
    m_user = user;
    m_password.Set(password);
}

QString CUploadEngine::GetResultUrl()
{
    if (!m_uploader)
        return QString();
    // The first result is kept even when it is empty, so the address should be asked for only
    // after the upload has finished.
    if (!m_addressRead) {
        const QString address = CUploadMgr::GetAddress(m_uploader, IUploader::kAddressUploaded);
        const QString scheme = QUrl(address).scheme().toLower();
        m_address = scheme == QLatin1String("http") || scheme == QLatin1String("https") ? address : QString();
        m_addressRead = true;
    }
    return m_address;
}

int CUploadEngine::Run()
{
    if (!m_uploader || m_file.isEmpty() || m_user.isEmpty() || m_password.IsEmpty()) {
        SetResultCode(kResultFailed);
        return -1;
    }
    // A file larger than the service takes is never sent.
    const uint64_t maxSize = m_uploader->GetMaxFileSize();
    // A limit of 0 means that the uploader sets none.
    if (maxSize != 0 && uint64_t(QFileInfo(m_file).size()) > maxSize) {
        SetResultCode(kResultFailed);
        SetResultText(FormatUiText(kTextUploadTooLarge, m_file));
        return 0;
    }
    // The strings are copied into the shared call because an abandoned thread may still read them
    // when this job is gone. The uploader is passed as a bare pointer and must outlive that thread
    // too.
    auto call = std::make_shared<UploadCall>();
    call->job = this;
    call->file = m_file.toUtf8();
    call->user = m_user.toUtf8();
    call->password = m_password.ToUtf8();
    IUploader* uploader = m_uploader;
    std::thread caller([call, uploader] {
        CallProgress progress(call);
        const int answer =
            uploader->Upload(call->file.constData(), call->user.constData(), call->password.constData(), &progress);
        std::lock_guard guard(call->lock);
        WipeBytes(call->password);
        call->answer = answer;
        call->finished = true;
        call->changed.notify_all();
    });
    int r = 0;
    {
        std::unique_lock guard(call->lock);
        // Each wake-up works out the deadline anew. With a timeout of 120 seconds, a last sign at
        // second 10 gives 130; a report ending at second 100 moves it to 220. During a report
        // there is no deadline at all.
        while (!call->finished) {
            if (call->inReport) {
                call->changed.wait(guard);
                continue;
            }
            const auto deadline = call->lastSign + m_timeout;
            if (std::chrono::steady_clock::now() >= deadline) {
                call->abandoned = true;
                break;
            }
            call->changed.wait_until(guard, deadline);
        }
        r = call->answer;
    }
    if (!call->finished) {
        caller.detach();
        SetResultCode(kResultFailed);
        SetResultText(FormatUiText(
            kTextUploadNoAnswer,
            QString::number(std::chrono::duration_cast<std::chrono::seconds>(m_timeout).count())));
        return 0;
    }
    caller.join();
    switch (r) {
    case kResultDone: SetResultCode(kResultDone); break;
    case kResultCancelled: SetResultCode(kResultCancelled); break;
    case kResultFailed:
        SetResultCode(kResultFailed);
        {
            // An uploader that gives no text, or only blanks, gets the general failure text, so
            // the user does not see an empty message.
            const QString text = CUploadMgr::GetErrorText(m_uploader);
            SetResultText(text.trimmed().isEmpty() ? LoadUiText(kTextUploadFailed) : text);
        }
        break;
    default:
        // An answer outside the contract is no success.
        SetResultCode(kResultFailed);
        SetResultText(FormatUiText(kTextUploadUnknownAnswer, QString::number(r)));
        break;
    }
    return 0;
}
