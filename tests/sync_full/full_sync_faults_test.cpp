/*
 * Runs real full syncs against a fake API server that answers with faults, or whose clock differs
 * from the device's, and checks that rows on both sides still converge. The fixture ties the
 * server time to the device clock plus a skew, and reads the local database directly so that
 * results can be compared with the server's state. One test puts each kind of fault on a single
 * request, expects the cursor to stay where it was, then clears the fault and expects a second run
 * to finish. The other repeats syncs under three clock skews and counts batch pushes, to show that
 * changed rows are sent and settled rows are not.
 */
#include "full_sync_fixture.h"

#include "data/database/daos/links_dao.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/sync/workspace_access_revoked.h"

#include "support/sync_fault_kinds.h"

#include <chrono>
#include <ostream>
#include <string>

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

// Full syncs against a server that fails, and against a device clock that stands apart from the server's.
class FullSyncFaultsTest : public FullSyncTest {
protected:
    void SetUp() override {
        FullSyncTest::SetUp();
        api.setNow(clock.now());
    }

    // Moves the device clock and the server clock together, the server `skew` apart.
    void tick(std::chrono::seconds by) {
        // The device clock must advance first, because the server time is computed afresh from it.
        // The skew therefore never accumulates over ticks: with a skew of 300, a tick of 30 moves
        // both clocks by 30 and leaves them 300 apart.
        clock.advance(by);
        api.setNow(clock.now().addSecs(skew.count()));
    }
    // Only the server time jumps here; the device clock stays where it is until the next tick.
    void setSkew(std::chrono::seconds value) {
        skew = value;
        api.setNow(clock.now().addSecs(skew.count()));
    }

    void setCursor(SyncDevice& device, const QDateTime& at) {
        runTask(device.db->syncMetaDao().recordFullSyncSuccess(device.deviceId(), user(), at, personal));
    }
    // Empty both when there is no record for this device, user and workspace and when the record
    // holds no sync time.
    std::optional<QDateTime> cursor(SyncDevice& device) {
        const auto meta = runTask(device.db->syncMetaDao().getSyncMeta(device.deviceId(), user(), personal));
        return meta ? meta->lastSyncAt : std::nullopt;
    }

    // Finds the row by id alone, without looking at is_deleted, so a row marked as deleted would
    // be returned too.
    std::optional<qm::LinkEntry> localLink(SyncDevice& device, const QString& id) {
        return runTask(qm::TableAccess::selectSingle<qm::LinksTable>(
            *device.db, u"SELECT * FROM links WHERE id = ?"_s, qm::sqlArgs(id)));
    }
    std::optional<qm::Tag> localTag(SyncDevice& device, const QString& id) {
        return runTask(qm::TableAccess::selectSingle<qm::TagsTable>(
            *device.db, u"SELECT * FROM tags WHERE id = ?"_s, qm::sqlArgs(id)));
    }
    // Raw SQL goes around the DAO, so a statement that imitates an edit has to set updated_at,
    // version and synced_at itself where they matter.
    void exec(SyncDevice& device, const QString& sql, qm::SqlArgs args) {
        runTask(device.db->execute(sql, std::move(args)));
    }

    // The hash and the address are built from the id, so distinct ids give distinct content:
    // "srv1" gets "hash-srv1", while the local "loc1" is added with "hash-loc1", and the two
    // cannot be taken for the same link.
    QJsonObject remoteLink(const QString& id, const QString& title) const {
        return QJsonObject{{"id", id},
                           {"user_id", user()},
                           {"workspace_id", personal},
                           {"url", u"https://example.test/"_s + id},
                           {"content_hash", u"hash-"_s + id},
                           {"title", title},
                           {"version", 1}};
    }
    QJsonObject remoteTag(const QString& id, const QString& name) const {
        return QJsonObject{{"id", id}, {"user_id", user()}, {"workspace_id", personal}, {"name", name}};
    }

