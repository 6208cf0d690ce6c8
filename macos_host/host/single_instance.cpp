#include "host/single_instance.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace qm::host {

namespace {
constexpr qsizetype kHeaderSize = 4;

QByteArray encode(const QList<OpenRequest>& requests) {
    QJsonArray values;
    for (const OpenRequest& request : requests)
        values.append(request.value);
    const QByteArray body = QJsonDocument(values).toJson(QJsonDocument::Compact);
    QByteArray message(kHeaderSize, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(body.size()), message.data());
    return message + body;
}

QList<OpenRequest> decode(const QByteArray& body) {
    QList<OpenRequest> requests;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    for (const QJsonValue& value : document.array()) {
        // Only absolute paths and URLs: the sender made its paths absolute against its own folder.
        if (std::optional<OpenRequest> request = OpenRequest::fromArgument(value.toString()))
            requests.append(std::move(*request));
    }
    return requests;
}
} // namespace

SingleInstance::SingleInstance(QString serverPath, QObject* parent)
    : QObject(parent), m_serverPath(std::move(serverPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerPath(const QString& bundleIdentifier) {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
           bundleIdentifier + QStringLiteral(".host");
}

SingleInstance::Role SingleInstance::claimOrForward(const QList<OpenRequest>& requests) {
    QDeadlineTimer deadline(kConnectTimeout);
    while (true) {
        if (tryBecomePrimary())
            return Role::Primary;
        // Another instance holds the lock; it may still be starting its server.
        QLocalSocket socket;
        socket.connectToServer(m_serverPath);
        if (socket.waitForConnected(static_cast<int>(kRetryInterval.count())))
            return forward(requests) ? Role::Forwarded : Role::Failed;
        if (deadline.hasExpired())
            return Role::Failed;
        QThread::msleep(static_cast<unsigned long>(kRetryInterval.count()));
    }
}

bool SingleInstance::tryBecomePrimary() {
    auto lock = std::make_unique<QLockFile>(m_serverPath + QStringLiteral(".lock"));
    // Only a lock whose process is gone is stale: the running instance holds it for as long as it runs.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    // Holding the lock, any socket file left behind is from an instance that is gone.
    QLocalServer::removeServer(m_serverPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    // Without a server the application still runs; later launches then fail to forward.
    m_server->listen(m_serverPath);
    return true;
}

bool SingleInstance::forward(const QList<OpenRequest>& requests) {
    QLocalSocket socket;
    socket.connectToServer(m_serverPath);
    if (!socket.waitForConnected(static_cast<int>(kConnectTimeout.count())))
        return false;
    socket.write(encode(requests));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(static_cast<int>(kWriteTimeout.count())))
            return false;
    // What the socket holds reaches the running instance also after this process has ended.
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::refuseHandOvers() {
    m_refusing = true;
    // The lock stays until the process ends: a launch now must not take over while this one still runs.
    if (m_server)
        m_server->close();
}

void SingleInstance::acceptConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_refusing) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        // The sender ends as soon as it has written: what it wrote may still be waiting here.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readMessage(socket);
            socket->deleteLater();
        });
        QTimer::singleShot(kClientTimeout, socket, [socket] { socket->abort(); });
    }
}

void SingleInstance::readMessage(QLocalSocket* socket) {
    if (m_refusing) {
        socket->abort();
        return;
    }
    const QByteArray buffered = socket->peek(socket->bytesAvailable());
    if (buffered.size() < kHeaderSize)
        return;
    const quint32 size = qFromBigEndian<quint32>(buffered.constData());
    if (size > kMaxMessageSize) {
        socket->abort();
        return;
    }
    if (buffered.size() < kHeaderSize + static_cast<qsizetype>(size))
        return;
    socket->read(kHeaderSize + size);
    Q_EMIT requestsReceived(decode(buffered.mid(kHeaderSize, size)));
    socket->disconnectFromServer();
}

} // namespace qm::host
