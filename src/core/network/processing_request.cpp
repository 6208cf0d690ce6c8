/*
 * Turns one processing call into the ordered JSON that is sent, and into a short text. The order
 * of the insertions is the order of the keys in the output, so moving a line changes the body.
 */
#include "core/network/processing_request.h"

#include "core/utils/ordered_json_object.h"

namespace qm {

namespace {
// Only an unset optional is left out; one that holds an empty string is still written as "".
void insertIfSet(OrderedJsonObject& json, const QString& key, const std::optional<QString>& value) {
    if (value)
        json.insert(key, *value);
}
} // namespace

OrderedJsonObject ProcessingRequest::toJson() const {
    OrderedJsonObject json;
    json.insert(QStringLiteral("link_id"), linkId);
    json.insert(QStringLiteral("transaction_id"), transactionId);
    json.insert(QStringLiteral("user_id"), userId);
    insertIfSet(json, QStringLiteral("url"), url);
    json.insert(QStringLiteral("title"), title);
    insertIfSet(json, QStringLiteral("description"), description);
    json.insert(QStringLiteral("source_type"), sourceType);
    json.insert(QStringLiteral("call_type"), callType);
    insertIfSet(json, QStringLiteral("raw_information"), rawInformation);
    insertIfSet(json, QStringLiteral("content_hash"), contentHash);
    if (forceReprocess)
        json.insert(QStringLiteral("force_reprocess"), true);
    if (titleLocked)
        json.insert(QStringLiteral("title_locked"), true);
    json.insert(QStringLiteral("app_language"), appLanguage);
    return json;
}

QByteArray ProcessingRequest::toJsonString() const {
    return toJson().toJson();
}

QString ProcessingRequest::toString() const {
    // Both values go in with one arg call, so a "%2" inside the link id is not taken for a
    // placeholder.
    return QStringLiteral("ProcessingRequest(linkId: %1, callType: %2)").arg(linkId, callType);
}

} // namespace qm
