#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>

namespace proxytest {

// A loopback HTTP peer for the proxy test: it reads one request head and then answers with the canned bytes
// and closes, closes at once without answering, or stays silent.
class CannedHttpServer {
public:
    enum class Behaviour { answer, closeAtOnce, stall };

    explicit CannedHttpServer(QByteArray answer, Behaviour behaviour = Behaviour::answer);

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    quint16 port() const { return m_server.serverPort(); }

    // The request line of the last request ("GET /api/v1/health HTTP/1.1").
    QByteArray requestLine;
    bool requestReceived = false;

private:
    QTcpServer m_server;
    QByteArray m_answer;
    Behaviour m_behaviour;
};

// A well-formed answer with the given status line and body.
QByteArray httpAnswer(const QByteArray& status, const QByteArray& body);

// A loopback port on which nothing listens.
quint16 refusedPort();

} // namespace proxytest
