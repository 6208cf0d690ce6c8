#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace qmtest {

// A raw HTTP/1.1 server on 127.0.0.1 for tests that need what a framework would smooth over: redirect
// chains, HEAD answers that announce a body, answers that never come or break off mid-body.
class LoopbackHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QString path;                         // without the query
        QMap<QByteArray, QByteArray> headers; // names in lower case
    };
    struct Reply {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Never answer (the connection stays open until the client gives up).
        bool hang = false;
        // Announce the whole body but send only this many bytes of it, then close.
        qint64 cutAfter = -1;
    };
    using Handler = std::function<Reply(const Request&)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    // Every request goes to the handler of its path, or gets 404.
    void route(const QString& path, Handler handler);
    QString url(const QString& path) const;
    quint16 port() const;

    const QList<Request>& requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }

    // A port on 127.0.0.1 that refuses connections.
    static quint16 closedPort();

private:
    void serve(QTcpSocket* socket);

    QTcpServer* m_server;
    QMap<QString, Handler> m_routes;
    QList<Request> m_requests;
};

} // namespace qmtest
