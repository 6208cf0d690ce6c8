#include "core/extension/ext_link_model.h"

#include "core/errors/malformed_data_exception.h"
#include "core/utils/json_coerce.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qm {

namespace {

[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw MalformedDataException(QStringLiteral("extension answer: \"") + QLatin1String(key) + QStringLiteral("\" is not ") + QLatin1String(expected));
}

QString requiredText(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString())
        wrongType(key, "a text");
    return value.toString();
}

QString textOrEmpty(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isString())
        wrongType(key, "a text or null");
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        wrongType(key, "a text or null");
    return value.toString();
}

bool requiredBool(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isBool())
        wrongType(key, "a boolean");
    return value.toBool();
}

QDateTime parseTime(const QString& text, const char* key) {
    const std::optional<QDateTime> time = parseIsoDateTimeUtc(text);
    if (!time)
        wrongType(key, "an ISO-8601 time");
    return *time;
}

QStringList textList(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isArray())
        return {};
    QStringList texts;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return {};
        texts.append(item.toString());
    }
    return texts;
}

QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QString isoText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

ExtLinkModel ExtLinkModel::fromJson(const QJsonObject& json) {
    ExtLinkModel link;
    link.id = requiredText(json, "id");
    link.title = textOrEmpty(json, "title");
    link.url = textOrEmpty(json, "url");
    link.sourceType = requiredText(json, "source_type");
    link.isFavorite = requiredBool(json, "is_favorite");
    const QJsonValue isPrivate = json.value(QLatin1String("is_private"));
    if (!isPrivate.isNull() && !isPrivate.isUndefined() && !isPrivate.isBool())
        wrongType("is_private", "a boolean or null");
    link.isPrivate = isPrivate.toBool(false);
    link.aiProcessingState = requiredText(json, "ai_processing_state");
    link.tagIds = textList(json, "tag_ids");
    link.tagNames = textList(json, "tag_names");
    link.createdAt = parseTime(requiredText(json, "created_at"), "created_at");
    link.updatedAt = parseTime(requiredText(json, "updated_at"), "updated_at");
    link.description = optionalText(json, "description");
    link.contentSummary = optionalText(json, "content_summary");
    link.contentFormat = optionalText(json, "content_format");
    link.contentAccess = optionalText(json, "content_access");
    link.categoryName = optionalText(json, "category_name");
    link.categoryId = optionalText(json, "category_id");
    if (const auto processedAt = optionalText(json, "ai_processed_at"))
        link.aiProcessedAt = parseTime(*processedAt, "ai_processed_at");
    link.remoteMediaPath = optionalText(json, "remote_media_path");
    link.displayTitle = optionalText(json, "display_title");
    link.displaySummary = optionalText(json, "display_summary");
    return link;
}

QJsonObject ExtLinkModel::toJson() const {
    return QJsonObject{
        {"id", id},
        {"title", title},
        {"url", url},
        {"source_type", sourceType},
        {"is_favorite", isFavorite},
        {"is_private", isPrivate},
        {"ai_processing_state", aiProcessingState},
        {"tag_ids", QJsonArray::fromStringList(tagIds)},
        {"tag_names", QJsonArray::fromStringList(tagNames)},
        {"created_at", isoText(createdAt)},
        {"updated_at", isoText(updatedAt)},
        {"description", orNull(description)},
        {"content_summary", orNull(contentSummary)},
        {"content_format", orNull(contentFormat)},
        {"content_access", orNull(contentAccess)},
        {"category_name", orNull(categoryName)},
        {"category_id", orNull(categoryId)},
        {"ai_processed_at",
         aiProcessedAt ? QJsonValue(isoText(*aiProcessedAt)) : QJsonValue(QJsonValue::Null)},
        {"remote_media_path", orNull(remoteMediaPath)},
        {"display_title", orNull(displayTitle)},
        {"display_summary", orNull(displaySummary)},
    };
}

ExtTagModel ExtTagModel::fromJson(const QJsonObject& json) {
    ExtTagModel tag;
    tag.id = requiredText(json, "id");
    tag.name = requiredText(json, "name");
    const QJsonValue count = json.value(QLatin1String("link_count"));
    if (!count.isDouble() || count.toDouble() != double(count.toInteger()))
        wrongType("link_count", "an integer");
    tag.linkCount = count.toInteger();
    return tag;
}

QJsonObject ExtTagModel::toJson() const {
    return QJsonObject{{"id", id}, {"name", name}, {"link_count", linkCount}};
}

ExtCategoryModel ExtCategoryModel::fromJson(const QJsonObject& json) {
    ExtCategoryModel category;
    category.id = coerceString(json.value(QLatin1String("id")));
    category.name = coerceNonBlankString(json.value(QLatin1String("name")),
                                         coerceString(json.value(QLatin1String("canonical_key"))))
                        .value_or(QString());
    category.linkCount = coerceInt(json.value(QLatin1String("link_count")), 0);
    return category;
}

QJsonObject ExtCategoryModel::toJson() const {
    return QJsonObject{{"id", id}, {"name", name}, {"link_count", linkCount}};
}

} // namespace qm
