#pragma once

#include "fakes/backend/fake_fault.h"
#include "fakes/backend/fake_http_request.h"
#include "fakes/backend/fake_http_response.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace qm {
class Clock;
}

namespace qmtest {

class FakeAuthRegistry;

// A small HTTP/1.1 server on loopback for tests: routes, per-route scripted faults, a request log, a
// settable server clock and a bearer-token registry. Written over QTcpServer rather than QHttpServer so
// that every fault (late answers, hangs, dropped connections, truncated bodies) works on every route the
// same way. Keep-alive and chunked request bodies are understood; requests of one connection are answered
// in order.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeHttpResponse(const FakeHttpRequest&)>;
    enum class Auth {
        None,   // anyone
        Bearer, // "Authorization: Bearer <token>" of a known token, else 401 with the error envelope
    };

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    // Listens on the address (loopback by default); port 0 picks a free port.
    bool listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    // Stops listening and closes every open connection (held ones included).
    void close();
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;
    QUrl url(const QString& pathAndQuery) const;

    // Registers a route. `pattern` is a path whose segments may be "{name}" (one segment) or, as the last
    // segment, "{*name}" (the rest of the path, at least one segment). Its key is "<METHOD> <pattern>",
    // which names it for faults, counters and the log. When two routes match, the one with more literal
    // segments wins.
    QString route(const QString& method, const QString& pattern, Auth auth, Handler handler);
    static QString routeKey(const QString& method, const QString& pattern) { return method + u' ' + pattern; }

    // --- faults -------------------------------------------------------------------------------------
    // Appends faults that the route's next requests consume one each. Key "*" applies to every route
    // (consulted after the route's own script).
    void scriptFaults(const QString& routeKey, const QList<FakeFault>& faults);
    // Shorthand: statuses in order (2xx = the route's own answer).
    void scriptStatuses(const QString& routeKey, const QList<int>& statuses);
    // A fault applied to every request of the route once its script is used up, until cleared.
    void setStickyFault(const QString& routeKey, const FakeFault& fault);
    void clearFaults(const QString& routeKey);
    void clearAllFaults();
    int pendingFaultCount(const QString& routeKey) const;

    // --- request log --------------------------------------------------------------------------------
    QList<FakeLoggedRequest> requests() const { return m_log; }
    QList<FakeLoggedRequest> requestsTo(const QString& routeKey) const;
    std::optional<FakeLoggedRequest> lastRequestTo(const QString& routeKey) const;
    // Requests matched to the route (faulted ones included).
    int callCount(const QString& routeKey) const { return m_counts.value(routeKey); }
    int totalRequestCount() const { return int(m_log.size()); }
    void clearLog();
    // Prints every request as one line to stdout (the stand-alone program uses this).
    void setEchoRequests(bool echo) { m_echo = echo; }

    // --- clock --------------------------------------------------------------------------------------
    // The server's time: fixed at a settable instant unless it follows a clock.
    QDateTime now() const;
    void setNow(const QDateTime& now);
    void advance(std::chrono::milliseconds by);
    // Follows a clock (the test's fake clock or the system clock); nullptr returns to the fixed time.
    void followClock(const qm::Clock* clock) { m_followed = clock; }
    // UTC ISO 8601 with milliseconds, as the server writes every timestamp.
    static QString isoTime(const QDateTime& time);
    QString nowIso() const { return isoTime(now()); }

    // --- users and tokens ---------------------------------------------------------------------------
    FakeAuthRegistry& auth() { return *m_auth; }
    const FakeAuthRegistry& auth() const { return *m_auth; }
    std::shared_ptr<FakeAuthRegistry> sharedAuth() const { return m_auth; }
    // Shares one registry between servers (tokens issued by one are accepted by the other).
    void useAuth(std::shared_ptr<FakeAuthRegistry> registry);
    QString addUser(const QString& id = {}, const QString& email = {}, const QString& displayName = {});
    // A token for the user; it expires after the token lifetime when one is set.
    QString issueToken(const QString& userId);
    // Lifetime of the tokens issued from now on, against the server clock; none (the default): they never
    // expire. An expired token is refused like an unknown one (401).
    void setTokenLifetime(std::optional<std::chrono::seconds> lifetime) { m_tokenLifetime = lifetime; }
    // When a token issued now expires under that lifetime; none without one.
    std::optional<QDateTime> newTokenExpiry() const {
        return m_tokenLifetime ? std::optional<QDateTime>(now().addSecs(m_tokenLifetime->count()))
                               : std::nullopt;
    }
    // "Bearer <token>"
    static QByteArray bearer(const QString& token);

    // Requests currently held open by a hang fault.
    int heldCount() const;
    // Closes held connections without an answer.
    void dropHeld();

    // Clears the log, counters and faults and drops held connections (state of subclasses stays).
    virtual void resetTransport();

Q_SIGNALS:
    // After a request has been logged, before it is answered.
    void requestLogged(const qmtest::FakeLoggedRequest& request);

protected:
    // Called with the authenticated user before the handler runs (subclasses create per-user state).
    virtual void userSeen(const QString& userId) { Q_UNUSED(userId); }

private:
    std::optional<std::chrono::seconds> m_tokenLifetime;
    struct Connection;
    struct Route {
        QString key;
        QString method;
        QStringList segments;
        Auth auth = Auth::None;
        Handler handler;
        int literalCount = 0;
    };
    struct FaultScript {
        std::deque<FakeFault> queue;
        std::optional<FakeFault> sticky;
    };

    void onNewConnection();
    void onReadyRead(Connection* connection);
    void processBuffer(Connection* connection);
    void dispatch(Connection* connection, FakeHttpRequest request);
    void answer(Connection* connection, const FakeHttpRequest& request, const FakeFault& fault,
                const Route* route);
    void write(Connection* connection, const FakeHttpResponse& response, bool closeAfter,
               qsizetype truncateTo = -1);
    void removeConnection(Connection* connection, bool abort);
    bool isAlive(const Connection* connection) const;
    const Route* match(const QString& method, const QStringList& segments, QHash<QString, QString>& params,
                       bool& pathMatched) const;
    FakeFault nextFault(const QString& routeKey);

    QTcpServer* m_server = nullptr;
    std::deque<Route> m_routes; // stable addresses: a delayed answer keeps a pointer to its route
    std::vector<std::unique_ptr<Connection>> m_connections;
    QHash<QString, FaultScript> m_faults;
    QList<FakeLoggedRequest> m_log;
    QHash<QString, int> m_counts;
    QDateTime m_now;
    const qm::Clock* m_followed = nullptr;
    std::shared_ptr<FakeAuthRegistry> m_auth;
    bool m_echo = false;
};

} // namespace qmtest
