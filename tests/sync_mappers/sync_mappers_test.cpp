/*
 * Pins how sync rows are converted between the server's JSON and the app's typed rows, in both
 * directions. Pull cases parse JSON text and inspect the resulting companion, where a column can
 * be absent (left out of the write), null, or a value. Push cases fill an entry struct and look at
 * the JSON built from it, in several cases as exact bytes, so that key order and explicit nulls
 * count too. Running through both directions is one rule: a personal link carries its read state
 * itself, while a team link has it pushed in a record of its own.
 */
#include "core/models/mobile_link_record.h"
#include "core/utils/json_coerce.h"
#include "data/sync/link_read_state_boundary.h"
#include "data/sync/sync_mappers.h"
#include "support/fake_clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Built in UTC so that expected times do not shift with the time zone of the machine running the
// tests. Leaving out the time parts gives midnight.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Text that fails to parse yields an empty object, not an error, so a typo in a case's JSON looks
// like a row with no keys at all.
OrderedJsonObject map(const char* json) {
    return OrderedJsonObject(QJsonDocument::fromJson(json).object());
}

// The text is wrapped in brackets because a bare string, number or null is not accepted as a whole
// document by every Qt version. Taking element 0 gives the value back with its JSON type intact.
QJsonValue j(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// The common starting row for the push tests, which then change only the fields they are about.
// The braces value-initialise it, so fields not set here have definite values; the exact
// comparison in PersonalLinkInPushOrder relies on them coming out as false or null.
LinkEntry linkRow() {
    LinkEntry row{};
    row.id = "l1";
    row.userId = "u1";
    row.title = "Title";
    row.sourceType = "web";
    row.aiProcessingState = "completed";
    row.version = 4;
    row.createdAt = utc(2025, 3, 1, 9, 30);
    row.updatedAt = utc(2025, 3, 2, 10, 0);
    return row;
}

// The clock stands on a day that appears in none of the row data, so a synced time equal to it can
// only have come from the clock.
class SyncMappersTest : public ::testing::Test {
protected:
    qmtest::FakeClock clock{utc(2026, 1, 15, 12, 0)};
};

} // namespace

// With only the two ids given, each remaining column shows which of three treatments it gets: a
// fallback value, an explicit null, or absence from the write. Turning a null into an absence
// would leave an old local value in place; turning an absence into a null would wipe device-side
// state.
TEST_F(SyncMappersTest, PulledLinkTakesDefaultsAndNeverNamesLocalOnlyColumns) {
    const LinksCompanion row = SyncLinkMapper::toLinksCompanion(map(R"({"id":"l","user_id":"u"})"), clock);
    EXPECT_EQ(row.id, Value<QString>("l"));
    EXPECT_EQ(row.version, Value<qint64>(1));
    EXPECT_EQ(row.sourceType, Value<QString>("manual"));
    EXPECT_EQ(row.aiProcessingState, Value<QString>("none"));
    // A missing creation time becomes the epoch and is not replaced by the current time, unlike
    // the synced time below.
    EXPECT_EQ(row.createdAt, Value<QDateTime>(utc(1970, 1, 1)));
    // Neither a title nor an address was supplied, so the last fallback applies.
    EXPECT_EQ(row.title, Value<QString>("Untitled"));
    EXPECT_EQ(row.syncedAt, Value<QDateTime>(utc(2026, 1, 15, 12, 0)));
    // Present as NULL when the map lacks them: the server's row is the whole truth for these.
    EXPECT_TRUE(row.workspaceId.isNull());
    EXPECT_TRUE(row.categoryId.isNull());
    EXPECT_TRUE(row.httpStatusCode.isNull());
    // Never written by a pull.
    EXPECT_TRUE(row.localMediaPath.isAbsent());
    // Read state is not taken from the link map here even for personal links;
    // mergePersonalReadStateFromLinkJson and LinkUserStateMapper are what fill these two columns.
    EXPECT_TRUE(row.isRead.isAbsent());
    EXPECT_TRUE(row.readAt.isAbsent());
    EXPECT_TRUE(row.syncBlockedReason.isAbsent());
    EXPECT_TRUE(row.aiProcessingError.isAbsent());
}