    // A local edit as the editor writes it: a new title at the device's time, one version up, the
    // confirmation carried along as stored.
    void editLocally(SyncDevice& device, const QString& id, const QString& title) {
        // The new version and the carried confirmation both derive from the stored row, so it has
        // to be read before the write is built.
        const std::optional<qm::LinkEntry> stored = localLink(device, id);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(stored.has_value());
        qm::LinkWithRelations write;
        write.link.id = id;
        write.link.title = title;
        write.link.updatedAt = clock.now();
        write.link.version = stored->version + 1;
        write.link.syncedAt = qm::Value<QDateTime>::fromOptional(stored->syncedAt);
        ASSERT_TRUE(
            runTask(device.db->linksDao().writeLinkWithRelations(qm::LinksDao::WriteMode::Update, write)));
    }

    // The server is shared by every device of a test, so callers compare a reading taken before a
    // run with one taken after it instead of expecting absolute numbers.
    int pushesTo(const char* route) const { return api.callCount(key("POST", QString::fromLatin1(route))); }

    // Seconds the server is ahead of the device; negative when it is behind.
    std::chrono::seconds skew{0};
};

// A phase of the run and the request a fault is put on; each phase is a case of its own, every fault in turn.
struct FaultedPhase {
    // Also becomes the suffix of the test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    const char* method;
    const char* route;
    // Pull and push of the same data share one reported name: tags_pull and tags_push both expect
    // "tags".
    const char* failure; // the phase the run reports as failed
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultedPhase; without it a failing case would print the parameter as raw bytes.
void PrintTo(const FaultedPhase& phase, std::ostream* out) { *out << phase.name; }

class FullSyncPhaseFaultsTest : public FullSyncFaultsTest, public ::testing::WithParamInterface<FaultedPhase> {};

TEST_P(FullSyncPhaseFaultsTest, FaultsInThePhaseLeaveTheCursorAndTheNextRunCompletes) {
    const FaultedPhase& phase = GetParam();
    SyncDevice& a = device(u"device-a"_s);
    int n = 0;
    for (const SyncFaultKind& fault : syncFaultKinds()) {
        SCOPED_TRACE(u"%1: %2"_s.arg(QLatin1String(phase.name), QLatin1String(fault.name)).toStdString());
        // All faults run on the same device and server, and rows of earlier rounds stay, so each
        // round needs ids of its own.
        const QString suffix = QString::number(++n);
        // The previous round's successful run moved the cursor on, so every round sets it back to
        // a known value an hour ago. That value is what the check after the failed run compares
        // with.
        const QDateTime before = clock.now().addSecs(-3600);
        setCursor(a, before);
        api.seedLink(remoteLink(u"srv"_s + suffix, u"Remote "_s + suffix));
        api.seedTag(remoteTag(u"srvtag"_s + suffix, u"server tag "_s + suffix));
        api.seedLinkUserState(
            user(),
            QJsonObject{{"link_id", u"srv"_s + suffix}, {"is_read", true}, {"read_at", api.nowIso()}});
        addLocalLink(a, u"loc"_s + suffix, u"hash-loc"_s + suffix,
                     u"https://example.test/loc"_s + suffix);
        exec(a, u"UPDATE links SET is_read = 1, read_at = ? WHERE id = ?"_s,
             qm::sqlArgs(clock.now(), u"loc"_s + suffix));
        addLocalTag(a, u"loctag"_s + suffix, u"local tag "_s + suffix);
        tick(std::chrono::seconds(2));
        // The fault stays on the route until it is cleared, so a repeated request within the run
        // meets it as well.
        api.setStickyFault(key(phase.method, QString::fromLatin1(phase.route)), fault.fault);

        // A revocation leaves the run as an exception, while other faults come back in the result.
        // Each branch therefore checks that the fault was of its own kind.
        try {
            const qm::SyncResult failed = fullSyncThroughFaults(a);
            EXPECT_FALSE(fault.revokes) << "the revocation was not reported";
            EXPECT_FALSE(failed.success);
            // Compares the whole list, so a fault in one phase must not make another phase report
            // failure.
            EXPECT_EQ(failed.failedPhases, QStringList{QString::fromLatin1(phase.failure)});
        } catch (const qm::WorkspaceAccessRevokedException& e) {
            EXPECT_TRUE(fault.revokes) << "revoked on a fault that does not revoke";
            EXPECT_EQ(e.workspaceId(), personal);
        }
        EXPECT_EQ(cursor(a), before) << "the cursor moved past rows that were not applied";

        api.clearAllFaults();
        api.dropHeld();
        tick(std::chrono::seconds(2));
        const qm::SyncResult next = fullSync(a);
        EXPECT_TRUE(next.success) << next.failedPhases.join(u',').toStdString();
        // An empty optional compares as less than any time, so a missing cursor fails here too.
        EXPECT_GT(cursor(a), before);

        const auto pulled = localLink(a, u"srv"_s + suffix);
        ASSERT_TRUE(pulled.has_value());
        EXPECT_EQ(pulled->title, u"Remote "_s + suffix);
        EXPECT_TRUE(pulled->isRead) << "the server's read state";
        EXPECT_TRUE(localTag(a, u"srvtag"_s + suffix).has_value());
        EXPECT_EQ(api.link(u"loc"_s + suffix).value("title"_L1).toString(), u"Saved loc"_s + suffix);
        EXPECT_EQ(api.tag(u"loctag"_s + suffix).value("name"_L1).toString(), u"local tag "_s + suffix);
        EXPECT_TRUE(
            api.state().linkUserState.value(user() + u"/loc"_s + suffix).value("is_read"_L1).toBool())
            << "the local read state";
        // Counts over the whole table, so rows left unconfirmed by an earlier round would show up
        // as well.
        EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links WHERE synced_at IS NULL"_s), 0);
        EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM tags WHERE synced_at IS NULL"_s), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Phases, FullSyncPhaseFaultsTest,
    ::testing::Values(FaultedPhase{"device_upsert", "POST", "/devices", "devices"},
                      FaultedPhase{"devices_pull", "GET", "/devices", "devices"},
                      FaultedPhase{"categories", "GET", "/global-categories", "categories"},
                      FaultedPhase{"tags_pull", "GET", "/tags", "tags"},
                      FaultedPhase{"tags_push", "POST", "/tags/batch", "tags"},
                      FaultedPhase{"links_pull", "GET", "/links", "links"},
                      FaultedPhase{"links_push", "POST", "/links/batch", "links"},
                      FaultedPhase{"link_user_state_pull", "GET", "/link-user-state", "link_user_state"},
                      FaultedPhase{"link_user_state_push", "POST", "/link-user-state/batch", "link_user_state"}),
    [](const ::testing::TestParamInfo<FaultedPhase>& info) { return std::string(info.param.name); });

// Rows rest once the server has them, however the device clock stands against the server's: what was made
// or changed here reaches the server, a pulled row is not sent back, and an edit made after a run is sent by
// the next one and then rests.
TEST_F(FullSyncFaultsTest, LocalEditsReachTheServerAndPulledRowsRestWhateverTheDeviceClock) {
    for (const int skewSeconds : {-300, 0, 300}) {
        SCOPED_TRACE(u"server clock %1 s ahead"_s.arg(skewSeconds).toStdString());
        // Adding 1000 keeps the minus sign out of the ids: the rounds use 700, 1000 and 1300.
        const QString suffix = QString::number(skewSeconds + 1000);
        setSkew(std::chrono::seconds(skewSeconds));
        SyncDevice& d = device(u"device-"_s + suffix);
        api.seedLink(remoteLink(u"srv"_s + suffix, u"Server "_s + suffix));
        api.seedTag(remoteTag(u"srvtag"_s + suffix, u"server "_s + suffix));
        addLocalLink(d, u"loc"_s + suffix, u"hash-loc"_s + suffix, u"https://example.test/loc"_s + suffix);
        addLocalTag(d, u"loctag"_s + suffix, u"local "_s + suffix);
        tick(std::chrono::seconds(2));

        ASSERT_TRUE(fullSync(d).success);
        EXPECT_EQ(api.link(u"loc"_s + suffix).value("title"_L1).toString(), u"Saved loc"_s + suffix);
        EXPECT_EQ(api.tag(u"loctag"_s + suffix).value("name"_L1).toString(), u"local "_s + suffix);
        ASSERT_TRUE(localLink(d, u"srv"_s + suffix).has_value());
        ASSERT_TRUE(localTag(d, u"srvtag"_s + suffix).has_value());
        // The case with the server 300 s ahead is the telling one: a cursor taken from the device
        // clock would lie about 300 s behind the server and miss the 120 s allowance.
        EXPECT_GE(*cursor(d), api.now().addSecs(-120)) << "the success record follows the server's time";

        // Read after the first run, whose own pushes must not count.
        int linkPushes = pushesTo("/links/batch");
        int tagPushes = pushesTo("/tags/batch");
        tick(std::chrono::seconds(5));
        ASSERT_TRUE(fullSync(d).success);
        EXPECT_EQ(pushesTo("/links/batch"), linkPushes) << "pulled and confirmed links are not sent back";
        EXPECT_EQ(pushesTo("/tags/batch"), tagPushes) << "pulled and confirmed tags are not sent back";

        // Changed here after the run, at a device time that may lie before the server's update time.
        tick(std::chrono::seconds(30));
        // With the server 300 s ahead, the ticks since seeding add up to 2 + 5 + 30 = 37 s, so
        // this edit is stamped 263 s before the server's time at seeding. A plain comparison of
        // the two times would take the edit for the older one.
        editLocally(d, u"srv"_s + suffix, u"Edited "_s + suffix);
        // Unlike the link edit above, which keeps its confirmation and raises the version, this
        // one clears synced_at, so both ways of marking a change are covered.
        exec(
            d,
            u"UPDATE tags SET name = ?, updated_at = ?, version = version + 1, synced_at = NULL WHERE id = ?"_s,
            qm::sqlArgs(u"renamed "_s + suffix, clock.now(), u"srvtag"_s + suffix));
        addLocalLink(d, u"late"_s + suffix, u"hash-late"_s + suffix, u"https://example.test/late"_s + suffix);
        // Read here, as the reader marks it: the link's version stays, its confirmation goes.
        exec(d, u"UPDATE links SET is_read = 1, read_at = ?, updated_at = ?, synced_at = NULL WHERE id = ?"_s,
             qm::sqlArgs(clock.now(), clock.now(), u"loc"_s + suffix));
        tick(std::chrono::seconds(30));
        ASSERT_TRUE(fullSync(d).success);
        EXPECT_EQ(api.link(u"srv"_s + suffix).value("title"_L1).toString(), u"Edited "_s + suffix);
        EXPECT_EQ(api.tag(u"srvtag"_s + suffix).value("name"_L1).toString(), u"renamed "_s + suffix);
        EXPECT_FALSE(api.link(u"late"_s + suffix).isEmpty());
        EXPECT_TRUE(localLink(d, u"loc"_s + suffix)->isRead) << "the read mark is not taken back";
        EXPECT_TRUE(
            api.state().linkUserState.value(user() + u"/loc"_s + suffix).value("is_read"_L1).toBool());
        // The edited link and the new one must both arrive, yet only one more batch call is
        // allowed.
        EXPECT_EQ(pushesTo("/links/batch"), linkPushes + 1);
        EXPECT_EQ(pushesTo("/tags/batch"), tagPushes + 1);

        linkPushes = pushesTo("/links/batch");
        tagPushes = pushesTo("/tags/batch");
        tick(std::chrono::seconds(5));
        ASSERT_TRUE(fullSync(d).success);
        EXPECT_EQ(pushesTo("/links/batch"), linkPushes) << "a confirmed edit rests";
        EXPECT_EQ(pushesTo("/tags/batch"), tagPushes);
        EXPECT_EQ(localLink(d, u"srv"_s + suffix)->title, u"Edited "_s + suffix);
        EXPECT_EQ(localTag(d, u"srvtag"_s + suffix)->name, u"renamed "_s + suffix);
        EXPECT_TRUE(localLink(d, u"loc"_s + suffix)->isRead);
    }
}

} // namespace
} // namespace qmtest
