/*
 * Checks the extension's cached snapshot and its workspace choice: who may read a cached snapshot,
 * when it is dropped, and which workspace is selected and sent. The cache functions keep their
 * state in the bridge passed to them, so most tests create a bridge, write or plant a snapshot,
 * read it as some user and then look into the bridge. What a caller sees depends on the order of
 * purges and writes, because the stored owner decides whether a later read or write counts. One
 * test uses a real client against the fake backend to list the workspaces.
 */
#include "core/extension/ext_api_client.h"
#include "core/extension/extension_bridge.h"
#include "core/extension/extension_cache_store.h"
#include "core/extension/extension_snapshot.h"
#include "core/extension/extension_workspace_preferences.h"
#include "core/network/access_token_source.h"

#include "fakes/backend/fake_api_backend.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qm;
using qmtest::FakeApiBackend;
using qmtest::FakeFault;

namespace {

// A hosting extension whose storage keeps what it is given.
class StoringBridge final : public ExtensionBridge {
public:
    std::optional<QString> cachedSnapshot() override { return snapshot; }
    std::optional<QString> cachedSnapshotOwner() override { return owner; }
    void storeCachedSnapshot(const QString& json) override { snapshot = json; }
    void storeCachedSnapshotOwner(const QString& userId) override { owner = userId; }
    void removeCachedSnapshot() override {
        ++removals;
        // The owner is left as it is; removing the snapshot does not by itself forget whose cache
        // this is.
        snapshot.reset();
    }
    void storeSelectedWorkspace(const QString& userId, const QString& workspaceId) override {
        selections[userId] = workspaceId;
    }

    std::optional<QString> snapshot;
    std::optional<QString> owner;
    QMap<QString, QString> selections;
    int removals = 0;
};

ExtensionSnapshot snapshotWithTag(const QString& name) {
    // userId is left unset, so a user id found on a snapshot read back comes from the write. The
    // time is fixed, so two calls give equal values to compare.
    ExtensionSnapshot snapshot;
    snapshot.tags.append(ExtTagModel{QStringLiteral("t-") + name, name, 2});
    snapshot.refreshedAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());
    return snapshot;
}

const QString kUserA = QStringLiteral("user-a");
const QString kUserB = QStringLiteral("user-b");

TEST(ExtensionCacheStore, ThisPlatformsBridgeKeepsNothing) {
    // The base class itself, with no storage behind it: the write has no effect and the read gives
    // an empty snapshot, not an error.
    ExtensionBridge none;
    ExtensionCacheStore::writeSnapshot(none, snapshotWithTag("x"), kUserA);
    const ExtensionSnapshot read = ExtensionCacheStore::readSnapshot(none, kUserA);
    EXPECT_FALSE(read.hasData());
}

TEST(ExtensionCacheStore, ServesTheOwnersSnapshotAndRoundTripsIt) {
    StoringBridge bridge;
    ExtensionCacheStore::writeSnapshot(bridge, snapshotWithTag("news"), kUserA);
    EXPECT_EQ(bridge.owner, kUserA);
    const ExtensionSnapshot read = ExtensionCacheStore::readSnapshot(bridge, kUserA);
    ASSERT_EQ(read.tags.size(), 1);
    EXPECT_EQ(read.tags.front().name, QStringLiteral("news"));
    EXPECT_EQ(read.userId, kUserA);
    EXPECT_EQ(read.refreshedAt, snapshotWithTag("news").refreshedAt);
    // Signed out: any snapshot is returned.
    EXPECT_TRUE(ExtensionCacheStore::readSnapshot(bridge, QString()).hasData());
}

TEST(ExtensionCacheStore, NeverServesOneUsersSnapshotToAnother) {
    StoringBridge bridge;
    ExtensionCacheStore::writeSnapshot(bridge, snapshotWithTag("a-only"), kUserA);
    // Reading as another user is not a harmless query: the mismatch deletes the stored snapshot,
    // so even its owner finds nothing afterwards.
    EXPECT_FALSE(ExtensionCacheStore::readSnapshot(bridge, kUserB).hasData());
    EXPECT_FALSE(bridge.snapshot);
    // Gone for A as well: the cache was dropped, not hidden.
    EXPECT_FALSE(ExtensionCacheStore::readSnapshot(bridge, kUserA).hasData());
}

