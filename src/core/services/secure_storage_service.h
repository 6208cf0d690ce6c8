#pragma once

#include "core/errors/app_exception.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace qm {

// A failure of the secure store; the message names the operation and the key, never the value.
class SecureStorageException : public AppException {
public:
    using AppException::AppException;
    QString typeName() const override { return QStringLiteral("SecureStorageException"); }

    // "Failed to read key \"<key>\": <error>" and its write and delete siblings.
    static SecureStorageException readFailed(const QString& key, const QString& error,
                                             std::exception_ptr cause = {});
    static SecureStorageException writeFailed(const QString& key, const QString& error,
                                              std::exception_ptr cause = {});
    static SecureStorageException deleteFailed(const QString& key, const QString& error,
                                               std::exception_ptr cause = {});
};

// Every key the application keeps in the secure store.
namespace SecureStorageKeys {
// The installation's device id; written by the device service, never deleted.
inline const QString deviceId = QStringLiteral("device_id");
// The hosted backend client's own session store: the whole session as JSON, restored at start-up.
inline const QString hostedAuthSession = QStringLiteral("hosted_auth_session");
// The current session's tokens and user; written after a sign-in, deleted on sign-out and account deletion.
// Nothing reads them back: the hosted backend's client keeps its own session store.
inline const QString authAccessToken = QStringLiteral("auth_access_token");
inline const QString authRefreshToken = QStringLiteral("auth_refresh_token"); // written only when not empty
inline const QString authUserId = QStringLiteral("auth_user_id");
// A team-invite token parked until the user can accept it (trimmed, not empty).
inline const QString pendingInviteToken = QStringLiteral("pending_invite_token");
// "1" when the parked invite is accepted without asking; any other value means ask.
inline const QString pendingInviteAuto = QStringLiteral("pending_invite_auto");
// The account-merge ticket in progress and the sign-in provider to link after the merge.
inline const QString mergeTicketId = QStringLiteral("merge_ticket_id");
inline const QString mergePendingLinkProvider = QStringLiteral("merge_pending_link_provider");
// "personal_workspace_id_" + user id: the cached id of that user's personal workspace.
inline const QString personalWorkspaceIdPrefix = QStringLiteral("personal_workspace_id_");
inline QString personalWorkspaceId(const QString& userId) {
    return personalWorkspaceIdPrefix + userId;
}
} // namespace SecureStorageKeys

// The key-value store for tokens, the device id and parked flows. Keys and values are texts. Every
// instance of an implementation reaches the same store; the service keeps no state of its own.
// Values are secrets: implementations never log them.
class SecureStorageService {
public:
    virtual ~SecureStorageService();

    // The stored value, or std::nullopt for a key that was never written (not an error). A read that fails
    // throws SecureStorageException::readFailed: a value that could not be read is never reported absent.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Throws SecureStorageException (SecureStorageException::writeFailed) when the store refuses it.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Deleting a missing key is not an error; throws SecureStorageException::deleteFailed otherwise.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace qm
