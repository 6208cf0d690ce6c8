#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class QJsonValue;

namespace qm {

// Compact JSON text whose object keys stay in the order they are written. QJsonObject sorts its keys, but
// the records we send and export have a fixed key order. Output matches QJsonDocument::Compact byte for
// byte wherever the order agrees (nested QJsonObjects are written in their own, sorted order).
//   OrderedJsonWriter w;
//   w.beginObject(); w.key(u"id"); w.value(id); w.endObject();
//   QByteArray body = w.take();
class OrderedJsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // Inside an object: the next member's name. Must be followed by exactly one value (or container).
    void key(QStringView name);
    void value(const QJsonValue& value);

    const QByteArray& bytes() const { return m_out; }
    QByteArray take();

    // A JSON string literal (quotes included), escaped as QJsonDocument escapes it.
    static void appendString(QByteArray& out, QStringView text);

private:
    void beforeValue();

    enum class Frame { object, array };
    struct Level {
        Frame frame;
        bool empty = true;
    };
    QByteArray m_out;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

} // namespace qm
