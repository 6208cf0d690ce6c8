// The written form of the records: exact bytes, so that key order, null-versus-absent and time text are
// all pinned down.

#include "wire_test_json.h"

#include "core/models/mobile_category_record.h"
#include "core/models/mobile_device_record.h"
#include "core/models/mobile_global_category_record.h"
#include "core/models/mobile_link_record.h"
#include "core/models/mobile_link_user_state_record.h"
#include "core/models/mobile_tag_record.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qm;
using qmtest::jsonObject;

namespace {

// Reads a record from JSON and writes it back: the first toJson() gives the record's JSON value,
// the second its bytes. QJsonObject keeps its keys sorted, so the order of keys in the input text
// cannot leak into the output; the order seen in the bytes comes from the writer.
template <typename T> std::function<QByteArray(const QJsonObject&)> writer() {
    return [](const QJsonObject& json) { return T::fromJson(json).toJson().toJson(); };
}

// The input may span lines, since JSON ignores the white space, but expected is compared byte for
// byte and must be compact, with the keys in written order.
struct Case {
    const char* name;
    std::function<QByteArray(const QJsonObject&)> write;
    const char* input;
    const char* expected;
};

} // namespace

// Times come out in UTC with three fractional digits whatever form they came in. In the full link,
// created_at 1714552200000 counts milliseconds since 1970 and gives 2024-05-01T08:30:00.000Z, and
// ai_processed_at 10:30 at +02:00 gives the same instant. The comma text "x, y" becomes the list
// ["x","y"], and the 1 in is_favorite becomes true.
TEST(WireToJson, BytesInWireOrder) {
    // A missing field has one of three outcomes, and the rows fix which. It is written as null,
    // like a link's title; it gets a default, like version 1 or 1970-01-01 for created_at; or its
    // key is left out, like a tag's workspace_id and the times of a user state. The bare link
    // leaves out is_read, read_at and workspace_id, yet the full link writes read_at as null
    // beside is_read. The same name can differ by record: an absent user_id is "" in a tag and
    // null in a device.
    const Case cases[] = {
        {"full personal link", writer<MobileLinkRecord>(),
         R"({"workspace_id":"w","body_hash":"bh","content_language":"de","created_by_device_id":"d",
             "content_access":"full","content_format":"article","http_status_code":200,
             "last_health_check_at":"2024-05-02T00:00:00Z","ai_model_used":"m","raw_information":"r",
             "remote_media_path":"p","content_hash":"h","version":3,"deleted_at":null,"is_deleted":false,
             "updated_at":"2024-05-01T09:00:00Z","created_at":1714552200000,
             "ai_processed_at":"2024-05-01T10:30:00+02:00","ai_processing_state":"completed",
             "is_private":true,"is_favorite":1,"ai_tags":"x, y","source_type":"web","category_id":"c",
             "content_summary":"s","description":"d\n\"q\"","title":"T","url":"https://e.example/a?b=1",
             "user_id":"u","id":"l","content_edited":true,"is_read":true,"read_at":null})",
         R"({"id":"l","user_id":"u","url":"https://e.example/a?b=1","title":"T","description":"d\n\"q\"",)"
         R"("content_summary":"s","category_id":"c","source_type":"web","ai_tags":["x","y"],"is_favorite":true,)"
         R"("is_private":true,"ai_processing_state":"completed","ai_processed_at":"2024-05-01T08:30:00.000Z",)"
         R"("created_at":"2024-05-01T08:30:00.000Z","updated_at":"2024-05-01T09:00:00.000Z","is_deleted":false,)"
         R"("deleted_at":null,"version":3,"content_hash":"h","remote_media_path":"p","raw_information":"r",)"
         R"("ai_model_used":"m","last_health_check_at":"2024-05-02T00:00:00.000Z","http_status_code":200,)"
         R"("content_format":"article","content_access":"full","created_by_device_id":"d",)"
         R"("content_language":"de","body_hash":"bh","content_edited":true,"is_read":true,"read_at":null,)"
         R"("workspace_id":"w"})"},
        {"bare team link", writer<MobileLinkRecord>(), R"({"id":"l","user_id":"u"})",
         R"({"id":"l","user_id":"u","url":"","title":null,"description":null,"content_summary":null,)"
         R"("category_id":null,"source_type":"manual","ai_tags":[],"is_favorite":false,"is_private":false,)"
         R"("ai_processing_state":"none","ai_processed_at":null,"created_at":"1970-01-01T00:00:00.000Z",)"
         R"("updated_at":"1970-01-01T00:00:00.000Z","is_deleted":false,"deleted_at":null,"version":1,)"
         R"("content_hash":null,"remote_media_path":null,"raw_information":null,"ai_model_used":null,)"
         R"("last_health_check_at":null,"http_status_code":null,"content_format":null,"content_access":null,)"
         R"("created_by_device_id":null,"content_language":null,"body_hash":null,"content_edited":false})"},
        {"tag with workspace and device", writer<MobileTagRecord>(),
         R"({"version":2,"deleted_at":"2024-05-01T08:30:00Z","is_deleted":true,"updated_at":0,"created_at":0,
             "created_by_device_id":"d","workspace_id":"w","name":"n","user_id":"u","id":"t"})",
         R"({"id":"t","user_id":"u","name":"n","workspace_id":"w","created_by_device_id":"d",)"
         R"("created_at":"1970-01-01T00:00:00.000Z","updated_at":"1970-01-01T00:00:00.000Z","is_deleted":true,)"
         R"("deleted_at":"2024-05-01T08:30:00.000Z","version":2})"},
        {"tag without optional ids", writer<MobileTagRecord>(), R"({"id":"t","workspace_id":null})",
         R"({"id":"t","user_id":"","name":"","created_at":"1970-01-01T00:00:00.000Z",)"
         R"("updated_at":"1970-01-01T00:00:00.000Z","is_deleted":false,"deleted_at":null,"version":1})"},
        {"category", writer<MobileCategoryRecord>(),
         R"({"version":1,"updated_at":0,"created_at":0,"workspace_id":"w","color":"#fff","name":"n","id":"c"})",
         R"({"id":"c","user_id":"","name":"n","icon":null,"color":"#fff","workspace_id":"w",)"
         R"("created_at":"1970-01-01T00:00:00.000Z","updated_at":"1970-01-01T00:00:00.000Z","is_deleted":false,)"
         R"("deleted_at":null,"version":1})"},
        {"global category", writer<MobileGlobalCategoryRecord>(),
         R"({"translations":{"fr":"Art","de":"Kunst"},"name":"Art","is_active":false,"canonical_key":"art",
             "id":"g"})",
         R"({"id":"g","canonical_key":"art","is_active":false,"merged_into_id":null,"name":"Art",)"
         R"("translations":{"de":"Kunst","fr":"Art"}})"},
        {"device", writer<MobileDeviceRecord>(),
         R"({"updated_at":"2024-05-01T08:30:00Z","last_seen_at":1714552200000,"alias":"a","platform":"linux",
             "device_name":"box","id":"d"})",
         R"({"id":"d","user_id":null,"device_name":"box","platform":"linux","push_token":null,"alias":"a",)"
         R"("last_seen_at":"2024-05-01T08:30:00.000Z","created_at":"1970-01-01T00:00:00.000Z",)"
         R"("updated_at":"2024-05-01T08:30:00.000Z"})"},
        {"user state without times", writer<MobileLinkUserStateRecord>(), R"({"link_id":"l"})",
         R"({"link_id":"l","is_read":false,"version":1})"},
        {"user state with times", writer<MobileLinkUserStateRecord>(),
         R"({"version":5,"updated_at":"2024-05-01T10:30:00+02:00","read_at":1714552200000,"is_read":true,
             "link_id":"l"})",
         R"({"link_id":"l","is_read":true,"read_at":"2024-05-01T08:30:00.000Z",)"
         R"("updated_at":"2024-05-01T08:30:00.000Z","version":5})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes are compared because two QJsonObjects with the same members are equal in any key
        // order, so a moved key would pass unseen.
        EXPECT_EQ(c.write(jsonObject(c.input)), QByteArray(c.expected));
    }
}

