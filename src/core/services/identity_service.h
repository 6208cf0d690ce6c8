#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace qm {

class AppUserIdentity;
class AuthRepository;
enum class AppOAuthProvider;

// The signed-in account's sign-in methods and display name for the profile screens: each call is logged
// (tag "IdentityService") and goes to the auth repository. Failures are logged and passed on unchanged,
// except that loading the identities fails with one message the screens can show.
class IdentityService {
public:
    explicit IdentityService(std::shared_ptr<AuthRepository> repository);

    // NetworkException "Could not load sign-in methods. Please try again." on any failure.
    QCoro::Task<QList<AppUserIdentity>> getUserIdentities();
    QCoro::Task<void> linkIdentity(AppOAuthProvider provider);
    QCoro::Task<void> unlinkIdentity(AppUserIdentity identity);
    QCoro::Task<void> updateDisplayName(QString name);

private:
    std::shared_ptr<AuthRepository> m_repository;
};

} // namespace qm
