/*
 * Runs a small HTTP/1.1 server on the loopback interface, so that client code can be tested
 * against chosen replies, including held, dropped and truncated ones. Incoming bytes gather per
 * socket until a whole request is there; it is then recorded in requests and passed to m_handler,
 * whose Reply decides what is written and what happens to the connection. Sockets whose reply is
 * held wait in m_held until release() answers them, and leave that list when they disconnect.
 */
#include "loopback_server.h"

#include <QHash>
#include <QTcpSocket>
#include <QTimer>

namespace qmtest {

namespace {

QByteArray reasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    // Other codes still get a non-empty reason, so 418 gives the status line "HTTP/1.1 418
    // Status".
    default:
        return "Status";
    }
}

// Bytes received so far on a connection, until a whole request is there.
const char* const kBufferProperty = "qmtestBuffer";

} // namespace

// Names match without regard to case and the first match wins. A header sent with an empty value
// returns an empty array, while nullopt means it was absent.
std::optional<QByteArray> LoopbackServer::Request::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

LoopbackServer::LoopbackServer() {
    m_handler = [](const Request&) { return Reply::json("{}"); };
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onReadyRead(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                // A client that gives up while its reply is held must leave the list, or release()
                // would write to a deleted socket.
                std::erase(m_held, socket);
                socket->deleteLater();
            });
        }
    });
    // Port 0 lets the system pick a free port, which baseUrl() then reads back, so servers running
    // side by side don't collide.
    m_server.listen(QHostAddress::LocalHost, 0);
}

LoopbackServer::~LoopbackServer() {
    // The sockets die with the server; their handlers must not reach this object meanwhile.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
    m_server.close();
}

QString LoopbackServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QByteArray LoopbackServer::encode(const Reply& reply) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    // Without a length, the client can find the end of the body only by the connection closing,
    // which onReadyRead() does after writing.
    if (reply.noContentLength)
        out += "Connection: close\r\n";
    else
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "\r\n";
    out += reply.body;
    return out;
}

void LoopbackServer::onReadyRead(QTcpSocket* socket) {
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    // One read may carry several requests, or just part of one, so the loop runs until no complete
    // request is left.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            break;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // With headEnd at 60 and a length of 5, 69 bytes are needed. If fewer have arrived,
        // nothing is consumed and the head is parsed again on the next read.
        if (buffer.size() < headEnd + 4 + length)
            break;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        requests.append(request);

        const Reply reply = m_handler(request);
        if (reply.drop) {
            socket->abort();
            return;
        }
        if (reply.hold) {
            m_held.push_back(socket);
            continue;
        }
        if (reply.cutAfter >= 0) {
            const QByteArray whole = encode(reply);
            // The head still declares the full size: with a 100-byte body and cutAfter 10, the
            // client is told 100 but gets 10.
            socket->write(whole.left(whole.size() - reply.body.size() + reply.cutAfter));
            // Hands the bytes to the system now, since abort() discards whatever is still in the
            // socket's write buffer.
            socket->flush();
            // A moment later, so that the client has read the part before it sees the connection end.
            QTimer::singleShot(50, socket, [socket, reset = reply.cutByReset] {
                if (reset)
                    socket->abort();
                else
                    socket->disconnectFromHost();
            });
            return;
        }
        socket->write(encode(reply));
        if (reply.noContentLength)
            socket->disconnectFromHost();
    }
    socket->setProperty(kBufferProperty, buffer);
}

void LoopbackServer::release(const Reply& reply) {
    // The list is emptied before writing, so a disconnect during the loop can't alter the sequence
    // being walked. A socket with two held requests is listed twice and gets two replies.
    for (QTcpSocket* socket : std::exchange(m_held, {}))
        socket->write(encode(reply));
}

} // namespace qmtest
