/*
 * Runs real sync engines against one shared fake server and checks that the device databases end
 * up equal to it. Changes go straight into a device's own SQLite database, and only a sync carries
 * them to the server and on to another device. The test clock is moved by hand before changes and
 * syncs, which keeps their times apart. The last two tests belong together: one starts the other
 * as a child process, kills it during its syncs and later opens the database it left behind.
 */
#include "real_engine_fixture.h"

#include "support/child_environment.h"

#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/unified_device_service.h"
#include "data/database/daos/links_dao.h"
#include "data/remote/media_remote_source.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_device_remote_source.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/differential_sync_service.h"
#include "data/sync/full_sync_service.h"
#include "data/sync/soft_delete_sync.h"
#include "data/sync/sync_engine_services_impl.h"
#include "data/sync/sync_logger_service.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QUuid>

#include <cstdio>
#include <random>

namespace qmtest {
namespace {

class TwoDeviceSyncTest : public RealEngineFixture {
protected:
    void SetUp() override {
        RealEngineFixture::SetUp();
        api.followClock(&clock);
        // The order matters: the tests take A as m_devices[0] and B as m_devices[1], and the
        // random test stores these indexes as link owners.
        for (const QString name : {"A", "B"})
            addDevice(name);
    }

    QStringList serverLiveLinks() const { return serverLiveLinksWhere("user_id", kUser); }
    // One "id|title" string per live link, ordered by id, so a whole database compares with the
    // server's list in a single check.
    QStringList liveLinks(EngineDevice& device) {
        return select(device, "SELECT id || '|' || title FROM links WHERE is_deleted = 0 ORDER BY id");
    }
};

// Random edits, deletions and tag changes on two devices, some made offline, with syncs in between: at the
// end both databases hold exactly the server's live links, nothing deleted came back and every link keeps
// the last title its owner gave it.
TEST_F(TwoDeviceSyncTest, TwoDeviceConvergenceOverSeededRandomEdits) {
    // The rounds share the devices and the server, so what each round expects carries over.
    QHash<QString, QString> lastTitle; // live links: id -> last title its owner set
    // Link id -> index of the device that created it. Only that device edits the link, so no link
    // gets competing titles in this test; deletes may come from either device.
    QHash<QString, int> owner;
    // Grows over both seeds: a link deleted under seed 1 must still be gone after the rounds of
    // seed 2026.
    QSet<QString> deleted;
    QSet<QString> tagNames;
    int counter = 0;
    const QList<quint32> seeds = {1, 2026};
    for (const quint32 seed : seeds) {
        SCOPED_TRACE(QStringLiteral("seed %1 (rerun this seed to reproduce)").arg(seed).toStdString());
        std::mt19937 random(seed);
        // Gives 0 to n-1 from the raw generator output. n must not be 0, so a pick from a list
        // comes only after its isEmpty() check.
        const auto pick = [&](int n) { return int(random() % quint32(n)); };
        for (int step = 0; step < 30; ++step) {
            clock.advance(std::chrono::seconds(5));
            const int d = pick(2);
            EngineDevice& device = *m_devices[d];
            // 0 to 2 insert a link, 3 edits, 4 deletes, 5 adds a tag, 6 switches the connection
            // and 7 to 9 sync. When 3, 4 or 5 has no link to work on, control falls through to the
            // last branch and the device syncs if it is online.
            const int action = pick(10);
            // Taken from the model, not from the device's database: a link deleted on the other
            // device drops out at once, even if this device has not heard of it yet. So no edit
            // follows a delete here.
            const QStringList mine = [&] {
                QStringList ids;
                for (auto it = owner.cbegin(); it != owner.cend(); ++it)
                    if (it.value() == d && !deleted.contains(it.key()))
                        ids << it.key();
                ids.sort();
                return ids;
            }();
            const QStringList visible =
                select(device, "SELECT id FROM links WHERE is_deleted = 0 ORDER BY id");
            if (action <= 2) {
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                const QString title = QStringLiteral("s%1 link %2").arg(seed).arg(++counter);
                write(device,
                      "INSERT INTO links (id, user_id, workspace_id, url, title, created_at, updated_at) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?)",
                      qm::sqlArgs(id, kUser, personal, "https://example.com/" + id, title, clock.now(),
                                  clock.now()));
                lastTitle.insert(id, title);
                owner.insert(id, d);
            } else if (action == 3 && !mine.isEmpty()) {
                const QString id = mine.at(pick(mine.size()));
                // Editing a link the database does not show as live would give the model a title
                // that no live row carries. The step is dropped, but the model still expects the
                // link at the end.
                if (!visible.contains(id))
                    continue;
                const QString title = QStringLiteral("s%1 edit %2").arg(seed).arg(++counter);
                write(device,
                      "UPDATE links SET title = ?, updated_at = ?, version = version + 1, synced_at = NULL "
                      "WHERE id = ?",
                      qm::sqlArgs(title, clock.now(), id));
                lastTitle.insert(id, title);
            } else if (action == 4 && !visible.isEmpty()) {
                const QString id = visible.at(pick(visible.size()));
                // The link may belong to the other device, which may hold an unsent edit of it.
                // The delete has to win even then, so the model forgets the title right away.
                runTask(device.db->linksDao().softDeleteLink(id, kUser, clock.now()));
                deleted.insert(id);
                lastTitle.remove(id);
            } else if (action == 5 && !visible.isEmpty()) {
                const QString name = QStringLiteral("tag-%1-%2").arg(seed).arg(++counter);
                const QString tagId = QUuid::createUuid().toString(QUuid::WithoutBraces);
                write(device,
                      "INSERT INTO tags (id, user_id, workspace_id, name, created_at, updated_at) VALUES (?, "
                      "?, ?, ?, ?, ?)",
                      qm::sqlArgs(tagId, kUser, personal, name, clock.now(), clock.now()));
                write(device, "INSERT INTO link_tags (link_id, tag_id) VALUES (?, ?)",
                      qm::sqlArgs(visible.at(pick(visible.size())), tagId));
                tagNames.insert(name);
            } else if (action == 6) {
                device.online = !device.online;
            } else if (device.online) {
                sync(device);
            }
        }
        for (auto& device : m_devices)
            device->online = true;
        // One round is not enough: A syncs first and cannot see what B sends after it. B gets A's
        // changes in round 0, A gets B's in round 1.
        for (int round = 0; round < 2; ++round) {
            for (auto& device : m_devices) {
                clock.advance(std::chrono::seconds(5));
                sync(*device);
            }
        }

        const QStringList server = serverLiveLinks();
        QStringList expected;
        for (auto it = lastTitle.cbegin(); it != lastTitle.cend(); ++it)
            expected << it.key() + "|" + it.value();
        expected.sort();
        EXPECT_EQ(server, expected) << "the server lost an edit or kept a deleted link";
        for (auto& device : m_devices) {
            EXPECT_EQ(liveLinks(*device), server) << "device " << device->name.toStdString();
            for (const QString& id : deleted) {
                EXPECT_TRUE(
                    select(*device, "SELECT id FROM links WHERE id = ? AND is_deleted = 0", qm::sqlArgs(id))
                        .isEmpty())
                    << "deleted link " << id.toStdString() << " came back on " << device->name.toStdString();
            }
            QSet<QString> names;
            for (const QString& name : select(*device, "SELECT name FROM tags WHERE is_deleted = 0"))
                names.insert(name);
            EXPECT_TRUE(names.contains(tagNames))
                << "device " << device->name.toStdString() << " misses a tag";
        }
        // The next seed starts from the state this one left, so its result would mean little after
        // a failure.
        if (HasFailure())
            return;
    }
}

// Both devices change the same link between two syncs: two edits, or a delete on one and an edit on the
// other, with the devices syncing in either order. Equal versions go to the server's side, so of two edits
// the one that reached the server first stands everywhere; a delete stands against an edit whatever the
// order, and the deleted link never comes back. Later edits of the link that survives still go through.
TEST_F(TwoDeviceSyncTest, TwoDeviceConvergenceOfConcurrentChangesToOneLink) {
    struct Case {
        const char* name;
        bool aDeletes; // else A edits too
        bool aSyncsFirst;
    };
    const Case cases[] = {
        {"edit and edit, A first", false, true},
        {"edit and edit, B first", false, false},
        {"delete on A, edit on B, A first", true, true},
        {"delete on A, edit on B, B first", true, false},
    };
    const quint32 seed = 4711;
    std::mt19937 random(seed);
    EngineDevice& a = *m_devices[0];
    EngineDevice& b = *m_devices[1];
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 (seed %2)").arg(c.name).arg(seed).toStdString());
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        clock.advance(std::chrono::seconds(5));
        write(a,
              "INSERT INTO links (id, user_id, workspace_id, url, title, created_at, updated_at) VALUES (?, "
              "?, ?, "
              "?, ?, ?, ?)",
              qm::sqlArgs(id, kUser, personal, "https://example.com/" + id,
                          QStringLiteral("start %1").arg(++n), clock.now(), clock.now()));
        // Both devices need the same synced row before they part ways; without it on B, B's edit
        // below would update no row and there would be no conflict.
        sync(a);
        clock.advance(std::chrono::seconds(5));
        sync(b);
        ASSERT_EQ(select(b, "SELECT title FROM links WHERE id = ?", qm::sqlArgs(id)).size(), 1);

        // The two changes, a few seconds apart in a seeded order, before either device syncs again.
        const auto edit = [&](EngineDevice& device, const QString& title) {
            // Adds one to the version, as a local edit does. Both devices start from the same
            // version v, so two edits give v+1 twice and the versions cannot decide between them.
            write(device,
                  "UPDATE links SET title = ?, updated_at = ?, version = version + 1, synced_at = NULL WHERE "
                  "id = ?",
                  qm::sqlArgs(title, clock.now(), id));
        };
        const QString titleA = QStringLiteral("A's title %1").arg(random());
        const QString titleB = QStringLiteral("B's title %1").arg(random());
        const bool aChangesFirst = random() % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            clock.advance(std::chrono::seconds(1 + random() % 20));
            // Each device gets exactly one turn. With aChangesFirst false, turn 0 compares true
            // with false and goes to B, turn 1 compares false with false and goes to A.
            if ((turn == 0) == aChangesFirst) {
                if (c.aDeletes)
                    runTask(a.db->linksDao().softDeleteLink(id, kUser, clock.now()));
                else
                    edit(a, titleA);
            } else {
                edit(b, titleB);
            }
        }
        EngineDevice& first = c.aSyncsFirst ? a : b;
        EngineDevice& second = c.aSyncsFirst ? b : a;
        // In the first round the second device runs into what the first one sent; the second round
        // lets the first device hear the outcome.
        for (int round = 0; round < 2; ++round) {
            clock.advance(std::chrono::seconds(5));
            sync(first);
            clock.advance(std::chrono::seconds(5));
            sync(second);
        }