TEST(ExtensionCacheStore, ASnapshotWithoutOwnerIsStaleForEverySignedInUser) {
    StoringBridge bridge;
    // Planted directly in the bridge, past writeSnapshot(), so neither the bridge nor the JSON
    // names an owner.
    bridge.snapshot = QString::fromUtf8(QJsonDocument(snapshotWithTag("orphan").toJson()).toJson());
    EXPECT_FALSE(ExtensionCacheStore::readSnapshot(bridge, kUserA).hasData());
    // An empty snapshot has nothing in it that could belong to someone else, so it is not stale
    // even without an owner.
    EXPECT_FALSE(ExtensionCacheStore::isStaleForUser(ExtensionSnapshot{}, kUserA));
}

TEST(ExtensionCacheStore, ChangingUserDropsTheCacheAndDiscardsTheEarlierUsersLateAnswer) {
    StoringBridge bridge;
    ExtensionCacheStore::purgeIfStaleUser(bridge, kUserA);
    ExtensionCacheStore::writeSnapshot(bridge, snapshotWithTag("a"), kUserA);

    // User B signs in while a refresh for A is still under way.
    ExtensionCacheStore::purgeIfStaleUser(bridge, kUserB);
    EXPECT_FALSE(bridge.snapshot);
    // The write names A while the cache has been turned over to B, so it is dropped. Without the
    // purge for B beforehand, A would still be the owner and the write would be kept.
    ExtensionCacheStore::writeSnapshot(bridge, snapshotWithTag("late-a"), kUserA);
    EXPECT_FALSE(bridge.snapshot);
    EXPECT_FALSE(ExtensionCacheStore::readSnapshot(bridge, kUserB).hasData());

    ExtensionCacheStore::writeSnapshot(bridge, snapshotWithTag("b"), kUserB);
    EXPECT_EQ(ExtensionCacheStore::readSnapshot(bridge, kUserB).tags.front().name, QStringLiteral("b"));
    // The same user again keeps the cache.
    ExtensionCacheStore::purgeIfStaleUser(bridge, kUserB);
    // A purge for the user who already owns the cache changes nothing, so it can be repeated.
    EXPECT_TRUE(bridge.snapshot);
}

TEST(ExtensionCacheStore, UnreadableContentsAreCleared) {
    // An array instead of an object, text that is no JSON, a list field holding a string, and a
    // count holding a string. In these cases the whole snapshot is removed, not just the bad
    // field, so the same contents are not parsed again on the next read.
    const QString texts[] = {
        QStringLiteral("[1,2]"),
        QStringLiteral("not json"),
        QStringLiteral(R"({"links":"oops"})"),
        QStringLiteral(R"({"tags":[{"id":"t","name":"n","link_count":"x"}]})"),
    };
    for (const QString& text : texts) {
        StoringBridge bridge;
        bridge.snapshot = text;
        EXPECT_FALSE(ExtensionCacheStore::readSnapshot(bridge, kUserA).hasData()) << text.toStdString();
        EXPECT_FALSE(bridge.snapshot) << text.toStdString();
    }
}

// Unlike the cases above, these oddities do not spoil the snapshot. Null links become an empty
// list, the entry 5 is dropped, a blank name is replaced by canonical_key ("tech"), a missing
// count is 0, and a numeric date or an empty user id counts as unset.
TEST(ExtensionSnapshot, ReadsTolerantly) {
    const QJsonObject json = QJsonDocument::fromJson(R"({
        "links": null,
        "categories": [{"id": "c1", "name": " ", "canonical_key": "tech"}, 5],
        "tags": [],
        "refreshed_at": 12345,
        "user_id": ""})")
                                 .object();
    const ExtensionSnapshot snapshot = ExtensionSnapshot::fromJson(json);
    EXPECT_TRUE(snapshot.links.isEmpty());
    ASSERT_EQ(snapshot.categories.size(), 1);
    EXPECT_EQ(snapshot.categories.front().name, QStringLiteral("tech"));
    EXPECT_EQ(snapshot.categories.front().linkCount, 0);
    EXPECT_FALSE(snapshot.refreshedAt);
    EXPECT_FALSE(snapshot.userId);
    EXPECT_FALSE(snapshot.toJson().contains(QStringLiteral("user_id")));
    // The key is written with a null value and not left out: value() gives undefined for a missing
    // key, and isNull() is false for that. An unset user_id, in contrast, is omitted.
    EXPECT_TRUE(snapshot.toJson().value(QStringLiteral("refreshed_at")).isNull());
}

