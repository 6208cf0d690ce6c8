#pragma once

#include "domain/entities/user_settings_entity.h"
#include "domain/repositories/watch.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace qm {

// The user's settings row on the server.
class UserSettingsRepository {
public:
    virtual ~UserSettingsRepository() = default;

    // Nothing when the server has no row. NetworkException "Failed to fetch remote settings" (the
    // application's own errors pass unchanged).
    virtual QCoro::Task<std::optional<UserSettingsEntity>> getRemoteSettings() = 0;
    // Writes the whole row. NetworkException "Failed to push settings".
    virtual QCoro::Task<void> pushSettings(UserSettingsEntity settings) = 0;
    // Every change of the signed-in user's row; completed at once without a value when nobody is signed in.
    virtual std::shared_ptr<Watch<UserSettingsEntity>> watchSettings() = 0;
};

} // namespace qm
