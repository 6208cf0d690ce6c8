/*
 * Answers HTTP requests over TCP for tests, driven by the Qt event loop. Bytes from a socket
 * gather in its Connection; processBuffer() cuts one full request out of them, and dispatch()
 * matches the route, finds the user, logs the request and picks a fault. answer() then carries out
 * the fault or runs the route's handler, and write() sends the result and lets the next request on
 * that socket start. A Connection can be freed along this path, so code that resumes later first
 * asks isAlive(). Routes, faults, log, clock and user registry are shared by all connections.
 */
#include "fakes/backend/fake_http_server.h"

#include "fakes/backend/fake_auth_registry.h"

#include "core/utils/clock.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace qmtest {

namespace {

// Bound on a head whose blank line has not arrived yet: 1 << 20 is 1048576 bytes, past which the
// connection is aborted without an answer.
constexpr qsizetype kMaxHeaderBytes = 1 << 20;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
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
    default:
        return "Status";
    }
}

QString decode(const QByteArray& text) {
    return QUrl::fromPercentEncoding(text);
}

} // namespace

// State of one client socket, owned by m_connections and reused for each request the socket
// carries. The socket's slots hold a raw pointer to it, so removeConnection() disconnects them
// before freeing it.
struct FakeHttpServer::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    // True from the moment a head is parsed until its body is complete, so a body arriving in
    // pieces does not parse the head again.
    bool headerParsed = false;
    // Takes precedence over contentLength when a request carries both.
    bool chunked = false;
    qsizetype contentLength = 0;
    bool busy = false;       // a request is being answered; later bytes wait
    bool held = false;       // a hang fault keeps it open without an answer
    bool closeAfter = false; // the client asked to close (or spoke HTTP/1.0)
    FakeHttpRequest pending;
};

