#pragma once

#include "presentation/state/current_user_reader.h"

#include <QCoroTask>

namespace qm {

class SyncRepository;

// The manual full sync (list text mode, invite acceptance, the profile's sync button). Failures reach the
// caller, which shows its own message.
class SyncActions {
public:
    SyncActions(SyncRepository& repository, CurrentUserReader currentUser)
        : m_repository(repository), m_currentUser(std::move(currentUser)) {}

    // Does nothing for the guest or a signed-out user.
    QCoro::Task<void> triggerFullSync();

private:
    SyncRepository& m_repository;
    CurrentUserReader m_currentUser;
};

} // namespace qm
