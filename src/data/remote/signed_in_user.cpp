/*
 * Holds the current user id, set directly or taken from the auth client's session, and signals
 * when it changes.
 */
#include "data/remote/signed_in_user.h"

#include "data/remote/hosted/hosted_auth_client.h"

namespace qm {

SignedInUser::SignedInUser(QObject* parent) : QObject(parent) {}

void SignedInUser::setUserId(const QString& userId) {
    if (userId == m_userId)
        return;
    // Stored before the signal, so a slot that calls userId() already gets the new id.
    m_userId = userId;
    Q_EMIT userChanged(m_userId);
}

void SignedInUser::follow(HostedAuthClient& auth) {
    auth.listen(this, [this](const AuthState& state) {
        setUserId(state.session ? state.session->user.id : QString());
    });
}

} // namespace qm
