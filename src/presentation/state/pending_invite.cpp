/*
 * Keeps one invite token and its auto-join flag in memory and in the secure store. Changes raise
 * m_version before they touch the store, and a load compares the version it started with, so a
 * slow read cannot overwrite a newer change. Results reach observers through setData, which emits
 * changed once flag and token are both set. The start methods run the same operations detached and
 * keep a failure in m_actionError.
 */
#include "presentation/state/pending_invite.h"

#include "core/services/secure_storage_service.h"
#include "core/utils/app_logger.h"
#include "presentation/state/failure_message.h"

#include <QPointer>

namespace qm {

PendingInvite::PendingInvite(SecureStorageService& storage, QObject* parent)
    : QObject(parent), m_storage(storage) {}

PendingInvite::~PendingInvite() = default;

QCoro::Task<std::optional<QString>> PendingInvite::load() {
    QPointer<PendingInvite> self(this);
    SecureStorageService& storage = m_storage;
    const quint64 version = m_version;
    std::optional<QString> autoFlag;
    std::optional<QString> token;
    try {
        autoFlag = co_await storage.read(SecureStorageKeys::pendingInviteAuto);
        token = co_await storage.read(SecureStorageKeys::pendingInviteToken);
    } catch (...) {
        // Never a silent "nothing parked": the caller gets the failure, the log keeps it (not the token).
        AppLogger::error(QStringLiteral("Reading the parked invite failed"), QStringLiteral("PendingInvite"),
                         {std::current_exception()});
        // A load overtaken by a change still throws, but does not mark the newer value as failed.
        if (self && version == m_version) {
            m_error = std::current_exception();
            m_status = Status::error;
            Q_EMIT changed();
        }
        throw;
    }
    // If park raises the version from 0 to 1 during these reads, the caller still gets the token
    // that was read, but the members stay as park leaves them.
    if (!self || version != m_version)
        co_return token;
    m_autoJoin = autoFlag == QStringLiteral("1");
    setData(token);
    co_return token;
}

QCoro::Task<std::optional<QString>> PendingInvite::parkedToken() {
    if (m_status == Status::data) {
        std::optional<QString> token = m_token;
        co_return token;
    }
    co_return co_await load();
}

QCoro::Task<void> PendingInvite::park(QString token, bool autoJoin) {
    QPointer<PendingInvite> self(this);
    SecureStorageService& storage = m_storage;
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty())
        co_return;
    // Raised after the empty check, so parking nothing does not invalidate a running load, and
    // before the first write, so a load overlapping the writes is discarded.
    ++m_version;
    co_await storage.write(SecureStorageKeys::pendingInviteToken, trimmed);
    if (self)
        m_autoJoin = autoJoin;
    if (autoJoin)
        co_await storage.write(SecureStorageKeys::pendingInviteAuto, QStringLiteral("1"));
    else
        co_await storage.remove(SecureStorageKeys::pendingInviteAuto);
    if (self)
        setData(trimmed);
}

QCoro::Task<std::optional<QString>> PendingInvite::consume() {
    QPointer<PendingInvite> self(this);
    SecureStorageService& storage = m_storage;
    ++m_version;
    std::optional<QString> token;
    // Memory is trusted only when it holds a token; otherwise the store decides. A failed read
    // throws before anything is removed.
    if (m_status == Status::data && m_token)
        token = m_token;
    else
        token = co_await storage.read(SecureStorageKeys::pendingInviteToken);
    co_await removeBoth();
    if (self) {
        m_autoJoin = false;
        setData(std::nullopt);
    }
    co_return token;
}

QCoro::Task<void> PendingInvite::clear() {
    QPointer<PendingInvite> self(this);
    ++m_version;
    co_await removeBoth();
    if (self) {
        m_autoJoin = false;
        setData(std::nullopt);
    }
}

QCoro::Task<void> PendingInvite::removeBoth() {
    // A local reference, so the second removal does not go through this if the object was
    // destroyed during the first.
    SecureStorageService& storage = m_storage;
    co_await storage.remove(SecureStorageKeys::pendingInviteToken);
    co_await storage.remove(SecureStorageKeys::pendingInviteAuto);
}

void PendingInvite::setData(std::optional<QString> token) {
    m_token = std::move(token);
    // Clears the load error only; the error of a start call stays until the next one begins.
    m_error = nullptr;
    m_status = Status::data;
    Q_EMIT changed();
}

QString PendingInvite::errorMessage() const {
    // A failed action takes precedence over a failed load.
    if (m_actionError)
        return failureMessage(m_actionError);
    return m_status == Status::error && m_error ? failureMessage(m_error) : QString();
}

void PendingInvite::startPark(const QString& token, bool autoJoin) {
    runAction(park(token, autoJoin));
}

void PendingInvite::startConsume() {
    // The pointer is passed as a parameter, which the coroutine frame copies; a capture would die
    // with the temporary lambda.
    runAction([](PendingInvite* invite) -> QCoro::Task<void> { co_await invite->consume(); }(this));
}

void PendingInvite::startClear() {
    runAction(clear());
}

QCoro::Task<void> PendingInvite::runAction(QCoro::Task<void> action) {
    QPointer<PendingInvite> self(this);
    if (m_actionError) {
        m_actionError = nullptr;
        Q_EMIT changed();
    }
    std::exception_ptr failure;
    try {
        // QCoro tasks start at once, so the action may already have done part of its work before
        // this await.
        co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure)
        co_return;
    AppLogger::error(QStringLiteral("Changing the parked invite failed"), QStringLiteral("PendingInvite"),
                     {failure});
    m_actionError = failure;
    Q_EMIT changed();
}

} // namespace qm
