// The strict fields of the wire records: a value of another JSON type fails the whole parse with
// MalformedDataException (never a crash, never a programming error); the tolerated forms of the same fields
// read.

#include "wire_test_json.h"

#include "core/errors/app_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/models/mobile_batch_soft_delete_response.h"
#include "core/models/mobile_batch_upsert_response.h"
#include "core/models/mobile_devices_page.h"
#include "core/models/mobile_global_categories_page.h"
#include "core/models/mobile_id_records_page.h"
#include "core/models/mobile_link_status.h"
#include "core/models/mobile_link_user_state_batch_response.h"
#include "core/models/mobile_link_user_state_page.h"
#include "core/models/mobile_links_page.h"
#include "core/models/mobile_tags_page.h"
#include "core/models/wire_json.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>

using namespace qm;
using qmtest::jsonObject;

namespace {

using Reader = std::function<void(const QJsonObject&)>;

// Gives the fromJson of unrelated types one common signature, so that they fit in a single table.
// The parsed value is dropped: a case run through the table shows whether reading throws, not what
// was read.
template <typename T> Reader reader() {
    return [](const QJsonObject& json) { (void)T::fromJson(json); };
}

// One row of a table: the name of an entry in readers() and the JSON text handed to it. A name
// that is not in the map makes at() throw std::out_of_range, so a misspelt row fails its test
// instead of being skipped.
struct Case {
    const char* reader;
    const char* json;
};

// A name like "devices" reads a whole page, while "device" reads one bare record, so the same
// field can be tried with and without the page around it. The map is built on the first call and
// shared by the tests.
const std::map<std::string, Reader>& readers() {
    static const std::map<std::string, Reader> all = {
        {"links", reader<MobileLinksPage>()},
        {"tags", reader<MobileTagsPage>()},
        {"ids", reader<MobileIdRecordsPage>()},
        {"devices", reader<MobileDevicesPage>()},
        {"globalCategories", reader<MobileGlobalCategoriesPage>()},
        {"userStates", reader<MobileLinkUserStatePage>()},
        {"upsert", reader<MobileBatchUpsertResponse>()},
        {"softDelete", reader<MobileBatchSoftDeleteResponse>()},
        {"userStateBatch", reader<MobileLinkUserStateBatchResponse>()},
        {"status", reader<MobileLinkStatus>()},
        {"device", reader<MobileDeviceRecord>()},
        {"id", reader<MobileIdRecord>()},
        {"userState", reader<MobileLinkUserStateRecord>()},
    };
    return all;
}

// Passes only if the reader throws MalformedDataException with a message. The failures recorded
// here are non-fatal, so the caller's loop goes on and one run shows each row that misbehaves.
void expectMalformed(const Case& c) {
    SCOPED_TRACE(std::string(c.reader) + " " + c.json);
    // Parsed before the try block: a typo in the test text throws std::invalid_argument, which the
    // handlers below would otherwise report as the reader's wrong failure kind.
    const QJsonObject json = jsonObject(c.json);
    try {
        readers().at(c.reader)(json);
        ADD_FAILURE() << "parsed without error";
    } catch (const MalformedDataException& e) {
        EXPECT_FALSE(e.message().isEmpty());
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong failure kind: " << e.what();
    }
}

} // namespace

// A row of a sync page that breaks the contract is the server's fault in that row alone: it is left out and
// the page's other rows are kept, so one bad row cannot stop a workspace's sync on every run. The list
// itself still has to be a list.
TEST(WireStrictTypes, AMalformedRowOfASyncPageIsLeftOutAndTheOthersKept) {
    struct RowCase {
        const char* json;
        int kept;
    };
    const RowCase links[] = {{R"({"data":[{"id":"a","user_id":"u"},5]})", 1}, {R"({"data":[null]})", 0}};
    for (const RowCase& c : links)
        EXPECT_EQ(MobileLinksPage::fromJson(jsonObject(c.json)).data().size(), c.kept) << c.json;
    EXPECT_EQ(MobileTagsPage::fromJson(jsonObject(R"({"data":[[]]})")).data().size(), 0);
    // A user state needs a link_id and, if it has a version, a whole number there: the row without
    // link_id, the one with the text "2" and the one with 2.5 are each dropped. In the first text
    // the 1 goes and the row "b" stays without a version.
    const RowCase states[] = {{R"({"records":[1,{"link_id":"b"}]})", 1},
                              {R"({"records":[{"is_read":true}]})", 0},
                              {R"({"records":[{"link_id":"a","version":"2"}]})", 0},
                              {R"({"records":[{"link_id":"a","version":2.5}]})", 0}};
    for (const RowCase& c : states)
        EXPECT_EQ(MobileLinkUserStatePage::fromJson(jsonObject(c.json)).records().size(), c.kept) << c.json;
}

