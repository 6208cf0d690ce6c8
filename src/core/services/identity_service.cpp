/*
 * Passes sign-in identity operations on to the auth repository and logs their failures. Loading
 * the list replaces expected failures with one message fit for display; linking, unlinking and
 * renaming log the error and let it through unchanged. The methods hold their own reference to the
 * repository while they wait, so destroying the service does not pull it away from a running call.
 */
#include "core/services/identity_service.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/programming_error.h"
#include "core/utils/app_logger.h"
#include "domain/entities/app_oauth_provider.h"
#include "domain/entities/app_user_identity.h"
#include "domain/repositories/auth_repository.h"

namespace qm {

namespace {
const QString kTag = QStringLiteral("IdentityService");

void logFailure(const QString& message, const std::exception_ptr& error) {
    // The error is part of the line already; handing it over as well would print it twice.
    AppLogger::error(message + QStringLiteral(": ") + errorText(error), kTag);
}
} // namespace

IdentityService::IdentityService(std::shared_ptr<AuthRepository> repository)
    : m_repository(std::move(repository)) {
    // Rejected at construction, so the methods can use the repository without a null check.
    if (!m_repository)
        throw ProgrammingError("IdentityService needs an auth repository");
}

QCoro::Task<QList<AppUserIdentity>> IdentityService::getUserIdentities() {
    const std::shared_ptr<AuthRepository> repository = m_repository;
    std::exception_ptr failure;
    try {
        co_return co_await repository->getUserIdentities();
    } catch (...) {
        // A successful call has already returned from inside the try block, so the code below runs
        // only after a failure and the pointer is never null there.
        failure = std::current_exception();
    }
    // Logged before the two cases part, so the original error is on record whichever exception the
    // caller receives.
    logFailure(QStringLiteral("Failed to get user identities"), failure);
    // A broken invariant is not a loading failure: it keeps its own type.
    if (!isExpectedFailure(failure))
        std::rethrow_exception(failure);
    // The original error travels along as the cause, behind the text meant for the user.
    throw NetworkException(QStringLiteral("Could not load sign-in methods. Please try again."), failure);
}

QCoro::Task<void> IdentityService::linkIdentity(AppOAuthProvider provider) {
    const std::shared_ptr<AuthRepository> repository = m_repository;
    const QString name = nameOf(provider);
    AppLogger::log(QStringLiteral("Linking identity for provider: ") + name, kTag);
    try {
        co_await repository->linkIdentity(provider);
    } catch (...) {
        logFailure(QStringLiteral("Failed to link identity for ") + name, std::current_exception());
        // Rethrows the same exception, so the caller can still tell the repository's error types
        // apart, unlike with getUserIdentities().
        throw;
    }
}

QCoro::Task<void> IdentityService::unlinkIdentity(AppUserIdentity identity) {
    const std::shared_ptr<AuthRepository> repository = m_repository;
    // Copied before the identity is moved into the repository call, because the failure line still
    // needs it.
    const QString id = identity.id();
    AppLogger::log(QStringLiteral("Unlinking identity: ") + id, kTag);
    try {
        co_await repository->unlinkIdentity(std::move(identity));
    } catch (...) {
        logFailure(QStringLiteral("Failed to unlink identity ") + id, std::current_exception());
        throw;
    }
}

QCoro::Task<void> IdentityService::updateDisplayName(QString name) {
    const std::shared_ptr<AuthRepository> repository = m_repository;
    AppLogger::log(QStringLiteral("Updating display name to ") + name, kTag);
    try {
        co_await repository->updateDisplayName(name);
    } catch (...) {
        // The error is logged here and then rethrown, so a caller that handles it need not log it
        // again.
        logFailure(QStringLiteral("Failed to update display name"), std::current_exception());
        throw;
    }
}

} // namespace qm