TEST(WireToJson, ReadBackGivesTheSameRecord) {
    // What the sync engine hands on must read back into the same values.
    const char* input = R"({"id":"l","user_id":"u","ai_tags":["a","b"],"is_read":false,
        "read_at":"2024-05-01T08:30:00.5Z","created_at":1714552200123,"workspace_id":"w","http_status_code":404})";
    // Absent fields such as version get their defaults in this first read and are then written
    // out, so the second read meets them as explicit values.
    const MobileLinkRecord first = MobileLinkRecord::fromJson(jsonObject(input));
    // The trip goes through a QJsonObject, which drops the writing order, so reading may not
    // depend on the order of keys.
    const MobileLinkRecord second = MobileLinkRecord::fromJson(first.toJson().toJsonObject());
    EXPECT_EQ(second.toJson(), first.toJson());
    // The input gives half a second as .5, while the writer uses three digits; the fraction has to
    // survive that change of form.
    EXPECT_EQ(second.readAt(), first.readAt());
    // created_at comes in as a number and goes out as text, so the last 123 milliseconds show that
    // nothing is rounded to whole seconds on the way.
    EXPECT_EQ(second.createdAt().toMSecsSinceEpoch(), 1714552200123);
    // The tags arrive as a list here and as comma text in the test above; both forms must read.
    EXPECT_EQ(second.aiTags(), QStringList({"a", "b"}));
}
