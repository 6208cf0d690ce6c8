#pragma once

#include "core/utils/clock.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace qm {

class HostedHttp;

// Which rows a table stream follows: those of `table` whose `filterColumn` equals `filterValue`, told
// apart by `primaryKey`.
struct TableStreamSpec {
    QString schema = QStringLiteral("public");
    QString table;
    QString primaryKey;
    QString filterColumn;
    QString filterValue;
};

// A realtime table stream of the hosted backend: the matching rows over REST, then a realtime channel
// (Phoenix protocol over a WebSocket) whose change messages are applied to that list, which is emitted again
// after each change. A refused join, a missed heartbeat answer or a lost socket end the stream with
// failed(); there is no resubscription. Messages never carry the key or a token.
class HostedTableStream : public QObject {
    Q_OBJECT
public:
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    struct Options {
        std::chrono::milliseconds heartbeatInterval{std::chrono::seconds(30)};
        std::chrono::milliseconds joinTimeout{std::chrono::seconds(10)};
    };

    HostedTableStream(TableStreamSpec spec, QUrl baseUrl, HostedHttp& http, TokenSource accessToken,
                      Clock& clock, Options options, QObject* parent = nullptr);
    ~HostedTableStream() override;

    // Starts the stream once; later calls do nothing.
    void start();
    // Ends the stream without a signal.
    void cancel();
    bool isActive() const { return m_active; }
    bool isJoined() const { return m_joined; }
    // A heartbeat was sent and its answer has not arrived yet.
    bool awaitsHeartbeatReply() const { return !m_pendingHeartbeatRef.isEmpty(); }
    const QList<QJsonObject>& rows() const { return m_rows; }
    // Hands the channel a newer access token (after a refresh).
    void updateAccessToken(const QString& token);

    // The realtime address of a project URL (ws/wss, the key and the protocol version in the query).
    static QUrl realtimeUrl(const QUrl& baseUrl, const QString& anonKey);
    QString topic() const;

Q_SIGNALS:
    void rowsChanged(const QList<QJsonObject>& rows);
    // The stream has ended.
    void failed(const QString& message);

private:
    QCoro::Task<void> run();
    void openSocket(const QString& token);
    void onMessage(const QString& text);
    void applyChange(const QJsonObject& data);
    void sendHeartbeat();
    void send(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref);
    QString nextRef();
    void fail(const QString& message);
    void closeSocket();

    TableStreamSpec m_spec;
    QUrl m_baseUrl;
    HostedHttp& m_http;
    TokenSource m_accessToken;
    Clock& m_clock;
    Options m_options;
    std::unique_ptr<QWebSocket> m_socket;
    QList<QJsonObject> m_rows;
    TimerHandle m_joinTimer;
    TimerHandle m_heartbeatTimer;
    QString m_joinRef;
    QString m_pendingHeartbeatRef;
    quint64 m_ref = 0;
    bool m_started = false;
    bool m_active = false;
    bool m_joined = false;
    std::shared_ptr<bool> m_alive;
};

} // namespace qm
