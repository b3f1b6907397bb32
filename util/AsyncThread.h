#pragma once
// Worker jobs and their progress protocol.
//
// CAsyncThread runs Run() of a derived job on a worker thread and reports to its owner
// (a QObject, usually a dialog) through posted messages (platform/PostMessage.h) with the
// job's message id; wParam carries a code, lParam a value, the event's text the payload:
//   0 progress      lParam = percent as reported (the receiver clamps it to 0-100)
//   1 status text   text = a copy of the status text
//   2 done          text = the result text
//   3 cancelled     text = the result text
//   4 failed        text = the result text, the error text (may be empty)
//   5 enable Cancel lParam nonzero to enable; understood by the job progress dialog,
//                   never posted by CAsyncThread
// Exactly one of 2, 3, 4 ends each run. Before it is posted the job has reset itself
// (no owner, no worker, result code 0, stop flag set), so the owner may start the job
// again or destroy it from that message's handler.
//
// Cancel() sets the stop flag; the next Progress() returns 0 and the work is expected to
// stop there and report result 1. Work that never calls Progress() is not stopped.
//
// Lifetime: the destructor stops and joins the worker. A derived job whose Run() uses
// members of its own must call StopAndWait() first thing in its destructor, so that the
// worker has ended before those members go away.
#include "platform/PostMessage.h"
#include "util/Progress.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QObject;

class CAsyncThread : public IProgress {
public:
    static constexpr unsigned kDefaultMessage = 1324;

    enum Code {
        kCodeProgress = 0,
        kCodeStatus = 1,
        kCodeDone = 2,
        kCodeCancelled = 3,
        kCodeFailed = 4,
        kCodeEnableCancel = 5,
    };
    enum Result {
        kResultDone = 0,
        kResultCancelled = 1,
        kResultFailed = 2,
    };

    explicit CAsyncThread(unsigned message = kDefaultMessage);
    ~CAsyncThread() override;
    CAsyncThread(const CAsyncThread&) = delete;
    CAsyncThread& operator=(const CAsyncThread&) = delete;

    // Worker side. Progress returns 0 once stopped (also before any start) and posts
    // nothing then; otherwise posts code 0 to the owner, if any, and returns 1. While the
    // owner has suspended the job it waits here until resumed or cancelled.
    int Progress(int percent) override;
    // With an owner: keeps the text (null as empty) and posts code 1; else does nothing.
    void SetStatusText(const char* text) override;

    // Owner side (user-interface thread).
    // Starts the worker; owner may be null (the job then posts nothing). False, changing
    // nothing, while a previous run is still in progress.
    virtual bool Start(QObject* owner);
    // Sets the stop flag while a worker exists; otherwise does nothing.
    virtual void Cancel();
    // True: the owner asks its standard cancel question. False: the job has put its own
    // question into the text. The base returns true and leaves the text alone.
    virtual bool GetCancelQuestion(QString& question);
    // Pauses the worker at its next progress call (true) or lets it go on (false).
    void Suspend(bool suspend);

    unsigned GetMessageId() const;
    // Replaces the message id; takes effect at the next start.
    void SetMessageId(unsigned message);
    // True from Start() until the job has reset itself at the end of the run.
    bool IsRunning() const;
    bool IsStopped() const { return m_stop.load(); }
    // Read on the owner's thread after the corresponding message.
    QString GetStatusText() const;
    int GetResultCode() const;
    QString GetResultText() const;

    // Sets the stop flag, lifts a suspension and waits for the worker to end. Its final
    // message is still posted. Safe without a worker; must not be called from Run().
    void StopAndWait();

protected:
    // The work itself, on the worker thread. Sets the result code (0 done, 1 cancelled,
    // 2 failed) and, on failure, the result text. An exception leaving Run() counts as a
    // failure with the exception's text. The return value (an exit code) is not used.
    virtual int Run() = 0;

    void SetResultCode(int code);
    void SetResultText(const QString& text);

private:
    void ThreadProc();
    static int FinalCode(int resultCode);

    mutable std::mutex m_lock;
    std::condition_variable m_resume;
    platform::MessageTarget m_owner;
    std::thread m_worker;
    bool m_running = false;
    bool m_suspended = false;
    unsigned m_message;
    std::atomic<bool> m_stop{true};
    int m_resultCode = kResultDone;
    QString m_statusText;
    QString m_resultText;
};
