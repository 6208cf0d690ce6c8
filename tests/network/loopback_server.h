#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpSocket;

namespace qmtest {

// A small HTTP/1.1 server on 127.0.0.1 with a free port, answering from a handler: exact statuses, bodies and
// headers, answers held back until the test releases them, dropped connections. Keeps connections alive.
class LoopbackServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray path() const {
            return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        }
        std::optional<QByteArray> header(QByteArrayView name) const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool hold = false;            // keep the request unanswered until release()
        bool drop = false;            // close the connection without an answer
        bool noContentLength = false; // send the body and close instead of giving its length
        qsizetype cutAfter = -1;      // announce the whole body, send this many bytes of it, then close (later)
        bool cutByReset = false;      // ... the connection with a reset instead of an orderly close

        static Reply json(QByteArray body, int status = 200) {
            Reply reply;
            reply.status = status;
            reply.body = std::move(body);
            return reply;
        }
    };

    using Handler = std::function<Reply(const Request&)>;

    LoopbackServer();
    ~LoopbackServer();

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    quint16 port() const { return m_server.serverPort(); }

    // Answers every held request with `reply`.
    void release(const Reply& reply);
    int heldCount() const { return int(m_held.size()); }

    QList<Request> requests;
    int connections = 0;

    static QByteArray encode(const Reply& reply);

private:
    void onReadyRead(QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
    std::vector<QTcpSocket*> m_held;
};

} // namespace qmtest
