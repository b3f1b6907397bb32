/*
 * Runs the update check as one straight line on a worker thread: Run builds the address from UI
 * texts, fetches it through the client, compares the body with the built-in version and hands a
 * newer one to the asker. A stage that fails ends the run with 0 and shows nothing. The fetch
 * spins its own event loop on the worker and polls the thread's stop flag, so a stop request does
 * not have to sit out the time-outs.
 */
#include "app/UpdateCheck.h"

#include "app/WebLinks.h"
#include "controls/MsgBox.h"
#include "util/UiText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <vector>

namespace {

constexpr unsigned kTextTitle = 0xE000;
constexpr unsigned kTextAddress = 10523;
constexpr unsigned kTextDownloadPage = 10524;
constexpr unsigned kTextQuestion = 10525;

// Nobody waits for the answer; a silent or slow server only delays the worker.
constexpr std::chrono::milliseconds kSilenceTimeout{5000};
// Both limits are needed: the silence limit starts again whenever bytes move, so a server sending
// one byte every 4 seconds would pass it, and only the total ends that exchange.
constexpr std::chrono::milliseconds kTotalTimeout{15000};
// The answer starts with the version; nothing beyond this is read.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;

// toULongLong alone would accept a sign or leading blanks, so "+4" has to be stopped here; an
// empty field, as in "3..1", is no number either.
bool IsDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

void AskToOpenDownloadPage(const QString& text, const QString& caption, const QString& page)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The application object as context sends the call to its own thread. The texts are captured
    // by value because the worker's strings may be gone before the box opens.
    QMetaObject::invokeMethod(
        app,
        [text, caption, page] {
            if (MsgBox(nullptr, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES)
                OpenLinkAddress(nullptr, page);
        },
        Qt::QueuedConnection);
}

bool IsNewerVersion(const QByteArray& answer, const std::array<std::uint32_t, 4>& current)
{
    const QByteArray trimmed = answer.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && !QChar::isSpace(uchar(trimmed[end])))
        ++end;
    const QByteArray version = trimmed.left(end);
    if (!version.contains('.'))
        return false;
    QList<QByteArray> fields = version.split('.');
    if (fields.size() > 1 && fields.back().isEmpty())
        fields.pop_back(); // "4." is the version 4
    // Fields compare as numbers and the first difference decides: "3.10" beats 3.1.7.1782 because
    // 10 > 1, while "3.1.7" loses because its missing fourth field counts as 0 against 1782.
    for (int part = 0; part < 4; ++part) {
        // 64 bits keep a field such as 4294967297 from wrapping round to 1; one too large even for
        // that clears ok and counts as not newer.
        std::uint64_t value = 0;
        if (part < fields.size()) {
            if (!IsDigits(fields[part]))
                return false;
            bool ok = false;
            value = fields[part].toULongLong(&ok);
            if (!ok)
                return false;
        }
        if (value != current[size_t(part)])
            return value > current[size_t(part)];
    }
    return false;
}

CQtHttpClient::CQtHttpClient(std::chrono::milliseconds silenceTimeout, std::chrono::milliseconds totalTimeout,
                             qint64 maxBodyBytes)
    : m_silenceTimeout(silenceTimeout), m_totalTimeout(totalTimeout), m_maxBodyBytes(maxBodyBytes)
{
}

bool CQtHttpClient::Get(const QString& address, Response& response, const std::function<bool()>& shouldStop)
{
    const QUrl url(address);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(m_silenceTimeout.count()));
    // Declared after the manager so that it is destroyed first; the manager owns its replies and
    // would otherwise delete this one a second time.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));

    QEventLoop loop;
    bool complete = false;
    QByteArray body;
    auto readBody = [&] {
        body += reply->read(m_maxBodyBytes - body.size());
        if (body.size() >= m_maxBodyBytes) {
            complete = true; // enough read: the rest is not wanted
            loop.quit();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, readBody);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, [&] {
        complete = reply->error() == QNetworkReply::NoError;
        loop.quit();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer poll;
    // The waiting loop cannot see the stop flag or the total time by itself, so this timer looks
    // at both every 20 ms. Quitting here does not set complete, so an unfinished reply is reported
    // below as a failure.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((shouldStop && shouldStop()) || elapsed.elapsed() >= m_totalTimeout.count())
            loop.quit();
    });
    poll.start(20);
    // A reply that is already done would not signal finished again, and the loop would then wait
    // for the total time-out.
    if (!reply->isFinished())
        loop.exec();
    else
        complete = reply->error() == QNetworkReply::NoError;
    poll.stop();
    if (complete && body.size() < m_maxBodyBytes)
        readBody();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A server error status still answers; only a missing response fails.
    if (!complete && !(reply->isFinished() && status.isValid())) {
        reply->abort();
        return false;
    }
    response.status = status.toInt();
    response.body = body;
    reply->abort();
    return true;
}

CUpdateCheckThread::CUpdateCheckThread()
    : CUpdateCheckThread(std::make_unique<CQtHttpClient>(kSilenceTimeout, kTotalTimeout, kMaxAnswerBytes),
                         AskToOpenDownloadPage)
{
}

CUpdateCheckThread::CUpdateCheckThread(std::unique_ptr<IHttpClient> client, Asker asker)
    : CAsyncThread(kDefaultMessage), m_client(std::move(client)), m_asker(std::move(asker))
{
}

// The join belongs in this destructor: Run uses m_client and m_asker, which are destroyed as soon
// as this body ends.
CUpdateCheckThread::~CUpdateCheckThread()
{
    StopAndWait();
}

int CUpdateCheckThread::Run()
{
    try {
        const QString title = LoadUiText(kTextTitle);
        QString address = LoadUiText(kTextAddress);
        address.replace(QStringLiteral("%s"), QString::fromLatin1(QUrl::toPercentEncoding(title)));
        if (address.isEmpty() || !m_client)
            return 0;
        IHttpClient::Response response;
        if (!m_client->Get(address, response, [this] { return IsStopped(); }))
            return 0;
        // A status such as 404 arrives here as a successful Get and is dropped. The stop flag is
        // read once more so that a late stop request asks nothing.
        if (response.status < 200 || response.status > 299 || IsStopped())
            return 0;
        if (IsNewerVersion(response.body) && m_asker)
            m_asker(LoadUiText(kTextQuestion), title, LoadUiText(kTextDownloadPage));
    } catch (const std::exception&) {
        // no network, a failed read: the check ends silently
    }
    return 0;
}

CUpdateCheckThread& GetUpdateCheckThread()
{
    static CUpdateCheckThread check;
    return check;
}
