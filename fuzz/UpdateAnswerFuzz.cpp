// The update check's reading of a server's answer: a server on the loopback interface sends
// the input as its whole HTTP response (status line, headers, body) and closes; the client
// reads it under its limits, and the answer is compared as a version the way the check does.
#include "app/UpdateCheck.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "update_answer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray response(reinterpret_cast<const char*>(data), qsizetype(size));
    IsNewerVersion(response);

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, request, &response] {
                *request += socket->readAll();
                if (!request->contains("\r\n\r\n"))
                    return; // the whole request first, so that closing loses nothing
                socket->write(response);
                socket->disconnectFromHost();
            });
        }
    });
    using namespace std::chrono_literals;
    CQtHttpClient client(2s, 4s, 64 * 1024);
    IHttpClient::Response answer;
    const QString address = QStringLiteral("http://127.0.0.1:%1/version").arg(server.serverPort());
    if (client.Get(address, answer, {}) && answer.status >= 200 && answer.status <= 299)
        IsNewerVersion(answer.body);
    return 0;
}
