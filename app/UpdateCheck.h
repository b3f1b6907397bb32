#pragma once
// The update check: once per start a worker asks a web address for the newest program
// version and, when the answer is newer than this build, offers to open the download page.
// The worker has no owner window; its only result is the question, which is asked on the
// GUI thread (the worker never waits for it). An unreachable server, a failed request or
// an answer that is not a version says nothing.
#include "util/AsyncThread.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// The version this build compares answers with.
inline constexpr std::array<std::uint32_t, 4> kProgramVersion = {3, 1, 7, 1782};

// True when the answer starts with a dotted version greater than the given one. The answer
// may have white space before the version and anything after it (from the first white
// space on). The version needs at least one '.', every field digits only; up to four
// fields are compared in order (missing ones count as 0, further ones are ignored).
bool IsNewerVersion(const QByteArray& answer,
                    const std::array<std::uint32_t, 4>& current = kProgramVersion);

// A plain HTTP GET.
class IHttpClient {
public:
    struct Response {
        int status = 0;
        QByteArray body;
    };

    virtual ~IHttpClient() = default;
    // Sends a GET past every cache; false when no response came (no network, unknown host,
    // time-out, or shouldStop turned true while waiting).
    virtual bool Get(const QString& address, Response& response, const std::function<bool()>& shouldStop) = 0;
};

// GET over Qt Network on the calling thread, with a time-out for a connection that stays
// silent and one for the whole exchange; the body is cut at a limit.
class CQtHttpClient : public IHttpClient {
public:
    CQtHttpClient(std::chrono::milliseconds silenceTimeout, std::chrono::milliseconds totalTimeout,
                  qint64 maxBodyBytes);
    bool Get(const QString& address, Response& response, const std::function<bool()>& shouldStop) override;

private:
    std::chrono::milliseconds m_silenceTimeout;
    std::chrono::milliseconds m_totalTimeout;
    qint64 m_maxBodyBytes;
};

// The program's question: queued to the GUI thread (it returns at once), asked there in a
// message box; Yes opens the download page.
void AskToOpenDownloadPage(const QString& text, const QString& caption, const QString& page);

class CUpdateCheckThread : public CAsyncThread {
public:
    // Asks whether to open the download page; called on the worker thread, must not wait
    // for the GUI thread. Arguments: question text, caption, download page.
    using Asker = std::function<void(const QString& text, const QString& caption, const QString& page)>;

    // The program's check: Qt Network with short time-outs, the question in a message box
    // on the GUI thread.
    CUpdateCheckThread();
    CUpdateCheckThread(std::unique_ptr<IHttpClient> client, Asker asker);
    ~CUpdateCheckThread() override;

protected:
    int Run() override;

private:
    std::unique_ptr<IHttpClient> m_client;
    Asker m_asker;
};

// The process-wide check, created on first use. The application stops and joins it at exit.
CUpdateCheckThread& GetUpdateCheckThread();
