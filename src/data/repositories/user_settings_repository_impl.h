#pragma once

#include "domain/repositories/user_settings_repository.h"

#include <QJsonObject>

namespace qm {

class Clock;
class HostedClient;
class MobileSettingsRemoteSourceImpl;
class SupabaseSettingsRemoteSource;

// The user's settings record between its wire form (snake_case keys) and UserSettingsEntity: read and
// written through the application's own API, followed through the hosted backend's realtime feed. Keeps
// no state; the local copy belongs to the settings notifier.
class UserSettingsRepositoryImpl final : public UserSettingsRepository {
public:
    UserSettingsRepositoryImpl(HostedClient& hosted, MobileSettingsRemoteSourceImpl& settings,
                               SupabaseSettingsRemoteSource& realtime, Clock& clock);

    QCoro::Task<std::optional<UserSettingsEntity>> getRemoteSettings() override;
    QCoro::Task<void> pushSettings(UserSettingsEntity settings) override;
    std::shared_ptr<Watch<UserSettingsEntity>> watchSettings() override;

    // Missing and null values take the entity's defaults, a missing or unreadable "updated_at" `now`. A
    // value of another JSON type than its field's (a number for a flag, a row without a "user_id" text) is
    // a MalformedDataException.
    static UserSettingsEntity rowToEntity(const QJsonObject& row, const QDateTime& now);
    // All eleven keys, "updated_at" as ISO-8601 text in UTC with milliseconds and "Z".
    static QJsonObject entityToRow(const UserSettingsEntity& settings);

private:
    HostedClient& m_hosted;
    MobileSettingsRemoteSourceImpl& m_settings;
    SupabaseSettingsRemoteSource& m_realtime;
    Clock& m_clock;
};

} // namespace qm