FakeHttpServer::FakeHttpServer(QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_now(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC),
      m_auth(std::make_shared<FakeAuthRegistry>()) {
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

FakeHttpServer::~FakeHttpServer() {
    close();
}

bool FakeHttpServer::listen(quint16 port, const QHostAddress& address) {
    return m_server->listen(address, port);
}

void FakeHttpServer::close() {
    m_server->close();
    while (!m_connections.empty())
        removeConnection(m_connections.back().get(), true);
}

quint16 FakeHttpServer::port() const {
    return m_server->serverPort();
}

QUrl FakeHttpServer::baseUrl() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

QUrl FakeHttpServer::url(const QString& pathAndQuery) const {
    return QUrl(baseUrl().toString() + pathAndQuery);
}

QString FakeHttpServer::route(const QString& method, const QString& pattern, Auth auth, Handler handler) {
    Route route;
    route.key = routeKey(method, pattern);
    route.method = method;
    route.segments = pattern.split(u'/', Qt::SkipEmptyParts);
    route.auth = auth;
    route.handler = std::move(handler);
    // Counts the fixed segments by which match() ranks routes: /items/{id}/files scores 2,
    // /items/{id} scores 1.
    for (const QString& segment : std::as_const(route.segments)) {
        if (!segment.startsWith(u'{'))
            ++route.literalCount;
    }
    m_routes.push_back(std::move(route));
    return m_routes.back().key;
}

// --- faults ----------------------------------------------------------------------------------------

void FakeHttpServer::scriptFaults(const QString& routeKey, const QList<FakeFault>& faults) {
    auto& script = m_faults[routeKey];
    for (const FakeFault& fault : faults)
        script.queue.push_back(fault);
}

void FakeHttpServer::scriptStatuses(const QString& routeKey, const QList<int>& statuses) {
    QList<FakeFault> faults;
    for (int status : statuses)
        faults.append(FakeFault::status(status));
    scriptFaults(routeKey, faults);
}

void FakeHttpServer::setStickyFault(const QString& routeKey, const FakeFault& fault) {
    m_faults[routeKey].sticky = fault;
}

void FakeHttpServer::clearFaults(const QString& routeKey) {
    m_faults.remove(routeKey);
}

void FakeHttpServer::clearAllFaults() {
    m_faults.clear();
}

int FakeHttpServer::pendingFaultCount(const QString& routeKey) const {
    const auto it = m_faults.constFind(routeKey);
    return it == m_faults.constEnd() ? 0 : int(it->queue.size());
}

// Looks in four places in turn: the route's queue, its sticky fault, then the queue and the sticky
// fault of "*". A queued fault is used up, a sticky one is not. With 503 queued for a route and
// 500 sticky on it, the first request gets 503 and later ones 500, and "*" is not consulted.
FakeFault FakeHttpServer::nextFault(const QString& routeKey) {
    for (const QString& key : {routeKey, QStringLiteral("*")}) {
        auto it = m_faults.find(key);
        if (it == m_faults.end())
            continue;
        if (!it->queue.empty()) {
            FakeFault fault = it->queue.front();
            it->queue.pop_front();
            return fault;
        }
        if (it->sticky)
            return *it->sticky;
    }
    return FakeFault::pass();
}

// --- log -------------------------------------------------------------------------------------------

QList<FakeLoggedRequest> FakeHttpServer::requestsTo(const QString& routeKey) const {
    QList<FakeLoggedRequest> list;
    for (const FakeLoggedRequest& request : m_log) {
        if (request.routeKey == routeKey)
            list.append(request);
    }
    return list;
}

std::optional<FakeLoggedRequest> FakeHttpServer::lastRequestTo(const QString& routeKey) const {
    for (auto it = m_log.crbegin(); it != m_log.crend(); ++it) {
        if (it->routeKey == routeKey)
            return *it;
    }
    return std::nullopt;
}

// Sequence numbers come from the size of the log, so they start at 1 again afterwards.
void FakeHttpServer::clearLog() {
    m_log.clear();
    m_counts.clear();
}

// --- clock -----------------------------------------------------------------------------------------

QDateTime FakeHttpServer::now() const {
    return m_followed ? m_followed->now().toUTC() : m_now;
}

// Stops following a clock; otherwise now() would go on returning that clock's time and ignore the
// instant set here.
void FakeHttpServer::setNow(const QDateTime& now) {
    m_followed = nullptr;
    m_now = now.toUTC();
}

void FakeHttpServer::advance(std::chrono::milliseconds by) {
    m_now = m_now.addMSecs(by.count());
}

QString FakeHttpServer::isoTime(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// --- users -----------------------------------------------------------------------------------------

void FakeHttpServer::useAuth(std::shared_ptr<FakeAuthRegistry> registry) {
    // The registry must not be null, because dispatch() and addUser() dereference it. Tokens known
    // only to the earlier registry are no longer accepted.
    m_auth = std::move(registry);
}

QString FakeHttpServer::addUser(const QString& id, const QString& email, const QString& displayName) {
    const QString userId = m_auth->addUser(id, email, displayName);
    userSeen(userId);
    return userId;
}

QString FakeHttpServer::issueToken(const QString& userId) {
    const QString token = m_auth->issueToken(userId, newTokenExpiry());
    userSeen(userId);
    return token;
}

QByteArray FakeHttpServer::bearer(const QString& token) {
    return "Bearer " + token.toUtf8();
}

int FakeHttpServer::heldCount() const {
    int count = 0;
    for (const auto& connection : m_connections)
        count += connection->held ? 1 : 0;
    return count;
}

void FakeHttpServer::dropHeld() {
    // Collected first because removeConnection() erases from m_connections, which must not happen
    // while iterating over it.
    std::vector<Connection*> held;
    for (const auto& connection : m_connections) {
        if (connection->held)
            held.push_back(connection.get());
    }
    for (Connection* connection : held)
        removeConnection(connection, true);
}

void FakeHttpServer::resetTransport() {
    clearLog();
    clearAllFaults();
    dropHeld();
}

// --- transport -------------------------------------------------------------------------------------

void FakeHttpServer::onNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection* raw = connection.get();
        m_connections.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadyRead(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] { removeConnection(raw, false); });
        // Bytes that came in before readyRead was connected may raise no further signal, so they
        // are read at once.
        if (socket->bytesAvailable() > 0)
            onReadyRead(raw);
    }
}

void FakeHttpServer::onReadyRead(Connection* connection) {
    connection->buffer.append(connection->socket->readAll());
    processBuffer(connection);
}

