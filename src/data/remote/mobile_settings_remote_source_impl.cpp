/*
 * Reads go through the per-user cache, which is given a callback for asking the API; writes go
 * straight to the API and then put the server's answer into the same cache.
 */
#include "data/remote/mobile_settings_remote_source_impl.h"

#include "core/network/mobile_api_client.h"

namespace qm {

MobileSettingsRemoteSourceImpl::MobileSettingsRemoteSourceImpl(MobileApiClient& api, SignedInUser& user,
                                                               Clock& clock)
    : m_api(api), m_user(user), m_settings(clock, user, kSettingsFreshFor) {}

QCoro::Task<QJsonObject> MobileSettingsRemoteSourceImpl::getSettings() {
    MobileApiClient* api = &m_api;
    UserScopedRemoteCache<QJsonObject>::Fetch fetch = [api]() -> QCoro::Task<QJsonObject> {
        co_return co_await api->getSettings();
    };
    co_return co_await m_settings.get(std::move(fetch));
}

QCoro::Task<QJsonObject> MobileSettingsRemoteSourceImpl::upsertSettings(QJsonObject settings) {
    // Taken before the request is awaited, so that an answer arriving after a change of user is
    // refused and not stored.
    const QString user = m_user.userId();
    QJsonObject stored = co_await m_api.upsertSettings(std::move(settings));
    if (m_user.userId() != user)
        throw NetworkException(userChangedDuringRequestMessage());
    m_settings.store(user, stored);
    co_return stored;
}

} // namespace qm
