#include "core/extension/extension_snapshot.h"

#include "core/errors/malformed_data_exception.h"
#include "core/utils/json_coerce.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qm {

namespace {

template <typename Model> QList<Model> readList(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isArray())
        throw MalformedDataException(QStringLiteral("extension snapshot: \"") + QLatin1String(key) +
                                     QStringLiteral("\" is not a list"));
    QList<Model> models;
    for (const QJsonValue& item : value.toArray()) {
        if (item.isObject())
            models.append(Model::fromJson(item.toObject()));
    }
    return models;
}

template <typename Model> QJsonArray writeList(const QList<Model>& models) {
    QJsonArray array;
    for (const Model& model : models)
        array.append(model.toJson());
    return array;
}

} // namespace

ExtensionSnapshot ExtensionSnapshot::fromJson(const QJsonObject& json) {
    ExtensionSnapshot snapshot;
    snapshot.links = readList<ExtLinkModel>(json, "links");
    snapshot.categories = readList<ExtCategoryModel>(json, "categories");
    snapshot.tags = readList<ExtTagModel>(json, "tags");
    const QJsonValue refreshedAt = json.value(QLatin1String("refreshed_at"));
    if (refreshedAt.isString())
        snapshot.refreshedAt = parseIsoDateTimeUtc(refreshedAt.toString());
    const QJsonValue userId = json.value(QLatin1String("user_id"));
    if (userId.isString() && !userId.toString().isEmpty())
        snapshot.userId = userId.toString();
    return snapshot;
}

QJsonObject ExtensionSnapshot::toJson() const {
    QJsonObject json{
        {"links", writeList(links)},
        {"categories", writeList(categories)},
        {"tags", writeList(tags)},
        {"refreshed_at", refreshedAt ? QJsonValue(refreshedAt->toUTC().toString(Qt::ISODateWithMs))
                                     : QJsonValue(QJsonValue::Null)},
    };
    if (userId && !userId->isEmpty())
        json.insert(QStringLiteral("user_id"), *userId);
    return json;
}

} // namespace qm
