#pragma once

#include "host/open_request.h"

#include <QObject>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace qm::host {

// Keeps one running host per user: the first launch holds a lock file and listens on a local socket in the
// user's private runtime folder; a later launch hands its files and URLs to it and ends. The hand-over is
// done once the whole message is in the running instance's socket: a running instance that is busy takes it
// in when it returns to its event loop, so the later launch neither waits for it nor reports a failure that
// would make a launcher send the items again.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process runs the application
        Forwarded, // the requests are written to the running instance's socket; this process ends
        Failed,    // another instance holds the lock but could not be reached or sent the whole message
    };

    static constexpr std::chrono::milliseconds kConnectTimeout{5000};
    static constexpr std::chrono::milliseconds kRetryInterval{50};
    static constexpr std::chrono::milliseconds kWriteTimeout{5000};
    static constexpr std::chrono::milliseconds kClientTimeout{10000};
    static constexpr qint64 kMaxMessageSize = 1024 * 1024;

    explicit SingleInstance(QString serverPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket of `bundleIdentifier` in the user's runtime folder (mode 0700).
    static QString defaultServerPath(const QString& bundleIdentifier);

    Role claimOrForward(const QList<OpenRequest>& requests);

    // The application is closing: later launches are no longer taken in (they cannot reach this instance and
    // wait, within their connect time, for it to end and leave them the lock), and what a launch has written
    // but this instance has not read yet is dropped rather than reported.
    void refuseHandOvers();

Q_SIGNALS:
    // Requests forwarded by a later launch; each launch counts as bringing the application forward.
    void requestsReceived(const QList<qm::host::OpenRequest>& requests);

private:
    bool tryBecomePrimary();
    bool forward(const QList<OpenRequest>& requests);
    void acceptConnection();
    void readMessage(QLocalSocket* socket);

    QString m_serverPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_refusing = false;
};

} // namespace qm::host
