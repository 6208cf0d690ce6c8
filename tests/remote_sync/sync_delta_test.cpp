/*
 * Covers reading the sync delta and handling sync conflicts. The delta tests call the client
 * directly or parse a JSON page without a request, while the conflict tests go through
 * MobileSyncRemoteSourceImpl, which wraps failures under a message for the operation. Together
 * they fix which odd input is skipped, which is read as empty and which must fail, a difference
 * that matters because a silently misread page would look like a complete one.
 */
#include "remote_sync_fixture.h"

#include "core/errors/app_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_sync_conflicts_page.h"
#include "core/network/mobile_sync_delta_models.h"
#include "data/remote/mobile_sync_remote_source.h"

using namespace qm;
using namespace qmtest;

namespace {

class SyncDeltaTest : public RemoteSyncFixture {};

TEST_F(SyncDeltaTest, ReadsTheDeltaOfAWorkspace) {
    // Lies a minute before the backend's present time, so the links seeded and deleted below fall
    // inside the delta.
    const QDateTime since = api.now().addSecs(-60);
    api.seedLink(QJsonObject{{"id", "a"}, {"user_id", "user-1"}, {"workspace_id", personal}});
    api.seedLink(QJsonObject{{"id", "gone"}, {"user_id", "user-1"}, {"workspace_id", personal}});
    api.serverDeleteLink("gone");
    api.seedLocaleText("a", "de", QJsonObject{{"title", "Titel"}});
    const MobileSyncDeltaPage page = runTask(client->getSyncDelta(since, personal));
    ASSERT_EQ(page.links().size(), 1);
    EXPECT_EQ(page.links()[0].value(u"id"), "a");
    // A link deleted on the server is left out of links() and appears only as an id here.
    EXPECT_EQ(page.deleted().links, QStringList{"gone"});
    EXPECT_FALSE(page.truncated().any());
    EXPECT_EQ(page.serverTime(), api.now());
    ASSERT_EQ(page.linkLocaleTexts().size(), 1);
    const auto request = api.lastRequestTo(key("GET", "/sync/delta"));
    // The locale is added by the client from its contentLocale option; the call itself passes only
    // the time and the workspace.
    EXPECT_EQ(request->queryKeys(), (QStringList{"workspace_id", "updated_after", "locale"}));
    EXPECT_EQ(request->queryValueOr("locale"), "de");
}

// The 404 reaches the caller as a plain API exception with its status, so it can be told apart
// from other failures. One logged request means that it is not retried.
TEST_F(SyncDeltaTest, SwitchedOffDeltaAnswersNotFound) {
    api.setDeltaMode(FakeApiBackend::DeltaMode::NotFound);
    try {
        runTask(client->getSyncDelta(api.now(), personal));
        FAIL() << "no failure";
    } catch (const QuillmereApiException& e) {
        EXPECT_EQ(e.statusCode(), 404);
    }
    EXPECT_EQ(api.callCount(key("GET", "/sync/delta")), 1);
}

// Each list has its own flag, so a cut in links says nothing about tags.
TEST_F(SyncDeltaTest, TruncationFlags) {
    api.forceDeltaTruncation({"links", "deleted_tags"});
    const auto page = runTask(client->getSyncDelta(api.now(), personal));
    EXPECT_TRUE(page.truncated().links);
    EXPECT_TRUE(page.truncated().deletedTags);
    EXPECT_FALSE(page.truncated().tags);
    EXPECT_FALSE(page.truncated().linkUserState);

    api.setDeltaMode(FakeApiBackend::DeltaMode::NonBooleanFlag);
    // A flag that is not a boolean fails the page. Reading it as false would pass off a cut list
    // as complete.
    EXPECT_THROW(runTask(client->getSyncDelta(api.now(), personal)), MalformedDataException);
}

// Damaged lists are read leniently. Of the three links only the object is kept, and "tags",
// "deleted" and "truncated" of the wrong type count as empty. Among the cleared ids the number 12
// becomes "12", while null and the empty text are dropped.
TEST_F(SyncDeltaTest, ReadingRulesOfTheDeltaPage) {
    const QDateTime nine(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);
    const auto bare = MobileSyncDeltaPage::fromJson(
        QJsonObject{{"links", QJsonArray{QJsonObject{{"id", "a"}}, 3, QJsonValue()}},
                    {"tags", "nope"},
                    {"cleared_link_locale_text", QJsonArray{"x", 12, QJsonValue(), ""}},
                    {"server_time", double(nine.toMSecsSinceEpoch())},
                    {"deleted", 5},
                    {"truncated", QJsonArray{}}});
    EXPECT_EQ(bare.links().size(), 1);
    EXPECT_TRUE(bare.tags().isEmpty());
    EXPECT_EQ(bare.clearedLinkLocaleTextIds(), (QStringList{"x", "12"}));
    EXPECT_EQ(bare.serverTime(), nine);
    EXPECT_TRUE(bare.deleted().links.isEmpty());
    EXPECT_FALSE(bare.truncated().any());

    // 11:00 at an offset of +02:00 is 09:00 UTC, the same moment that the page above gives in
    // milliseconds. A null flag is accepted as not set.
    const auto offset = MobileSyncDeltaPage::fromJson(QJsonObject{
        {"server_time", "2026-01-15T11:00:00+02:00"}, {"truncated", QJsonObject{{"tags", QJsonValue()}}}});
    EXPECT_EQ(offset.serverTime(), nine);
    // Needed besides the comparison above, because QDateTime equality compares moments and would
    // also hold for a value that kept its offset.
    EXPECT_EQ(offset.serverTime()->timeSpec(), Qt::UTC);
    // Inside a "truncated" object the rule is strict: the number 1 is not taken as true.
    EXPECT_THROW(MobileSyncDeltaPage::fromJson(QJsonObject{{"truncated", QJsonObject{{"tags", 1}}}}),
                 MalformedDataException);
}

TEST_F(SyncDeltaTest, ConflictsAreListedAndResolved) {
    api.seedConflict(QJsonObject{{"id", "c1"},
                                 {"user_id", "user-1"},
                                 {"entity_type", "link"},
                                 {"entity_id", "l1"},
                                 {"remote_version", QJsonObject{{"title", "Server"}}},
                                 {"resolution", "pending"}});
    MobileSyncRemoteSourceImpl source(client);
    const auto conflicts = runTask(source.getUnresolvedConflicts());
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(conflicts[0].entityId(), "l1");
    // The seeded conflict has no "local_version"; a missing version reads as an empty object.
    EXPECT_TRUE(conflicts[0].localVersion().isEmpty());
    EXPECT_EQ(conflicts[0].remoteVersion().value("title").toString(), "Server");
    EXPECT_EQ(api.lastRequestTo(key("GET", "/sync/conflicts"))->queryValueOr("resolution"), "pending");

    EXPECT_EQ(runTask(source.resolveConflict("c1", "local_wins")).id(), "c1");
    EXPECT_EQ(api.lastRequestTo(key("PATCH", "/sync/conflicts/{id}"))->json()["resolution"].toString(),
              "local_wins");
    // The source asks only for pending conflicts, so the resolved one is no longer listed.
    EXPECT_TRUE(runTask(source.getUnresolvedConflicts()).isEmpty());
}

TEST_F(SyncDeltaTest, UnreadableConflictAnswersFailAsTheOperation) {
    MobileSyncRemoteSourceImpl source(client);
    struct Case {
        const char* name;
        QJsonObject body;
        bool fails;
    };
    // A valid record that the cases below change in one place each, so a failure points to that
    // one change. It has no versions, which shows that they are optional.
    const QJsonObject conflict{
        {"id", "c"}, {"user_id", "u"}, {"entity_type", "tag"}, {"entity_id", "t"}, {"resolution", "pending"}};
    QJsonObject withoutResolution = conflict;
    withoutResolution.remove("resolution");
    QJsonObject badVersion = conflict;
    badVersion.insert("local_version", "x");
    // "meta" may be missing, but if present it must be an object with a numeric count. The case
    // with a text as "meta" has an empty "data" list, so no record can be the reason for its
    // failure.
    const QList<Case> cases{
        {"without resolution", QJsonObject{{"data", QJsonArray{withoutResolution}}}, true},
        {"version a text", QJsonObject{{"data", QJsonArray{badVersion}}}, true},
        {"meta count a text",
         QJsonObject{{"data", QJsonArray{conflict}}, {"meta", QJsonObject{{"count", "1"}}}}, true},
        {"meta a string", QJsonObject{{"data", QJsonArray{}}, {"meta", "x"}}, true},
        {"integer count", QJsonObject{{"data", QJsonArray{conflict}}, {"meta", QJsonObject{{"count", 1}}}},
         false},
        {"no meta", QJsonObject{{"data", QJsonArray{conflict}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Queues one answer per case, and each case makes exactly one fetch, so no answer is left
        // over for the next.
        answerOnce(key("GET", "/sync/conflicts"), c.body);
        if (!c.fails) {
            EXPECT_EQ(runTask(source.getUnresolvedConflicts()).size(), 1);
            continue;
        }
        try {
            runTask(source.getUnresolvedConflicts());
            ADD_FAILURE() << "no failure";
        } catch (const NetworkException& e) {
            EXPECT_EQ(e.message(), "Failed to fetch unresolved conflicts");
            EXPECT_THROW(std::rethrow_exception(e.cause()), MalformedDataException);
        }
    }
    try {
        // No conflict with this id was seeded. The refusal comes from the server, so the cause is
        // an API exception here and not a reading error.
        runTask(source.resolveConflict("missing", "remote_wins"));
        FAIL() << "no failure";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), "Failed to resolve conflict");
        EXPECT_THROW(std::rethrow_exception(e.cause()), QuillmereApiException);
    }
}

} // namespace