        const QJsonObject onServer = api.link(id);
        if (c.aDeletes) {
            EXPECT_TRUE(onServer.value("is_deleted").toBool()) << "the delete was undone on the server";
            for (EngineDevice* device : {&a, &b}) {
                EXPECT_TRUE(
                    select(*device, "SELECT id FROM links WHERE id = ? AND is_deleted = 0", qm::sqlArgs(id))
                        .isEmpty())
                    << "the deleted link came back on " << device->name.toStdString();
            }
            continue;
        }
        // The order of the syncs decides, not the time of the edits. In "edit and edit, B first"
        // B's title stands even when A made its edit up to 20 seconds later.
        const QString winner = c.aSyncsFirst ? titleA : titleB;
        EXPECT_EQ(onServer.value("title").toString(), winner);
        for (EngineDevice* device : {&a, &b})
            EXPECT_EQ(select(*device, "SELECT title FROM links WHERE id = ?", qm::sqlArgs(id)),
                      QStringList{winner})
                << device->name.toStdString();

        // The device whose edit gave way edits again: that edit is not lost.
        clock.advance(std::chrono::seconds(5));
        const QString later = QStringLiteral("later %1").arg(random());
        edit(second, later);
        clock.advance(std::chrono::seconds(5));
        sync(second);
        clock.advance(std::chrono::seconds(5));
        sync(first);
        EXPECT_EQ(api.link(id).value("title").toString(), later);
        EXPECT_EQ(select(first, "SELECT title FROM links WHERE id = ?", qm::sqlArgs(id)), QStringList{later});
    }
}

