#pragma once

#include "data/remote/user_scoped_remote_cache.h"

#include <QCoroTask>
#include <QJsonObject>

#include <chrono>

namespace qm {

class Clock;
class MobileApiClient;
class SignedInUser;

// The user settings record of the application's own API, cached for 30 seconds per signed-in user with one
// shared request in flight. The record is passed through as the server sent it.
class MobileSettingsRemoteSourceImpl {
public:
    static constexpr std::chrono::seconds kSettingsFreshFor{30};

    MobileSettingsRemoteSourceImpl(MobileApiClient& api, SignedInUser& user, Clock& clock);

    QCoro::Task<QJsonObject> getSettings();
    // Writes the record; what the server stored becomes the cached record (a read in flight that finishes
    // later overwrites it).
    QCoro::Task<QJsonObject> upsertSettings(QJsonObject settings);

private:
    MobileApiClient& m_api;
    SignedInUser& m_user;
    UserScopedRemoteCache<QJsonObject> m_settings;
};

} // namespace qm
