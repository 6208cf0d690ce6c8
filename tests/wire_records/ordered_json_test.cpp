/*
 * Checks that the ordered JSON types keep keys in the order of insertion and still write values
 * exactly as Qt does. The object tests compare its bytes with literals or with QJsonDocument
 * output, and the writer tests drive the nesting calls by hand, first in a valid order and then in
 * wrong ones that must throw ProgrammingError.
 */
#include "core/errors/programming_error.h"
#include "core/utils/ordered_json_object.h"
#include "core/utils/ordered_json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qm;

TEST(OrderedJsonObject, KeepsInsertionOrderAndReplacesInPlace) {
    OrderedJsonObject json;
    json.insert("zeta", 1);
    json.insert("alpha", QJsonValue::Null);
    json.insert("mid", "x");
    // A second insert under a known key changes the value but not the position, so zeta stays
    // first.
    json.insert("zeta", 2);
    EXPECT_EQ(json.keys(), QList<QString>({"zeta", "alpha", "mid"}));
    EXPECT_EQ(json.toJson(), QByteArray(R"({"zeta":2,"alpha":null,"mid":"x"})"));
    EXPECT_TRUE(json.contains(u"alpha"));
    EXPECT_TRUE(json.value(u"alpha").isNull());
    EXPECT_TRUE(json.value(u"missing").isUndefined());
    EXPECT_TRUE(json.remove(u"alpha"));
    EXPECT_FALSE(json.remove(u"alpha"));
    EXPECT_EQ(json.toJson(), QByteArray(R"({"zeta":2,"mid":"x"})"));
}

TEST(OrderedJsonObject, ValuesAreWrittenAsQtWritesThem) {
    // Everything Qt can hold, in a sorted object, must come out byte for byte as QJsonDocument writes it.
    QString controls;
    // Covers code points 0 to 0x20, that is the 32 control characters and the space.
    for (char16_t c = 0; c < 0x21; ++c)
        controls += QChar(c);
    // QJsonObject sorts its keys, so the letter prefixes keep the listed order the same as the
    // written one. The integer is -(2^53 + 1), which a double cannot hold: going through one would
    // change its last digit.
    const QJsonObject source = {
        {"a_text", QStringLiteral("quote \" backslash \\ slash / del \x7f é 日本 😀")},
        {"b_controls", controls},
        {"c_int", qint64(-9007199254740993LL)},
        {"d_double", 0.1},
        {"e_big", 1e300},
        {"f_tiny", -2.5e-8},
        {"g_array", QJsonArray{1, "two", QJsonValue::Null, true, QJsonArray{}, QJsonObject{}}},
        {"h_object", QJsonObject{{"y", 1}, {"x", QJsonObject{{"k", false}}}}},
        {"i_false", false},
    };
    EXPECT_EQ(OrderedJsonObject(source).toJson(), QJsonDocument(source).toJson(QJsonDocument::Compact));
    EXPECT_EQ(OrderedJsonObject(source).toJsonObject(), source);
}

TEST(OrderedJsonWriter, NestsOrderedObjectsInArrays) {
    OrderedJsonObject item;
    // b goes in before a, an order that a QJsonObject would not keep.
    item.insert("b", 1);
    item.insert("a", 2);
    OrderedJsonWriter writer;
    writer.beginObject();
    writer.key(u"links");
    writer.beginArray();
    item.writeTo(writer);
    item.writeTo(writer);
    writer.endArray();
    writer.key(u"n");
    writer.value(QJsonValue::Null);
    writer.endObject();
    EXPECT_EQ(writer.take(), QByteArray(R"({"links":[{"b":1,"a":2},{"b":1,"a":2}],"n":null})"));
    // take() hands over the text and leaves the buffer empty.
    EXPECT_TRUE(writer.bytes().isEmpty());
}

TEST(OrderedJsonWriter, MisuseIsAProgrammingError) {
    {
        OrderedJsonWriter writer;
        writer.beginObject();
        EXPECT_THROW(writer.value(1), ProgrammingError); // no key
    }
    {
        OrderedJsonWriter writer;
        writer.beginArray();
        EXPECT_THROW(writer.key(u"k"), ProgrammingError);
        // Runs on the same writer after the refused key, with the array as the open level.
        EXPECT_THROW(writer.endObject(), ProgrammingError);
    }
    {
        OrderedJsonWriter writer;
        writer.beginObject();
        EXPECT_THROW(writer.take(), ProgrammingError); // unclosed
    }
    {
        OrderedJsonWriter writer;
        writer.value(1);
        EXPECT_THROW(writer.value(2), ProgrammingError); // second top-level value
    }
}
