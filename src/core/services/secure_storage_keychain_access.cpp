/*
 * Runs QtKeychain jobs as coroutines and turns their outcomes into KeychainReply values. Each
 * operation prepares a job for the stored service name and hands it to runJob(), which starts it,
 * waits and lets replyOf() translate the result. Job errors come back as a status with a text
 * rather than as exceptions, so callers must check the status. mayHaveService() runs no job.
 */
#include "core/services/secure_storage_keychain_access.h"

#include "core/utils/next_emission.h"

#include <QtGlobal>
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#endif
#include <qt6keychain/keychain.h>

namespace qm {

namespace {

KeychainReply replyOf(const QKeychain::Job& job) {
    KeychainReply reply;
    switch (job.error()) {
    case QKeychain::NoError:
        reply.status = KeychainReply::Status::ok;
        break;
    case QKeychain::EntryNotFound:
        reply.status = KeychainReply::Status::notFound;
        break;
    // Kept apart from failed: these say that no keychain can be used at all, not that one request
    // went wrong.
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        reply.status = KeychainReply::Status::noService;
        break;
    // Everything else lands here, for example access denied by the user.
    default:
        reply.status = KeychainReply::Status::failed;
        break;
    }
    if (job.error() != QKeychain::NoError)
        reply.error = job.errorString();
    return reply;
}

// Runs a prepared job to its end; the job is owned here rather than deleting itself, so its result can
// be read after `finished`.
QCoro::Task<KeychainReply> runJob(QKeychain::Job* job) {
    // Must be off before start(): a job that also deleted itself would be freed twice, once by the
    // owner below.
    job->setAutoDelete(false);
    const std::unique_ptr<QKeychain::Job> owner(job);
    bool finished = false;
    // Connected before start() because a job may finish inside it. Waiting afterwards for a signal
    // that has already passed would never end, so the flag skips the wait.
    QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    if (!finished)
        co_await nextEmission(job, &QKeychain::Job::finished);
    KeychainReply reply = replyOf(*job);
    // Only read jobs carry a value; for write and delete jobs the cast gives null.
    if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(job);
        readJob && reply.status == KeychainReply::Status::ok)
        reply.value = readJob->textData();
    co_return reply;
}

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
// The bus names of the keychain services that QtKeychain speaks to on these systems.
const QStringList kKeychainBusNames = {
    QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
    QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
// Questions to the bus daemon itself, which answers at once; the limit only guards a wedged bus.
constexpr int kBusCallLimitMs = 1000;

bool keychainOnSessionBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QStringList names;
    // The first list names services already running, the second those the bus can start on demand.
    // A wallet that is installed but not yet running appears only in the second.
    for (const QString& method : {QStringLiteral("ListNames"), QStringLiteral("ListActivatableNames")}) {
        const QDBusMessage listCall = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), method);
        // Blocks the calling thread, for at most about 2 x 1000 ms over both calls. A failed call
        // is skipped, so the other list still counts.
        const QDBusReply<QStringList> reply = bus.call(listCall, QDBus::Block, kBusCallLimitMs);
        if (reply.isValid())
            names += reply.value();
    }
    for (const QString& name : kKeychainBusNames) {
        if (names.contains(name))
            return true;
    }
    return false;
}
#endif

class QtKeychainAccess final : public SecureStorageKeychainAccess {
public:
    explicit QtKeychainAccess(QString serviceName) : m_service(std::move(serviceName)) {}

    QCoro::Task<KeychainReply> read(QString key) override {
        auto* job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(key);
        co_return co_await runJob(job);
    }

    QCoro::Task<KeychainReply> write(QString key, QString value) override {
        auto* job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(key);
        job->setTextData(value);
        co_return co_await runJob(job);
    }

    QCoro::Task<KeychainReply> remove(QString key) override {
        auto* job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(key);
        KeychainReply reply = co_await runJob(job);
        // Deleting a missing key is no failure.
        if (reply.status == KeychainReply::Status::notFound)
            reply = KeychainReply{};
        co_return reply;
    }

    bool mayHaveService() const override {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
        // A matching name only shows that a service may answer; SecureStorageKeychain::probe()
        // still tries a read, and skips it when this is false.
        return keychainOnSessionBus();
#else
        // Other systems are not checked beforehand, which leaves the decision to that read.
        return true;
#endif
    }

private:
    QString m_service;
};

} // namespace

SecureStorageKeychainAccess::~SecureStorageKeychainAccess() = default;

std::shared_ptr<SecureStorageKeychainAccess> SecureStorageKeychainAccess::platform(QString serviceName) {
    return std::make_shared<QtKeychainAccess>(std::move(serviceName));
}

} // namespace qm
