/*
 * Accepts connections on a loopback port and gathers the bytes of a request until the blank line
 * that ends its head, then records the request line and sends the canned answer if the behaviour
 * asks for one. The slots run on the caller's event loop, so the public fields change only while
 * that loop turns. They latch at the first complete head, so one object serves one request.
 */
#include "proxy_storage/canned_http_server.h"

#include <QTcpSocket>

namespace proxytest {

CannedHttpServer::CannedHttpServer(QByteArray answer, Behaviour behaviour)
    : m_answer(std::move(answer)), m_behaviour(behaviour) {
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            if (m_behaviour == Behaviour::closeAtOnce) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // A head may arrive in pieces, even split inside its closing blank line, so the bytes
            // are kept for each socket.
            auto* head = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, [head] { delete head; });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                head->append(socket->readAll());
                if (requestReceived || !head->contains("\r\n\r\n"))
                    return;
                requestReceived = true;
                requestLine = head->left(head->indexOf("\r\n"));
                if (m_behaviour == Behaviour::answer) {
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                }
            });
        }
    });
    // Port 0 lets the system choose a free port, which serverPort() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QString CannedHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QByteArray httpAnswer(const QByteArray& status, const QByteArray& body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

quint16 refusedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace proxytest