// Here one wrong value must fail the whole call. Bad items in a list are tried only for ids,
// devices and global categories, since pages of links, tags and user states drop the bad row
// instead.
TEST(WireStrictTypes, WrongTypesFailTheWholeParse) {
    // Some rows mark where a rule ends. An "upserted" of 2.5 is refused although the soft delete
    // counts cut fractions off, and 1e300 fails because no int can hold it. A "data" of null still
    // counts as an envelope for the upsert reply, so the good top-level 3 beside it does not
    // rescue the parse.
    const Case cases[] = {
        // Record lists: the list itself and every item.
        {"links", R"({"data":{"id":"a"}})"},
        {"links", R"({"data":"[]"})"},
        {"ids", R"({"data":["a"]})"},
        {"devices", R"({"data":[true]})"},
        {"globalCategories", R"({"data":[1]})"},
        {"userStates", R"({"records":{"link_id":"a"}})"},
        // "meta" and its checked members.
        {"links", R"({"data":[],"meta":"x"})"},
        {"links", R"({"meta":[]})"},
        {"links", R"({"meta":{"count":"3"}})"},
        {"links", R"({"meta":{"count":1.5}})"},
        {"links", R"({"meta":{"max_updated_at":5}})"},
        {"links", R"({"meta":{"next_cursor":5}})"},
        {"tags", R"({"meta":1})"},
        {"tags", R"({"meta":{"next_cursor":true}})"},
        {"tags", R"({"meta":{"max_updated_at":{}}})"},
        {"ids", R"({"meta":"x"})"},
        {"ids", R"({"meta":{"count":"1"}})"},
        {"devices", R"({"meta":{"count":false}})"},
        // Strict fields of records inside pages.
        {"ids", R"({"data":[{"id":5}]})"},
        {"ids", R"({"data":[{}]})"},
        {"devices", R"({"data":[{"user_id":"u"}]})"},
        {"devices", R"({"data":[{"id":"d","platform":1}]})"},
        // Single records.
        {"device", R"({"id":null})"},
        {"device", R"({"id":"d","user_id":7})"},
        {"device", R"({"id":"d","device_name":{}})"},
        {"device", R"({"id":"d","push_token":[]})"},
        {"device", R"({"id":"d","alias":true})"},
        {"id", R"({"id":null})"},
        {"id", R"({"id":1})"},
        {"userState", R"({"link_id":5})"},
        {"userState", R"({"link_id":"a","version":true})"},
        {"status", R"({"id":5})"},
        {"status", R"({"ai_processing_state":true})"},
        {"status", R"({"suggested_title":1})"},
        {"status", R"({"suggested_description":[]})"},
        // Batch results.
        {"upsert", R"({"upserted":"3"})"},
        {"upsert", R"({"upserted":2.5})"},
        {"upsert", R"({"data":{"upserted":"3"}})"},
        {"upsert", R"({"data":null,"upserted":3})"},
        {"upsert", R"({"data":[]})"},
        {"upsert", R"({"content_hash_collisions":{}})"},
        {"upsert", R"({"content_hash_collisions":"a,b"})"},
        {"upsert", R"({"content_hash_collisions":[{"dropped_id":5}]})"},
        {"upsert", R"({"content_hash_collisions":[{"dropped_id":"a","existing_id":false}]})"},
        {"softDelete", R"({"requested":"1"})"},
        {"softDelete", R"({"soft_deleted":true})"},
        {"softDelete", R"({"requested":1e300})"},
        {"userStateBatch", R"({"upserted":"2"})"},
        {"userStateBatch", R"({"upserted":[2]})"},
    };
    for (const Case& c : cases)
        expectMalformed(c);
}

