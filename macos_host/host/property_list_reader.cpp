/*
 * Decodes a binary or XML property list into a tree of QVariant values, with dictionaries as
 * QVariantMap and arrays as QVariantList. The leading bytes choose the reader, and each reader
 * descends recursively while charging every value to its own budget. The binary reader must check
 * the trailer first, because all later lookups rely on the sizes and bounds taken from it. The XML
 * reader's methods share the stream's current token as their position. A failure at any level
 * makes the whole read return nullopt, so callers never see a partial tree.
 */
#include "host/property_list_reader.h"

#include "host/strict_text.h"

#include <QDateTime>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <bit>
#include <cstdint>
#include <cstring>

namespace qm::host {

namespace {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01T00:00:00Z).
constexpr qint64 kPlistEpochOffset = 978307200;

// Limits nesting and the total number of values decoded. Binary containers refer to their children
// by number, so one could contain itself or name the same child many times; these limits make such
// input end.
class Budget {
public:
    explicit Budget(PropertyListReader::Limits limits) : m_limits(limits) {}
    // Counts visits, not distinct objects: a child referred to three times costs three. The root
    // has depth 0, so a depth equal to maxDepth is still accepted.
    bool enter(int depth) { return depth <= m_limits.maxDepth && ++m_objects <= m_limits.maxObjects; }

private:
    PropertyListReader::Limits m_limits;
    int m_objects = 0;
};

// ---- binary ----

class BinaryReader {
public:
    BinaryReader(const QByteArray& data, PropertyListReader::Limits limits)
        : m_data(data), m_budget(limits) {}

    std::optional<QVariant> read() {
        constexpr qsizetype kHeader = 8;
        constexpr qsizetype kTrailer = 32;
        // The minimum of 40 bytes also keeps the trailer reads below inside the data.
        if (m_data.size() < kHeader + kTrailer || !m_data.startsWith("bplist00"))
            return std::nullopt;
        const qsizetype trailer = m_data.size() - kTrailer;
        m_offsetSize = byteAt(trailer + 6);
        m_refSize = byteAt(trailer + 7);
        const auto objectCount = uintAt(trailer + 8, 8);
        const auto topObject = uintAt(trailer + 16, 8);
        const auto tableOffset = uintAt(trailer + 24, 8);
        if (!objectCount || !topObject || !tableOffset || m_offsetSize < 1 || m_offsetSize > 8 ||
            m_refSize < 1 || m_refSize > 8)
            return std::nullopt;
        m_objectsEnd = trailer;
        // The order matters: the table offset must be known to lie before the trailer, or the
        // unsigned subtraction would wrap. Dividing avoids the overflow that multiplying a huge
        // object count could cause. With the trailer at 100, the table at 90 and 2-byte offsets,
        // at most 10 / 2 = 5 objects are accepted.
        if (*objectCount == 0 || *topObject >= *objectCount || *tableOffset < kHeader ||
            *tableOffset >= static_cast<quint64>(trailer) ||
            *objectCount > static_cast<quint64>(trailer - *tableOffset) / m_offsetSize)
            return std::nullopt;
        m_objectCount = *objectCount;
        m_tableOffset = static_cast<qsizetype>(*tableOffset);
        // From here on, object contents must end before the offset table.
        m_objectsEnd = m_tableOffset;
        return object(*topObject, 0);
    }

private:
    // The cast keeps bytes from 0x80 upwards from becoming negative. There is no range check of
    // its own for release builds, so callers check the position first.
    int byteAt(qsizetype at) const { return static_cast<unsigned char>(m_data.at(at)); }

    // A big-endian unsigned integer of `size` bytes at `at`, or nullopt when it runs past `end`.
    std::optional<quint64> uintAt(qsizetype at, int size, qsizetype end = -1) const {
        if (end < 0)
            end = m_data.size();
        // Comparing with end - size avoids adding to a position that may already be near the
        // largest value.
        if (at < 0 || size < 1 || size > 8 || at > end - size)
            return std::nullopt;
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | static_cast<quint64>(byteAt(at + i));
        return value;
    }

