/*
 * Judges a pulled row by the JSON type of its key fields and gives the first failing field as a
 * short reason; no value is converted, so a numeric id is refused, not turned into text.
 */
#include "data/sync/remote_row_checks.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

bool isText(const QJsonValue& value) {
    return value.isString() && !value.toString().isEmpty();
}

bool isTextOrNothing(const QJsonValue& value) {
    return value.isString() || value.isNull() || value.isUndefined();
}

} // namespace

std::optional<QString> unusableLinkRow(const OrderedJsonObject& row) {
    if (!isText(row.value(u"id")))
        return u"\"id\" is not a text"_s;
    if (!isTextOrNothing(row.value(u"ai_processing_state")))
        return u"\"ai_processing_state\" is not a text"_s;
    return std::nullopt;
}

std::optional<QString> unusableTagRow(const OrderedJsonObject& row) {
    if (!isText(row.value(u"id")))
        return u"\"id\" is not a text"_s;
    if (!isText(row.value(u"name")))
        return u"\"name\" is not a text"_s;
    return std::nullopt;
}

QString rowIdForLog(const OrderedJsonObject& row) {
    const QJsonValue id = row.value(u"id");
    if (id.isString())
        return id.toString();
    if (id.isUndefined())
        return u"(none)"_s;
    // QJsonDocument takes an array or object at its top level, so the value is wrapped in an array
    // and the brackets are cut off again: 42 is written as [42], then 42], then 42.
    return QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace qm
