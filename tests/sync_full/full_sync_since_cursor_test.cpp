// A full sync that pulls only what changed since the workspace's cursor ends where a full sync that pulls
// everything ends: the same server changes arrive, the same local edits (made through the link repository)
// reach the server, nothing the server deleted comes back, read marks and search stay right. Each case runs
// once for each way of pulling.
#include "full_sync_fixture.h"

#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/repositories/link_repository_impl.h"
#include "domain/entities/link_entity.h"
#include "support/watch_wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

class FullSyncSinceCursorTest : public FullSyncTest, public ::testing::WithParamInterface<qm::FullSyncPull> {
protected:
    void SetUp() override {
        FullSyncTest::SetUp();
        api.setNow(clock.now());
    }

    qm::FullSyncPull pull() const { return GetParam(); }
    bool sinceCursor() const { return pull() == qm::FullSyncPull::changesSinceCursor; }

    // `count` server links, all stamped now.
    void seedLinks(int count) {
        const QJsonObject shape = api.seedLink(QJsonObject{{"id", "s-00"}, {"user_id", user()}});
        api.state().links.remove(u"s-00"_s);
        for (int i = 1; i <= count; ++i) {
            const QString id = u"s-%1"_s.arg(i, 2, 10, QLatin1Char('0'));
            QJsonObject row = shape;
            row.insert("id", id);
            row.insert("url", u"https://example.test/"_s + id);
            row.insert("title", u"Title "_s + id);
            row.insert("content_hash", u"hash-"_s + id);
            row.insert("version", 1);
            api.state().links.insert(id, row);
        }
    }

    // Both clocks move on, past the cursor's safety margin.
    void later(int seconds = 600) {
        clock.advance(std::chrono::seconds(seconds));
        api.setNow(clock.now());
    }

    // Another device changes a link on the server.
    void changeOnServer(const QString& id, const QJsonObject& changes) {
        QJsonObject row = api.state().links.value(id);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            row.insert(it.key(), it.value());
        row.insert("version", row.value("version").toInt() + 1);
        row.insert("updated_at", api.nowIso());
        api.state().links.insert(id, row);
    }

    // --- the application's own writes on a device ---------------------------------------------------
    qm::LinkRepositoryImpl& links(SyncDevice& device) {
        auto& repository = m_repositories[&device];
        if (!repository)
            repository = std::make_unique<qm::LinkRepositoryImpl>(
                qm::LinkRepositoryImpl::Collaborators{device.db->linksDao(), device.db->tagsDao(), clock});
        return *repository;
    }
    void change(SyncDevice& device, const QString& id, qm::LinkEntity::CopyWith changes) {
        const std::optional<qm::LinkEntity> link = runTask(links(device).getLinkById(id, user()));
        ASSERT_TRUE(link.has_value()) << id.toStdString();
        changes.updatedAt = clock.now().toUTC();
        ASSERT_TRUE(runTask(links(device).updateLink(link->copyWith(changes))));
    }
    QString save(SyncDevice& device, const QString& id, const QString& hash) {
        qm::LinkEntity::Fields fields;
        fields.id = id;
        fields.userId = user();
        fields.workspaceId = personal;
        fields.url = u"https://saved.test/"_s + id;
        fields.title = u"Saved "_s + id;
        fields.contentHash = hash;
        fields.sourceType = u"manual"_s;
        fields.createdAt = clock.now().toUTC();
        fields.updatedAt = fields.createdAt;
        fields.aiProcessingState = u"none"_s;
        return runTask(links(device).saveLink(qm::LinkEntity(std::move(fields))));
    }

    QString localText(SyncDevice& device, const QString& sql) {
        const qm::SqlResult result = runTask(device.db->select(sql));
        return result.isEmpty() ? QString() : qm::readText(result.at(0, 0));
    }
    QStringList searched(SyncDevice& device, const QString& text) {
        auto watch = device.db->linksDao().searchLinksInWorkspace(text, {personal, user(), true});
        waitForRuns(*watch, 1);
        QStringList ids;
        for (const qm::LinkEntry& row : watch->value().value_or(std::vector<qm::LinkEntry>{}))
            ids << row.id;
        ids.sort();
        return ids;
    }

