/*
 * Keeps a JSON object's members in a list, whose order is that of insertion. Lookups, changes and
 * removals find their entry through indexOf, and insert appends only when that finds nothing, so a
 * key has at most one entry. JSON text is produced through OrderedJsonWriter in list order.
 */
#include "core/utils/ordered_json_object.h"

#include "core/utils/ordered_json_writer.h"

#include <QJsonObject>

namespace qm {

OrderedJsonObject::OrderedJsonObject(const QJsonObject& object) {
    m_entries.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it)
        m_entries.push_back({it.key(), it.value()});
}

qsizetype OrderedJsonObject::indexOf(QStringView key) const {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key == key)
            return i;
    }
    return -1;
}

void OrderedJsonObject::insert(const QString& key, const QJsonValue& value) {
    const qsizetype at = indexOf(key);
    if (at >= 0)
        m_entries[at].value = value;
    else
        m_entries.push_back({key, value});
}

QJsonValue OrderedJsonObject::value(QStringView key) const {
    const qsizetype at = indexOf(key);
    // A key stored with null gives Null, not Undefined, so callers can tell it from a missing key.
    return at >= 0 ? m_entries[at].value : QJsonValue(QJsonValue::Undefined);
}

bool OrderedJsonObject::remove(QStringView key) {
    const qsizetype at = indexOf(key);
    if (at < 0)
        return false;
    // The other entries keep their order; inserting the key again puts it at the end.
    m_entries.removeAt(at);
    return true;
}

QList<QString> OrderedJsonObject::keys() const {
    QList<QString> keys;
    keys.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        keys.push_back(entry.key);
    return keys;
}

QJsonObject OrderedJsonObject::toJsonObject() const {
    QJsonObject object;
    for (const Entry& entry : m_entries)
        object.insert(entry.key, entry.value);
    return object;
}

void OrderedJsonObject::writeTo(OrderedJsonWriter& writer) const {
    writer.beginObject();
    for (const Entry& entry : m_entries) {
        writer.key(entry.key);
        // An object nested in the value is a QJsonObject, so its own members come out sorted.
        writer.value(entry.value);
    }
    writer.endObject();
}

QByteArray OrderedJsonObject::toJson() const {
    OrderedJsonWriter writer;
    writeTo(writer);
    return writer.take();
}

} // namespace qm
