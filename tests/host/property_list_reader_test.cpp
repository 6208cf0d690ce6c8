/*
 * Checks the property list reader on binary and XML input. Fixed byte arrays from another writer
 * prove the normal cases, and a small builder, first compared with one of those arrays, produces
 * the malformed binary lists. Bad input of either format must give nothing at all, never a partial
 * value. Limits on depth and on the number of decoded objects keep hostile nesting from using up
 * stack or time.
 */
#include "host/property_list_reader.h"

#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

using qm::host::PropertyListReader;

namespace {

// Binary property lists written by an independent writer.
const QByteArray kBinaryUrlDict =
    QByteArray::fromHex("62706c6973743030d101025355524c5f101c68747470733a2f2f6578616d706c652e636f6d2f70616765"
                        "3f783d31080b0f00000000"
                        "0000010100000000000000030000000000000000000000000000002e");
const QByteArray kBinaryUtf16 =
    QByteArray::fromHex("62706c6973743030d101025355524c6f101500680074007400700073003a002f002f0065007800e4006d"
                        "0070006c0065002e0063006f"
                        "006d002f00fc080b0f000000000000010100000000000000030000000000000000000000000000003c");
const QByteArray kBinaryMixed = QByteArray::fromHex("62706c6973743030d2010203045355524c516e5d68747470733a2f2f"
                                                    "652e636f6da50506070809100123400400000000000009426162"
                                                    "d10a0b516b13fffffffffffffffd080d1113212729323336393b0000"
                                                    "000000000101000000000000000c000000000000000000000000"
                                                    "00000044");

// Builds a binary property list from raw objects: one-byte offsets and references.
QByteArray bplist(const QList<QByteArray>& objects, quint8 top = 0) {
    // Layout: eight header bytes, the objects, one offset byte per object, then a 32-byte trailer.
    // Offsets are cast to one byte, so header and objects together must stay within 255 bytes.
    QByteArray data("bplist00");
    QByteArray table;
    for (const QByteArray& object : objects) {
        // Records where the object starts, so this has to come before the append.
        table.append(static_cast<char>(data.size()));
        data.append(object);
    }
    const auto tableOffset = static_cast<quint8>(data.size());
    data.append(table);
    QByteArray trailer(32, '\0');
    // Bytes 6 and 7 hold the sizes of an offset and of a reference. The count, top object and
    // table offset are big-endian 64-bit numbers, so a small value goes into the last byte of
    // each: 15, 23 and 31.
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = static_cast<char>(objects.size());
    trailer[23] = static_cast<char>(top);
    trailer[31] = static_cast<char>(tableOffset);
    return data + trailer;
}

// The length shares the marker byte, so "URL" starts with 0x53. This works up to 14 characters; a
// low half of 15 announces a separate length, which longer strings in these tests spell out in
// hex.
QByteArray ascii(const QByteArray& text) {
    return QByteArray(1, static_cast<char>(0x50 | text.size())) + text;
}
// The marker's low half must agree with the list: 0xA1 with one reference is an array of one item,
// and 0xD1 with {1, 2} is a dictionary whose key is object 1 and whose value is object 2.
QByteArray refs(quint8 marker, std::initializer_list<int> list) {
    QByteArray object(1, static_cast<char>(marker));
    for (int ref : list)
        object.append(static_cast<char>(ref));
    return object;
}

TEST(PropertyListReader, ReadsBinaryListsOfAnIndependentWriter) {
    EXPECT_EQ(PropertyListReader::read(kBinaryUrlDict),
              QVariant(QVariantMap{{QStringLiteral("URL"), QStringLiteral("https://example.com/page?x=1")}}));
    EXPECT_EQ(PropertyListReader::read(kBinaryUtf16),
              QVariant(QVariantMap{{QStringLiteral("URL"), QStringLiteral("https://exämple.com/ü")}}));
    // The checks below compare QVariants, so integers, reals, booleans and raw data have to come
    // back as their own types.
    const QVariantMap mixed = PropertyListReader::read(kBinaryMixed).value().toMap();
    EXPECT_EQ(mixed.value(QStringLiteral("URL")), QVariant(QStringLiteral("https://e.com")));
    EXPECT_EQ(mixed.value(QStringLiteral("n")),
              QVariant(QVariantList{qint64(1), 2.5, true, QByteArray("ab"),
                                    QVariantMap{{QStringLiteral("k"), qint64(-3)}}}));
}

TEST(PropertyListReader, OwnBuilderMatchesTheIndependentWriter) {
    // Keeps the hand-made malformed lists below honest.
    EXPECT_EQ(bplist({refs(0xD1, {1, 2}), ascii("URL"),
                      QByteArray::fromHex("5f101c") + QByteArray("https://example.com/page?x=1")}),
              kBinaryUrlDict);
}

TEST(PropertyListReader, ReadsXmlLists) {
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>URL</key>
	<string>https://example.com/?a=1&amp;b=2</string>
	<key>list</key>
	<array><integer>7</integer><real>1.5</real><true/><false/><data>YWI=</data></array>
</dict>
</plist>
)";
    // The entity &amp; must be decoded and the data element's base64 text turned into the bytes
    // "ab", while the white space between elements adds no values.
    const QVariantMap map = PropertyListReader::read(xml).value().toMap();
    EXPECT_EQ(map.value(QStringLiteral("URL")), QVariant(QStringLiteral("https://example.com/?a=1&b=2")));
    EXPECT_EQ(map.value(QStringLiteral("list")),
              QVariant(QVariantList{qint64(7), 1.5, true, false, QByteArray("ab")}));
}