// Handles at most one request per call and returns early whenever more bytes are needed, leaving
// them in the buffer for the next call. After write() or dispatch() it returns without touching
// connection, which may have been freed.
void FakeHttpServer::processBuffer(Connection* connection) {
    while (!connection->busy) {
        QByteArray& buffer = connection->buffer;
        if (!connection->headerParsed) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer.size() > kMaxHeaderBytes)
                    removeConnection(connection, true);
                return;
            }
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            buffer.remove(0, end + 4);
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            if (requestLine.size() < 3) {
                write(connection, FakeHttpResponse::error(400, "bad_request", "Malformed request line"),
                      true);
                return;
            }
            FakeHttpRequest request;
            request.method = QString::fromLatin1(requestLine[0]);
            const QByteArray target = requestLine[1];
            const qsizetype question = target.indexOf('?');
            request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
            if (question >= 0) {
                request.rawQuery = QString::fromUtf8(target.mid(question + 1));
                // Split before decoding, so an encoded & stays inside its value: a=1%262 gives the
                // key a with the value 1&2.
                for (const QByteArray& pair : target.mid(question + 1).split('&')) {
                    if (pair.isEmpty())
                        continue;
                    const qsizetype eq = pair.indexOf('=');
                    if (eq < 0)
                        request.query.append({decode(pair), QString()});
                    else
                        request.query.append({decode(pair.left(eq)), decode(pair.mid(eq + 1))});
                }
            }
            // The version sets the default and a Connection header read below overrides it, so
            // HTTP/1.0 with keep-alive stays open. The fields are reset because this Connection
            // may have served earlier requests.
            connection->closeAfter = requestLine[2].trimmed() == "HTTP/1.0";
            connection->chunked = false;
            connection->contentLength = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                const QByteArray lower = name.toLower();
                if (lower == "content-length")
                    connection->contentLength = value.toLongLong();
                else if (lower == "transfer-encoding" && value.toLower().contains("chunked"))
                    connection->chunked = true;
                else if (lower == "connection")
                    connection->closeAfter = value.toLower() == "close";
                else if (lower == "expect" && value.toLower() == "100-continue")
                    connection->socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            connection->pending = std::move(request);
            connection->headerParsed = true;
        }

        // The chunks are walked from the start on each call, and the buffer is cut only once the
        // last one is in. For "4\r\nabcd\r\n0\r\n\r\n" the first size line ends at 1, its data
        // begins at 3 and pos moves to 9; the zero chunk's line ends at 10, the blank line follows
        // at 12, and pos finishes at 14, the whole length.
        if (connection->chunked) {
            QByteArray body;
            qsizetype pos = 0;
            bool complete = false;
            while (true) {
                const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
                if (lineEnd < 0)
                    break;
                QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
                const qsizetype semicolon = sizeText.indexOf(';');
                if (semicolon >= 0)
                    sizeText.truncate(semicolon);
                bool ok = false;
                const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
                if (!ok) {
                    write(connection, FakeHttpResponse::error(400, "bad_request", "Malformed chunk"), true);
                    return;
                }
                if (size == 0) {
                    // After the zero chunk comes either a blank line at once or trailer fields
                    // ending in one; trailers are skipped, not stored.
                    const qsizetype trailerEnd = buffer.indexOf("\r\n\r\n", lineEnd);
                    if (buffer.mid(lineEnd + 2, 2) == "\r\n") {
                        pos = lineEnd + 4;
                        complete = true;
                    } else if (trailerEnd >= 0) {
                        pos = trailerEnd + 4;
                        complete = true;
                    }
                    break;
                }
                // The chunk must be there whole, with the line break after its data; otherwise the
                // method returns and waits for more bytes.
                if (buffer.size() < lineEnd + 2 + size + 2)
                    break;
                body.append(buffer.mid(lineEnd + 2, size));
                pos = lineEnd + 2 + size + 2;
            }
            if (!complete)
                return;
            buffer.remove(0, pos);
            connection->pending.body = std::move(body);
        } else {
            if (buffer.size() < connection->contentLength)
                return;
            connection->pending.body = buffer.left(connection->contentLength);
            buffer.remove(0, connection->contentLength);
        }
        connection->headerParsed = false;
        // Set before dispatch() so that bytes arriving meanwhile are held back; write() clears it
        // when the answer is written and the connection stays open.
        connection->busy = true;
        // One request at a time: the answer (now or later) resumes reading, and a dropped connection is
        // gone once dispatch returns.
        dispatch(connection, std::exchange(connection->pending, FakeHttpRequest{}));
        return;
    }
}