    // The "updated_after" of every links read since the log position `from`.
    QStringList linkReadsSince(int from) const {
        QStringList afters;
        for (const FakeLoggedRequest& request : api.requestsTo(key("GET", u"/links"_s))) {
            if (request.sequence > from && request.queryValueOr("is_deleted") != u"true"_s)
                afters << request.queryValueOr("updated_after");
        }
        return afters;
    }
    int logPosition() const { return api.requests().isEmpty() ? 0 : api.requests().last().sequence; }

    std::map<SyncDevice*, std::unique_ptr<qm::LinkRepositoryImpl>> m_repositories;
};

TEST_P(FullSyncSinceCursorTest, TheSameChangesArriveAndLeaveWhicheverWayTheFullSyncPulls) {
    seedLinks(30);
    SyncDevice& a = device(u"device-a"_s);
    ASSERT_TRUE(fullSync(a).success);
    ASSERT_EQ(count(a, u"SELECT COUNT(*) FROM links"_s), 30);
    later();

    // Elsewhere: a rename, a new link, a deleted link, a read mark.
    changeOnServer(u"s-02"_s, {{"title", "Renamed elsewhere"}});
    api.seedLink(QJsonObject{{"id", "new-1"}, {"user_id", user()}, {"title", "Brand new"},
                             {"url", "https://example.test/new-1"}, {"content_hash", "hash-new-1"}});
    api.seedLink(QJsonObject{{"id", "new-2"}, {"user_id", user()}, {"title", "Also saved here"},
                             {"url", "https://saved.test/twin"}, {"content_hash", "hash-twin"}});
    changeOnServer(u"s-09"_s, {{"is_deleted", true}, {"deleted_at", api.nowIso()}});
    api.seedLinkUserState(user(), QJsonObject{{"link_id", "s-04"}, {"is_read", true}, {"read_at", api.nowIso()}});
    // Here, through the link repository: a rename of a link nobody else changed, an edit of the link deleted
    // elsewhere, a new link, and a link the other device saved too (same content, another id).
    later(5);
    change(a, u"s-03"_s, {.title = u"Renamed here"_s});
    change(a, u"s-09"_s, {.isFavorite = true});
    save(a, u"local-1"_s, u"hash-local-1"_s);
    save(a, u"local-twin"_s, u"hash-twin"_s);
    later(5);

    const int from = logPosition();
    const qm::SyncResult result = fullSync(a, {}, pull());

    ASSERT_TRUE(result.success) << result.failedPhases.join(u", "_s).toStdString();
    const QStringList reads = linkReadsSince(from);
    ASSERT_FALSE(reads.isEmpty());
    if (sinceCursor()) {
        // Only what changed: the rename and the two new links are all the server sent.
        EXPECT_FALSE(reads.first().isEmpty());
        EXPECT_LE(result.pulled, 8);
    } else {
        EXPECT_TRUE(reads.first().isEmpty());
    }
    // The server's changes are here.
    EXPECT_EQ(localText(a, u"SELECT title FROM links WHERE id = 's-02'"_s), u"Renamed elsewhere"_s);
    EXPECT_EQ(localText(a, u"SELECT title FROM links WHERE id = 'new-1'"_s), u"Brand new"_s);
    EXPECT_EQ(count(a, u"SELECT is_read FROM links WHERE id = 's-04'"_s), 1);
    // The twin folded into the server's link under the server's id.
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links WHERE id = 'local-twin'"_s), 0);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links WHERE id = 'new-2'"_s), 1);
    // The local edits are on the server and confirmed here.
    EXPECT_EQ(api.link(u"s-03"_s).value("title"_L1).toString(), u"Renamed here"_s);
    EXPECT_FALSE(api.link(u"local-1"_s).isEmpty());
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links WHERE id IN ('s-03', 'local-1') AND synced_at IS NOT NULL"_s), 2);
    // What another device deleted stays deleted on the server.
    EXPECT_TRUE(api.link(u"s-09"_s).value("is_deleted"_L1).toBool());
    EXPECT_TRUE(api.link(u"local-twin"_s).isEmpty());
    // Search follows both sides' renames.
    EXPECT_EQ(searched(a, u"renamed"_s), (QStringList{u"s-02"_s, u"s-03"_s}));
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM link_search_text"_s), count(a, u"SELECT COUNT(*) FROM links"_s));

    // The next run takes the server's answer to what was sent (its times); after it nothing is left to
    // send or take.
    later(5);
    ASSERT_TRUE(fullSync(a, {}, pull()).success);
    const int batches = api.callCount(key("POST", u"/links/batch"_s));
    QSet<QString> written;
    QObject::connect(a.db.get(), &qm::Database::tablesUpdated,
                     [&written](const QSet<QString>& tables) { written.unite(tables); });
    later(5);
    ASSERT_TRUE(fullSync(a, {}, pull()).success);
    EXPECT_EQ(api.callCount(key("POST", u"/links/batch"_s)), batches);
    EXPECT_FALSE(written.contains(u"links"_s)) << written.values().join(u", "_s).toStdString();
    EXPECT_FALSE(written.contains(u"tags"_s));
}

