#pragma once

#include "core/utils/ordered_json_object.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace qm {

class MobileApiClient;

// POST "/sync/log" through the client's usual request chain, with the keys user_id, device_id, sync_id
// (always null), event_type, event_data (null when absent), severity and is_debug in this order. The answer
// is not read; a failure throws the API error.
QCoro::Task<void> postSyncLog(MobileApiClient& client, QString deviceId,
                              std::optional<OrderedJsonObject> eventData, QString eventType, bool isDebug,
                              QString severity, QString userId);

} // namespace qm
