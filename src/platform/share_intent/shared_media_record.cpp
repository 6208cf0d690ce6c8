/*
 * Converts between the host's JSON text and typed share records, and cuts long record lists into
 * bounded batches. decode() checks the outer array, then builds records one by one, using the
 * helpers above it for the type and the optional texts. inBatches() is a separate step that takes
 * the decoded list and moves its records into batches by count and estimated size. No state is
 * kept between calls.
 */
#include "platform/share_intent/shared_media_record.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

namespace {

const QString kLogTag = QStringLiteral("ShareIntentService");

// The match is exact and case-sensitive: "Image" gives no type, which decode() turns into a failed
// delivery.
std::optional<SharedMediaRecord::Type> typeFromText(const QString& text) {
    using Type = SharedMediaRecord::Type;
    static const QList<QPair<QString, Type>> kTypes = {
        {QStringLiteral("image"), Type::image}, {QStringLiteral("video"), Type::video},
        {QStringLiteral("text"), Type::text},   {QStringLiteral("file"), Type::file},
        {QStringLiteral("url"), Type::url},
    };
    for (const auto& [name, type] : kTypes) {
        if (name == text)
            return type;
    }
    return std::nullopt;
}

// A missing, null or non-text value becomes absent instead of failing the delivery; an empty text
// stays present.
std::optional<QString> optionalText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

} // namespace

QString toString(SharedMediaRecord::Type type) {
    switch (type) {
    case SharedMediaRecord::Type::image:
        return QStringLiteral("image");
    case SharedMediaRecord::Type::video:
        return QStringLiteral("video");
    case SharedMediaRecord::Type::text:
        return QStringLiteral("text");
    case SharedMediaRecord::Type::file:
        return QStringLiteral("file");
    case SharedMediaRecord::Type::url:
        return QStringLiteral("url");
    }
    // Reached only for a value outside the enumeration, as the cases above cover its names.
    return {};
}

QList<SharedMediaRecord> SharedMediaJson::decode(const std::optional<QString>& json) {
    if (!json || json->isEmpty())
        return {};
    const QByteArray bytes = json->toUtf8();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        throw ValidationException(QStringLiteral("Shared media is not a JSON array"));
    const QJsonArray array = document.array();
    QList<SharedMediaRecord> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isObject()) {
            // The number logged is the position in the incoming array, which runs ahead of the
            // position in `records` once something was dropped.
            AppLogger::log(QStringLiteral("Dropping shared record ") + QString::number(i) +
                               QStringLiteral(": not a JSON object"),
                           kLogTag);
            continue;
        }
        const QJsonObject object = element.toObject();
        const QJsonValue path = object.value(QLatin1String("path"));
        // Throwing here also discards the records already decoded from this delivery.
        if (!path.isString())
            throw ValidationException(QStringLiteral("Shared record without a text \"path\""));
        const auto type = typeFromText(object.value(QLatin1String("type")).toString());
        if (!type)
            throw ValidationException(QStringLiteral("Shared record with an unknown \"type\""));
        SharedMediaRecord record;
        record.path = path.toString();
        record.type = *type;
        record.mimeType = optionalText(object, "mimeType");
        record.message = optionalText(object, "message");
        record.thumbnail = optionalText(object, "thumbnail");
        const QJsonValue duration = object.value(QLatin1String("duration"));
        // Only a JSON number counts; a text such as "12" leaves the duration absent.
        if (duration.isDouble())
            record.duration = duration.toInteger();
        records.append(std::move(record));
    }
    return records;
}

namespace {

// Estimates the record's JSON size without serialising it: path "abc" with message "hi" counts 3 +
// 64 + 2 + 16 = 85. The texts are converted to UTF-8 because the limit is in bytes, and "é" is one
// QString unit but two bytes.
qsizetype textBytes(const SharedMediaRecord& record) {
    qsizetype bytes = record.path.toUtf8().size() + 64; // the keys, the type and the punctuation
    for (const std::optional<QString>* text : {&record.mimeType, &record.message, &record.thumbnail}) {
        if (*text)
            bytes += (*text)->toUtf8().size() + 16;
    }
    return bytes;
}

} // namespace

QList<QList<SharedMediaRecord>> SharedMediaJson::inBatches(QList<SharedMediaRecord> records) {
    QList<QList<SharedMediaRecord>> batches;
    QList<SharedMediaRecord> current;
    qsizetype currentBytes = 0;
    for (SharedMediaRecord& record : records) {
        // Measured before the record is moved into the batch, after which its texts can no longer
        // be relied on.
        const qsizetype bytes = textBytes(record);
        // The batch is closed before the record that would overflow it: 600000 bytes followed by
        // 500000 exceed 1048576, so the second starts a new one. The emptiness test keeps an
        // oversized first record from producing an empty batch.
        if (!current.isEmpty() && (current.size() == kMaxRecords || currentBytes + bytes > kMaxJsonBytes)) {
            batches.append(std::exchange(current, {}));
            currentBytes = 0;
        }
        current.append(std::move(record));
        currentBytes += bytes;
    }
    if (!current.isEmpty())
        batches.append(std::move(current));
    return batches;
}

} // namespace qm
