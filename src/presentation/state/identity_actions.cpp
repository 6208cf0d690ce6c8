/*
 * Links or unlinks a sign-in provider through the identity service, then reloads the identity
 * list; a failed call throws past the reload.
 */
#include "presentation/state/identity_actions.h"

#include "core/services/identity_service.h"
#include "domain/entities/app_oauth_provider.h"
#include "domain/entities/app_user_identity.h"
#include "presentation/state/user_identities.h"

namespace qm {

QCoro::Task<void> IdentityActions::linkProvider(AppOAuthProvider provider) {
    // Bound before the await, so the resumed coroutine reads no member of an object that may be
    // gone.
    UserIdentities& list = m_list;
    co_await m_identities.linkIdentity(provider);
    list.reload();
}

QCoro::Task<void> IdentityActions::unlinkProvider(AppUserIdentity identity) {
    UserIdentities& list = m_list;
    co_await m_identities.unlinkIdentity(std::move(identity));
    list.reload();
}

} // namespace qm