// Compares addresses without reading through the pointer, so it may be called with one whose
// Connection is gone.
bool FakeHttpServer::isAlive(const Connection* connection) const {
    for (const auto& alive : m_connections) {
        if (alive.get() == connection)
            return true;
    }
    return false;
}

// Picks the route with the most fixed segments; on a tie the one registered first stays. For
// /items/new, a route /items/new (2) beats /items/{id} (1) in whichever order they were added.
// params is written only when a route becomes the best so far, and pathMatched is set even when
// just the method differs, which is how dispatch() tells 405 from 404.
const FakeHttpServer::Route* FakeHttpServer::match(const QString& method, const QStringList& segments,
                                                   QHash<QString, QString>& params, bool& pathMatched) const {
    const Route* best = nullptr;
    pathMatched = false;
    for (const Route& route : m_routes) {
        QHash<QString, QString> found;
        bool ok = true;
        qsizetype i = 0;
        for (; i < route.segments.size(); ++i) {
            const QString& pattern = route.segments[i];
            // {*name} takes all the remaining segments joined by '/' and needs at least one;
            // pattern segments after it are not looked at.
            if (pattern.startsWith(u"{*")) {
                if (i >= segments.size()) {
                    ok = false;
                } else {
                    found.insert(pattern.mid(2).chopped(1), segments.mid(i).join(u'/'));
                    i = segments.size();
                }
                break;
            }
            if (i >= segments.size()) {
                ok = false;
                break;
            }
            if (pattern.startsWith(u'{'))
                found.insert(pattern.mid(1).chopped(1), segments[i]);
            else if (pattern != segments[i]) {
                ok = false;
                break;
            }
        }
        if (!ok || i != segments.size())
            continue;
        pathMatched = true;
        if (route.method != method)
            continue;
        if (!best || route.literalCount > best->literalCount) {
            best = &route;
            params = found;
        }
    }
    return best;
}

void FakeHttpServer::dispatch(Connection* connection, FakeHttpRequest request) {
    // Split before decoding, so an encoded slash does not make a new segment: /files/a%2Fb has the
    // segments files and a/b. Empty parts are dropped, so a trailing slash makes no difference.
    QStringList segments;
    for (const QString& segment : request.path.split(u'/', Qt::SkipEmptyParts))
        segments.append(decode(segment.toUtf8()));
    bool pathMatched = false;
    const Route* route = match(request.method, segments, request.pathParams, pathMatched);
    request.routeKey = route ? route->key : QString();

    // The token is checked on arrival, whatever the route's auth, so the log names the user on
    // open routes too, and a token that expires during a fault's delay still counts.
    const QByteArray authorization = request.header("Authorization");
    if (authorization.startsWith("Bearer ")) {
        if (const auto user = m_auth->userForToken(QString::fromUtf8(authorization.mid(7).trimmed()), now()))
            request.userId = *user;
    }

    FakeLoggedRequest logged;
    static_cast<FakeHttpRequest&>(logged) = request;
    logged.sequence = int(m_log.size()) + 1;
    m_log.append(logged);
    if (route)
        ++m_counts[route->key];
    if (m_echo) {
        std::printf("%s %s%s%s  [%s, %s, body %lld bytes]\n", qPrintable(request.method),
                    qPrintable(request.path), request.rawQuery.isEmpty() ? "" : "?",
                    qPrintable(request.rawQuery), route ? qPrintable(route->key) : "no route",
                    request.userId.isEmpty() ? "no user" : qPrintable("user " + request.userId),
                    static_cast<long long>(request.body.size()));
        std::fflush(stdout);
    }
    // Sent before the fault is chosen, so a directly connected slot can still script one for this
    // very request.
    Q_EMIT requestLogged(logged);

    // Without a route only "*" faults apply. If none does, the 404 or 405 is wrapped as a fault to
    // respond with, so answer() sees Pass only with a route.
    FakeFault fault = route ? nextFault(route->key) : nextFault(QStringLiteral("*"));
    if (!route && !pathMatched && fault.kind == FakeFault::Kind::Pass)
        fault = FakeFault::respond(FakeHttpResponse::error(404, "not_found", "No route for " + request.path));
    else if (!route && fault.kind == FakeFault::Kind::Pass)
        fault = FakeFault::respond(FakeHttpResponse::error(405, "method_not_allowed", "Method not allowed"));

    if (fault.delay.count() > 0) {
        // The client may hang up during the delay, which frees the connection.
        QTimer::singleShot(fault.delay, this, [this, connection, request = std::move(request), fault, route] {
            if (isAlive(connection))
                answer(connection, request, fault, route);
        });
        return;
    }
    answer(connection, request, fault, route);
}