    // Looks up where an object starts. The reference is checked against the object count first,
    // and since read made sure that many entries fit in the table, the multiplication stays in
    // range. Offsets into the header or past the object area are refused.
    std::optional<qsizetype> offsetOf(quint64 ref) const {
        if (ref >= m_objectCount)
            return std::nullopt;
        const auto offset = uintAt(m_tableOffset + static_cast<qsizetype>(ref) * m_offsetSize, m_offsetSize);
        if (!offset || *offset < 8 || *offset >= static_cast<quint64>(m_objectsEnd))
            return std::nullopt;
        return static_cast<qsizetype>(*offset);
    }

    // The count in a marker's low nibble, or the integer object that follows when the nibble is 0xF.
    // `at` moves past the count. The count is checked against the bytes left, `unit` bytes per element.
    std::optional<qsizetype> count(int marker, qsizetype& at, int unit) const {
        // Marker 0x53 gives 3 directly. Marker 0x5F followed by 0x10 0x20 gives 32, and `at` moves
        // on by two bytes.
        quint64 n = static_cast<quint64>(marker & 0x0F);
        if (n == 0x0F) {
            if (at >= m_objectsEnd)
                return std::nullopt;
            const int intMarker = byteAt(at);
            if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
                return std::nullopt;
            const int size = 1 << (intMarker & 0x0F);
            const auto value = uintAt(at + 1, size, m_objectsEnd);
            if (!value)
                return std::nullopt;
            n = *value;
            at += 1 + size;
        }
        // This bound lets callers reserve memory and index the contents without further checks:
        // with 10 bytes left and a unit of 2, a count above 5 is refused.
        if (n > static_cast<quint64>(m_objectsEnd - at) / static_cast<quint64>(unit))
            return std::nullopt;
        return static_cast<qsizetype>(n);
    }

    std::optional<QList<quint64>> refs(qsizetype at, qsizetype n) const {
        QList<quint64> list;
        list.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const auto ref = uintAt(at + i * m_refSize, m_refSize, m_objectsEnd);
            if (!ref)
                return std::nullopt;
            list.append(*ref);
        }
        return list;
    }

