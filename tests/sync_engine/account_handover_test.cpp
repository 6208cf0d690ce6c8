// One computer, two accounts: A signs out with a link of a team that never reached the server, and B signs
// in on the same library. A's link waits for A: B's session neither pushes it nor purges it, and A's next
// sign-in sends it.
#include "data/repositories/link_repository_impl.h"
#include "data/sync/prior_account_cache_clear.h"
#include "data/sync/sync_delta_pull.h"
#include "data/sync/sync_engine.h"

#include "real_engine_fixture.h"

#include "simulation/app_writes.h"

#include <QFileInfo>

namespace qmtest {
namespace {

const QString kB = QStringLiteral("user-b");
const QString kOwner = QStringLiteral("user-c");
const QString kTeam = QStringLiteral("team-t");
const QString kPending = QStringLiteral("a-pending");
const QString kFile = QStringLiteral("media/a-pending.jpg");
const QString kTag = QStringLiteral("a-tag");

class AccountHandoverTest : public RealEngineFixture {
protected:
    void SetUp() override {
        RealEngineFixture::SetUp();
        tokenB = api.addUserWithToken(kB);
        api.addUserWithToken(kOwner);
        api.addTeam(kOwner, QStringLiteral("Team"), kTeam);
        api.addMember(kTeam, kUser);
    }

    QString root() const { return tempRoot() + QStringLiteral("/shared"); }
    QString docs() const { return root() + QStringLiteral("/docs"); }

    // The installation as `userId` signed in on it, over the one database file of this computer (or the one
    // in `folder`).
    std::unique_ptr<EngineDevice> signedIn(const QString& userId, const QString& accessToken, QString folder = {}) {
        std::unique_ptr<EngineDevice> device =
            makeDevice(QStringLiteral("shared"), folder.isEmpty() ? root() : folder, {}, accessToken);
        device->auth.userId = userId;
        device->storage->setValues(
            {{qm::SecureStorageKeys::deviceId, QStringLiteral("device-shared")},
             {qm::SecureStorageKeys::personalWorkspaceId(userId), api.personalWorkspaceId(userId)}});
        return device;
    }

    void close(std::unique_ptr<EngineDevice>& device) {
        device->engine.reset();
        runTask(device->db->close());
        device.reset();
    }