struct MalformedCase {
    const char* name;
    QByteArray data;
};

class MalformedPropertyList : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedPropertyList, GivesNothing) {
    EXPECT_EQ(PropertyListReader::read(GetParam().data), std::nullopt);
}

// A negative position counts from the end, which reaches the trailer whatever the list's length:
// -1 is the table offset's last byte, -9 the top object's, -17 the count's, and -26 is the offset
// size.
QByteArray withByte(QByteArray data, qsizetype at, char value) {
    data[at < 0 ? data.size() + at : at] = value;
    return data;
}

// Builds a chain in which array i refers to object i + 1 and a string ends it. For depth 40 the
// objects take 82 bytes, well within the builder's one-byte offsets.
QByteArray deepArrays(int depth) {
    QList<QByteArray> objects;
    for (int i = 0; i < depth; ++i)
        objects.append(refs(0xA1, {i + 1}));
    objects.append(ascii("x"));
    return bplist(objects);
}

// Every array holds the next one twice: 2^40 paths through a handful of objects.
QByteArray exponentialArrays() {
    // Without a limit on decoded values this would never finish, although it has just 41 objects
    // in about 130 bytes. Depth alone is no protection against such sharing in a shallower list.
    QList<QByteArray> objects;
    for (int i = 0; i < 40; ++i)
        objects.append(refs(0xA2, {i + 1, i + 1}));
    objects.append(ascii("x"));
    return bplist(objects);
}

QByteArray deepXml(int depth) {
    return "<plist>" + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth) +
           "</plist>";
}

// The damaged trailers derive from a list with objects 0 to 2 and its table at byte 46. A top
// object of 3 is one too far; a count of 64 needs a table up to byte 110, but the data has 81
// bytes. In object_offset_into_the_table the objects end at byte 12, where object 0's entry is set
// to 14. The string with length byte 0x60 claims 96 characters and brings five. The entity case
// grows tenfold with each level from b to e.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedPropertyList,
    ::testing::Values(
        MalformedCase{"empty", QByteArray()}, MalformedCase{"header_only", QByteArray("bplist00")},
        MalformedCase{"truncated", kBinaryUrlDict.left(kBinaryUrlDict.size() - 5)},
        MalformedCase{"cut_in_the_middle", kBinaryUrlDict.left(40) + kBinaryUrlDict.right(32)},
        MalformedCase{"offset_table_beyond_the_end", withByte(kBinaryUrlDict, -1, '\x7f')},
        MalformedCase{"object_count_too_large", withByte(kBinaryUrlDict, -17, '\x40')},
        MalformedCase{"top_object_out_of_range", withByte(kBinaryUrlDict, -9, '\x03')},
        MalformedCase{"offset_size_zero", withByte(kBinaryUrlDict, -26, '\0')},
        MalformedCase{"reference_out_of_range", bplist({refs(0xA1, {9}), ascii("x")})},
        MalformedCase{"object_offset_into_the_table",
                      withByte(bplist({refs(0xA1, {1}), ascii("x")}), 12, '\x0e')},
        MalformedCase{"string_longer_than_the_data", bplist({QByteArray::fromHex("5f1060") + "short"})},
        MalformedCase{"huge_count", bplist({QByteArray::fromHex("af13") + QByteArray(8, '\x7f')})},
        MalformedCase{"array_holding_itself", bplist({refs(0xA1, {0})})},
        MalformedCase{"too_deep", deepArrays(40)},
        MalformedCase{"shared_references_explode", exponentialArrays()},
        MalformedCase{"non_ascii_in_ascii_string", bplist({QByteArray::fromHex("52c3bc")})},
        MalformedCase{"lone_surrogate", bplist({QByteArray::fromHex("61d800")})},
        MalformedCase{"dictionary_with_integer_key",
                      bplist({refs(0xD1, {1, 2}), QByteArray::fromHex("1001"), ascii("x")})},
        MalformedCase{"unknown_marker", bplist({QByteArray::fromHex("f0")})},
        MalformedCase{"xml_not_a_plist", QByteArray("<html><body>x</body></html>")},
        MalformedCase{"xml_unclosed", QByteArray("<plist><dict><key>URL</key><string>https://a")},
        MalformedCase{"xml_key_without_value", QByteArray("<plist><dict><key>URL</key></dict></plist>")},
        MalformedCase{"xml_unknown_element",
                      QByteArray("<plist><dict><key>URL</key><url>x</url></dict></plist>")},
        MalformedCase{"xml_two_roots", QByteArray("<plist><string>a</string><string>b</string></plist>")},
        MalformedCase{"xml_too_deep", deepXml(100)},
        MalformedCase{
            "xml_entity_bomb",
            QByteArray(
                R"(<?xml version="1.0"?><!DOCTYPE plist [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">]><plist><string>&e;&e;&e;&e;&e;&e;&e;&e;</string></plist>)")}),
    [](const auto& info) { return std::string(info.param.name); });

// The array counts as well as its 20 strings, so 21 is the smallest limit that passes and 20 must
// fail; the plist element itself is not counted.
TEST(PropertyListReader, ObjectLimitCountsEveryDecodedValue) {
    QByteArray xml("<plist><array>");
    for (int i = 0; i < 20; ++i)
        xml += "<string>x</string>";
    xml += "</array></plist>";
    EXPECT_TRUE(PropertyListReader::read(xml, {.maxDepth = 32, .maxObjects = 21}).has_value());
    EXPECT_FALSE(PropertyListReader::read(xml, {.maxDepth = 32, .maxObjects = 20}).has_value());
}

} // namespace