// The child half of CrashDuringSync: syncs the database it is given against the parent's fake backend, over
// and over, until the parent kills it. Disabled: only the parent runs it.
TEST_F(TwoDeviceSyncTest, DISABLED_CrashDuringSyncChild) {
    const QString root = qEnvironmentVariable("QM_CRASH_CHILD_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "runs only as the child of CrashDuringSync";
    auto device = makeDevice("child", root, qEnvironmentVariable("QM_CRASH_CHILD_URL"),
                             qEnvironmentVariable("QM_CRASH_CHILD_TOKEN"));
    for (bool force = true;; force = !force) {
        drive(device->engine->triggerSync(force));
        // Flushed by hand, since output to a pipe is buffered and a kill would discard it.
        std::fprintf(stdout, "synced\n");
        std::fflush(stdout);
    }
}

// A sync killed with SIGKILL at several points leaves a database that passes SQLite's integrity check, and
// the next sync brings it to the server's state.
TEST_F(TwoDeviceSyncTest, CrashDuringSyncLeavesAConsistentDatabaseThatConverges) {
    for (int i = 0; i < 300; ++i) {
        const QString id = QStringLiteral("srv-%1").arg(i, 4, 10, QLatin1Char('0'));
        api.seedLink(QJsonObject{{"id", id},
                                 {"user_id", kUser},
                                 {"workspace_id", personal},
                                 {"url", "https://example.com/" + id},
                                 {"title", "Server " + id}});
    }
    // All the children use this one directory, so each starts on the database its killed
    // predecessor left, and the effects of five kills add up.
    const QString root = tempRoot() + "/crash";
    QDir().mkpath(root);
    for (const int killAfter : {2, 4, 7, 11, 16}) {
        SCOPED_TRACE(QStringLiteral("killed after %1 requests").arg(killAfter).toStdString());
        api.clearLog();
        QProcess child;
        QProcessEnvironment environment = childTestEnvironment();
        environment.insert("QM_CRASH_CHILD_ROOT", root);
        environment.insert("QM_CRASH_CHILD_URL", api.baseUrl().toString());
        environment.insert("QM_CRASH_CHILD_TOKEN", token);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests",
                     "--gtest_filter=TwoDeviceSyncTest.DISABLED_CrashDuringSyncChild"});
        ASSERT_TRUE(child.waitForStarted());
        // The count can pass killAfter between two looks, so the kill comes at or shortly after
        // that request. The child never ends by itself; it is therefore killed before the result
        // is asserted, and a timeout leaves no process running.
        const bool reached = QTest::qWaitFor([&] { return api.totalRequestCount() >= killAfter; }, 60000);
        child.kill(); // SIGKILL: no clean-up of any kind runs in the child
        child.waitForFinished();
        ASSERT_TRUE(reached) << "the child made no progress";
        // A few server-side changes between the crashes.
        clock.advance(std::chrono::seconds(30));
        // Each pass deletes another link, srv-0002 after the first kill and srv-0016 after the
        // last, so 295 of the 300 links are live at the end and the final sync must also bring
        // deletes.
        api.serverDeleteLink(QStringLiteral("srv-%1").arg(killAfter, 4, 10, QLatin1Char('0')));
    }

    // Opens the children's database from the same root, this time inside the test process, where a
    // sync can run to its end.
    auto device = makeDevice("child", root);
    EXPECT_EQ(select(*device, "PRAGMA integrity_check"), QStringList{"ok"});
    clock.advance(std::chrono::seconds(5));
    sync(*device);
    EXPECT_EQ(liveLinks(*device), serverLiveLinks());
    runTask(device->db->close());
}

} // namespace
} // namespace qmtest
