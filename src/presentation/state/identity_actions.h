#pragma once

#include <QCoroTask>

namespace qm {

class AppUserIdentity;
class IdentityService;
class UserIdentities;
enum class AppOAuthProvider;

// Links and unlinks sign-in methods of the signed-in account; after a change the list of linked methods
// loads again. Failures (AccountConflictException when the method belongs to another account) reach the
// caller and leave the list alone.
class IdentityActions {
public:
    IdentityActions(IdentityService& identities, UserIdentities& list)
        : m_identities(identities), m_list(list) {}

    QCoro::Task<void> linkProvider(AppOAuthProvider provider);
    QCoro::Task<void> unlinkProvider(AppUserIdentity identity);

private:
    IdentityService& m_identities;
    UserIdentities& m_list;
};

} // namespace qm
