#include "data/remote/hosted/hosted_table_stream.h"

#include "data/remote/hosted/hosted_http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QWebSocket>

namespace qm {

namespace {
const QString kPhoenixTopic = QStringLiteral("phoenix");
} // namespace

HostedTableStream::HostedTableStream(TableStreamSpec spec, QUrl baseUrl, HostedHttp& http,
                                     TokenSource accessToken, Clock& clock, Options options, QObject* parent)
    : QObject(parent), m_spec(std::move(spec)), m_baseUrl(std::move(baseUrl)), m_http(http),
      m_accessToken(std::move(accessToken)), m_clock(clock), m_options(options),
      m_alive(std::make_shared<bool>(true)) {}

HostedTableStream::~HostedTableStream() {
    *m_alive = false;
    closeSocket();
}

QUrl HostedTableStream::realtimeUrl(const QUrl& baseUrl, const QString& anonKey) {
    QUrl url =
        hostedUrl(baseUrl, QStringLiteral("/realtime/v1/websocket"),
                  {{QStringLiteral("apikey"), anonKey}, {QStringLiteral("vsn"), QStringLiteral("1.0.0")}});
    url.setScheme(baseUrl.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0
                      ? QStringLiteral("wss")
                      : QStringLiteral("ws"));
    return url;
}

QString HostedTableStream::topic() const {
    return QStringLiteral("realtime:%1:%2:%3=eq.%4")
        .arg(m_spec.schema, m_spec.table, m_spec.filterColumn, m_spec.filterValue);
}

void HostedTableStream::start() {
    if (m_started)
        return;
    m_started = true;
    m_active = true;
    run();
}

void HostedTableStream::cancel() {
    if (!m_active)
        return;
    m_active = false;
    if (m_joined)
        send(topic(), QStringLiteral("phx_leave"), {}, nextRef());
    closeSocket();
}

QCoro::Task<void> HostedTableStream::run() {
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<QString> token = co_await m_accessToken();
    if (alive.expired() || !m_active)
        co_return;
    HostedHttpRequest request;
    request.url = hostedUrl(m_baseUrl, QStringLiteral("/rest/v1/") + m_spec.table,
                            {{QStringLiteral("select"), QStringLiteral("*")},
                             {m_spec.filterColumn, QStringLiteral("eq.") + m_spec.filterValue}});
    request.headers.append({QByteArrayLiteral("Authorization"),
                            QByteArrayLiteral("Bearer ") + token.value_or(m_http.anonKey()).toUtf8()});
    request.headers.append({QByteArrayLiteral("Accept-Profile"), m_spec.schema.toUtf8()});
    HostedHttpResponse response;
    try {
        response = co_await m_http.send(std::move(request));
    } catch (const HostedTransportError& e) {
        if (!alive.expired())
            fail(QStringLiteral("Initial rows could not be read: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (alive.expired() || !m_active)
        co_return;
    if (!response.isSuccess() || !response.json().isArray()) {
        fail(QStringLiteral("Initial rows could not be read (status %1)").arg(response.status));
        co_return;
    }
    const QJsonArray rows = response.json().toArray();
    for (const QJsonValue& row : rows)
        m_rows.append(row.toObject());
    Q_EMIT rowsChanged(m_rows);
    if (!alive.expired() && m_active)
        openSocket(token.value_or(m_http.anonKey()));
}

void HostedTableStream::openSocket(const QString& token) {
    m_socket = std::make_unique<QWebSocket>();
    QWebSocket* socket = m_socket.get();
    connect(socket, &QWebSocket::connected, this, [this, token] {
        m_joinRef = nextRef();
        const QJsonObject change{
            {QStringLiteral("event"), QStringLiteral("*")},
            {QStringLiteral("schema"), m_spec.schema},
            {QStringLiteral("table"), m_spec.table},
            {QStringLiteral("filter"), m_spec.filterColumn + QStringLiteral("=eq.") + m_spec.filterValue}};
        const QJsonObject config{
            {QStringLiteral("broadcast"),
             QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
            {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
            {QStringLiteral("postgres_changes"), QJsonArray{change}}};
        send(topic(), QStringLiteral("phx_join"),
             QJsonObject{{QStringLiteral("config"), config}, {QStringLiteral("access_token"), token}},
             m_joinRef);
        m_joinTimer = m_clock.schedule(m_options.joinTimeout,
                                       [this] { fail(QStringLiteral("Realtime subscription timed out")); });
        m_heartbeatTimer = m_clock.schedule(m_options.heartbeatInterval, [this] { sendHeartbeat(); });
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &HostedTableStream::onMessage);
    connect(socket, &QWebSocket::disconnected, this, [this] {
        fail(QStringLiteral("Realtime connection closed (code %1)").arg(int(m_socket->closeCode())));
    });
    connect(
        socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError error) {
            fail(QStringLiteral("Realtime connection failed: ") +
                 QString::fromLatin1(QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error)));
        });
    socket->open(realtimeUrl(m_baseUrl, m_http.anonKey()));
}

void HostedTableStream::updateAccessToken(const QString& token) {
    if (m_active && m_joined)
        send(topic(), QStringLiteral("access_token"), QJsonObject{{QStringLiteral("access_token"), token}},
             nextRef());
}

void HostedTableStream::onMessage(const QString& text) {
    if (!m_active)
        return;
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = message.value(QStringLiteral("event")).toString();
    const QString ref = message.value(QStringLiteral("ref")).toString();
    const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
    if (event == QLatin1String("phx_reply")) {
        const bool ok = payload.value(QStringLiteral("status")).toString() == QLatin1String("ok");
        if (!ref.isEmpty() && ref == m_pendingHeartbeatRef) {
            m_pendingHeartbeatRef.clear();
        } else if (!ref.isEmpty() && ref == m_joinRef) {
            m_joinTimer.cancel();
            if (!ok) {
                const QJsonObject response = payload.value(QStringLiteral("response")).toObject();
                const QString reason = response.value(QStringLiteral("reason")).toString();
                fail(QStringLiteral("Realtime subscription refused") +
                     (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
                return;
            }
            m_joined = true;
        }
        return;
    }
    if (message.value(QStringLiteral("topic")).toString() != topic())
        return;
    if (event == QLatin1String("postgres_changes")) {
        applyChange(payload.value(QStringLiteral("data")).toObject());
    } else if (event == QLatin1String("phx_error") || event == QLatin1String("phx_close")) {
        fail(QStringLiteral("Realtime channel closed by the server"));
    } else if (event == QLatin1String("system") &&
               payload.value(QStringLiteral("status")).toString() == QLatin1String("error")) {
        fail(QStringLiteral("Realtime subscription failed: ") +
             payload.value(QStringLiteral("message")).toString());
    }
}

void HostedTableStream::applyChange(const QJsonObject& data) {
    const QString type =
        data.value(QStringLiteral("type")).toString(data.value(QStringLiteral("eventType")).toString());
    const QJsonObject record =
        data.value(QStringLiteral("record")).toObject(data.value(QStringLiteral("new")).toObject());
    const QJsonObject oldRecord =
        data.value(QStringLiteral("old_record")).toObject(data.value(QStringLiteral("old")).toObject());
    const auto indexOf = [this](const QJsonValue& key) -> qsizetype {
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].value(m_spec.primaryKey) == key)
                return i;
        return -1;
    };
    if (type == QLatin1String("DELETE")) {
        const qsizetype index = indexOf(oldRecord.value(m_spec.primaryKey));
        if (index >= 0)
            m_rows.removeAt(index);
    } else if (type == QLatin1String("INSERT") || type == QLatin1String("UPDATE")) {
        // The channel's filter already limits changes to matching rows; a row that stops matching leaves.
        const bool matches = record.value(m_spec.filterColumn).toVariant().toString() == m_spec.filterValue;
        const qsizetype index = indexOf(record.value(m_spec.primaryKey));
        if (index >= 0 && matches)
            m_rows[index] = record;
        else if (index >= 0)
            m_rows.removeAt(index);
        else if (matches)
            m_rows.append(record);
    } else {
        return;
    }
    Q_EMIT rowsChanged(m_rows);
}

void HostedTableStream::sendHeartbeat() {
    if (!m_active)
        return;
    if (!m_pendingHeartbeatRef.isEmpty()) {
        fail(QStringLiteral("Realtime heartbeat timed out"));
        return;
    }
    m_pendingHeartbeatRef = nextRef();
    send(kPhoenixTopic, QStringLiteral("heartbeat"), {}, m_pendingHeartbeatRef);
    m_heartbeatTimer = m_clock.schedule(m_options.heartbeatInterval, [this] { sendHeartbeat(); });
}

void HostedTableStream::send(const QString& topic, const QString& event, const QJsonObject& payload,
                             const QString& ref) {
    if (!m_socket)
        return;
    const QJsonObject message{{QStringLiteral("topic"), topic},
                              {QStringLiteral("event"), event},
                              {QStringLiteral("payload"), payload},
                              {QStringLiteral("ref"), ref}};
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

QString HostedTableStream::nextRef() {
    return QString::number(++m_ref);
}

void HostedTableStream::fail(const QString& message) {
    if (!m_active)
        return;
    m_active = false;
    closeSocket();
    Q_EMIT failed(message);
}

void HostedTableStream::closeSocket() {
    m_joinTimer.cancel();
    m_heartbeatTimer.cancel();
    m_joined = false;
    if (std::unique_ptr<QWebSocket> socket = std::move(m_socket)) {
        socket->disconnect(this);
        socket->abort();
        socket.release()->deleteLater();
    }
}

} // namespace qm
