/*
 * Reads the conflicts under data and fails as a whole if one is malformed.
 */
#include "core/models/mobile_sync_conflicts_page.h"

#include "core/models/wire_json.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr const char* kContext = "MobileSyncConflictsPage";
}

MobileSyncConflictsPage MobileSyncConflictsPage::fromJson(const QJsonObject& json) {
    QList<MobileSyncConflict> data = wire::readRecords<MobileSyncConflict>(json, "data"_L1, kContext);
    // Called for its check alone: a malformed meta throws, and the returned object is not needed.
    wire::pageMeta(json, false, kContext);
    return MobileSyncConflictsPage(std::move(data));
}

} // namespace qm
