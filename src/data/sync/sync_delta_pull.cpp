/*
 * Asks the server for a workspace's changes in one request and turns a failure into an empty
 * optional, which sends the caller to its per-entity pull. A process-wide flag, checked first and
 * set by a 404, spares later calls the request. Other failures leave the flag alone, so the next
 * call tries again.
 */
#include "data/sync/sync_delta_pull.h"

#include "core/errors/error_text.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_sync_delta_models.h"
#include "core/utils/app_logger.h"

namespace qm {

namespace {

const QString kTag = QStringLiteral("DiffSync");

// Plain process-wide flag: only the sync run on the UI thread reads or sets it.
bool g_deltaUnavailable = false;

} // namespace

bool SyncDeltaPull::deltaUnavailable() {
    return g_deltaUnavailable;
}

void SyncDeltaPull::resetForTesting() {
    g_deltaUnavailable = false;
}

QCoro::Task<std::optional<MobileSyncDeltaPage>>
SyncDeltaPull::tryFetch(MobileApiClient& client, QDateTime since, QString workspaceId) {
    if (g_deltaUnavailable)
        co_return std::nullopt;
    // The delta must name the workspace, and a stand-in names none on the server.
    if (client.isPersonalWorkspaceStandIn(workspaceId)) {
        AppLogger::log(QStringLiteral("Personal workspace id not known yet; per-entity differential pull"),
                       kTag);
        co_return std::nullopt;
    }
    try {
        MobileSyncDeltaPage page = co_await client.getSyncDelta(since, workspaceId);
        // One shortened list is enough to drop the whole page, since its missing rows could not be
        // told from rows that never changed.
        if (page.truncated().any()) {
            AppLogger::log(
                QStringLiteral("Sync delta truncated; falling back to per-entity differential pull"), kTag);
            co_return std::nullopt;
        }
        co_return std::optional<MobileSyncDeltaPage>(std::move(page));
    } catch (const QuillmereApiException& e) {
        // The flag covers all workspaces, not just this one. A 500, say, skips this branch and is
        // only logged.
        if (e.statusCode() == 404) {
            g_deltaUnavailable = true;
            AppLogger::log(
                QStringLiteral("Sync delta endpoint unavailable (404); disabling for this session"), kTag);
            co_return std::nullopt;
        }
        AppLogger::log(QStringLiteral("Sync delta pull failed (") + e.toString() +
                           QStringLiteral("); falling back to per-entity path"),
                       kTag);
    } catch (...) {
        AppLogger::log(QStringLiteral("Sync delta pull failed (") + errorText(std::current_exception()) +
                           QStringLiteral("); falling back to per-entity path"),
                       kTag);
    }
    // Reached only after a caught failure other than a 404; the paths through the try return by
    // themselves.
    co_return std::nullopt;
}

} // namespace qm