    // Decodes one object and, through recursion, everything it refers to. The marker's high nibble
    // selects the kind and its low nibble holds a size or count; `at` then points just past the
    // marker.
    std::optional<QVariant> object(quint64 ref, int depth) {
        if (!m_budget.enter(depth))
            return std::nullopt;
        const auto start = offsetOf(ref);
        if (!start)
            return std::nullopt;
        qsizetype at = *start;
        const int marker = byteAt(at++);
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return QVariant(marker == 0x09);
            return std::nullopt;
        case 0x1: { // integer of 1, 2, 4 or 8 bytes; 16-byte integers are not needed here
            // The low nibble is a power of two: exponent 1 means 2 bytes, so 0x11 0x01 0x00 gives
            // 256.
            const int exponent = marker & 0x0F;
            if (exponent > 3)
                return std::nullopt;
            const auto value = uintAt(at, 1 << exponent, m_objectsEnd);
            if (!value)
                return std::nullopt;
            // Only 8-byte integers are signed; the shorter ones are unsigned.
            return QVariant(static_cast<qint64>(*value));
        }
        case 0x2:
        case 0x3: { // real; date is an 8-byte real of seconds since the property-list epoch
            const int exponent = marker & 0x0F;
            if ((marker >> 4 == 0x2 && exponent != 2 && exponent != 3) ||
                (marker >> 4 == 0x3 && marker != 0x33))
                return std::nullopt;
            const int size = 1 << exponent;
            const auto bits = uintAt(at, size, m_objectsEnd);
            if (!bits)
                return std::nullopt;
            // The bits are reinterpreted, not converted as a number; a 4-byte value is widened
            // from float afterwards.
            const double value = size == 4 ? double(std::bit_cast<float>(static_cast<std::uint32_t>(*bits)))
                                           : std::bit_cast<double>(*bits);
            if (marker >> 4 == 0x2)
                return QVariant(value);
            // Written as a negated range so that NaN is refused too. The bounds keep the
            // milliseconds, below 1e15 in size, well inside qint64 for the cast.
            if (!(value > -1e12 && value < 1e12))
                return std::nullopt;
            return QVariant(QDateTime::fromMSecsSinceEpoch(
                static_cast<qint64>(value * 1000.0) + kPlistEpochOffset * 1000, QTimeZone::utc()));
        }
        case 0x4: { // data
            const auto n = count(marker, at, 1);
            if (!n)
                return std::nullopt;
            return QVariant(m_data.mid(at, *n));
        }
        case 0x5: { // ASCII string
            const auto n = count(marker, at, 1);
            if (!n)
                return std::nullopt;
            const QByteArray bytes = m_data.mid(at, *n);
            // Pure ASCII is enforced because the Latin-1 conversion below would accept any byte.
            for (const char c : bytes)
                if (static_cast<unsigned char>(c) > 0x7F)
                    return std::nullopt;
            return QVariant(QString::fromLatin1(bytes));
        }
        case 0x6: { // UTF-16 big-endian string
            // The count is in UTF-16 code units, not bytes, hence two bytes per element.
            const auto n = count(marker, at, 2);
            if (!n)
                return std::nullopt;
            QString text(*n, Qt::Uninitialized);
            for (qsizetype i = 0; i < *n; ++i)
                text[i] = QChar(static_cast<char16_t>((byteAt(at + 2 * i) << 8) | byteAt(at + 2 * i + 1)));
            if (!QStringView(text).isValidUtf16())
                return std::nullopt;
            return QVariant(text);
        }
        case 0x7: { // UTF-8 string (newer writers)
            const auto n = count(marker, at, 1);
            if (!n)
                return std::nullopt;
            const auto text = decodeUtf8Strictly(QByteArrayView(m_data).sliced(at, *n));
            if (!text)
                return std::nullopt;
            return QVariant(*text);
        }
        case 0xA:
        case 0xC: { // array, set
            // A set is returned as a list in stored order, with no removal of duplicates.
            const auto n = count(marker, at, m_refSize);
            const auto elements = n ? refs(at, *n) : std::nullopt;
            if (!elements)
                return std::nullopt;
            QVariantList list;
            for (const quint64 element : *elements) {
                auto value = object(element, depth + 1);
                if (!value)
                    return std::nullopt;
                list.append(std::move(*value));
            }
            return QVariant(list);
        }
        case 0xD: { // dictionary: all key references, then all value references
            // Each entry takes two references. With n = 2, positions 0 and 1 hold the keys and
            // positions 2 and 3 their values, so the value for key i is at n + i.
            const auto n = count(marker, at, 2 * m_refSize);
            const auto all = n ? refs(at, *n * 2) : std::nullopt;
            if (!all)
                return std::nullopt;
            QVariantMap map;
            for (qsizetype i = 0; i < *n; ++i) {
                const auto key = object(all->at(i), depth + 1);
                if (!key || key->typeId() != QMetaType::QString)
                    return std::nullopt;
                auto value = object(all->at(*n + i), depth + 1);
                if (!value)
                    return std::nullopt;
                // A repeated key replaces the earlier value.
                map.insert(key->toString(), std::move(*value));
            }
            return QVariant(map);
        }
        default:
            return std::nullopt;
        }
    }

    // Held by reference, so the bytes must outlive the reader.
    const QByteArray& m_data;
    Budget m_budget;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    qsizetype m_tableOffset = 0;
    qsizetype m_objectsEnd = 0; // objects live between the header and the offset table
};

// ---- XML ----

class XmlReader {
public:
    XmlReader(const QByteArray& data, PropertyListReader::Limits limits) : m_xml(data), m_budget(limits) {}

