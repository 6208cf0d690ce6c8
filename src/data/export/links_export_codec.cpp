/*
 * Converts export documents to and from the JSON of the export file. One template, writeDocument,
 * lists the members for both outputs and drives a sink: TextSink produces the file's text,
 * ObjectSink a QJsonObject. Reading is a chain from decodeJsonString through decodeJson, which
 * checks size and syntax, to decode, which checks the members and builds the document. Problems
 * are thrown through fail, so a caller gets a complete document or none. Array elements that are
 * not objects and links with unwritable dates are passed over instead of refused.
 */
#include "data/export/links_export_codec.h"

#include "core/utils/json_coerce.h"
#include "core/utils/ordered_json_writer.h"
#include "data/export/links_export_codec_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace qm {

namespace {

using namespace Qt::Literals::StringLiterals;

// Being noreturn, it lets the code after a failed check use the checked value without an else
// branch.
[[noreturn]] void fail(const QString& message) {
    throw LinksExportCodecException(message);
}

// Whether the time has an ISO text: a UTC year of 0-9999 (Qt counts no year 0: the ISO year 0 is its -1).
bool isWritable(const QDateTime& time) {
    const int year = time.toUTC().date().year();
    return time.isValid() && (year == -1 || (year >= 1 && year <= 9999));
}

// Gives UTC text with milliseconds, such as 2024-05-01T10:00:00.000Z. Throws for a date without
// such a text, which ends the whole encoding.
QString timeText(const QDateTime& time) {
    // An empty date would make the whole file unreadable at the next import.
    if (!isWritable(time))
        fail(u"Date outside the years 0-9999: "_s + time.toUTC().toString());
    const QDateTime utc = time.toUTC();
    if (utc.date().year() != -1)
        return utc.toString(Qt::ISODateWithMs);
    // Qt writes no year 0; 2000 is a leap year like it, so every day of that year has its twin.
    const QDateTime twin(QDate(2000, utc.date().month(), utc.date().day()), utc.time(), Qt::UTC);
    // The first four characters are the twin's year: 29 February of year 0 at noon is formatted as
    // 2000-02-29T12:00:00.000Z and becomes 0000-02-29T12:00:00.000Z.
    return twin.toString(Qt::ISODateWithMs).replace(0, 4, u"0000"_s);
}

// The document's members in the file's order; `linkObject` and `workspaceObject` write one element each.
template <typename Sink> void writeDocument(const LinksExportDocument& document, Sink& sink) {
    // The order of these calls is the key order of the file. A sink needs field, beginArray,
    // endArray, beginElement and endElement; the outer object is left to the caller.
    sink.field(u"schema_version"_s, document.schemaVersion());
    sink.field(u"exported_at"_s, timeText(document.exportedAt()));
    // An absent name is written as null, so the key is there in every file; optionalText reads the
    // null back as absent.
    sink.field(u"username"_s, document.username() ? QJsonValue(*document.username()) : QJsonValue());
    sink.field(u"user_id"_s, document.userId() ? QJsonValue(*document.userId()) : QJsonValue());
    sink.field(u"app_type"_s, nameOf(document.appType()));
    sink.field(u"app_version"_s, document.applicationVersion());
    sink.beginArray(u"workspaces"_s);
    for (const LinksExportWorkspaceRef& ref : document.workspaces()) {
        sink.beginElement();
        sink.field(u"id"_s, ref.id());
        sink.field(u"name"_s, ref.name());
        sink.endElement();
    }
    sink.endArray();
    sink.beginArray(u"links"_s);
    for (const LinksExportLinkRecord& link : document.links()) {
        sink.beginElement();
        sink.field(u"url"_s, link.url());
        sink.field(u"title"_s, link.title());
        sink.field(u"is_private"_s, link.isPrivate());
        sink.field(u"is_favorite"_s, link.isFavorite());
        sink.field(u"created_at"_s, timeText(link.createdAt()));
        sink.field(u"updated_at"_s, timeText(link.updatedAt()));
        // Here an absent value drops the key instead of writing null. The check for empty text is
        // needed too, since optionalText lets an empty string through into a decoded record.
        if (link.contentHash() && !link.contentHash()->isEmpty())
            sink.field(u"content_hash"_s, *link.contentHash());
        if (link.workspaceId() && !link.workspaceId()->isEmpty())
            sink.field(u"workspace_id"_s, *link.workspaceId());
        sink.endElement();
    }
    sink.endArray();
}

// Writes straight into ordered JSON text.
struct TextSink {
    // Text is produced as the calls arrive, so encodeJson must open the root object before
    // writeDocument runs and close it afterwards.
    OrderedJsonWriter writer;
    void field(const QString& key, const QJsonValue& value) {
        writer.key(key);
        writer.value(value);
    }
    void beginArray(const QString& key) {
        writer.key(key);
        writer.beginArray();
    }
    void endArray() { writer.endArray(); }
    void beginElement() { writer.beginObject(); }
    void endElement() { writer.endObject(); }
};

// Builds a QJsonObject of the same members.
struct ObjectSink {
    QJsonObject root;
    // The array being filled and, below, the key it will get. There is room for one at a time, so
    // arrays cannot be nested.
    QJsonArray array;
    QString arrayKey;
    QJsonObject element;
    // Steers field: true between beginElement and endElement. Without it a link's url would land
    // in the root object.
    bool inElement = false;
    void field(const QString& key, const QJsonValue& value) {
        if (inElement)
            element.insert(key, value);
        else
            root.insert(key, value);
    }
    void beginArray(const QString& key) {
        arrayKey = key;
        array = QJsonArray();
    }
    // Inserted only now because QJsonObject stores a copy of the value; elements appended after an
    // earlier insert would be missing from the root.
    void endArray() { root.insert(arrayKey, array); }
    void beginElement() {
        element = QJsonObject();
        inElement = true;
    }
    void endElement() {
        // The element is likewise copied in once its fields are complete, and beginElement starts
        // the next one empty, so a content_hash cannot carry over to a link without one.
        array.append(element);
        inElement = false;
    }
};

// The text form of any JSON value, as the workspace references take it.
QString textForm(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Below 2 to the power of 53 a double holds each whole number exactly, so 42.0 becomes
        // "42" without a fraction or exponent. The bound also keeps infinity and values too large
        // for qint64 away from the cast.
        if (std::trunc(number) == number && std::abs(number) < 9007199254740992.0)
            return QString::number(qint64(number));
        return doubleToJsonText(number);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// An optional text member: absent or null is nothing; any other non-text value refuses the document.
std::optional<QString> optionalText(const QJsonObject& object, const QString& key, const QString& message) {
    // A missing key gives Undefined, which is distinct from a JSON null; both count as absent. An
    // empty string is kept as a present, empty text.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        fail(message);
    return value.toString();
}

// Nothing is trimmed or converted: " " passes, while the number 1 does not.
bool isNonEmptyString(const QJsonValue& value) {
    return value.isString() && !value.toString().isEmpty();
}

// Throws at the first member that is missing or of the wrong kind, and that refuses the whole
// document, not just this link. The title must be there but may be empty.
LinksExportLinkRecord decodeLink(const QJsonObject& object) {
    const QJsonValue url = object.value("url"_L1);
    if (!isNonEmptyString(url))
        fail(u"Link missing url"_s);
    const QJsonValue title = object.value("title"_L1);
    if (!title.isString())
        fail(u"Link missing title"_s);
    const QJsonValue createdValue = object.value("created_at"_L1);
    const QJsonValue updatedValue = object.value("updated_at"_L1);
    // A missing key never reaches the parser. Any other value goes there as text, so a number such
    // as 20240501 is parsed as "20240501".
    const std::optional<QDateTime> created =
        createdValue.isUndefined() ? std::nullopt : parseIsoDateTimeUtc(textForm(createdValue));
    const std::optional<QDateTime> updated =
        updatedValue.isUndefined() ? std::nullopt : parseIsoDateTimeUtc(textForm(updatedValue));
    if (!created || !updated)
        fail(u"Link missing created_at/updated_at"_s);
    // The flags are true only for a JSON true; 1, "true" or a missing key all give false.
    return LinksExportLinkRecord(
        {.url = url.toString(),
         .title = title.toString(),
         .isPrivate = object.value("is_private"_L1).isBool() && object.value("is_private"_L1).toBool(),
         .isFavorite = object.value("is_favorite"_L1).isBool() && object.value("is_favorite"_L1).toBool(),
         .createdAt = *created,
         .updatedAt = *updated,
         .contentHash = optionalText(object, u"content_hash"_s, u"Invalid content_hash"_s),
         .workspaceId = optionalText(object, u"workspace_id"_s, u"Invalid workspace_id"_s)});
}

} // namespace

const QString& LinksExportCodec::sizeLimitMessage() {
    // Built once, on the first call, and then shared, so the file reader, the file writer and
    // decodeJson report the limit in the same words.
    static const QString message =
        QStringLiteral("Import payload exceeds size limit (%1 bytes)").arg(LinksExportCodec::kMaxBytes);
    return message;
}

QJsonObject LinksExportCodec::encode(const LinksExportDocument& document) {
    ObjectSink sink;
    writeDocument(document, sink);
    return sink.root;
}

// The size is not compared with kMaxBytes here; LinksExportFileIoNative::writeFile does that
// before it writes.
QByteArray LinksExportCodec::encodeJson(const LinksExportDocument& document) {
    TextSink sink;
    sink.writer.beginObject();
    writeDocument(document, sink);
    sink.writer.endObject();
    return sink.writer.take();
}

// Converting first makes the limit count bytes, not characters: an "é" counts as two.
LinksExportDocument LinksExportCodec::decodeJsonString(const QString& text) {
    return decodeJson(text.toUtf8());
}

LinksExportDocument LinksExportCodec::decodeJson(const QByteArray& utf8) {
    if (utf8.size() > kMaxBytes)
        fail(sizeLimitMessage());
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        fail(u"Invalid JSON at offset %1: %2"_s.arg(error.offset).arg(error.errorString()));
    // Needed because object() returns an empty object for an array root, which decode would then
    // report as a missing schema_version.
    if (!parsed.isObject())
        fail(u"Export root must be a JSON object"_s);
    return decode(parsed.object());
}

// The first failing check decides the message. Required members are tested before the optional
// ones and before any array element is read.
LinksExportDocument LinksExportCodec::decode(const QJsonObject& object) {
    const QJsonValue schema = object.value("schema_version"_L1);
    if (!isNonEmptyString(schema))
        fail(u"Missing schema_version"_s);
    // The dot matters: "1.0" and "1.7" pass, while "1", "10.0" and "2.0" are refused.
    if (!schema.toString().startsWith("1."_L1))
        fail(u"Unsupported schema_version: "_s + schema.toString());
    const QJsonValue appType = object.value("app_type"_L1);
    if (!appType.isString())
        fail(u"Missing app_type"_s);
    const QJsonValue appVersion = object.value("app_version"_L1);
    if (!isNonEmptyString(appVersion))
        fail(u"Missing app_version"_s);
    const QJsonValue exportedAtValue = object.value("exported_at"_L1);
    if (!exportedAtValue.isString())
        fail(u"Missing exported_at"_s);
    const std::optional<QDateTime> exportedAt = parseIsoDateTimeUtc(exportedAtValue.toString());
    if (!exportedAt)
        fail(u"Invalid exported_at"_s);
    const QJsonValue workspacesValue = object.value("workspaces"_L1);
    if (!workspacesValue.isArray())
        fail(u"Missing workspaces"_s);
    const QJsonValue linksValue = object.value("links"_L1);
    if (!linksValue.isArray())
        fail(u"Missing links"_s);

    const std::optional<QString> username = optionalText(object, u"username"_s, u"Invalid username"_s);
    const std::optional<QString> userId = optionalText(object, u"user_id"_s, u"Invalid user_id"_s);
    // Only the kind of app_type was checked above, so a file with an unknown name and no links
    // array reports the missing links first.
    const std::optional<LinksExportAppType> type = linksExportAppTypeFromName(appType.toString());
    if (!type)
        fail(u"Unsupported app_type"_s);

    QList<LinksExportWorkspaceRef> workspaces;
    for (const QJsonValue& element : workspacesValue.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject ref = element.toObject();
        // References are read leniently: an id of 7 becomes "7". One whose id is missing, null or
        // empty is dropped without being counted.
        LinksExportWorkspaceRef workspace(textForm(ref.value("id"_L1)), textForm(ref.value("name"_L1)));
        if (!workspace.id().isEmpty())
            workspaces.push_back(std::move(workspace));
    }
    QList<LinksExportLinkRecord> links;
    int skippedLinks = 0;
    // An element that is not an object is ignored and not counted, but an object without a url
    // makes decodeLink throw and ends the import.
    for (const QJsonValue& element : linksValue.toArray()) {
        if (!element.isObject())
            continue;
        LinksExportLinkRecord link = decodeLink(element.toObject());
        // A date that no export could write again is left out, counted, so that the file's other links
        // still come in and the next export stays readable.
        if (!isWritable(link.createdAt()) || !isWritable(link.updatedAt())) {
            // LinksImportGuestApplier starts its own skipped count from this number, so these
            // links appear in the import summary.
            ++skippedLinks;
            continue;
        }
        links.push_back(std::move(link));
    }
    // Keeps the version text found in the file, so a "1.7" document stays "1.7" when it is encoded
    // again.
    return LinksExportDocument({.schemaVersion = schema.toString(),
                                .exportedAt = *exportedAt,
                                .username = username,
                                .userId = userId,
                                .appType = *type,
                                .applicationVersion = appVersion.toString(),
                                .workspaces = std::move(workspaces),
                                .links = std::move(links),
                                .skippedLinks = skippedLinks});
}

} // namespace qm