TEST(WireStrictTypes, NullAndAbsentAreTheTolerableForms) {
    // Several rows sit next to a refused twin: ids accept a numeric max_updated_at that links
    // refuse, and a collision list may hold 1, "x" or null, while an object in it with dropped_id
    // 5 fails. Extras such as "locale" and unreadable times such as "garbage" do not stop the read
    // either.
    const Case cases[] = {
        {"links", R"({})"},
        {"links", R"({"data":null,"meta":null})"},
        {"links", R"({"data":[],"meta":{"count":null,"max_updated_at":null,"next_cursor":null,"locale":5}})"},
        {"tags", R"({"meta":{"count":3,"max_updated_at":"2024-01-01T00:00:00Z","has_more":"yes"}})"},
        {"ids", R"({"data":[{"id":"x"}],"meta":{"max_updated_at":5}})"},
        {"globalCategories", R"({"data":[{}],"server_time":[]})"},
        {"devices", R"({"data":[{"id":"d","user_id":null,"last_seen_at":"garbage"}]})"},
        {"userStates", R"({"records":null,"server_time":{}})"},
        {"userStates", R"({"records":[{"link_id":"a","version":null,"is_read":"maybe"}]})"},
        {"upsert", R"({"upserted":null,"content_hash_collisions":null})"},
        {"upsert", R"({"content_hash_collisions":[1,"x",null,{"dropped_id":null}]})"},
        {"softDelete", R"({"requested":null})"},
        {"status", R"({"id":null,"ai_processing_state":null,"suggested_tag_names":"a,b"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + " " + c.json);
        // The text is parsed inside the macro, so a typo in it also counts against this row and
        // the loop carries on.
        EXPECT_NO_THROW(readers().at(c.reader)(jsonObject(c.json)));
    }
}

TEST(WireStrictTypes, BatchCountsReadTheirNumbers) {
    EXPECT_EQ(MobileBatchUpsertResponse::fromJson(jsonObject(R"({})")).upserted(), 0);
    EXPECT_EQ(MobileBatchUpsertResponse::fromJson(jsonObject(R"({"upserted":4})")).upserted(), 4);
    // The envelope wins over a top-level value.
    EXPECT_EQ(
        MobileBatchUpsertResponse::fromJson(jsonObject(R"({"data":{"upserted":4},"upserted":9})")).upserted(),
        4);
    // Fractions are cut toward zero: 2.9 gives 2 and -3.7 gives -3, where rounding would give 3
    // and -4.
    const auto softDelete =
        MobileBatchSoftDeleteResponse::fromJson(jsonObject(R"({"requested":2.9,"soft_deleted":-3.7})"));
    EXPECT_EQ(softDelete.requested(), 2);
    EXPECT_EQ(softDelete.softDeleted(), -3);
    // Unlike the upsert reply, this one does not look inside "data", so the nested 5 is ignored
    // and the absent top-level count reads as 0.
    EXPECT_EQ(MobileBatchSoftDeleteResponse::fromJson(jsonObject(R"({"data":{"requested":5}})")).requested(),
              0);
    EXPECT_EQ(MobileLinkUserStateBatchResponse::fromJson(jsonObject(R"({"upserted":null})")).upserted(), 0);
    EXPECT_EQ(MobileLinkUserStateBatchResponse::fromJson(jsonObject(R"({"upserted":12})")).upserted(), 12);
}

TEST(WireStrictTypes, StrictFlagRefusesText) {
    // A flag that the server promises as a boolean ("truncated" markers and the like).
    struct FlagCase {
        const char* json;
        // Empty means null or absent. Rows that must throw leave it as {} because it is not
        // compared for them.
        std::optional<bool> expected;
        bool fails;
    };
    const FlagCase cases[] = {
        {R"({"f":true})", true, false},
        {R"({"f":false})", false, false},
        {R"({"f":null})", std::nullopt, false},
        {R"({})", std::nullopt, false},
        {R"({"f":"true"})", {}, true},
        {R"({"f":1})", {}, true},
        {R"({"f":"1"})", {}, true},
        {R"({"f":{}})", {}, true},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonObject json = jsonObject(c.json);
        if (c.fails) {
            EXPECT_THROW(wire::boolOrNull(json, QLatin1StringView("f"), "Flags"), MalformedDataException);
        } else {
            // Comparing optionals keeps a false flag apart from a missing one: an optional holding
            // false is not equal to std::nullopt.
            EXPECT_EQ(wire::boolOrNull(json, QLatin1StringView("f"), "Flags"), c.expected);
        }
    }
}

TEST(WireStrictTypes, MobileApiJsonInt) {
    const auto at = [](const char* text) { return QJsonDocument::fromJson(text).array().at(0); };
    EXPECT_EQ(wire::mobileApiJsonInt(at("[null]")), 0);
    // Undefined is what QJsonObject gives for a key it does not have, so an absent field reads
    // like null.
    EXPECT_EQ(wire::mobileApiJsonInt(QJsonValue(QJsonValue::Undefined)), 0);
    EXPECT_EQ(wire::mobileApiJsonInt(at("[42]")), 42);
    // Halves round away from zero, 2.5 to 3 and -2.5 to -3, and 2.4 goes down to 2; the soft
    // delete counts above truncate instead.
    EXPECT_EQ(wire::mobileApiJsonInt(at("[2.5]")), 3);
    EXPECT_EQ(wire::mobileApiJsonInt(at("[-2.5]")), -3);
    EXPECT_EQ(wire::mobileApiJsonInt(at("[2.4]")), 2);
    for (const char* bad : {"[\"5\"]", "[true]", "[[]]", "[{}]", "[1e300]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(wire::mobileApiJsonInt(at(bad)), MalformedDataException);
    }
    // The loop above has shown that this text throws; the block pins the wording, in which the
    // refused string appears without its quotes.
    try {
        wire::mobileApiJsonInt(at("[\"5\"]"));
    } catch (const MalformedDataException& e) {
        EXPECT_EQ(e.message(), "Expected int-compatible JSON value, got 5");
    }
}
