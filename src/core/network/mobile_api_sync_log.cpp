/*
 * Builds one sync log record as JSON text, key by key, and posts it through the client.
 */
#include "core/network/mobile_api_sync_log.h"

#include "core/network/mobile_api_client.h"

#include "core/utils/ordered_json_object.h"
#include "core/utils/ordered_json_writer.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

QCoro::Task<void> postSyncLog(MobileApiClient& client, QString deviceId,
                              std::optional<OrderedJsonObject> eventData, QString eventType, bool isDebug,
                              QString severity, QString userId) {
    // Written in order; the event data keeps its own key order.
    OrderedJsonWriter writer;
    writer.beginObject();
    writer.key(u"user_id");
    writer.value(userId);
    writer.key(u"device_id");
    writer.value(deviceId);
    writer.key(u"sync_id");
    writer.value(QJsonValue(QJsonValue::Null));
    writer.key(u"event_type");
    writer.value(eventType);
    writer.key(u"event_data");
    // The key is already written, so each branch has to write exactly one value for the JSON to
    // stay well formed.
    if (eventData)
        eventData->writeTo(writer);
    else
        writer.value(QJsonValue(QJsonValue::Null));
    writer.key(u"severity");
    writer.value(severity);
    writer.key(u"is_debug");
    writer.value(isDebug);
    writer.endObject();

    HttpRequest request("POST", u"/sync/log"_s);
    // The finished text is sent as it is, since a QJsonObject would sort the keys.
    request.setBody(writer.take());
    // The client is held by reference across this wait, so it must outlive the task.
    co_await client.execute(std::move(request));
}

} // namespace qm
