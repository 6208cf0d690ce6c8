#pragma once

#include "app/app_container.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_team_records.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "support/container_fixture.h"
#include "support/run_task.h"

#include <memory>

namespace qmtest {

// Once the fake hosted backend has handled the next request of `path` (the sign-out "/auth/v1/logout", the
// deletion "/functions/v1/delete-account") and before its answer reaches the device, a request of the account
// goes out through the application's API client. When the server no longer takes the session's tokens
// (ended by that request, or revoked first when `revokeFirst` names the user), it refuses that request and
// then the refresh of the token it asks for (or one that other work of the account asked for just before).
// The result counts the refreshes that ended meanwhile.
inline std::shared_ptr<int> refreshBeforeAnswering(ContainerFixture& fx, const QString& path,
                                                   const QString& revokeFirst = {}) {
    auto refreshes = std::make_shared<int>(0);
    fx.hosted->beforeAnswering(path, [&fx, refreshes, revokeFirst] {
        if (!revokeFirst.isEmpty())
            fx.hosted->revokeUserTokens(revokeFirst);
        const QMetaObject::Connection counting = QObject::connect(
            &fx.hostedClient->auth(), &qm::HostedAuthClient::refreshSettled, [refreshes] { ++*refreshes; });
        try {
            runTask(fx.container().mobileApiClient()->listTeams());
        } catch (...) {
            // Refused, as it must be: only the refresh it caused matters here.
        }
        QObject::disconnect(counting);
    });
    return refreshes;
}

} // namespace qmtest
