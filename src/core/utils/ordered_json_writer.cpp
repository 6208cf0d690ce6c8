/*
 * Builds compact JSON text in one byte buffer from calls made in document order. A stack of levels
 * records which containers are open and whether each is still empty, and a flag records that a key
 * awaits its value; from these the writer places commas and throws ProgrammingError on a call out
 * of order. A complete QJsonValue is appended recursively by local helpers that do not touch this
 * state. Taking the text leaves the writer ready for another document.
 */
#include "core/utils/ordered_json_writer.h"

#include "core/errors/programming_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QVariant>

#include <cmath>

namespace qm {

namespace {

void appendValue(QByteArray& out, const QJsonValue& value);

void appendArray(QByteArray& out, const QJsonArray& array) {
    out += '[';
    bool first = true;
    for (const auto& item : array) {
        if (!first)
            out += ',';
        first = false;
        appendValue(out, item);
    }
    out += ']';
}

void appendObject(QByteArray& out, const QJsonObject& object) {
    out += '{';
    bool first = true;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        OrderedJsonWriter::appendString(out, it.key());
        out += ':';
        appendValue(out, it.value());
    }
    out += '}';
}

void appendValue(QByteArray& out, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    // An undefined value must still write something, since the key and colon before it may already
    // be in the buffer.
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double: {
        // Integral numbers are held as 64-bit integers; only true fractions (or huge values) as doubles.
        const QVariant v = value.toVariant();
        // Going through a double would alter large integers: 9007199254740993 would come out as
        // 9007199254740992.
        if (v.typeId() == QMetaType::LongLong) {
            out += QByteArray::number(v.toLongLong());
        } else {
            // The shortest form has just enough digits to read back as the same double, so 0.1
            // stays 0.1.
            const double d = value.toDouble();
            // JSON has no spelling for infinities or NaN.
            out += std::isfinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest) : "null";
        }
        break;
    }
    case QJsonValue::String:
        OrderedJsonWriter::appendString(out, value.toString());
        break;
    case QJsonValue::Array:
        appendArray(out, value.toArray());
        break;
    case QJsonValue::Object:
        appendObject(out, value.toObject());
        break;
    }
}

} // namespace

void OrderedJsonWriter::appendString(QByteArray& out, QStringView text) {
    static const char hex[] = "0123456789abcdef";
    // Escaping works byte by byte on UTF-8. The bytes of a multi-byte character are 0x80 or above,
    // so they match no case and are copied unchanged.
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        // Where char is signed, a byte such as 0xC3 would be negative and wrongly pass the test
        // for control characters below.
        const auto u = static_cast<unsigned char>(c);
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Runs before each value or opening bracket. In an array it writes the separating comma; in an
// object key() has already done so, and only the pending key is used up here.
void OrderedJsonWriter::beforeValue() {
    if (m_levels.empty()) {
        // With no level open, text in the buffer means that a complete value is already there.
        if (!m_out.isEmpty())
            throw ProgrammingError("OrderedJsonWriter: a second top-level value");
        return;
    }
    Level& level = m_levels.back();
    if (level.frame == Frame::object) {
        if (!m_afterKey)
            throw ProgrammingError("OrderedJsonWriter: an object member without a key");
        m_afterKey = false;
        return;
    }
    if (!level.empty)
        m_out += ',';
    level.empty = false;
}

void OrderedJsonWriter::beginObject() {
    beforeValue();
    m_out += '{';
    m_levels.push_back({Frame::object});
}

void OrderedJsonWriter::endObject() {
    // A pending key is refused too, as closing now would leave it without a value.
    if (m_levels.empty() || m_levels.back().frame != Frame::object || m_afterKey)
        throw ProgrammingError("OrderedJsonWriter: endObject without an open object");
    m_levels.pop_back();
    m_out += '}';
}

void OrderedJsonWriter::beginArray() {
    beforeValue();
    m_out += '[';
    m_levels.push_back({Frame::array});
}

void OrderedJsonWriter::endArray() {
    // No test for a pending key is needed: beginArray has used it up, and key() throws inside an
    // array.
    if (m_levels.empty() || m_levels.back().frame != Frame::array)
        throw ProgrammingError("OrderedJsonWriter: endArray without an open array");
    m_levels.pop_back();
    m_out += ']';
}

void OrderedJsonWriter::key(QStringView name) {
    if (m_levels.empty() || m_levels.back().frame != Frame::object || m_afterKey)
        throw ProgrammingError("OrderedJsonWriter: a key outside an object");
    Level& level = m_levels.back();
    // The comma belongs before the key, so the value that follows the colon must not add one.
    if (!level.empty)
        m_out += ',';
    level.empty = false;
    appendString(m_out, name);
    m_out += ':';
    m_afterKey = true;
}

void OrderedJsonWriter::value(const QJsonValue& value) {
    beforeValue();
    appendValue(m_out, value);
}

QByteArray OrderedJsonWriter::take() {
    if (!m_levels.empty())
        throw ProgrammingError("OrderedJsonWriter: unclosed object or array");
    m_levels.clear();
    m_afterKey = false;
    // The emptied buffer is what lets beforeValue accept a new top-level value.
    return std::exchange(m_out, {});
}

} // namespace qm
