#pragma once

#include "core/errors/app_exception.h"

#include <QString>

#include <exception>

namespace qm {

// The user lost access to a team workspace while it was syncing: its sync ends at once and the workspace
// is purged locally. Phases that log and carry on must let this one through.
class WorkspaceAccessRevokedException : public AppException {
public:
    explicit WorkspaceAccessRevokedException(QString workspaceId);

    QString typeName() const override { return QStringLiteral("WorkspaceAccessRevokedException"); }
    const QString& workspaceId() const noexcept { return m_workspaceId; }
    // "WorkspaceAccessRevokedException(workspaceId: <id>)"
    QString toString() const;
    const char* what() const noexcept override;

private:
    QString m_workspaceId;
    QByteArray m_text;
};

// True for a WorkspaceAccessRevokedException and for an API error 403 with code "workspace_access_revoked".
bool isWorkspaceAccessRevoked(const std::exception_ptr& error);

// The same test along the whole cause chain of application exceptions: some remote sources wrap the API
// error in a NetworkException whose cause it is.
bool isWorkspaceAccessRevokedAnywhere(std::exception_ptr error);

// Throws a WorkspaceAccessRevokedException for `workspaceId` when the error is a revocation (also one that
// named another workspace); otherwise rethrows the error unchanged.
[[noreturn]] void rethrowIfWorkspaceRevoked(const std::exception_ptr& error, const QString& workspaceId);

} // namespace qm