    // A, a member of the team, keeps a link with a file in it that has not reached the server, and signs
    // out: the clear keeps the link for A's next sign-in.
    void aSignsOutWithAnUnsyncedTeamLink() {
        std::unique_ptr<EngineDevice> a = signedIn(kUser, token);
        write(*a,
              "INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
              "VALUES (?, 'team', 'Team', ?, 1, 1)",
              qm::sqlArgs(kTeam, kOwner));
        QDir().mkpath(docs() + QStringLiteral("/media"));
        QFile file(docs() + QLatin1Char('/') + kFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("photo");
        file.close();
        write(*a,
              "INSERT INTO links (id, user_id, workspace_id, url, title, local_media_path, created_at, "
              "updated_at) VALUES (?, ?, ?, 'https://a.example/pending', 'Pending of A', ?, 1, 1)",
              qm::sqlArgs(kPending, kUser, kTeam, kFile));
        write(*a,
              "INSERT INTO tags (id, user_id, workspace_id, name, created_at, updated_at) "
              "VALUES (?, ?, ?, 'from-a', 1, 1)",
              qm::sqlArgs(kTag, kUser, kTeam));
        write(*a, "INSERT INTO link_tags (link_id, tag_id) VALUES (?, ?)", qm::sqlArgs(kPending, kTag));
        const QString documents = docs();
        qm::PriorAccountCacheClear clear(*a->db, [documents] { return documents; });
        const qm::PriorAccountCacheClearResult result = runTask(clear.clear(kUser));
        EXPECT_EQ(result.linksKept, 1);
        close(a);
    }

    void expectKeptUnsynced(EngineDevice& device) {
        EXPECT_EQ(select(device, "SELECT user_id, workspace_id, synced_at FROM links WHERE id = ?",
                         qm::sqlArgs(kPending)),
                  QStringList{kUser + QLatin1Char('|') + kTeam + QStringLiteral("|NULL")});
        EXPECT_TRUE(QFileInfo::exists(docs() + QLatin1Char('/') + kFile));
        EXPECT_EQ(select(device,
                         "SELECT t.user_id, t.workspace_id, t.synced_at FROM tags t JOIN link_tags lt "
                         "ON lt.tag_id = t.id WHERE lt.link_id = ?",
                         qm::sqlArgs(kPending)),
                  QStringList{kUser + QLatin1Char('|') + kTeam + QStringLiteral("|NULL")});
    }

    QString tokenB;
};

TEST_F(AccountHandoverTest, ARefusedSyncOfAnotherUserPurgesNothingThatWaitsForItsOwnUser) {
    aSignsOutWithAnUnsyncedTeamLink();
    std::unique_ptr<EngineDevice> b = signedIn(kB, tokenB);
    sync(*b);
    // B is no member: the team is gone from B's view, A's link and its file are not.
    EXPECT_TRUE(select(*b, "SELECT id FROM workspaces WHERE id = ?", qm::sqlArgs(kTeam)).isEmpty());
    expectKeptUnsynced(*b);
    EXPECT_TRUE(api.link(kPending).isEmpty());
    close(b);

    std::unique_ptr<EngineDevice> a = signedIn(kUser, token);
    write(*a,
          "INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
          "VALUES (?, 'team', 'Team', ?, 1, 1)",
          qm::sqlArgs(kTeam, kOwner));
    const QString documents = docs();
    runTask(qm::PriorAccountCacheClear(*a->db, [documents] { return documents; }).releaseHeldLinks(kUser));
    sync(*a);
    EXPECT_EQ(api.link(kPending).value("user_id").toString(), kUser);
    EXPECT_EQ(api.link(kPending).value("workspace_id").toString(), kTeam);
    EXPECT_EQ(api.tag(kTag).value("workspace_id").toString(), kTeam);
    close(a);
}

TEST_F(AccountHandoverTest, AnotherMembersSessionNeverPushesALinkThatWaitsForItsOwnUser) {
    api.addMember(kTeam, kB);
    api.seedLink(QJsonObject{{"id", "c-link"},
                             {"user_id", kOwner},
                             {"workspace_id", kTeam},
                             {"url", "https://c.example/"},
                             {"title", "Of the owner"}});
    aSignsOutWithAnUnsyncedTeamLink();
    std::unique_ptr<EngineDevice> b = signedIn(kB, tokenB);
    sync(*b);
    EXPECT_TRUE(api.link(kPending).isEmpty());
    EXPECT_TRUE(api.tag(kTag).isEmpty());
    expectKeptUnsynced(*b);

    // B's own edits of the team's links still go out, and B's differential sync keeps off A's link too.
    qm::LinkRepositoryImpl links(qm::LinkRepositoryImpl::Collaborators{b->db->linksDao(), b->db->tagsDao(), clock});
    const std::optional<qm::LinkEntity> shown = runTask(links.getLinkById(QStringLiteral("c-link"), kB));
    ASSERT_TRUE(shown.has_value());
    ASSERT_TRUE(runTask(links.updateLink(
        shown->copyWith({.title = QStringLiteral("Edited by B"), .updatedAt = clock.now().toUTC()}))));
    clock.advance(std::chrono::minutes(1));
    sync(*b);
    EXPECT_EQ(api.link(QStringLiteral("c-link")).value("title").toString(), QStringLiteral("Edited by B"));
    EXPECT_TRUE(api.link(kPending).isEmpty());
    EXPECT_TRUE(api.tag(kTag).isEmpty());
    expectKeptUnsynced(*b);
    close(b);
}

// A signs out while A's run is pulling the team's links: the clear holds A's unsent team link for A, and the
// run that is still going neither sends it (as A or as whoever signs in next) nor confirms it; it waits
// for A's next sign-in, unsynced.
TEST_F(AccountHandoverTest, ASignOutDuringARunKeepsTheEarlierAccountsPendingLinkFromItsPush) {
    std::unique_ptr<EngineDevice> a = signedIn(kUser, token);
    write(*a,
          "INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
          "VALUES (?, 'team', 'Team', ?, 1, 1)",
          qm::sqlArgs(kTeam, kOwner));
    qm::LinkRepositoryImpl links(qm::LinkRepositoryImpl::Collaborators{a->db->linksDao(), a->db->tagsDao(), clock});
    const QString pending = appwrites::save(links, clock, QStringLiteral("a-team-edit"), kUser, kTeam,
                                            QStringLiteral("Saved by A"));
    const QString documents = docs();
    qm::AppDatabase* db = a->db.get();
    bool cleared = false;
    const QMetaObject::Connection signOut = QObject::connect(
        &api, &FakeHttpServer::requestLogged, &api, [&cleared, db, documents](const FakeLoggedRequest& request) {
            const bool teamPull = request.method == QStringLiteral("GET") && request.path.endsWith(QStringLiteral("/links")) &&
                                  request.rawQuery.contains(kTeam) && !request.rawQuery.contains(QStringLiteral("is_deleted"));
            if (cleared || !teamPull)
                return;
            cleared = true;
            // The server answers only once the clear is done: the run is between its requests meanwhile.
            runTask(qm::PriorAccountCacheClear(*db, [documents] { return documents; }).clear(kUser));
        });
    drive(a->engine->triggerSync(true));
    QObject::disconnect(signOut);
    ASSERT_TRUE(cleared) << "the run never pulled the team's links";
    EXPECT_TRUE(api.link(pending).isEmpty()) << "the run sent a link the clear held for its own user";
    EXPECT_EQ(select(*a, "SELECT user_id, synced_at FROM links WHERE id = ?", qm::sqlArgs(pending)),
              QStringList{kUser + QStringLiteral("|NULL")});
    close(a);
}

// A signs out while A's run asks which tags the server deleted, the last request before its tag push: the
// clear holds A's new team tag for A, and the run neither sends it nor confirms it.
TEST_F(AccountHandoverTest, ASignOutRightBeforeTheTagPushKeepsTheEarlierAccountsNewTagFromIt) {
    std::unique_ptr<EngineDevice> a = signedIn(kUser, token);
    write(*a,
          "INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
          "VALUES (?, 'team', 'Team', ?, 1, 1)",
          qm::sqlArgs(kTeam, kOwner));
    qm::LinkRepositoryImpl links(qm::LinkRepositoryImpl::Collaborators{a->db->linksDao(), a->db->tagsDao(), clock});
    const QString linkId = appwrites::save(links, clock, QStringLiteral("a-team-link"), kUser, kTeam,
                                           QStringLiteral("Saved by A"));
    qm::TagRepositoryImpl tags(a->db->tagsDao());
    const QStringList made = appwrites::tagLink(tags, clock, kUser, kTeam, linkId, {QStringLiteral("from-a")});
    ASSERT_EQ(made.size(), 1);
    const QString documents = docs();
    qm::AppDatabase* db = a->db.get();
    bool cleared = false;
    const QMetaObject::Connection signOut = QObject::connect(
        &api, &FakeHttpServer::requestLogged, &api, [&cleared, db, documents](const FakeLoggedRequest& request) {
            const bool deletedTags = request.method == QStringLiteral("GET") &&
                                     request.path.endsWith(QStringLiteral("/tags")) &&
                                     request.rawQuery.contains(kTeam) &&
                                     request.rawQuery.contains(QStringLiteral("is_deleted"));
            if (cleared || !deletedTags)
                return;
            cleared = true;
            runTask(qm::PriorAccountCacheClear(*db, [documents] { return documents; }).clear(kUser));
        });
    drive(a->engine->triggerSync(true));
    QObject::disconnect(signOut);
    ASSERT_TRUE(cleared) << "the run never asked for the team's deleted tags";
    EXPECT_TRUE(api.tag(made.front()).isEmpty()) << "the run sent a tag the clear held for its own user";
    EXPECT_EQ(select(*a, "SELECT user_id, synced_at FROM tags WHERE id = ?", qm::sqlArgs(made.front())),
              QStringList{kUser + QStringLiteral("|NULL")});
    close(a);
}

// A marks a team link read; the link's own push goes out and is confirmed, the read mark's push is refused,
// and A signs out. The clear keeps the link for A (its mark is A's unsent change), B's session leaves it
// alone, and A's next sign-in sends the mark.
TEST_F(AccountHandoverTest, AReadMarkThatNeverReachedTheServerWaitsForItsUserAcrossAnotherAccountsSession) {
    std::unique_ptr<EngineDevice> a = signedIn(kUser, token);
    write(*a,
          "INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
          "VALUES (?, 'team', 'Team', ?, 1, 1)",
          qm::sqlArgs(kTeam, kOwner));
    qm::LinkRepositoryImpl links(qm::LinkRepositoryImpl::Collaborators{a->db->linksDao(), a->db->tagsDao(), clock});
    const QString linkId = appwrites::save(links, clock, QStringLiteral("a-read"), kUser, kTeam,
                                           QStringLiteral("Read by A"));
    sync(*a);
    ASSERT_FALSE(api.link(linkId).isEmpty());
    clock.advance(std::chrono::minutes(1));
    ASSERT_TRUE(runTask(appwrites::change(&links, &clock, kUser, linkId, appwrites::readMark(true, clock))));
    api.setStickyFault(FakeApiBackend::key("POST", "/link-user-state/batch"), FakeFault::status(503));
    drive(a->engine->triggerSync(false));
    api.clearAllFaults();
    const QString stateKey = kUser + QLatin1Char('/') + linkId;
    ASSERT_FALSE(api.state().linkUserState.value(stateKey).value("is_read").toBool());
    ASSERT_EQ(select(*a, "SELECT synced_at IS NOT NULL, is_read FROM links WHERE id = ?", qm::sqlArgs(linkId)),
              QStringList{QStringLiteral("1|1")})
        << "the link itself was to be confirmed, with its mark still to send";

    const QString documents = docs();
    const qm::PriorAccountCacheClearResult cleared =
        runTask(qm::PriorAccountCacheClear(*a->db, [documents] { return documents; }).clear(kUser));
    EXPECT_EQ(cleared.linksKept, 1);
    close(a);

    std::unique_ptr<EngineDevice> b = signedIn(kB, tokenB);
    sync(*b);
    EXPECT_EQ(select(*b, "SELECT is_read FROM links WHERE id = ?", qm::sqlArgs(linkId)), QStringList{"1"});
    close(b);

    a = signedIn(kUser, token);
    write(*a,
          "INSERT OR IGNORE INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
          "VALUES (?, 'team', 'Team', ?, 1, 1)",
          qm::sqlArgs(kTeam, kOwner));
    runTask(qm::PriorAccountCacheClear(*a->db, [documents] { return documents; }).releaseHeldLinks(kUser));
    sync(*a);
    EXPECT_TRUE(api.state().linkUserState.value(stateKey).value("is_read").toBool());
    EXPECT_EQ(select(*a, "SELECT is_read FROM links WHERE id = ?", qm::sqlArgs(linkId)), QStringList{"1"});
    close(a);
}

// A signs out with a new team tag the server has not had; the server then gives its name to another tag of the
// team. B's runs lay that name over B's copy of the other tag without failing (A's tag stands aside, still
// held for A, its links kept), and A's next sign-in folds A's tag into the tag that holds its name now.
TEST_F(AccountHandoverTest, ATagHeldForAnotherAccountGivesWayToTheServersTagOfItsName) {
    api.addMember(kTeam, kB);
    api.seedTag(QJsonObject{{"id", "t-other"}, {"user_id", kOwner}, {"workspace_id", kTeam}, {"name", "other"}});
    std::unique_ptr<EngineDevice> a = signedIn(kUser, token);
    write(*a,
          "INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
          "VALUES (?, 'team', 'Team', ?, 1, 1)",
          qm::sqlArgs(kTeam, kOwner));
    qm::LinkRepositoryImpl links(qm::LinkRepositoryImpl::Collaborators{a->db->linksDao(), a->db->tagsDao(), clock});
    const QString linkId = appwrites::save(links, clock, QStringLiteral("a-tagged"), kUser, kTeam,
                                           QStringLiteral("Tagged by A"));
    qm::TagRepositoryImpl tags(a->db->tagsDao());
    const QString held = appwrites::tagLink(tags, clock, kUser, kTeam, linkId, {QStringLiteral("from-a")}).value(0);
    ASSERT_FALSE(held.isEmpty());
    const QString documents = docs();
    runTask(qm::PriorAccountCacheClear(*a->db, [documents] { return documents; }).clear(kUser));
    close(a);

    std::unique_ptr<EngineDevice> b = signedIn(kB, tokenB);
    sync(*b);
    ASSERT_EQ(select(*b, "SELECT name FROM tags WHERE id = 't-other'"), QStringList{"other"});
    clock.advance(std::chrono::minutes(3));
    api.setNow(clock.now());
    QJsonObject renamed = api.tag(QStringLiteral("t-other"));
    renamed.insert("name", "from-a");
    renamed.insert("version", renamed.value("version").toInt(1) + 1);
    renamed.remove("updated_at");
    api.seedTag(renamed);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full sync" : "differential sync");
        clock.advance(std::chrono::minutes(3));
        api.setNow(clock.now());
        drive(b->engine->triggerSync(full));
        EXPECT_FALSE(b->engine->currentStatus().syncFailedPhases().has_value() &&
                     !b->engine->currentStatus().syncFailedPhases()->isEmpty())
            << "B's run failed on a name only A's sign-in could free";
        EXPECT_EQ(select(*b, "SELECT name FROM tags WHERE id = 't-other'"), QStringList{"from-a"});
        EXPECT_EQ(select(*b, "SELECT tag_id FROM held_tags"), QStringList{held}) << "A's tag lost its hold";
        EXPECT_EQ(select(*b, "SELECT tag_id FROM link_tags WHERE link_id = ?", qm::sqlArgs(linkId)),
                  QStringList{held});
    }
    EXPECT_TRUE(api.tag(held).isEmpty());
    close(b);

