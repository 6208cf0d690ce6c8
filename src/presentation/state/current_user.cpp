/*
 * Keeps the current user's id and announces changes, counting both an absent id and the guest id
 * as guest.
 */
#include "presentation/state/current_user.h"

#include "domain/entities/user_entity.h"

namespace qm {

CurrentUser::CurrentUser(QObject* parent) : QObject(parent) {}

QString CurrentUser::idOrGuest() const {
    return m_id.value_or(kGuestUserId);
}

bool CurrentUser::isGuest() const {
    return !m_id || *m_id == kGuestUserId;
}

void CurrentUser::setId(std::optional<QString> id) {
    // Absent and guest ids differ here, so switching between them emits although isGuest stays
    // true.
    if (id == m_id)
        return;
    m_id = std::move(id);
    Q_EMIT changed();
}

} // namespace qm
