/*
 * Loads the account's sign-in methods asynchronously and publishes value, error and status
 * together through changed(). Each reload() takes a new epoch, and only the newest one may write
 * its answer.
 */
#include "presentation/state/user_identities.h"

#include "core/services/identity_service.h"
#include "presentation/state/current_user.h"
#include "presentation/state/failure_message.h"

#include <QPointer>

namespace qm {

UserIdentities::UserIdentities(IdentityService& identities, CurrentUser& user, QObject* parent)
    : QObject(parent), m_identities(identities), m_user(user) {
    connect(&user, &CurrentUser::changed, this, [this] { reload(); });
    reload();
}

UserIdentities::~UserIdentities() = default;

QCoro::Task<void> UserIdentities::reload() {
    QPointer<UserIdentities> self(this);
    // Raised before the guest check too, so switching to the guest also outdates a pending load.
    // If load 1 is waiting when load 2 starts, m_epoch is 2 and the answer to 1 is dropped.
    const quint64 epoch = ++m_epoch;
    if (m_user.isGuest()) {
        m_value.clear();
        m_error = nullptr;
        m_status = Status::data;
        Q_EMIT changed();
        co_return;
    }
    m_status = Status::loading;
    m_error = nullptr;
    Q_EMIT changed();
    IdentityService& identities = m_identities;
    QList<AppUserIdentity> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await identities.getUserIdentities();
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first, because reading m_epoch on a destroyed object would be invalid.
    if (!self || epoch != m_epoch)
        co_return;
    if (failure) {
        // m_value is left alone, so the list from an earlier load outlasts a failed one.
        m_error = failure;
        m_status = Status::error;
    } else {
        m_value = std::move(loaded);
        m_status = Status::data;
    }
    Q_EMIT changed();
}

QString UserIdentities::errorMessage() const {
    return m_status == Status::error && m_error ? failureMessage(m_error) : QString();
}

QStringList UserIdentities::providers() const {
    QStringList names;
    for (const AppUserIdentity& identity : m_value)
        names << identity.provider();
    return names;
}

void UserIdentities::refresh() {
    reload();
}

} // namespace qm
