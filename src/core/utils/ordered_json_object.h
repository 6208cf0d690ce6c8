#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

class QByteArray;
class QJsonObject;

namespace qm {

class OrderedJsonWriter;

// A JSON object with text keys that keeps its keys in insertion order: the key-value maps that sync sends
// to the server and hands between its phases. Setting a key that is already there keeps its position.
// Lookups are linear; these maps hold a few dozen keys at most.
class OrderedJsonObject {
public:
    struct Entry {
        QString key;
        QJsonValue value;
        bool operator==(const Entry&) const = default;
    };

    OrderedJsonObject() = default;
    // The object's members in its own (sorted) key order.
    explicit OrderedJsonObject(const QJsonObject& object);

    // Sets the key's value: in place when the key is present, else appended at the end.
    void insert(const QString& key, const QJsonValue& value);
    bool contains(QStringView key) const { return indexOf(key) >= 0; }
    // The key's value, or an undefined value when the key is not present.
    QJsonValue value(QStringView key) const;
    // True when the key was present.
    bool remove(QStringView key);

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<Entry>& entries() const { return m_entries; }
    QList<QString> keys() const;

    // A QJsonObject of the same members (which sorts them).
    QJsonObject toJsonObject() const;
    // Compact UTF-8 JSON text, keys in this object's order.
    QByteArray toJson() const;
    // Writes the object as the next value of a writer (so that ordered objects can nest in a request body).
    void writeTo(OrderedJsonWriter& writer) const;

    // Equal when the same keys hold the same values in the same order.
    bool operator==(const OrderedJsonObject&) const = default;

private:
    qsizetype indexOf(QStringView key) const;

    QList<Entry> m_entries;
};

} // namespace qm
