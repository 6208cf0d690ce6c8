/*
 * Listens from construction on and answers from socket signals, so the event loop of its thread
 * must turn for a client to get a reply. Bytes gather in a buffer per socket until the request
 * head is whole; then its path is noted in requests and looked up in answers, which a test fills
 * beforehand.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace qmtest {

// A tiny HTTP server on 127.0.0.1 that counts every connection and request and answers per path: a body
// with a status, or a stalled answer that sends its head and part of the body and then nothing more.
class LoopbackHttp : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool stall = false;
    };

    LoopbackHttp() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            }
        });
        // Port 0 lets the system pick a free port, so url() and port() are of use only after this
        // call.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    quint16 port() const { return m_server.serverPort(); }

    QHash<QString, Answer> answers;
    int connections = 0;
    QStringList requests;

private:
    void onRead(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // "GET /a.mp3 HTTP/1.1" splits in three, and the path is the second part, "/a.mp3".
        const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
        buffer.clear();
        const QString path = first.size() > 1 ? QString::fromLatin1(first.at(1)) : QString();
        requests << path;
        const Answer answer = answers.value(path, Answer{404, "missing", false});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Length: " +
                          QByteArray::number(answer.body.size()) + "\r\nContent-Type: audio/mpeg\r\n\r\n";
        if (answer.stall) {
            // The head announced the whole size: of a 10 byte body 5 go out, and the client waits
            // for the rest on an open connection.
            socket->write(head + answer.body.left(answer.body.size() / 2));
            return;
        }
        socket->write(head + answer.body);
        socket->flush();
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace qmtest
