/*
 * Tests the check for a newer program version from both ends: how an answer is compared, when it
 * leads to a question, and how the HTTP client fetches it. The check runs on a thread of its own
 * with a FakeClient in place of the network, and the test waits for it to finish before reading
 * the results. The HTTP client is run on the test's thread against a LocalServer living in that
 * same thread, so the server can reply only because Get processes events while it waits. A
 * FakeClient belongs to the check once handed over.
 */
#include "app/UpdateCheck.h"

#include "util/UiText.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

TEST(UpdateCheck, VersionsCompareFieldByField)
{
    struct Case {
        const char* answer;
        bool newer;
    };
    // The answers are measured against 3.1.7.1782. The first field that differs decides, so 3.0.9
    // is older although 9 is more than 7. The last row is 2 to the 32nd power: cut to 32 bits it
    // would become 0 and lose to 1782, so a field has to be held in something wider.
    const Case cases[] = {
        {"3.1.8.0", true},
        {"3.1.7.1790", true},   // the build number counts too
        {"3.1.7.1790.", true},
        {"3.1.7.1782", false},  // the same build
        {"3.1.7.1781", false},
        {"4.0", true},
        {"4.", true},
        {"3.0.9", false},
        {"3.1.7", false},       // a missing build number counts as 0
        {"2.99.0.", false},
        {"  \r\n3.2.0.0", true}, // white space before the version
        {"3.2.0.0\nrelease notes", true},
        {"-1.", false},          // a sign is no version
        {"3.-1.0.0", false},
        {"3..1.0", false},
        {"4", false},            // no '.'
        {"", false},
        {"<html>4.0</html>", false},
        {"99999999999999999999999.0", false}, // does not fit a number
        {"3.1.7.4294967296", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNewerVersion(c.answer), c.newer) << c.answer;
}

namespace {

// Plays the network's part on the check's thread. The plain fields must be set before the check
// starts; entered and sawStop are atomic because the test may read them while that thread is
// running.
class FakeClient : public IHttpClient {
public:
    bool answers = true;
    int status = 200;
    QByteArray body;
    bool throws = false;
    bool waitForStop = false;
    std::atomic<bool> entered{false};
    std::atomic<bool> sawStop{false};
    // Shared, so that a test holding a copy can still read the address after the client is gone.
    std::shared_ptr<QString> address = std::make_shared<QString>();

    bool Get(const QString& a, Response& response, const std::function<bool()>& shouldStop) override
    {
        *address = a;
        entered = true;
        if (throws)
            throw std::runtime_error("host not found");
        // A stop ends only the wait: the prepared answer is still returned, and the check itself
        // has to drop it.
        while (waitForStop && !shouldStop())
            std::this_thread::sleep_for(1ms);
        sawStop = shouldStop();
        response.status = status;
        response.body = body;
        return answers;
    }
};

struct Question {
    int count = 0;
    QString text, caption, page;
};

// Runs one check to its end with the fake; the questions it asked.
Question RunCheck(FakeClient* client)
{
    // The callback holds its own reference, so the results stay valid for as long as either side
    // needs them.
    auto question = std::make_shared<Question>();
    CUpdateCheckThread check(std::unique_ptr<IHttpClient>(client),
                             [question](const QString& text, const QString& caption, const QString& page) {
                                 ++question->count;
                                 question->text = text;
                                 question->caption = caption;
                                 question->page = page;
                             });
    EXPECT_TRUE(check.Start(nullptr));
    // Sleeping delivers no events, so a question queued for this thread's event loop would not be
    // counted.
    while (check.IsRunning())
        std::this_thread::sleep_for(1ms);
    return *question;
}

} // namespace

TEST(UpdateCheck, AsksOnlyForANewerVersionInASuccessfulAnswer)
{
    auto* newer = new FakeClient;
    newer->body = "3.1.8.0\n";
    const Question asked = RunCheck(newer);
    EXPECT_EQ(asked.count, 1);
    EXPECT_EQ(asked.text, LoadUiText(10525));
    EXPECT_EQ(asked.caption, LoadUiText(0xE000));
    EXPECT_EQ(asked.page, LoadUiText(10524));

    struct Case {
        const char* name;
        bool answers;
        int status;
        const char* body;
        bool throws;
    };
    // The 404 and the redirect carry a version that would count as newer, so a question there
    // would mean that the status was ignored.
    const Case silent[] = {
        {"not found", true, 404, "9.0.0.0", false},
        {"redirect left unanswered", true, 301, "9.0.0.0", false},
        {"no response", false, 0, "", false},
        {"same version", true, 200, "3.1.7.1782", false},
        {"no dot", true, 200, "9", false},
        {"network error", true, 200, "9.0", true},
    };
    for (const Case& c : silent) {
        auto* client = new FakeClient;
        client->answers = c.answers;
        client->status = c.status;
        client->body = c.body;
        client->throws = c.throws;
        EXPECT_EQ(RunCheck(client).count, 0) << c.name;
    }
}

TEST(UpdateCheck, AddressIsTheTextFormattedWithTheTitle)
{
    auto* client = new FakeClient;
    client->status = 500;
    // Copied before the run, because RunCheck takes the client over and the raw pointer must not
    // be used afterwards.
    const std::shared_ptr<QString> address = client->address;
    RunCheck(client);
    QString expected = LoadUiText(10523);
    expected.replace(QStringLiteral("%s"), LoadUiText(0xE000));
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(*address, expected);
}

TEST(UpdateCheck, StopEndsAWaitingCheck)
{
    auto* client = new FakeClient;
    client->waitForStop = true;
    client->body = "9.0";
    int asked = 0;
    CUpdateCheckThread check(std::unique_ptr<IHttpClient>(client),
                             [&asked](const QString&, const QString&, const QString&) { ++asked; });
    ASSERT_TRUE(check.Start(nullptr));
    // A stop requested before Get has begun would not exercise the waiting case, so it is held
    // back until the worker is inside.
    while (!client->entered)
        std::this_thread::sleep_for(1ms);
    check.StopAndWait();
    EXPECT_FALSE(check.IsRunning());
    EXPECT_TRUE(client->sawStop);
    // After the stop the client still hands back status 200 and 9.0, a newer version, yet nobody
    // may be asked.
    EXPECT_EQ(asked, 0);
}

namespace {

// A server on the loopback interface that answers every request with a fixed reply, or
// never answers.
class LocalServer : public QTcpServer {
public:
    explicit LocalServer(QByteArray reply) : m_reply(std::move(reply))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                if (m_reply.isEmpty())
                    continue; // keeps the connection open and silent
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write(m_reply);
                    // The replies give no Content-Length, so closing the connection marks the end
                    // of the body. Data still buffered is sent before the socket closes.
                    socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    // No port is passed to listen, so the system picks a free one and it has to be read back from
    // the server.
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1/version").arg(serverPort()); }

private:
    QByteArray m_reply;
};

} // namespace

TEST(UpdateCheck, QtClientReadsTheAnswerAndCutsItsBody)
{
    LocalServer server("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n3.2.0.0\nmore text");
    ASSERT_TRUE(server.isListening());
    // The last argument caps the body at 5 bytes, which leaves 3.2.0 of 3.2.0.0.
    CQtHttpClient client(5s, 20s, 5);
    IHttpClient::Response response;
    ASSERT_TRUE(client.Get(server.Address(), response, {}));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, QByteArray("3.2.0"));

    LocalServer missing("HTTP/1.0 404 Not Found\r\n\r\ngone");
    // A 404 is still an answer: Get returns true and leaves the status for the caller to judge.
    ASSERT_TRUE(client.Get(missing.Address(), response, {}));
    EXPECT_EQ(response.status, 404);
}

TEST(UpdateCheck, QtClientGivesUpOnASilentServer)
{
    LocalServer silent{QByteArray()};
    ASSERT_TRUE(silent.isListening());
    IHttpClient::Response response;
    // The exchange's own limit ends the wait.
    EXPECT_FALSE(CQtHttpClient(20s, 300ms, 1024).Get(silent.Address(), response, {}));
    // So does a connection that stays silent.
    EXPECT_FALSE(CQtHttpClient(300ms, 20s, 1024).Get(silent.Address(), response, {}));
    // And a stop request.
    EXPECT_FALSE(CQtHttpClient(20s, 20s, 1024).Get(silent.Address(), response, [] { return true; }));
    // Nothing listens: refused at once.
    const QString address = silent.Address();
    // The address had to be taken before this call, since serverPort() returns 0 once the server
    // has stopped listening.
    silent.close();
    EXPECT_FALSE(CQtHttpClient(20s, 20s, 1024).Get(address, response, {}));
    // Only web addresses are asked.
    EXPECT_FALSE(CQtHttpClient(20s, 20s, 1024).Get(QStringLiteral("file:///etc/hostname"), response, {}));
}