TEST_F(SyncMappersTest, PulledLinkCoercesEveryValue) {
    struct Case {
        const char* json;
        qint64 version;
        bool favorite;
    };
    // Versions: the string "7" is parsed, 2.9 is cut to 2 and not rounded to 3, and text, null or
    // a list falls back to 1. Flags: 1, "1" and " TRUE " count as true, so case and outer spaces
    // do not matter, while "yes" and an object count as false.
    const Case cases[] = {
        {R"({"version":"7","is_favorite":1})", 7, true},
        {R"({"version":2.9,"is_favorite":"1"})", 2, true},
        {R"({"version":"x","is_favorite":" TRUE "})", 1, true},
        {R"({"version":null,"is_favorite":"yes"})", 1, false},
        {R"({"version":[],"is_favorite":{}})", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const LinksCompanion row = SyncLinkMapper::toLinksCompanion(map(c.json), clock);
        EXPECT_EQ(row.version, Value<qint64>(c.version));
        EXPECT_EQ(row.isFavorite, Value<bool>(c.favorite));
    }
    // One row with a mismatch in almost every value: "404" becomes a number, 5 becomes the text
    // "5", and 10:30 at +01:00 is stored as the instant 09:30 UTC. An empty deletion time must
    // become null, since any real time there would say the link was deleted.
    const LinksCompanion row = SyncLinkMapper::toLinksCompanion(
        map(R"({"ai_tags":"a,b","http_status_code":"404","updated_at":"2025-03-01T10:30:00+01:00",
                "deleted_at":"","category_id":5})"),
        clock);
    EXPECT_EQ(row.aiTags, Value<QString>("a,b"));
    EXPECT_EQ(row.httpStatusCode, Value<qint64>(404));
    EXPECT_EQ(row.updatedAt, Value<QDateTime>(utc(2025, 3, 1, 9, 30)));
    EXPECT_TRUE(row.deletedAt.isNull());
    EXPECT_EQ(row.categoryId, Value<QString>("5"));
    // A list under "ai_tags" is read as the list, so it never comes back as null (nor is pushed so).
    EXPECT_EQ(SyncLinkMapper::toLinksCompanion(map(R"({"ai_tags":["a","b",""]})"), clock).aiTags,
              Value<QString>("a,b"));
    // An empty list gives an empty string while a JSON null stays null, so the two remain
    // distinguishable after a pull.
    EXPECT_EQ(SyncLinkMapper::toLinksCompanion(map(R"({"ai_tags":[]})"), clock).aiTags, Value<QString>(""));
    EXPECT_TRUE(SyncLinkMapper::toLinksCompanion(map(R"({"ai_tags":null})"), clock).aiTags.isNull());
}