    std::optional<QVariant> read() {
        // The first step reaches <plist> and the second its first child; an empty <plist> is
        // refused.
        if (!nextElement() || m_xml.name() != QLatin1String("plist") || !nextElement())
            return std::nullopt;
        auto value = element(0);
        if (!value)
            return std::nullopt;
        // Nothing but the end of <plist> may follow.
        if (nextElement() || m_xml.hasError() || !m_xml.isEndElement() ||
            m_xml.name() != QLatin1String("plist"))
            return std::nullopt;
        // Reads on to the end so that malformed content after </plist> is still noticed.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            return std::nullopt;
        return value;
    }

private:
    // Moves to the next start element; false at an end element, the end of the document or an error.
    bool nextElement() {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::Invalid:
                return false;
            case QXmlStreamReader::Characters:
                // Stray text stops the walk with the current token not an end element, which is
                // how callers tell it from a proper end tag.
                if (!m_xml.isWhitespace())
                    return false;
                break;
            default:
                break;
            }
        }
        return false;
    }

    std::optional<QString> elementText() {
        // A child element inside a text-only element raises a stream error and so fails the read.
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            return std::nullopt;
        return text;
    }

    // Reads the element whose start tag is current, up to and including its end tag.
    std::optional<QVariant> element(int depth) {
        // Charged before any content is read, so nesting that is too deep stops here.
        if (!m_budget.enter(depth))
            return std::nullopt;
        const QString name = m_xml.name().toString();
        if (name == QLatin1String("dict"))
            return dict(depth);
        if (name == QLatin1String("array"))
            return array(depth);
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            const auto text = elementText();
            if (!text || !text->trimmed().isEmpty())
                return std::nullopt;
            return QVariant(name == QLatin1String("true"));
        }
        const auto text = elementText();
        if (!text)
            return std::nullopt;
        if (name == QLatin1String("string"))
            return QVariant(*text);
        bool ok = false;
        if (name == QLatin1String("integer")) {
            // Base 0 follows C prefixes: "0x1F" is 31 and "010" is 8.
            const qint64 value = text->trimmed().toLongLong(&ok, 0);
            return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
        }
        if (name == QLatin1String("real")) {
            const double value = text->trimmed().toDouble(&ok);
            return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
        }
        if (name == QLatin1String("date")) {
            const QDateTime value = QDateTime::fromString(text->trimmed(), Qt::ISODate);
            return value.isValid() ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
        }
        if (name == QLatin1String("data")) {
            // Blanks and line breaks are removed first, because the strict decoding would treat
            // them as errors.
            const auto decoded = QByteArray::fromBase64Encoding(text->simplified().remove(u' ').toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            return decoded ? std::optional<QVariant>(QVariant(*decoded)) : std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<QVariant> array(int depth) {
        QVariantList list;
        while (nextElement()) {
            auto value = element(depth + 1);
            if (!value)
                return std::nullopt;
            list.append(std::move(*value));
        }
        // The loop also stops on stray text and stream errors; only a real end tag completes the
        // array.
        if (m_xml.hasError() || !m_xml.isEndElement())
            return std::nullopt;
        return QVariant(list);
    }

    std::optional<QVariant> dict(int depth) {
        QVariantMap map;
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("key"))
                return std::nullopt;
            const auto key = elementText();
            // A key with no value fails here, because the next token is then the end tag of the
            // dictionary.
            if (!key || !nextElement())
                return std::nullopt;
            auto value = element(depth + 1);
            if (!value)
                return std::nullopt;
            // As in the binary form, the last of several equal keys wins.
            map.insert(*key, std::move(*value));
        }
        if (m_xml.hasError() || !m_xml.isEndElement())
            return std::nullopt;
        return QVariant(map);
    }

    QXmlStreamReader m_xml;
    Budget m_budget;
};

} // namespace

std::optional<QVariant> PropertyListReader::read(const QByteArray& data, Limits limits) {
    // Any binary version prefix goes to the binary reader, which accepts "bplist00" and refuses
    // the rest; everything else is tried as XML.
    if (data.startsWith("bplist"))
        return BinaryReader(data, limits).read();
    return XmlReader(data, limits).read();
}

} // namespace qm::host