// Faults come before the auth check, so a scripted status is sent even to a request without a
// token, and the handler does not run.
void FakeHttpServer::answer(Connection* connection, const FakeHttpRequest& request, const FakeFault& fault,
                            const Route* route) {
    switch (fault.kind) {
    case FakeFault::Kind::Hang:
        // busy stays true, so later requests on this socket wait too, until the client leaves or
        // the connection is removed.
        connection->held = true;
        return;
    case FakeFault::Kind::Drop:
        removeConnection(connection, true);
        return;
    case FakeFault::Kind::Respond:
        write(connection, fault.response, false);
        return;
    case FakeFault::Kind::TruncatedBody:
        write(connection, fault.response, false, fault.response.body.size() / 2);
        return;
    case FakeFault::Kind::Pass:
        break;
    }
    if (route->auth == Auth::Bearer && request.userId.isEmpty()) {
        const bool sent = request.hasHeader("Authorization");
        write(connection,
              FakeHttpResponse::error(401, "unauthorized",
                                      sent ? QStringLiteral("Invalid or expired token")
                                           : QStringLiteral("Missing bearer token")),
              false);
        return;
    }
    if (!request.userId.isEmpty())
        userSeen(request.userId);
    FakeHttpResponse response;
    // Qt does not support exceptions passing through its event loop, so a std::exception becomes a
    // 500 carrying its text.
    try {
        response = route->handler(request);
    } catch (const std::exception& error) {
        response = FakeHttpResponse::error(500, "internal_error", QString::fromUtf8(error.what()));
    }
    write(connection, response, false);
}

void FakeHttpServer::write(Connection* connection, const FakeHttpResponse& response, bool closeAfter,
                           qsizetype truncateTo) {
    const bool close = (closeAfter || connection->closeAfter) && truncateTo < 0;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    // A Content-Length already among the headers is sent as it stands, so an answer can announce
    // another length than its body has.
    bool hasLength = false;
    for (const auto& [name, value] : response.headers) {
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        head += name + ": " + value + "\r\n";
    }
    if (!hasLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";
    QTcpSocket* socket = connection->socket;
    socket->write(head);
    if (truncateTo >= 0) {
        // Fewer bytes than the announced length on a connection that promised to stay open, then a reset.
        socket->write(response.body.left(truncateTo));
        // abort() discards what is still waiting to be written, so the bytes are pushed out first.
        socket->flush();
        removeConnection(connection, true);
        return;
    }
    socket->write(response.body);
    if (close) {
        // Sends what is still queued, then closes. The disconnected signal may free connection
        // during this call, so nothing after it uses connection.
        socket->disconnectFromHost();
        return;
    }
    connection->busy = false;
    if (!connection->buffer.isEmpty()) {
        // Queued rather than called, so a client that sends many requests at once does not nest
        // processBuffer() inside itself; the connection may be gone by the time this runs.
        QMetaObject::invokeMethod(
            this,
            [this, connection] {
                if (isAlive(connection))
                    processBuffer(connection);
            },
            Qt::QueuedConnection);
    }
}

// Does nothing for a connection already removed. Otherwise connection is freed on return, so
// callers must not use it afterwards.
void FakeHttpServer::removeConnection(Connection* connection, bool abort) {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->get() != connection)
            continue;
        std::unique_ptr<Connection> owned = std::move(*it);
        m_connections.erase(it);
        QTcpSocket* socket = owned->socket;
        // Without this, abort() would emit disconnected and come back into this method.
        socket->disconnect(this);
        if (abort)
            socket->abort();
        // Deferred because this may run inside one of the socket's own signals.
        socket->deleteLater();
        return;
    }
}

} // namespace qmtest