// A pending local link that shares its content with a link the server holds under another id (and this
// device holds too) is no link of its own: either pull folds it into the server's link instead of pushing
// it or leaving it beside that link for good. What the copy was given (its newer title) goes to the server
// on that link.
TEST_P(FullSyncSinceCursorTest, ALocalCopyOfALinkTheServerHoldsIsFoldedIntoItNotPushed) {
    seedLinks(5);
    SyncDevice& a = device(u"device-a"_s);
    ASSERT_TRUE(fullSync(a).success);
    later();
    save(a, u"copy-of-s-01"_s, u"hash-s-01"_s);

    ASSERT_TRUE(fullSync(a, {}, pull()).success);

    for (const FakeLoggedRequest& push : api.requestsTo(key("POST", u"/links/batch"_s)))
        for (const QJsonValue& record : push.json().toObject().value("records").toArray())
            EXPECT_NE(record.toObject().value("id").toString(), u"copy-of-s-01"_s) << "the copy went out on its own";
    EXPECT_TRUE(api.link(u"copy-of-s-01"_s).isEmpty());
    EXPECT_EQ(api.link(u"s-01"_s).value("title").toString(), u"Saved copy-of-s-01"_s);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links WHERE id = 'copy-of-s-01'"_s), 0);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links WHERE id = 's-01' AND is_deleted = 0"_s), 1);
}

// With no link here (a store emptied behind the sync's back) there is nothing the cursor could build on:
// every link is pulled again, and the read states with them.
TEST_P(FullSyncSinceCursorTest, AWorkspaceWithNoLinkHereIsPulledWhole) {
    seedLinks(12);
    api.seedLinkUserState(user(), QJsonObject{{"link_id", "s-05"}, {"is_read", true}, {"read_at", api.nowIso()}});
    SyncDevice& a = device(u"device-a"_s);
    ASSERT_TRUE(fullSync(a).success);
    later();
    runTask(a.db->execute(u"DELETE FROM links"_s));

    const int from = logPosition();
    ASSERT_TRUE(fullSync(a, {}, pull()).success);

    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links"_s), 12);
    EXPECT_EQ(count(a, u"SELECT is_read FROM links WHERE id = 's-05'"_s), 1);
    EXPECT_TRUE(linkReadsSince(from).value(0, u"?"_s).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Pulls, FullSyncSinceCursorTest,
                         ::testing::Values(qm::FullSyncPull::everything, qm::FullSyncPull::changesSinceCursor),
                         [](const ::testing::TestParamInfo<qm::FullSyncPull>& info) {
                             return info.param == qm::FullSyncPull::everything ? std::string("Everything")
                                                                               : std::string("SinceCursor");
                         });

} // namespace
} // namespace qmtest