    a = signedIn(kUser, token);
    write(*a,
          "INSERT OR IGNORE INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
          "VALUES (?, 'team', 'Team', ?, 1, 1)",
          qm::sqlArgs(kTeam, kOwner));
    runTask(qm::PriorAccountCacheClear(*a->db, [documents] { return documents; }).releaseHeldLinks(kUser));
    sync(*a);
    EXPECT_EQ(select(*a, "SELECT tag_id FROM link_tags WHERE link_id = ?", qm::sqlArgs(linkId)),
              QStringList{"t-other"});
    EXPECT_TRUE(select(*a, "SELECT id FROM tags WHERE id = ?", qm::sqlArgs(held)).isEmpty());
    EXPECT_TRUE(api.tag(held).isEmpty()) << "A's tag was pushed beside the tag that holds its name";
    EXPECT_EQ(api.tag(QStringLiteral("t-other")).value("name").toString(), QStringLiteral("from-a"));
    EXPECT_FALSE(api.link(linkId).isEmpty());
    close(a);
}

// Another account signs in while A's run is between two requests, and the clear that puts A's rows aside
// has not run yet (it waits its turn behind the sign-in). The session is B's from then on: what the run read
// as A's (a deletion, an edit, a read mark, a new tag) must not leave in B's name; it reaches the server once
// A is back.
TEST_F(AccountHandoverTest, ARunDoesNotSendTheEarlierAccountsRowsOnceAnotherAccountIsSignedIn) {
    struct Case {
        const char* name;
        bool fullSync;
        // The switch comes as the server sees the first request of this kind, the last before the push.
        const char* path;
        const char* queryHas;
        const char* route;
    };
    const Case cases[] = {
        {"deletion", false, "/links", "updated_after", "/links/soft-delete-batch"},
        {"edit", true, "/links", "is_deleted", "/links/batch"},
        {"read mark", true, "/link-user-state", "", "/link-user-state/batch"},
        {"new tag", true, "/tags", "is_deleted", "/tags/batch"},
    };
    const QString documents = docs();
    const QString personalOfB = api.personalWorkspaceId(kB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<EngineDevice> a = signedIn(kUser, token);
        qm::LinkRepositoryImpl links(
            qm::LinkRepositoryImpl::Collaborators{a->db->linksDao(), a->db->tagsDao(), clock});
        qm::TagRepositoryImpl tags(a->db->tagsDao());
        const QString linkId =
            appwrites::save(links, clock, QStringLiteral("a-%1").arg(QLatin1String(c.name)), kUser, personal,
                            QStringLiteral("Saved by A"));
        sync(*a);
        ASSERT_FALSE(api.link(linkId).isEmpty());
        clock.advance(std::chrono::minutes(1));
        const QString change = QLatin1String(c.name);
        QString tagId;
        if (change == u"deletion")
            ASSERT_EQ(runTask(links.deleteLink(linkId, kUser)), 1);
        else if (change == u"edit")
            ASSERT_TRUE(runTask(
                appwrites::change(&links, &clock, kUser, linkId, {.title = QStringLiteral("Edited by A")})));
        else if (change == u"read mark")
            ASSERT_TRUE(
                runTask(appwrites::change(&links, &clock, kUser, linkId, appwrites::readMark(true, clock))));
        else
            tagId =
                appwrites::tagLink(tags, clock, kUser, personal, linkId, {QStringLiteral("from-a")}).value(0);

        EngineDevice* device = a.get();
        bool switched = false;
        const int from = api.totalRequestCount();
        const QMetaObject::Connection hook = QObject::connect(
            &api, &FakeHttpServer::requestLogged, &api, [&, device](const FakeLoggedRequest& request) {
                if (switched || request.method != QStringLiteral("GET") ||
                    !request.path.endsWith(QLatin1String(c.path)) ||
                    !request.rawQuery.contains(QLatin1String(c.queryHas)))
                    return;
                switched = true;
                device->auth.userId = kB;
                device->session->setToken(tokenB);
                runTask(device->storage->write(qm::SecureStorageKeys::personalWorkspaceId(kB), personalOfB));
            });
        drive(a->engine->triggerSync(c.fullSync));
        QObject::disconnect(hook);
        ASSERT_TRUE(switched) << "the run never made the request the switch waits for";
        const QList<FakeLoggedRequest> requests = api.requests();
        for (qsizetype i = from; i < requests.size(); ++i) {
            const FakeLoggedRequest& request = requests.at(i);
            EXPECT_FALSE(request.userId == kB && request.path.endsWith(QLatin1String(c.route)))
                << "A's " << c.name << " went out in B's name";
        }
        // The clear runs now; A signs in again later and the change reaches the server in A's name.
        runTask(qm::PriorAccountCacheClear(*a->db, [documents] { return documents; }).clear(kUser));
        a->auth.userId = kUser;
        a->session->setToken(token);
        runTask(
            qm::PriorAccountCacheClear(*a->db, [documents] { return documents; }).releaseHeldLinks(kUser));
        sync(*a);
        const QJsonObject onServer = api.link(linkId);
        if (change == u"deletion")
            EXPECT_TRUE(onServer.isEmpty() || onServer.value("is_deleted").toBool());
        else if (change == u"edit")
            EXPECT_EQ(onServer.value("title").toString(), QStringLiteral("Edited by A"));
        else if (change == u"read mark")
            EXPECT_TRUE(
                api.state().linkUserState.value(kUser + QLatin1Char('/') + linkId).value("is_read").toBool());
        else
            EXPECT_EQ(api.tag(tagId).value("name").toString(), QStringLiteral("from-a"));
        close(a);
    }
}

// A saves a link whose address a link saved elsewhere holds, and signs out while a full sync that meets the two
// goes on: the clear holds A's link for A, and the sync then folds it into the server's link of its page. What
// the fold took from A's link is A's change: it waits for A through B's session on the link it went into, and
// reaches the server once A is back. (A run since the cursor cannot meet this: the link it would fold into is
// one it holds confirmed, which the clear takes away.)
TEST_F(AccountHandoverTest, ALinkFoldedAfterItsAccountSignedOutWaitsForThatAccountOnTheLinkItWentInto) {
    using FullSync = qm::SyncEngine::FullSync;
    struct Case {
        const char* name;
        FullSync pull;
    };
    const Case cases[] = {{"everything", FullSync::everything}, {"since the cursor", FullSync::sinceCursor}};
    const QString documents = docs();
    const QString personalOfB = api.personalWorkspaceId(kB);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = tempRoot() + QStringLiteral("/folded-%1").arg(++n);
        std::unique_ptr<EngineDevice> a = signedIn(kUser, token, folder);
        qm::LinkRepositoryImpl links(
            qm::LinkRepositoryImpl::Collaborators{a->db->linksDao(), a->db->tagsDao(), clock});
        sync(*a); // the cursor
        const QString address = QStringLiteral("https://twice.example/%1").arg(n);
        const QString kept = QStringLiteral("kept-%1").arg(n);
        QJsonObject elsewhere;
        elsewhere.insert("id", kept);
        elsewhere.insert("user_id", kUser);
        elsewhere.insert("workspace_id", personal);
        elsewhere.insert("url", address);
        elsewhere.insert("content_hash", qm::ContentHashGenerator::hashUrl(address).value_or(QString()));
        elsewhere.insert("title", QStringLiteral("Saved elsewhere"));
        elsewhere.insert("updated_at", clock.now().toUTC().toString(Qt::ISODateWithMs));
        api.seedLink(elsewhere);
        clock.advance(std::chrono::minutes(1));
        const QString saved = appwrites::save(links, clock, QStringLiteral("saved-%1").arg(n), kUser, personal,
                                              QStringLiteral("Saved by A"), address);
        ASSERT_TRUE(runTask(appwrites::change(&links, &clock, kUser, saved, {.isFavorite = true})));

        // The sign-out comes as the server answers the page's question about deleted twins, the last request
        // before the fold, after the sync read which links are held.
        EngineDevice* device = a.get();
        bool signedOut = false;
        const QMetaObject::Connection hook = QObject::connect(
            &api, &FakeHttpServer::requestLogged, &api, [&, device](const FakeLoggedRequest& request) {
                if (signedOut || request.method != QStringLiteral("GET") ||
                    !request.path.endsWith(QStringLiteral("/links")) ||
                    !request.rawQuery.contains(QStringLiteral("is_deleted")))
                    return;
                signedOut = true;
                runTask(qm::PriorAccountCacheClear(*device->db, [documents] { return documents; }).clear(kUser));
                device->auth.userId = kB;
                device->session->setToken(tokenB);
                runTask(device->storage->write(qm::SecureStorageKeys::personalWorkspaceId(kB), personalOfB));
            });
        drive(a->engine->triggerSync(c.pull));
        QObject::disconnect(hook);
        ASSERT_TRUE(signedOut) << "the sync never asked which links the server deleted";
        ASSERT_TRUE(select(*a, "SELECT id FROM links WHERE id = ? AND is_deleted = 0", qm::sqlArgs(saved)).isEmpty())
            << "the sync did not fold A's link into the server's";

        // B signs out, A signs in again and syncs.
        runTask(qm::PriorAccountCacheClear(*a->db, [documents] { return documents; }).clear(kB));
        a->auth.userId = kUser;
        a->session->setToken(token);
        runTask(qm::PriorAccountCacheClear(*a->db, [documents] { return documents; }).releaseHeldLinks(kUser));
        sync(*a);
        const std::optional<qm::LinkEntity> here = runTask(links.getLinkById(kept, kUser));
        ASSERT_TRUE(here.has_value()) << "A no longer sees the link its own went into";
        EXPECT_TRUE(here->isFavorite());
        EXPECT_EQ(here->title(), QStringLiteral("Saved by A"));
        EXPECT_TRUE(api.link(kept).value("is_favorite").toBool()) << "A's favourite never reached the server";
        EXPECT_EQ(api.link(kept).value("title").toString(), QStringLiteral("Saved by A"));
        close(a);
    }
}

// A's run pulls while B signs in on the same library (the clear of the switch takes A's confirmed links and
// cursors), and A signs in again afterwards. A's installation then holds every live link of A's again, with the
// read mark A gave it on another installation: the run that went on after the clear records no cursor, so A's
// next run does not pull only what changed after it. Each case is a way the run pulls, the switch coming with
// its last pull request: the delta, or the read states the per-entity pull and the full sync since the cursor
// ask for after the links.
TEST_F(AccountHandoverTest, ARunThatPulledOnAfterAnotherAccountSignedInLeavesTheLibraryWholeForTheUsersReturn) {
    struct Case {
        const char* name;
        bool delta;
        qm::SyncEngine::FullSync pull;
        const char* switchAt; // the route of the request the switch comes with
    };
    const Case cases[] = {
        {"delta", true, qm::SyncEngine::FullSync::no, "/sync/delta"},
        {"per-entity", false, qm::SyncEngine::FullSync::no, "/link-user-state"},
        {"full since the cursor", true, qm::SyncEngine::FullSync::sinceCursor, "/link-user-state"},
    };
    const QString documents = docs();
    const QString personalOfB = api.personalWorkspaceId(kB);
    // The server's clock moves on between requests, so each write there is later than what a run pulled before.
    api.setNow(clock.now());
    const QMetaObject::Connection ticking = QObject::connect(
        &api, &FakeHttpServer::requestLogged, &api,
        [this](const FakeLoggedRequest&) { api.advance(std::chrono::milliseconds(1)); });
    const auto tick = [this] {
        clock.advance(std::chrono::minutes(1));
        api.setNow(clock.now());
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        api.setDeltaMode(c.delta ? FakeApiBackend::DeltaMode::Normal : FakeApiBackend::DeltaMode::NotFound);
        qm::SyncDeltaPull::resetForTesting();
        std::unique_ptr<EngineDevice> a = signedIn(kUser, token, tempRoot() + QStringLiteral("/case-%1").arg(n));
        EngineDevice& phone = addDevice(QStringLiteral("phone-%1").arg(n));
        qm::LinkRepositoryImpl links(qm::LinkRepositoryImpl::Collaborators{a->db->linksDao(), a->db->tagsDao(), clock});
        qm::LinkRepositoryImpl onPhone(
            qm::LinkRepositoryImpl::Collaborators{phone.db->linksDao(), phone.db->tagsDao(), clock});
        const QString read = appwrites::save(links, clock, QStringLiteral("read-%1").arg(n), kUser, personal,
                                             QStringLiteral("Read on the phone"));
        const QString still = appwrites::save(links, clock, QStringLiteral("still-%1").arg(n), kUser, personal,
                                              QStringLiteral("Left alone"));
        tick();
        sync(*a);
        tick();
        // Read on the phone, and A's installation takes the mark; later the phone favourites the link, so
        // the run below pulls the row again but not its read mark, which the server holds from before.
        sync(phone);
        ASSERT_TRUE(runTask(appwrites::change(&onPhone, &clock, kUser, read, appwrites::readMark(true, clock))));
        sync(phone);
        ASSERT_TRUE(api.state().linkUserState.value(kUser + QLatin1Char('/') + read).value("is_read").toBool());
        tick();
        sync(*a);
        ASSERT_EQ(select(*a, "SELECT is_read FROM links WHERE id = ?", qm::sqlArgs(read)), QStringList{"1"});
        tick();
        ASSERT_TRUE(runTask(appwrites::change(&onPhone, &clock, kUser, read, {.isFavorite = true})));
        sync(phone);
        tick();

        EngineDevice* device = a.get();
        qm::AppDatabase* db = a->db.get();
        bool switched = false;
        const QMetaObject::Connection hook = QObject::connect(
            &api, &FakeHttpServer::requestLogged, &api, [&, device, db](const FakeLoggedRequest& request) {
                if (switched || request.userId != kUser || request.method != QStringLiteral("GET") ||
                    !request.path.endsWith(QLatin1String(c.switchAt)) || !request.rawQuery.contains(personal))
                    return;
                switched = true;
                // The new session is in place at once and the clear runs before the server answers: the run
                // gets its answer after it.
                device->auth.userId = kB;
                device->session->setToken(tokenB);
                runTask(device->storage->write(qm::SecureStorageKeys::personalWorkspaceId(kB), personalOfB));
                runTask(qm::PriorAccountCacheClear(*db, [documents] { return documents; }).clear(kUser));
            });
        drive(a->engine->triggerSync(c.pull));
        QObject::disconnect(hook);
        ASSERT_TRUE(switched) << "the run never made the request the switch comes with";

        // A signs in again; the sign-in's sync pulls what changed since the cursor.
        a->auth.userId = kUser;
        a->session->setToken(token);
        runTask(a->storage->write(qm::SecureStorageKeys::personalWorkspaceId(kUser), personal));
        runTask(qm::PriorAccountCacheClear(*a->db, [documents] { return documents; }).releaseHeldLinks(kUser));
        drive(a->engine->triggerSync(qm::SyncEngine::FullSync::sinceCursor));

        EXPECT_EQ(select(*a,
                         "SELECT id, is_read, is_favorite FROM links WHERE is_deleted = 0 AND id IN (?, ?) ORDER BY id",
                         qm::sqlArgs(read, still)),
                  (QStringList{read + QStringLiteral("|1|1"), still + QStringLiteral("|0|0")}));
        close(a);
    }
    QObject::disconnect(ticking);
}

// Another account signs in while A's run pulls A's personal workspace: the server refuses the rest of that
// workspace to B's session. The refusal is no sign that A's personal workspace moved: the run leaves it alone,
// so the clear's removal of A's rows stands and the API client keeps naming B's personal workspace.
TEST_F(AccountHandoverTest, ARefusalAfterAnotherAccountSignedInLeavesTheEarlierAccountsPersonalWorkspaceAlone) {
    const QString documents = docs();
    const QString personalOfB = api.personalWorkspaceId(kB);
    std::unique_ptr<EngineDevice> a = signedIn(kUser, token);
    qm::LinkRepositoryImpl links(qm::LinkRepositoryImpl::Collaborators{a->db->linksDao(), a->db->tagsDao(), clock});
    appwrites::save(links, clock, QStringLiteral("a-own"), kUser, personal, QStringLiteral("Saved by A"));
    sync(*a);
    ASSERT_FALSE(select(*a, "SELECT id FROM workspaces WHERE id = ?", qm::sqlArgs(personal)).isEmpty());
    a->client->setPersonalWorkspaceStandIn(kUser);
    clock.advance(std::chrono::minutes(1));

    EngineDevice* device = a.get();
    bool switched = false;
    const int from = api.totalRequestCount();
    const QMetaObject::Connection hook = QObject::connect(
        &api, &FakeHttpServer::requestLogged, &api, [&, device](const FakeLoggedRequest& request) {
            if (switched || request.userId != kUser || request.method != QStringLiteral("GET") ||
                !request.rawQuery.contains(personal))
                return;
            switched = true;
            // As the application does it: the session, the user and the client's stand-in change together,
            // and the clear takes A's rows before the server answers.
            device->auth.userId = kB;
            device->session->setToken(tokenB);
            device->client->setPersonalWorkspaceStandIn(kB);
            runTask(device->storage->write(qm::SecureStorageKeys::personalWorkspaceId(kB), personalOfB));
            runTask(qm::PriorAccountCacheClear(*device->db, [documents] { return documents; }).clear(kUser));
        });
    drive(a->engine->triggerSync(qm::SyncEngine::FullSync::everything));
    QObject::disconnect(hook);
    ASSERT_TRUE(switched) << "the run never asked for A's personal workspace";
    bool refused = false;
    const QList<FakeLoggedRequest> requests = api.requests();
    for (qsizetype i = from; i < requests.size(); ++i)
        refused = refused || (requests.at(i).userId == kB && requests.at(i).rawQuery.contains(personal));
    ASSERT_TRUE(refused) << "the run never asked for A's workspace in B's session";

    EXPECT_TRUE(select(*a, "SELECT id FROM workspaces WHERE owner_id = ?", qm::sqlArgs(kUser)).isEmpty())
        << "A's personal workspace came back into B's library";
    EXPECT_FALSE(a->client->isPersonalWorkspaceStandIn(kUser)) << "the client names A's personal workspace again";
    EXPECT_TRUE(a->client->isPersonalWorkspaceStandIn(kB));
    close(a);
}

} // namespace
} // namespace qmtest
