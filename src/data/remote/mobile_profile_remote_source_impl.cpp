/*
 * Updates the profile directly through the API and reads storage usage through a per-user cache,
 * which gets a fetch function to call when it needs fresh data. An update does not touch that
 * cache.
 */
#include "data/remote/mobile_profile_remote_source_impl.h"

#include "core/network/mobile_account_records.h"
#include "core/network/mobile_api_client.h"

namespace qm {

MobileProfileRemoteSourceImpl::MobileProfileRemoteSourceImpl(MobileApiClient& api, SignedInUser& user,
                                                             Clock& clock)
    : m_api(api), m_storage(clock, user, kStorageUsageFreshFor) {}

QCoro::Task<QJsonObject> MobileProfileRemoteSourceImpl::updateProfile(QJsonObject changes) {
    const MobileProfileRecord profile = co_await m_api.updateProfile(std::move(changes));
    // The ordered form is converted to a plain QJsonObject, which does not keep insertion order.
    co_return profile.toJson().toJsonObject();
}

QCoro::Task<QJsonObject> MobileProfileRemoteSourceImpl::getStorageUsage() {
    // Capturing the client pointer instead of `this` keeps the fetch independent of the rest of
    // this object.
    MobileApiClient* api = &m_api;
    UserScopedRemoteCache<QJsonObject>::Fetch fetch = [api]() -> QCoro::Task<QJsonObject> {
        const MobileStorageUsage usage = co_await api->getStorageUsage();
        co_return usage.toJson();
    };
    co_return co_await m_storage.get(std::move(fetch));
}

} // namespace qm