TEST(ExtensionWorkspacePreferences, SelectionRules) {
    const QList<ExtensionWorkspaceOption> options{
        ExtensionWorkspacePreferences::personalOption(QStringLiteral("p"), QStringLiteral("My Links")),
        {QStringLiteral("t1"), QStringLiteral("Team"), true}};
    struct Case {
        std::optional<QString> stored;
        QString expected;
    } cases[] = {{QStringLiteral("t1"), QStringLiteral("t1")},
                 {QStringLiteral("gone"), QStringLiteral("p")},
                 {std::nullopt, QStringLiteral("p")}};
    // A stored choice counts while it is among the options. "gone" is not, so the selection falls
    // back to the personal workspace, as it does when nothing was stored.
    for (const Case& c : cases)
        EXPECT_EQ(
            ExtensionWorkspacePreferences::resolveInitialSelection(options, c.stored, QStringLiteral("p")),
            c.expected);

    using P = ExtensionWorkspacePreferences;
    // The personal workspace is sent as no id at all. "t1" is passed on even while the personal id
    // is unknown, and an empty selection is treated like none.
    EXPECT_EQ(P::apiWorkspaceId(QStringLiteral("p"), QStringLiteral("p")), std::nullopt);
    EXPECT_EQ(P::apiWorkspaceId(QStringLiteral("t1"), QStringLiteral("p")), QStringLiteral("t1"));
    EXPECT_EQ(P::apiWorkspaceId(QStringLiteral("t1"), std::nullopt), QStringLiteral("t1"));
    EXPECT_EQ(P::apiWorkspaceId(QString(), QStringLiteral("p")), std::nullopt);
    EXPECT_EQ(P::apiWorkspaceId(std::nullopt, std::nullopt), std::nullopt);
}

TEST(ExtensionWorkspaceRevoked, ResetsToPersonalAndDropsTheCache) {
    StoringBridge bridge;
    ExtensionCacheStore::writeSnapshot(bridge, snapshotWithTag("team"), kUserA);
    bridge.selections[kUserA] = QStringLiteral("t1");
    ExtensionWorkspaceRevoked::resetToPersonal(bridge, kUserA);
    EXPECT_FALSE(bridge.snapshot);
    // value() gives an empty QString for a missing key as well, so this holds whether the entry
    // was removed or overwritten with empty text.
    EXPECT_EQ(bridge.selections.value(kUserA), QString());
}

class StaticSession final : public AccessTokenSource {
public:
    std::optional<AccessTokenSnapshot> currentSession() const override { return session; }
    // Completes at once and leaves the token as it was, since this test needs no refresh.
    QCoro::Task<void> refreshSession() override { co_return; }
    std::optional<AccessTokenSnapshot> session;
};

TEST(ExtensionWorkspacePreferences, OptionsArePersonalFirstThenTeamsByName) {
    FakeApiBackend api;
    ASSERT_TRUE(api.listen());
    auto session = std::make_shared<StaticSession>();
    AccessTokenSnapshot snapshot;
    snapshot.accessToken = api.addUserWithToken(kUserA);
    session->session = snapshot;
    // Added out of order, so the sorted result below cannot come from the order of creation.
    for (const char* name : {"beta", "Alpha", "gamma"})
        api.addTeam(kUserA, QString::fromLatin1(name));
    qmtest::FakeClock clock;
    ExtApiClient::Options options;
    options.clock = &clock;
    options.retryClock = &clock;
    ExtApiClient client(api.baseUrl().toString(), session, options);

    auto labels = [](const QList<ExtensionWorkspaceOption>& list) {
        QStringList out;
        // The "+" marks a team, so one list of texts checks order, label and kind together.
        for (const ExtensionWorkspaceOption& option : list)
            out << option.label + (option.isTeam ? QStringLiteral("+") : QString());
        return out;
    };
    // Nothing moves the retry clock here, so these calls have to finish without a backoff.
    const auto options1 =
        qmtest::runTask(ExtensionWorkspacePreferences::fetchOptions(&client, QStringLiteral("p")));
    EXPECT_EQ(labels(options1), QStringList({"My Links", "Alpha+", "beta+", "gamma+"}));
    EXPECT_EQ(options1.front().id, QStringLiteral("p"));

    // A failed team list is not passed on as an error: the personal workspace remains as the one
    // option, so there is still something to select.
    api.setStickyFault(FakeApiBackend::key("GET", QStringLiteral("/teams")), FakeFault::status(404));
    const auto options2 =
        qmtest::runTask(ExtensionWorkspacePreferences::fetchOptions(&client, QStringLiteral("p")));
    EXPECT_EQ(labels(options2), QStringList({"My Links"}));
}

} // namespace
