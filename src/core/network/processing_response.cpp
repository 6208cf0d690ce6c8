/*
 * Converts the processing answer between JSON and ProcessingResponse and checks types on the way
 * in. Reading goes through small helpers that treat a missing key and a JSON null alike and throw
 * on a wrong type, so one bad value rejects the whole answer. Writing leaves unset fields out,
 * which reading then turns back into unset fields.
 */
#include "core/network/processing_response.h"

#include "core/errors/malformed_data_exception.h"

#include <QJsonArray>

namespace qm {

namespace {
// Being noreturn, it lets the helpers use a value right after their check without a return of
// their own.
[[noreturn]] void typeError(const QString& what) {
    throw MalformedDataException(QStringLiteral("Processing answer: ") + what);
}

// Unset for a missing key or null, the text for a string, an exception for anything else: a number
// 5 is not turned into "5".
std::optional<QString> optionalString(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        typeError(QStringLiteral("\"%1\" is not a string").arg(key));
    return value.toString();
}

// A null counts as missing here, since optionalString has already merged the two. An empty string
// is accepted.
QString requiredString(const QJsonObject& json, const QString& key) {
    std::optional<QString> value = optionalString(json, key);
    if (!value)
        typeError(QStringLiteral("\"%1\" is missing").arg(key));
    return *value;
}

// Same rule as optionalString. An empty array gives a set, empty value, which callers can tell
// from an absent one.
std::optional<QJsonArray> optionalArray(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray())
        typeError(QStringLiteral("\"%1\" is not an array").arg(key));
    return value.toArray();
}

void insertIfSet(QJsonObject& json, const QString& key, const std::optional<QString>& value) {
    if (value)
        json.insert(key, *value);
}
} // namespace

ProcessingResponse ProcessingResponse::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        typeError(QStringLiteral("not a JSON object"));
    const QJsonObject json = value.toObject();
    ProcessingResponse r;
    r.linkId = requiredString(json, QStringLiteral("link_id"));
    r.transactionId = requiredString(json, QStringLiteral("transaction_id"));
    r.suggestedTitle = optionalString(json, QStringLiteral("suggested_title"));
    r.contentDescription = optionalString(json, QStringLiteral("content_description"));
    r.contentSummary = optionalString(json, QStringLiteral("content_summary"));
    r.contentFormat = optionalString(json, QStringLiteral("content_format"));
    r.contentAccess = optionalString(json, QStringLiteral("content_access"));
    r.suggestedCategoryName = optionalString(json, QStringLiteral("suggested_category_name"));
    // "suggested_tag_names": [] gives a set but empty list, while a missing key leaves the field
    // unset; toJson keeps that difference.
    if (const auto tags = optionalArray(json, QStringLiteral("suggested_tag_names"))) {
        QStringList names;
        for (const QJsonValue& tag : *tags) {
            // One tag that is not a string, a null included, fails the whole answer instead of
            // being skipped.
            if (!tag.isString())
                typeError(QStringLiteral("a tag name is not a string"));
            names.append(tag.toString());
        }
        r.suggestedTagNames = names;
    }
    if (const auto urls = optionalArray(json, QStringLiteral("extracted_urls"))) {
        QList<ExtractedUrlEntity> entries;
        for (const QJsonValue& entry : *urls) {
            if (!entry.isObject())
                typeError(QStringLiteral("an extracted URL is not an object"));
            const QJsonObject object = entry.toObject();
            ExtractedUrlEntity::Fields fields;
            // An entry without an address is kept with an empty one, and an entry without a type
            // counts as "url"; a wrong JSON type still throws.
            fields.url = optionalString(object, QStringLiteral("url")).value_or(QString());
            fields.description = optionalString(object, QStringLiteral("description"));
            fields.type = optionalString(object, QStringLiteral("type")).value_or(QStringLiteral("url"));
            entries.append(ExtractedUrlEntity(std::move(fields)));
        }
        r.extractedUrls = entries;
    }
    r.aiModelUsed = optionalString(json, QStringLiteral("ai_model_used"));
    // An answer that names no state counts as failed, so isSuccess() is false for it. A state this
    // code does not know is kept as sent and is no success either.
    r.state = optionalString(json, QStringLiteral("state")).value_or(QStringLiteral("failed"));
    r.stateMessage = optionalString(json, QStringLiteral("state_message"));
    r.resolvedUrl = optionalString(json, QStringLiteral("resolved_url"));
    r.contentLanguage = optionalString(json, QStringLiteral("content_language"));
    r.categoryId = optionalString(json, QStringLiteral("category_id"));
    return r;
}

// The two ids and the state are written in every case, so the result has the keys fromJson
// requires. QJsonObject sorts its keys, so the order of the insertions does not matter here.
QJsonObject ProcessingResponse::toJson() const {
    QJsonObject json{{QStringLiteral("link_id"), linkId}, {QStringLiteral("transaction_id"), transactionId}};
    insertIfSet(json, QStringLiteral("suggested_title"), suggestedTitle);
    insertIfSet(json, QStringLiteral("content_description"), contentDescription);
    insertIfSet(json, QStringLiteral("content_summary"), contentSummary);
    insertIfSet(json, QStringLiteral("content_format"), contentFormat);
    insertIfSet(json, QStringLiteral("content_access"), contentAccess);
    insertIfSet(json, QStringLiteral("suggested_category_name"), suggestedCategoryName);
    if (suggestedTagNames)
        json.insert(QStringLiteral("suggested_tag_names"), QJsonArray::fromStringList(*suggestedTagNames));
    if (extractedUrls) {
        QJsonArray urls;
        for (const ExtractedUrlEntity& entry : *extractedUrls) {
            // Unlike the top-level fields, an unset description is written as an explicit null;
            // fromJson reads that back as unset.
            urls.append(QJsonObject{{QStringLiteral("url"), entry.url()},
                                    {QStringLiteral("type"), entry.type()},
                                    {QStringLiteral("description"),
                                     entry.description() ? QJsonValue(*entry.description()) : QJsonValue()}});
        }
        json.insert(QStringLiteral("extracted_urls"), urls);
    }
    insertIfSet(json, QStringLiteral("ai_model_used"), aiModelUsed);
    json.insert(QStringLiteral("state"), state);
    insertIfSet(json, QStringLiteral("state_message"), stateMessage);
    insertIfSet(json, QStringLiteral("resolved_url"), resolvedUrl);
    insertIfSet(json, QStringLiteral("content_language"), contentLanguage);
    insertIfSet(json, QStringLiteral("category_id"), categoryId);
    return json;
}

QString ProcessingResponse::toString() const {
    // The single arg call keeps a "%2" inside the link id from being replaced by the state.
    return QStringLiteral("ProcessingResponse(linkId: %1, state: %2)").arg(linkId, state);
}

} // namespace qm
