/*
 * Shows the cached links of the current user first and then replaces them with fresh ones from the
 * API. A change of user runs build(), which publishes the cache and starts refresh(); that fetches
 * links, categories and tags under one time limit, stores the result and publishes it, or turns a
 * failure into a message on top of the earlier state. Because a refresh can outlast both the user
 * and this object, it works on local copies and checks before it publishes.
 */
#include "presentation/providers/extension_snapshot_notifier.h"

#include "core/bootstrap/with_timeout.h"
#include "core/extension/ext_api_client.h"
#include "core/extension/ext_api_exception.h"
#include "core/extension/extension_bridge.h"
#include "core/extension/extension_cache_store.h"
#include "core/extension/extension_workspace_preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "presentation/state/current_user.h"

#include <QPointer>

namespace qm {

namespace {

const QString kLogTag = QStringLiteral("ExtSnapshot");
const QString kRevokedNotice = QStringLiteral("That workspace is no longer available. Switched to My Links.");

// The three requests run at once; the first failure (in this order) is the refresh's.
QCoro::Task<ExtensionSnapshot> fetchSnapshot(ExtApiClient* client, QString workspaceId) {
    auto links =
        client->getLinks(ExtensionSnapshotNotifier::kLinkLimit, QString(), false, QString(), workspaceId);
    auto categories = client->getCategories();
    auto tags = client->getTags(workspaceId);
    ExtensionSnapshot snapshot;
    // Awaited in a fixed order, so a failure of the categories surfaces only once the links have
    // arrived, and a failure of the links hides one of the tags.
    snapshot.links = (co_await std::move(links)).data;
    snapshot.categories = co_await std::move(categories);
    snapshot.tags = co_await std::move(tags);
    co_return snapshot;
}

// Has to be called from inside a catch block, since it logs the exception being handled at that
// moment.
void logFailure(const QString& message) {
    AppLogger::error(message, kLogTag, {std::current_exception(), {}, {}, {}});
}

} // namespace

ExtensionSnapshotNotifier::ExtensionSnapshotNotifier(ExtApiClient& client,
                                                     std::shared_ptr<ExtensionBridge> bridge,
                                                     CurrentUser& user, Clock& clock, QObject* parent)
    : QObject(parent), m_client(client), m_bridge(std::move(bridge)), m_user(user), m_clock(clock) {
    // A missing bridge is replaced, so the rest of the class can dereference m_bridge without a
    // check.
    if (!m_bridge)
        m_bridge = std::make_shared<ExtensionBridge>();
    // Construction itself loads nothing; m_state has no value until build() or refresh() runs.
    connect(&user, &CurrentUser::changed, this, [this] { build(); });
}

ExtensionSnapshotNotifier::~ExtensionSnapshotNotifier() = default;

QString ExtensionSnapshotNotifier::currentUserId() const {
    return m_user.id().value_or(QString());
}

void ExtensionSnapshotNotifier::build() {
    const QString userId = currentUserId();
    // Purging comes before the read, so that a snapshot left by another user is dealt with before
    // the cache is shown.
    if (!userId.isEmpty())
        ExtensionCacheStore::purgeIfStaleUser(*m_bridge, userId);
    ExtensionSnapshotState cached;
    cached.snapshot = ExtensionCacheStore::readSnapshot(*m_bridge, userId);
    cached.isRefreshing = true;
    cached.isFromCache = cached.snapshot.hasData();
    // Shown before the refresh starts, so that a failing refresh keeps the cached links on screen.
    setState(std::move(cached));
    // The task is not awaited: a QCoro task starts at once and goes on after its handle is
    // dropped, which is why refresh() guards against this object's end.
    refresh();
}

QCoro::Task<void> ExtensionSnapshotNotifier::refresh(bool allowWorkspaceRevokedRetry) {
    QPointer<ExtensionSnapshotNotifier> self(this);
    // Taken before the refreshing state is set; the failure branches build their state from it, so
    // the links already shown survive.
    const ExtensionSnapshotState base = m_state.value_or(ExtensionSnapshotState{});
    setState(base.copyWith(std::nullopt, std::nullopt, std::nullopt, true));
    ExtApiClient* client = &m_client;
    // These locals are used after the suspension, when reading members through a deleted object
    // would be invalid; the shared pointer also keeps the bridge alive.
    const std::shared_ptr<ExtensionBridge> bridge = m_bridge;
    Clock& clock = m_clock;
    const QString userId = currentUserId();
    const bool hasData = base.snapshot.hasData();
    // Tests the pointer first, so currentUserId() is not called on a deleted object. If A's
    // refresh ends after B has signed in, it is false and A's result is not shown to B.
    auto stillForUser = [&] { return self && currentUserId() == userId; };
    bool retryAfterRevoke = false;
    try {
        std::optional<QString> workspaceId;
        if (!userId.isEmpty()) {
            ExtensionCacheStore::purgeIfStaleUser(*bridge, userId);
            // Without a stored selection the user id is used, which is also the id of the personal
            // workspace.
            const QString selected = bridge->selectedWorkspace(userId).value_or(userId);
            workspaceId = ExtensionWorkspacePreferences::apiWorkspaceId(selected, userId);
        }
        QCoro::Task<ExtensionSnapshot> fetch = fetchSnapshot(client, workspaceId.value_or(QString()));
        const QString timeoutText = QStringLiteral("Extension snapshot refresh timed out");
        // One limit covers the three requests together, not each of them.
        ExtensionSnapshot snapshot =
            co_await withTimeout(clock, kRefreshTimeout, std::move(fetch), timeoutText);
        snapshot.refreshedAt = clock.now().toUTC();
        if (!userId.isEmpty()) {
            snapshot.userId = userId;
            // Stored before the user check on purpose of order: the snapshot is filed under the
            // user it was fetched for, so it is kept even when it may no longer be shown.
            ExtensionCacheStore::writeSnapshot(*bridge, snapshot, userId);
        }
        if (!stillForUser())
            co_return;
        // Starts from an empty state instead of base, so an earlier message or cache mark does not
        // carry over.
        ExtensionSnapshotState fresh;
        fresh.snapshot = std::move(snapshot);
        setState(std::move(fresh));
    } catch (const StepTimeout&) {
        logFailure(QStringLiteral("Extension snapshot refresh timed out"));
        if (stillForUser())
            setState(base.copyWith(hasData ? QStringLiteral("Backend timeout. Showing cached links.")
                                           : QStringLiteral("Backend timeout. Please retry."),
                                   std::nullopt, hasData, false, hasData));
    } catch (const ExtApiWorkspaceAccessRevokedException&) {
        logFailure(QStringLiteral("Extension snapshot refresh: workspace access revoked"));
        if (userId.isEmpty())
            ExtensionCacheStore::clearSnapshot(*bridge);
        else
            ExtensionWorkspaceRevoked::resetToPersonal(*bridge, userId);
        if (!stillForUser())
            co_return;
        // The retry passes false, so a second revocation ends here with the notice and no links
        // instead of looping.
        if (!allowWorkspaceRevokedRetry) {
            setState(ExtensionSnapshotState{}.copyWith(kRevokedNotice));
            co_return;
        }
        // Only noted here, because C++ does not allow co_await inside a catch handler; the retry
        // runs after the try block.
        retryAfterRevoke = true;
    } catch (const ExtApiNetworkException&) {
        logFailure(QStringLiteral("Extension snapshot refresh failed due to network error"));
        if (stillForUser())
            setState(base.copyWith(hasData ? QStringLiteral("Showing cached links while offline.")
                                           : QStringLiteral("Offline. Connect to refresh your vault."),
                                   std::nullopt, true, false, hasData));
    } catch (const ExtApiUnauthorizedException&) {
        logFailure(QStringLiteral("Extension snapshot refresh failed due to expired auth"));
        if (stillForUser())
            setState(base.copyWith(QStringLiteral("Authentication required."), std::nullopt, false, false,
                                   hasData));
    } catch (const ExtApiException& error) {
        // Must stay behind the specific handlers, as the first matching one is taken; here the
        // error's own message is shown.
        logFailure(QStringLiteral("Extension snapshot refresh failed"));
        if (stillForUser())
            setState(base.copyWith(error.message(), std::nullopt, false, false, hasData));
    }
    if (!retryAfterRevoke)
        co_return;
    co_await refresh(false);
    // The retry has published its own state by now, so the notice is added to whatever it left,
    // provided the same user is still current.
    if (stillForUser() && m_state)
        setState(m_state->copyWith(kRevokedNotice));
}

void ExtensionSnapshotNotifier::setState(ExtensionSnapshotState state) {
    m_state = std::move(state);
    Q_EMIT changed();
}

} // namespace qm
