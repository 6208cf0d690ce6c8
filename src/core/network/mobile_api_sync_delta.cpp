// The MobileApiClient operations of the sync delta and of the conflicts the server keeps.
#include "core/network/mobile_api_client.h"

#include "core/models/mobile_sync_conflicts_page.h"
#include "core/models/wire_json.h"
#include "core/network/mobile_api_answer.h"
#include "core/network/mobile_sync_delta_models.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

QCoro::Task<MobileSyncDeltaPage> MobileApiClient::getSyncDelta(QDateTime updatedAfter, QString workspaceId) {
    HttpRequest request("GET", u"/sync/delta"_s);
    request.query.append({u"workspace_id"_s, workspaceId});
    // Turned into UTC first, so the same instant asks for the same delta whatever time zone the
    // caller's value is in.
    request.query.append({u"updated_after"_s, wire::timeText(updatedAfter.toUTC())});
    request.query.append({u"locale"_s, contentLocale()});
    co_return co_await mobile_answer::read<MobileSyncDeltaPage>(*this, std::move(request));
}

// Takes what a single answer brings: no limit or cursor is sent, and the filter asks for conflicts
// that are still pending.
QCoro::Task<MobileSyncConflictsPage> MobileApiClient::getUnresolvedConflicts() {
    HttpRequest request("GET", u"/sync/conflicts"_s);
    request.query.append({u"resolution"_s, u"pending"_s});
    co_return co_await mobile_answer::read<MobileSyncConflictsPage>(*this, std::move(request));
}

// Returns the conflict as the answer's "data" object describes it, not as the caller last knew it.
// The id is encoded as one path segment, so a slash inside it cannot change the address.
QCoro::Task<MobileSyncConflict> MobileApiClient::resolveConflict(QString conflictId, QString resolution) {
    HttpRequest request("PATCH", u"/sync/conflicts/"_s + HttpRequest::encodePathSegment(conflictId));
    // The resolution text goes out as given; no check of its value happens here.
    request.setJsonBody(QJsonObject{{u"resolution"_s, resolution}});
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = mobile_answer::requiredObject(response);
    co_return MobileSyncConflict::fromJson(
        wire::requiredObject(body, "data"_L1, "MobileApiClient.resolveConflict"));
}

} // namespace qm
