/*
 * Accepts connections on a loopback port, gathers each socket's bytes until the blank line that
 * ends the request head, then records the request and answers from the handler registered for its
 * path. Everything runs from Qt signals, so the owning thread's event loop must turn for a reply
 * to go out. A connection carries one answer and is then closed, unless the handler asked for a
 * hang.
 */
#include "loopback_http_server.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace qmtest {

LoopbackHttpServer::LoopbackHttpServer() : m_server(new QTcpServer(this)) {
    // Port 0 lets the system pick a free one, so tests must build addresses through url() or
    // port().
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

void LoopbackHttpServer::route(const QString& path, Handler handler) {
    m_routes.insert(path, std::move(handler));
}

QString LoopbackHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

quint16 LoopbackHttpServer::port() const {
    return m_server->serverPort();
}

quint16 LoopbackHttpServer::closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void LoopbackHttpServer::serve(QTcpSocket* socket) {
    // The head may arrive in pieces. The unfinished part is kept on the socket itself, so parallel
    // connections never mix their bytes.
    QByteArray buffered = socket->property("buffered").toByteArray() + socket->readAll();
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffered", buffered);
        return;
    }
    socket->setProperty("buffered", QByteArray());
    const QList<QByteArray> lines = buffered.left(end).split('\n');
    // value() gives an empty array for a missing index, so a malformed request line ends as an
    // empty path.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    request.path =
        QString::fromLatin1(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    m_requests.append(request);

    const auto handler = m_routes.constFind(request.path);
    Reply reply = handler != m_routes.constEnd() ? (*handler)(request) : Reply{404, {}, "not found"};
    if (reply.hang)
        return;
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.headers) {
        answer += name + ": " + value + "\r\n";
        hasLength = hasLength || name.compare("content-length", Qt::CaseInsensitive) == 0;
    }
    // Counts the uncut body: with 60000 bytes and cutAfter 25000 the client is promised 60000 and
    // sees the connection end early.
    if (!hasLength)
        answer += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    // A HEAD answer announces the body it would have but never sends it.
    if (request.method != "HEAD")
        answer += reply.cutAfter >= 0 ? reply.body.left(reply.cutAfter) : reply.body;
    socket->write(answer);
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
}

} // namespace qmtest
