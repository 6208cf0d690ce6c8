#pragma once

#include "data/remote/user_scoped_remote_cache.h"

#include <QCoroTask>
#include <QJsonObject>

#include <chrono>

namespace qm {

class Clock;
class MobileApiClient;
class SignedInUser;

// The profile and its storage usage from the application's own API. The storage usage is cached for
// 60 seconds per signed-in user with one shared request in flight.
class MobileProfileRemoteSourceImpl {
public:
    static constexpr std::chrono::seconds kStorageUsageFreshFor{60};

    MobileProfileRemoteSourceImpl(MobileApiClient& api, SignedInUser& user, Clock& clock);

    // PATCH /profile with the changes; the returned profile in its JSON form.
    QCoro::Task<QJsonObject> updateProfile(QJsonObject changes);
    // "storage_used_bytes", "storage_limit_bytes" and "storage_available_bytes".
    QCoro::Task<QJsonObject> getStorageUsage();

private:
    MobileApiClient& m_api;
    UserScopedRemoteCache<QJsonObject> m_storage;
};

} // namespace qm
