/*
 * Recognises the loss of access to a workspace in a caught error, whether it comes as this
 * exception type or as the API's 403 answer. The tests rethrow the stored exception to learn its
 * type, and rethrowIfWorkspaceRevoked turns either form into the one exception type.
 */
#include "data/sync/workspace_access_revoked.h"

#include "core/errors/quillmere_api_exception.h"

namespace qm {

namespace {
QString revokedText(const QString& workspaceId) {
    return QStringLiteral("WorkspaceAccessRevokedException(workspaceId: ") + workspaceId + QLatin1Char(')');
}
} // namespace

// The base is built before workspaceId is moved from; m_text then reads m_workspaceId, which is
// declared ahead of it.
WorkspaceAccessRevokedException::WorkspaceAccessRevokedException(QString workspaceId)
    : AppException(revokedText(workspaceId)), m_workspaceId(std::move(workspaceId)),
      m_text(revokedText(m_workspaceId).toUtf8()) {}

QString WorkspaceAccessRevokedException::toString() const {
    return revokedText(m_workspaceId);
}

// The pointer is into m_text, so it lives only as long as this exception.
const char* WorkspaceAccessRevokedException::what() const noexcept {
    return m_text.constData();
}

bool isWorkspaceAccessRevoked(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const WorkspaceAccessRevokedException&) {
        return true;
    } catch (const QuillmereApiException& api) {
        return api.statusCode() == 403 && api.code() == QStringLiteral("workspace_access_revoked");
    } catch (...) {
        return false;
    }
}

bool isWorkspaceAccessRevokedAnywhere(std::exception_ptr error) {
    while (error) {
        if (isWorkspaceAccessRevoked(error))
            return true;
        try {
            std::rethrow_exception(error);
        } catch (const AppException& wrapper) {
            // A wrapper without a cause gives null here, which ends the loop.
            error = wrapper.cause();
        } catch (...) {
            error = nullptr;
        }
    }
    return false;
}

// The error must not be null: std::rethrow_exception requires an exception.
void rethrowIfWorkspaceRevoked(const std::exception_ptr& error, const QString& workspaceId) {
    if (isWorkspaceAccessRevoked(error))
        throw WorkspaceAccessRevokedException(workspaceId);
    std::rethrow_exception(error);
}

} // namespace qm