TEST(SyncLinkTitleFallback, TitleThenHostThenUntitled) {
    // Title and address are JSON source text, passed through j(). That is why strings carry their
    // own quotes, and why "null" and "12" here mean a JSON null and a number.
    struct Case {
        const char* title;
        const char* url;
        const char* expected;
    };
    // A title wins once trimmed, if anything is left of it. Otherwise the address supplies its
    // host, lower-cased and without port, path or query. An address without a scheme, or a mailto
    // one, has no host and ends at "Untitled". The number 12 is accepted as a title, but an object
    // or a list is not read as text.
    const Case cases[] = {
        {R"("  Hello ")", R"("https://a.example/x")", "Hello"},
        {R"("   ")", R"(" https://News.Example.org/x?y=1 ")", "news.example.org"},
        {"null", R"("https://a.example:8080")", "a.example"},
        {"null", R"("news.example.org/article")", "Untitled"},
        {"null", R"("   ")", "Untitled"},
        {"null", R"("mailto:someone@example.org")", "Untitled"},
        {"12", "null", "12"},
        {"{}", "[]", "Untitled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + c.url);
        EXPECT_EQ(syncLinkTitleFallback(j(c.title), j(c.url)), c.expected);
    }
}

// Covers the route through the typed MobileLinkRecord instead of a raw map. Its fallbacks differ
// from those of SyncLinkMapper, so the two mappers cannot be swapped for one another.
TEST_F(SyncMappersTest, CopiedRecordBecomesAPartialRow) {
    const auto record = MobileLinkRecord::fromJson(QJsonDocument::fromJson(R"({
        "id":"l","user_id":"u","url":"https://a.example","ai_tags":["a","b"],"version":3,"is_read":true,
        "read_at":"2025-01-01T00:00:00Z","content_language":"de","workspace_id":"w"})")
                                                       .object());
    const LinksCompanion row = MobileLinkRecordToCompanion::toLinksCompanion(record, clock);
    EXPECT_EQ(row.aiTags, Value<QString>("a,b"));
    // The record has an address but no title, and the title stays empty: this route applies
    // neither the host fallback nor "Untitled".
    EXPECT_EQ(row.title, Value<QString>(""));
    EXPECT_EQ(row.workspaceId, Value<QString>("w"));
    EXPECT_EQ(row.version, Value<qint64>(3));
    EXPECT_EQ(row.contentLanguage, Value<QString>("de"));
    EXPECT_EQ(row.syncedAt, Value<QDateTime>(utc(2026, 1, 15, 12, 0)));
    // The record did carry is_read and read_at, so their absence here shows that the mapper leaves
    // them out, not that the input lacked them.
    EXPECT_TRUE(row.isRead.isAbsent());
    EXPECT_TRUE(row.readAt.isAbsent());
    EXPECT_TRUE(row.localMediaPath.isAbsent());
    EXPECT_TRUE(row.syncBlockedReason.isAbsent());
    EXPECT_TRUE(row.aiProcessingError.isAbsent());

    const auto untagged = MobileLinkRecord::fromJson(QJsonDocument::fromJson(R"({"ai_tags":[]})").object());
    const LinksCompanion bare = MobileLinkRecordToCompanion::toLinksCompanion(untagged, clock);
    // An empty tag list ends as null on this route, whereas SyncLinkMapper turns it into an empty
    // string.
    EXPECT_TRUE(bare.aiTags.isNull());
    EXPECT_TRUE(bare.workspaceId.isNull());
}

// No workspace is set, which makes the link personal, so its read state goes along at the end of
// the map and there is no workspace_id key.
TEST(LinkEntryToRemote, PersonalLinkInPushOrder) {
    LinkEntry row = linkRow();
    row.url = "https://a.example";
    row.aiTags = "a,b";
    row.isRead = true;
    row.readAt = utc(2025, 3, 3);
    row.contentLanguage = "de";
    row.httpStatusCode = 200;
    // Never sent: the server owns these, and the file path is this device's.
    row.localMediaPath = "media/x.jpg";
    row.bodyHash = "bh";
    row.aiModelUsed = "m";
    row.aiProcessedAt = utc(2025, 3, 3);
    row.contentEdited = true;
    row.syncBlockedReason = "blocked";
    row.aiProcessingError = "e";
    row.syncedAt = utc(2025, 3, 3);
    // Comparing the whole text proves several things at once: the order of the keys, that unset
    // columns are sent as explicit nulls, that times are UTC with milliseconds, and that none of
    // the device-side fields filled above slipped in.
    EXPECT_EQ(
        LinkEntryToRemote::toRemoteMap(row).toJson(),
        QByteArray(
            R"({"id":"l1","user_id":"u1","url":"https://a.example","title":"Title",)"
            R"("description":null,"content_summary":null,"category_id":null,"source_type":"web",)"
            R"("remote_media_path":null,"ai_tags":"a,b","is_favorite":false,"is_private":false,)"
            R"("is_deleted":false,"deleted_at":null,"version":4,"created_at":"2025-03-01T09:30:00.000Z",)"
            R"("updated_at":"2025-03-02T10:00:00.000Z","raw_information":null,"content_hash":null,)"
            R"("content_language":"de","last_health_check_at":null,"http_status_code":200,)"
            R"("content_format":null,"content_access":null,"created_by_device_id":null,)"
            R"("is_read":true,"read_at":"2025-03-03T00:00:00.000Z"})"));
}

TEST(LinkEntryToRemote, ReadStateAndWorkspaceByBoundary) {
    struct Case {
        std::optional<QString> workspaceId;
        bool hasWorkspaceKey;
        bool hasIsRead;
    };
    // The workspace key follows whether the column is set at all, but read state follows whose
    // workspace it is. An empty id therefore sends the key and still counts as personal, and only
    // "team", which differs from the owner "u1", holds the read state back.
    const Case cases[] = {
        {std::nullopt, false, true},
        {QString("u1"), true, true}, // the personal workspace's id is the owner's id
        {QString(""), true, true},
        {QString("team"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workspaceId.value_or("<none>").toStdString());
        LinkEntry row = linkRow();
        row.workspaceId = c.workspaceId;
        row.isRead = true;
        row.readAt = utc(2025, 3, 3);
        const OrderedJsonObject pushed = LinkEntryToRemote::toRemoteMap(row);
        EXPECT_EQ(pushed.contains(u"workspace_id"), c.hasWorkspaceKey);
        EXPECT_EQ(pushed.contains(u"is_read"), c.hasIsRead);
        EXPECT_EQ(pushed.contains(u"read_at"), c.hasIsRead);
    }
    // An unread link still states is_read as false, but without a read time the read_at key is
    // left out and not sent as null.
    LinkEntry unreadPersonal = linkRow();
    const OrderedJsonObject pushed = LinkEntryToRemote::toRemoteMap(unreadPersonal);
    EXPECT_EQ(pushed.value(u"is_read"), QJsonValue(false));
    EXPECT_FALSE(pushed.contains(u"read_at"));
}

TEST(LinkEntryToRemote, CategoryAndLanguageRules) {
    struct Case {
        const char* state;
        std::optional<QString> category;
        bool sent;
    };
    // While the state is one of the three waiting ones, an empty category is withheld, so the push
    // does not overwrite the server's category with null. Once processing has completed or failed,
    // the null is sent. A category that is set goes out even during processing.
    const Case cases[] = {
        {"processing", std::nullopt, false},
        {"pending", std::nullopt, false},
        {"pending_reprocess", std::nullopt, false},
        {"completed", std::nullopt, true},
        {"failed", std::nullopt, true},
        {"processing", QString("c"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        LinkEntry row = linkRow();
        row.aiProcessingState = c.state;
        row.categoryId = c.category;
        const OrderedJsonObject pushed = LinkEntryToRemote::toRemoteMap(row);
        EXPECT_EQ(pushed.contains(u"category_id"), c.sent);
        // A default QJsonValue is a JSON null, so an unset category has to arrive as null under an
        // existing key.
        if (c.sent) {
            EXPECT_EQ(pushed.value(u"category_id"), c.category ? QJsonValue(*c.category) : QJsonValue());
        }
    }
    LinkEntry row = linkRow();
    // An empty language drops the key altogether; no empty string is sent.
    row.contentLanguage = "";
    EXPECT_FALSE(LinkEntryToRemote::toRemoteMap(row).contains(u"content_language"));
}

// The separate read-state record takes its update time and version from the link row itself. As in
// the link push, read_at appears only when there is a read time.
TEST(LinkUserState, PushAndPull) {
    LinkEntry row = linkRow();
    row.workspaceId = "team";
    EXPECT_EQ(LinkEntryReadStateToRemote::toLinkUserStateRemoteMap(row).toJson(),
              QByteArray(
                  R"({"link_id":"l1","is_read":false,"updated_at":"2025-03-02T10:00:00.000Z","version":4})"));
    row.isRead = true;
    row.readAt = utc(2025, 3, 3);
    EXPECT_EQ(LinkEntryReadStateToRemote::toLinkUserStateRemoteMap(row).toJson(),
              QByteArray(R"({"link_id":"l1","is_read":true,"read_at":"2025-03-03T00:00:00.000Z",)"
                         R"("updated_at":"2025-03-02T10:00:00.000Z","version":4})"));

    const LinksCompanion pulled =
        LinkUserStateMapper::toReadStateCompanion(map(R"({"link_id":"l","is_read":"true"})"));
    // Only three columns are filled in, so comparing whole companions also fails if the mapper
    // names any other column.
    LinksCompanion expected;
    expected.id = QStringLiteral("l");
    expected.isRead = true;
    expected.readAt = Value<QDateTime>::null(); // a missing time clears the stored one
    EXPECT_EQ(pulled, expected);
}

TEST(MergePersonalReadState, OnlyPersonalLinksWithIsRead) {
    LinksCompanion base;
    base.id = QStringLiteral("l");
    struct Case {
        const char* json;
        bool merged;
        std::optional<QDateTime> readAt;
    };
    // No workspace, a null one and the owner's own id "u1" all count as personal. A team link is
    // left alone even with is_read present, and a read time without is_read is not enough to merge
    // anything.
    const Case cases[] = {
        {R"({"is_read":true,"read_at":"2025-01-01T00:00:00Z"})", true, utc(2025, 1, 1)},
        {R"({"workspace_id":"u1","is_read":1})", true, std::nullopt},
        {R"({"workspace_id":null,"is_read":false})", true, std::nullopt},
        {R"({"workspace_id":"team","is_read":true})", false, std::nullopt},
        {R"({"read_at":"2025-01-01T00:00:00Z"})", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const LinksCompanion out = mergePersonalReadStateFromLinkJson(base, map(c.json), "u1");
        // Present includes null: a merged row without read_at has the column present and null,
        // which toOptional() reports as no value. Unmerged rows must leave both columns absent.
        EXPECT_EQ(out.isRead.isPresent(), c.merged);
        EXPECT_EQ(out.readAt.isPresent(), c.merged);
        if (c.merged) {
            EXPECT_EQ(out.readAt.toOptional(), c.readAt);
        }
        EXPECT_EQ(out.id, base.id);
    }
}

TEST(Tags, PushOrderAndPull) {
    Tag tag{};
    tag.id = "t";
    tag.userId = "u";
    tag.name = "News";
    tag.version = 2;
    tag.createdAt = utc(2025, 1, 1);
    EXPECT_EQ(TagToRemote::toRemoteMap(tag).toJson(),
              QByteArray(R"({"id":"t","user_id":"u","name":"News","updated_at":null,"is_deleted":false,)"
                         R"("deleted_at":null,"version":2,"created_at":"2025-01-01T00:00:00.000Z",)"
                         R"("created_by_device_id":null})"));
    tag.workspaceId = "w";
    // The key sits third, between user_id and name, and exists only when a workspace is set, as
    // the exact text above shows.
    EXPECT_EQ(TagToRemote::toRemoteMap(tag).keys().at(2), "workspace_id");

    // A name of spaces only is trimmed to nothing and replaced by "Unnamed".
    const TagsCompanion pulled = SyncTagMapper::toTagsCompanion(map(R"({"id":"t","name":"   "})"));
    EXPECT_EQ(pulled.name, Value<QString>("Unnamed"));
    EXPECT_EQ(pulled.version, Value<qint64>(1));
    EXPECT_EQ(SyncTagMapper::toTagsCompanion(map(R"({"name":"  Tech "})")).name, Value<QString>("Tech"));
    // Every column is named by a pull.
    EXPECT_TRUE(pulled.workspaceId.isNull());
    // A missing update time stays null, while a missing creation time falls back to the epoch.
    EXPECT_TRUE(pulled.updatedAt.isNull());
    EXPECT_TRUE(pulled.createdByDeviceId.isNull());
    EXPECT_EQ(pulled.createdAt, Value<QDateTime>(utc(1970, 1, 1)));
}

// Device pulls are partial, unlike tag pulls: a key that is missing leaves its column absent,
// while an explicit null clears it. The exception is user_id, where null is treated like a missing
// key, so a pull cannot clear the owner.
TEST(Devices, NullVersusMissingKeys) {
    const DevicesCompanion cleared = SyncDeviceMapper::toDevicesCompanion(
        map(R"({"id":"d","user_id":null,"alias":null,"device_name":"Box","last_seen_at":null})"));
    EXPECT_TRUE(cleared.userId.isAbsent());
    EXPECT_TRUE(cleared.alias.isNull());
    EXPECT_EQ(cleared.deviceName, Value<QString>("Box"));
    EXPECT_TRUE(cleared.platform.isAbsent());
    EXPECT_TRUE(cleared.lastSeenAt.isNull());
    EXPECT_TRUE(cleared.lastSyncAt.isAbsent());

    const DevicesCompanion kept = SyncDeviceMapper::toDevicesCompanion(map(R"({"id":"d","user_id":"u"})"));
    EXPECT_EQ(kept.userId, Value<QString>("u"));
    EXPECT_TRUE(kept.alias.isAbsent());
    EXPECT_TRUE(kept.lastSeenAt.isAbsent());

    DeviceEntry device{};
    device.id = "d";
    device.userId = "u";
    device.platform = "linux";
    // Set so that the exact comparison below shows that the last sync time is not part of the
    // push.
    device.lastSyncAt = utc(2025, 1, 2);
    device.createdAt = utc(2025, 1, 1);
    device.updatedAt = utc(2025, 1, 1);
    EXPECT_EQ(DeviceEntryToRemote::toRemoteMap(device).toJson(),
              QByteArray(R"({"id":"d","user_id":"u","device_name":null,"platform":"linux","alias":null,)"
                         R"("last_seen_at":null,"created_at":"2025-01-01T00:00:00.000Z",)"
                         R"("updated_at":"2025-01-01T00:00:00.000Z"})"));
}

TEST(MaxRemoteUpdatedAt, LatestReadableTime) {
    EXPECT_EQ(maxRemoteUpdatedAtFromMaps({}), std::nullopt);
    EXPECT_EQ(maxRemoteUpdatedAtFromMaps({map(R"({"updated_at":"x"})"), map("{}")}), std::nullopt);
    // Times are compared as instants: 01:00 on 3 January at +02:00 is 23:00 UTC on 2 January,
    // which is still later than 1 January. The unreadable entry is skipped and does not spoil the
    // result; only when no entry is readable is there no maximum, as in the two checks above.
    EXPECT_EQ(maxRemoteUpdatedAtFromMaps({map(R"({"updated_at":"2025-01-01T00:00:00Z"})"),
                                          map(R"({"updated_at":"garbage"})"),
                                          map(R"({"updated_at":"2025-01-03T01:00:00+02:00"})"),
                                          map(R"({"updated_at":1735689600000})")}),
              utc(2025, 1, 2, 23, 0));
}

// A link is a team link when its workspace id is set, not empty and different from the owner's id.
// The payload predicate gives the opposite answer for the same pair, so read state goes with the
// link exactly where no team is involved.
TEST(ReadStateBoundary, TeamLinksOnly) {
    EXPECT_FALSE(isTeamWorkspaceLink(std::nullopt, "u"));
    EXPECT_FALSE(isTeamWorkspaceLink(QString(""), "u"));
    EXPECT_FALSE(isTeamWorkspaceLink(QString("u"), "u"));
    EXPECT_TRUE(isTeamWorkspaceLink(QString("w"), "u"));
    EXPECT_TRUE(sharedLinkPayloadIncludesReadState(QString("u"), "u"));
    EXPECT_FALSE(sharedLinkPayloadIncludesReadState(QString("w"), "u"));
}
