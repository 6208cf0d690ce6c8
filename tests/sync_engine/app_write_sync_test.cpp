// Sync driven by the application's own writes: links are saved, edited, favourited, marked read and
// deleted through the link repository the screens call, and every run goes through the sync engine.
#include "app_write_sync_fixture.h"

#include <QJsonObject>

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

class AppWriteSyncTest : public AppWriteSyncFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        AppWriteSyncFixture::SetUp();
        useDelta(GetParam());
    }

    // Runs a differential sync of `at` during which the link's favourite is set to `want`, once `delay`
    // statements of the database have passed after the last request before the links phase: its own pull of
    // the links changed since the cursor, or with the delta the catalogue's categories. Each delay lands the
    // favourite at a different moment among the run's reads and writes.
    void syncFavouritingMeanwhile(Installation& at, const QString& id, bool want, int delay) {
        const bool delta = GetParam();
        const auto last = [delta](const FakeLoggedRequest& request) {
            return request.method == u"GET"_s &&
                   (delta ? request.path.endsWith(u"/global-categories"_s)
                          : request.path.endsWith(u"/links"_s) && request.rawQuery.contains(u"locale="_s) &&
                                request.rawQuery.contains(u"updated_after"_s));
        };
        runFavouritingMeanwhile(at, id, want, delay, last, [&] { sync(at); });
    }
};

// Rename, let the sync run, favourite, sync again: the device's own push comes back in the next pull
// window and must not overwrite the favourite that was made after it.
TEST_P(AppWriteSyncTest, ASecondEditIsNotLostToTheEchoOfTheFirst) {
    Installation& a = install(u"A"_s);
    const QString id = save(a, u"Saved"_s);
    sync(a);
    tick(5);
    rename(a, id, u"Renamed"_s);
    sync(a);
    tick(5);
    favourite(a, id, true);
    sync(a);
    tick(5);
    sync(a);

    EXPECT_EQ(serverLink(id).value("title").toString(), u"Renamed"_s);
    EXPECT_TRUE(serverLink(id).value("is_favorite").toBool()) << "the favourite never reached the server";
    const auto local = link(a, id);
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(local->isFavorite()) << "the echo of the rename took the favourite back";
    EXPECT_EQ(local->title(), u"Renamed"_s);
    EXPECT_TRUE(local->syncedAt().has_value()) << "the favourite is still waiting after two runs";

    // Another installation sees both edits.
    Installation& b = install(u"B"_s);
    sync(b);
    const auto seen = link(b, id);
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->isFavorite());
    EXPECT_EQ(seen->title(), u"Renamed"_s);
}

// A full sync (sign-in, the manual button, a change of list text mode...) keeps an edit the server has not
// had and sends it, instead of reverting it to the server's equal version.
TEST_P(AppWriteSyncTest, AFullSyncKeepsAndSendsAnUnpushedEdit) {
    Installation& a = install(u"A"_s);
    const QString id = save(a, u"Saved"_s);
    sync(a);
    tick(5);
    rename(a, id, u"Offline rename"_s);
    favourite(a, id, true);
    tick(5);
    fullSync(a);

    EXPECT_EQ(link(a, id)->title(), u"Offline rename"_s) << "the full sync reverted the edit";
    EXPECT_EQ(serverLink(id).value("title").toString(), u"Offline rename"_s);
    EXPECT_TRUE(serverLink(id).value("is_favorite").toBool());
    EXPECT_TRUE(link(a, id)->syncedAt().has_value());
}

// A rename waits for the server when a full sync starts; a favourite made while the full sync pulls (after
// the rows were read) is neither overwritten by the pulled row nor confirmed with the rename's push.
TEST_P(AppWriteSyncTest, AnEditDuringAFullSyncsPullIsSentLater) {
    Installation& a = install(u"A"_s);
    const QString id = save(a, u"Saved"_s);
    sync(a);
    tick(5);
    rename(a, id, u"Renamed offline"_s);
    std::optional<QCoro::Task<bool>> edit;
    const auto hook = onRequest(u"GET"_s, u"/links"_s, [&] {
        if (!edit)
            edit.emplace(favouriteTask(a, id, true));
    });
    fullSync(a);
    QObject::disconnect(hook);
    ASSERT_TRUE(edit.has_value());
    EXPECT_TRUE(runTask(std::move(*edit)));
    EXPECT_TRUE(link(a, id)->isFavorite()) << "the pulled row overwrote the edit";
    EXPECT_EQ(serverLink(id).value("title").toString(), u"Renamed offline"_s);
    tick(5);
    sync(a);
    EXPECT_TRUE(serverLink(id).value("is_favorite").toBool()) << "the edit was confirmed but never sent";
    EXPECT_TRUE(link(a, id)->syncedAt().has_value());
}

// Saved, then favourited while the push is on its way, within the same second and without a new version:
// the favourite stays pending and goes out with the next run.
TEST_P(AppWriteSyncTest, AnEditDuringThePushInTheSameSecondStaysPending) {
    Installation& a = install(u"A"_s);
    const QString id = save(a, u"Saved"_s);
    std::optional<QCoro::Task<bool>> edit;
    const auto hook = onRequest(u"POST"_s, u"/links/batch"_s, [&] {
        if (!edit)
            edit.emplace(favouriteTask(a, id, true));
    });
    sync(a);
    QObject::disconnect(hook);
    ASSERT_TRUE(edit.has_value());
    EXPECT_TRUE(runTask(std::move(*edit)));
    EXPECT_FALSE(link(a, id)->syncedAt().has_value()) << "an edit made during the push looks confirmed";
    tick(1);
    sync(a);
    EXPECT_TRUE(serverLink(id).value("is_favorite").toBool());
    EXPECT_TRUE(link(a, id)->isFavorite());
}

// A favourite is made while the differential run reads what it lays the server's rows over (the echo of
// this installation's last push, which the pull window brings back at the version the row holds): after
// the last request before the links, once some statements of the database have passed, each delay a
// different moment among the run's reads. Wherever it lands, the echo does not overwrite it, and it
// reaches the server.
TEST_P(AppWriteSyncTest, AFavouriteMadeWhileTheRunReadsItsRowsIsKeptAndSent) {
    Installation& a = install(u"A"_s);
    const QString id = save(a, u"Saved"_s);
    sync(a);
    for (int delay = 0; delay <= 12; ++delay) {
        SCOPED_TRACE("delay " + std::to_string(delay));
        tick(5);
        const bool want = !link(a, id)->isFavorite();
        ASSERT_NO_FATAL_FAILURE(syncFavouritingMeanwhile(a, id, want, delay));
        EXPECT_EQ(link(a, id)->isFavorite(), want) << "the pulled row overwrote the favourite";
        tick(5);
        sync(a);
        EXPECT_EQ(serverLink(id).value("is_favorite").toBool(), want)
            << "the favourite never reached the server";
    }
}

// Another installation renames the link, and this one favourites it while its run lays that rename over its
// row, once some statements of the database have passed after the last request before the links (each delay
// a different moment among the run's reads and writes), then favourites it again after the run. The first
// favourite was made without the rename: made before the run laid the rename over the row, it yields to the
// rename (which reached the server first at the same version); made after, it goes out on top of it. Either
// way the rename stands, and the favourite made after the run, on a row that has the rename, reaches the
// server: the row is neither written back as it was read nor left waiting at the rename's version without it.
TEST_P(AppWriteSyncTest, AnEditMadeWhileTheRunLaysAnotherInstallationsRenameOverItsRowKeepsTheRename) {
    expectARenameLaidOverAnEditStands([this](Installation& b, const QString& id, bool want, int delay) {
        syncFavouritingMeanwhile(b, id, want, delay);
    });
}

// A favourite goes out and the server takes it, but its answer never comes back (the connection drops, or
// the application is killed after sending): the link stays pending at the version the server now holds. A
// rename made afterwards must outrank that echo, in the differential and in the full sync, instead of
// being laid over by it and lost on every side.
TEST_P(AppWriteSyncTest, AnEditAfterAPushWhoseAnswerWasLostOutranksItsEcho) {
    Installation& a = install(u"A"_s);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "then a full sync" : "then a differential sync");
        const QString id = save(a, u"Saved"_s);
        sync(a);
        tick(5);
        favourite(a, id, true);
        {
            const QMetaObject::Connection lost = loseLinkPushAnswers();
            drive(a.device->engine->triggerSync(false));
            QObject::disconnect(lost);
            api.clearAllFaults();
        }
        ASSERT_TRUE(serverLink(id).value("is_favorite").toBool()) << "the server did not take the push";
        ASSERT_FALSE(link(a, id)->syncedAt().has_value()) << "an unanswered push looks confirmed";
        tick(5);
        rename(a, id, u"Renamed after the lost answer"_s);
        tick(5);
        if (full)
            fullSync(a);
        else
            sync(a);

        EXPECT_EQ(link(a, id)->title(), u"Renamed after the lost answer"_s) << "the echo overwrote the rename";
        EXPECT_EQ(serverLink(id).value("title").toString(), u"Renamed after the lost answer"_s);
        EXPECT_TRUE(serverLink(id).value("is_favorite").toBool());
        EXPECT_TRUE(link(a, id)->isFavorite());
        EXPECT_TRUE(link(a, id)->syncedAt().has_value());
    }
}

// The other side of the rule above: a push that failed outright (the server took nothing) and was not
// edited since does not outrank a change made elsewhere at the same version meanwhile; that change was
// acknowledged and stands on every side.
TEST_P(AppWriteSyncTest, AFailedPushStillYieldsToAChangeMadeElsewhere) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "then a full sync" : "then a differential sync");
        const QString id = save(a, u"Saved"_s);
        sync(a);
        tick(5);
        sync(b);
        favourite(a, id, true);
        api.setStickyFault(FakeApiBackend::key("POST", "/links/batch"), FakeFault::status(503));
        drive(a.device->engine->triggerSync(false));
        api.clearAllFaults();
        tick(5);
        rename(b, id, u"Renamed on B"_s);
        sync(b);
        tick(5);
        if (full)
            fullSync(a);
        else
            sync(a);
        tick(130);
        sync(b);

        EXPECT_EQ(serverLink(id).value("title").toString(), u"Renamed on B"_s) << "B's acknowledged rename was lost";
        EXPECT_EQ(link(a, id)->title(), u"Renamed on B"_s);
        EXPECT_EQ(link(b, id)->title(), u"Renamed on B"_s);
        EXPECT_EQ(link(a, id)->isFavorite(), serverLink(id).value("is_favorite").toBool());
    }
}

// A change of a link's language goes to the server on its own route, where it takes a version of its own.
// With nothing else unsent the relabel is then confirmed, not kept to be sent again later; an edit that
// still waits goes out with it and is not lost to the server's relabelled row; another installation's
// older unsent edit does not take the language back; and a relabel the server could not take travels with
// the next sync.
TEST_P(AppWriteSyncTest, ARelabelTheServerTookIsNeitherLostNorSentAgain) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);

    // Nothing else unsent: confirmed at once, and nothing is pushed for it.
    const QString alone = save(a, u"Relabelled alone"_s);
    sync(a);
    tick(5);
    relabel(a, alone, u"de"_s);
    EXPECT_EQ(serverLink(alone).value("content_language").toString(), u"de"_s);
    EXPECT_TRUE(link(a, alone)->syncedAt().has_value()) << "the relabel the server took still waits to be sent";
    // A rename made elsewhere after it stands on every side.
    tick(5);
    sync(b);
    rename(b, alone, u"Renamed on B"_s);
    sync(b);
    tick(5);
    sync(a);
    EXPECT_EQ(serverLink(alone).value("title").toString(), u"Renamed on B"_s);
    EXPECT_EQ(link(a, alone)->title(), u"Renamed on B"_s);
    EXPECT_EQ(link(a, alone)->contentLanguage(), u"de"_s);

    // An unsent favourite, then a relabel: both reach the server.
    const QString withEdit = save(a, u"Favourited then relabelled"_s);
    sync(a);
    tick(5);
    favourite(a, withEdit, true);
    relabel(a, withEdit, u"fr"_s);
    tick(5);
    sync(a);
    EXPECT_TRUE(serverLink(withEdit).value("is_favorite").toBool()) << "the relabelled row took the favourite";
    EXPECT_EQ(serverLink(withEdit).value("content_language").toString(), u"fr"_s);
    EXPECT_TRUE(link(a, withEdit)->isFavorite());
    EXPECT_TRUE(link(a, withEdit)->syncedAt().has_value());

    // B's edit was made on the row before the second relabel and is still unsent: it does not take the
    // language back.
    const QString older = save(a, u"Relabelled while B edits"_s);
    sync(a);
    relabel(a, older, u"en"_s);
    tick(5);
    sync(b);
    ASSERT_EQ(link(b, older)->contentLanguage(), u"en"_s);
    rename(b, older, u"B's unsent rename"_s);
    relabel(a, older, u"it"_s);
    tick(5);
    sync(b);
    sync(a);
    EXPECT_EQ(serverLink(older).value("content_language").toString(), u"it"_s) << "B's older edit undid the relabel";
    EXPECT_EQ(link(b, older)->contentLanguage(), u"it"_s);
    EXPECT_EQ(link(b, older)->title(), serverLink(older).value("title").toString());
    EXPECT_EQ(link(a, older)->title(), serverLink(older).value("title").toString());

    // The server away: the relabel waits and goes out with the next sync.
    const QString away = save(a, u"Relabelled offline"_s);
    sync(a);
    tick(5);
    api.setStickyFault(FakeApiBackend::key("POST", "/links/{id}/language"), FakeFault::status(503));
    relabel(a, away, u"es"_s);
    api.clearAllFaults();
    EXPECT_FALSE(link(a, away)->syncedAt().has_value());
    tick(5);
    sync(a);
    EXPECT_EQ(serverLink(away).value("content_language").toString(), u"es"_s);
    EXPECT_TRUE(link(a, away)->syncedAt().has_value());
}

// A favourite tapped while the server is being told of a relabel is not confirmed with it.
TEST_P(AppWriteSyncTest, AnEditWhileTheServerTakesARelabelStaysPending) {
    Installation& a = install(u"A"_s);
    const QString id = save(a, u"Saved"_s);
    sync(a);
    tick(5);
    std::optional<QCoro::Task<bool>> edit;
    const auto hook = onRequest(u"POST"_s, u"/language"_s, [&] {
        if (!edit)
            edit.emplace(favouriteTask(a, id, true));
    });
    relabel(a, id, u"de"_s);
    QObject::disconnect(hook);
    ASSERT_TRUE(edit.has_value());
    EXPECT_TRUE(runTask(std::move(*edit)));
    EXPECT_FALSE(link(a, id)->syncedAt().has_value()) << "the favourite was confirmed with the relabel";
    tick(5);
    sync(a);
    EXPECT_TRUE(serverLink(id).value("is_favorite").toBool()) << "the favourite lost to the relabelled row";
    EXPECT_EQ(serverLink(id).value("content_language").toString(), u"de"_s);
    EXPECT_TRUE(link(a, id)->isFavorite());
}

// A favourite tapped at any moment while a relabel starts (its read, its own write, its mark before the
// request) is never confirmed with the relabel: it reaches the server.
TEST_P(AppWriteSyncTest, AnEditLandingAsARelabelStartsIsNotConfirmedWithIt) {
    Installation& a = install(u"A"_s);
    qm::AppDatabase* db = a.device->db.get();
    for (int delay = 0; delay <= 24; ++delay) {
        SCOPED_TRACE("delay " + std::to_string(delay));
        const QString id = save(a, u"Saved %1"_s.arg(delay));
        sync(a);
        tick(5);
        const auto later = [this, db, delay, &a, id]() -> QCoro::Task<bool> {
            const QString step = QStringLiteral("SELECT 1");
            for (int i = 0; i < delay; ++i)
                co_await db->select(step);
            co_return co_await favouriteTask(a, id, true);
        };
        QCoro::Task<bool> edit = later();
        relabel(a, id, u"de"_s);
        EXPECT_TRUE(runTask(std::move(edit)));
        tick(5);
        sync(a);
        EXPECT_TRUE(serverLink(id).value("is_favorite").toBool()) << "the favourite was confirmed unsent";
        EXPECT_EQ(serverLink(id).value("content_language").toString(), u"de"_s);
        EXPECT_TRUE(link(a, id)->isFavorite());
        EXPECT_TRUE(link(a, id)->syncedAt().has_value());
    }
}

// A read mark reaches the server whatever the device clock says, another installation gets it, and no
// pull turns the link unread again, not even a pulled edit of the link long after the mark (past the
// cursor's overlap, so the mark's own record is not pulled again).
TEST_P(AppWriteSyncTest, ReadMarksReachTheServerWhateverTheDeviceClock) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    for (const int skew : {-300, 0, 300}) {
        SCOPED_TRACE(u"device clock %1 s against the server's"_s.arg(skew).toStdString());
        tick(600); // the server's clock never goes back, only the device's stands elsewhere against it
        setSkew(-skew);
        const QString id = save(a, u"To read %1"_s.arg(skew));
        sync(a);
        sync(b);
        tick(5);
        markRead(a, id);
        tick(5);
        sync(a);
        EXPECT_TRUE(serverReadState(id)) << "the read mark never reached the server";
        tick(200);
        sync(b);
        EXPECT_TRUE(link(b, id)->isRead()) << "the other installation did not get the mark";
        tick(200);
        rename(b, id, u"Renamed %1"_s.arg(skew));
        sync(b);
        tick(200);
        sync(a);
        EXPECT_EQ(link(a, id)->title(), u"Renamed %1"_s.arg(skew));
        EXPECT_TRUE(link(a, id)->isRead()) << "the pulled edit turned the read link unread";
        tick(200);
        sync(b);
        EXPECT_TRUE(link(b, id)->isRead()) << "the echo of the edit turned the read link unread";
        fullSync(a);
        fullSync(b);
        EXPECT_TRUE(link(a, id)->isRead());
        EXPECT_TRUE(link(b, id)->isRead());
        // Unread on one installation: that later mark wins everywhere.
        tick(5);
        markUnread(b, id);
        tick(5);
        sync(b);
        tick(200);
        sync(a);
        EXPECT_FALSE(link(a, id)->isRead());
        EXPECT_FALSE(serverReadState(id));
    }
}

// A team link read here: a teammate's later edit of the link comes in with no read state of mine, and must
// neither turn the link unread here nor send an unread mark back to the server.
TEST_P(AppWriteSyncTest, ATeammatesEditNeverTurnsMyReadTeamLinkUnread) {
    const QString owner = u"teammate-1"_s;
    api.addUserWithToken(owner);
    const QString team = api.addTeam(owner, u"Team"_s);
    api.addMember(team, kUser);
    Installation& a = install(u"A"_s);
    write(*a.device,
          "INSERT OR IGNORE INTO workspaces (id, kind, name, owner_id, created_at, updated_at) VALUES (?, 'team', "
          "'Team', ?, 1, 1)",
          qm::sqlArgs(team, owner));
    const QString id = u"team-link-1"_s;
    api.seedLink(QJsonObject{{"id", id},
                             {"user_id", owner},
                             {"workspace_id", team},
                             {"url", "https://example.test/team-link-1"},
                             {"title", "Team link"},
                             {"version", 1}});
    tick(5);
    sync(a);
    ASSERT_TRUE(link(a, id).has_value());
    markRead(a, id);
    tick(5);
    sync(a);
    EXPECT_TRUE(serverReadState(id));
    tick(200);
    sync(a); // the cursor passes the read mark's own record

    tick(200);
    QJsonObject changed = api.link(id);
    changed.insert("title", "Renamed by a teammate");
    changed.insert("version", 2);
    changed.remove("updated_at");
    api.seedLink(changed);
    tick(200);
    sync(a);
    EXPECT_EQ(link(a, id)->title(), u"Renamed by a teammate"_s);
    EXPECT_TRUE(link(a, id)->isRead()) << "the teammate's edit turned my read link unread";
    EXPECT_TRUE(serverReadState(id)) << "an unread mark went back to the server";
}

// A link saved and read here whose push fails while the run goes on: its read mark must not reach the
// server before the link does. Sent first, the mark would be stamped long before the link appears there,
// and an installation whose cursor passed it in between would get the link but never the mark.
TEST_P(AppWriteSyncTest, AReadMarkWaitsForItsLinkToReachTheServer) {
    const QString team = api.addTeam(kUser, u"Team"_s);
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    for (Installation* at : {&a, &b})
        write(*at->device,
              "INSERT OR IGNORE INTO workspaces (id, kind, name, owner_id, created_at, updated_at) VALUES (?, "
              "'team', 'Team', ?, 1, 1)",
              qm::sqlArgs(team, kUser));
    sync(a);
    sync(b);
    for (const bool inTeam : {false, true}) {
        SCOPED_TRACE(inTeam ? "team link" : "personal link");
        tick(5);
        const QString id = inTeam ? saveTo(a, kUser, team, u"Read at once (team)"_s) : save(a, u"Read at once"_s);
        markRead(a, id);
        tick(5);
        api.setStickyFault(FakeApiBackend::key("POST", "/links/batch"), FakeFault::status(503));
        drive(a.device->engine->triggerSync(false));
        api.clearAllFaults();
        EXPECT_FALSE(api.state().linkUserState.contains(kUser + u'/' + id))
            << "the read mark went out before its link";
        tick(200);
        sync(b); // its cursor passes the time of that failed run
        tick(5);
        sync(a);
        ASSERT_FALSE(api.link(id).isEmpty()) << "the link never reached the server";
        EXPECT_TRUE(serverReadState(id)) << "the read mark never reached the server";
        tick(200);
        sync(b);
        ASSERT_TRUE(link(b, id).has_value());
        EXPECT_TRUE(link(b, id)->isRead()) << "the other installation got the link without its read mark";
        EXPECT_TRUE(link(a, id)->isRead());
    }
}

// An edit here of a link that has since been favourited and given a language elsewhere, met by a full sync:
// the conflict rule gives the link to the server's newer row. Taking the server's language on the way is no
// change made here, so the server's row is written and the stale edit is not pushed over it later.
TEST_P(AppWriteSyncTest, AFullSyncWhoseServerRowWinsTakesItAlongWithItsLanguage) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    const QString id = save(a, u"Saved"_s);
    sync(a);
    tick(5);
    sync(b);
    tick(5);
    favourite(b, id, true);
    sync(b);
    tick(5);
    relabel(b, id, u"de"_s);
    ASSERT_EQ(serverLink(id).value("content_language").toString(), u"de"_s);
    tick(5);
    rename(a, id, u"Renamed on A"_s);
    tick(5);
    fullSync(a);
    tick(5);
    sync(a);
    EXPECT_TRUE(serverLink(id).value("is_favorite").toBool()) << "a stale row was pushed over the server's";
    EXPECT_EQ(serverLink(id).value("title").toString(), u"Saved"_s);
    const auto here = link(a, id);
    ASSERT_TRUE(here.has_value());
    EXPECT_TRUE(here->isFavorite());
    EXPECT_EQ(here->title(), u"Saved"_s);
    EXPECT_EQ(here->contentLanguage(), std::optional<QString>(u"de"_s));
    EXPECT_TRUE(here->syncedAt().has_value());
}

INSTANTIATE_TEST_SUITE_P(Pulls, AppWriteSyncTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SyncDelta" : "PerEntity";
                         });

} // namespace
} // namespace qmtest

namespace qmtest {
namespace {

class TagNameSwapTest : public AppWriteSyncFixture, public ::testing::WithParamInterface<std::pair<bool, bool>> {};

// Two tag names swapped on another device reach this installation as the server holds them, in a full and
// in a differential sync, instead of failing the tags phase on every run.
TEST_P(TagNameSwapTest, SwappedTagNamesArriveAsTheServerHoldsThem) {
    const auto [delta, full] = GetParam();
    useDelta(delta);
    Installation& a = install(QStringLiteral("A"));
    auto tag = [this](const QString& id, const QString& name) {
        return QJsonObject{{"id", id}, {"user_id", kUser}, {"workspace_id", personal}, {"name", name}};
    };
    api.seedTag(tag("t1", "alpha"));
    api.seedTag(tag("t2", "beta"));
    tick(5);
    sync(a);
    tick(5);
    api.seedTag(tag("t1", "beta"));
    api.seedTag(tag("t2", "alpha"));
    tick(5);
    if (full)
        fullSync(a);
    else
        sync(a);
    EXPECT_EQ(select(*a.device, "SELECT id || '|' || name FROM tags ORDER BY id"),
              (QStringList{"t1|beta", "t2|alpha"}));
}

INSTANTIATE_TEST_SUITE_P(Pulls, TagNameSwapTest,
                         ::testing::Values(std::pair{true, false}, std::pair{false, false}, std::pair{false, true}),
                         [](const ::testing::TestParamInfo<std::pair<bool, bool>>& info) {
                             return std::string(info.param.second ? "Full" : info.param.first ? "Delta" : "PerEntity");
                         });

// A name given here to a tag of this device's own that the server gives meanwhile to another tag: the
// device ends with the server's tag under that name, carrying the link, and no run fails or passes a row
// over.
class TagNameCollisionTest : public AppWriteSyncFixture,
                             public ::testing::WithParamInterface<std::pair<bool, bool>> {
protected:
    void SetUp() override {
        AppWriteSyncFixture::SetUp();
        useDelta(GetParam().first);
    }
    void run(Installation& at) {
        if (GetParam().second)
            fullSync(at);
        else
            sync(at);
    }
    QJsonObject serverTag(const QString& id, const QString& name) const {
        return QJsonObject{{"id", id}, {"user_id", kUser}, {"workspace_id", personal}, {"name", name}};
    }
    QStringList tagLink(Installation& at, const QString& linkId, const QStringList& names) {
        qm::TagRepositoryImpl tags(at.device->db->tagsDao());
        return appwrites::tagLink(tags, clock, kUser, personal, linkId, names);
    }
    QStringList tags(Installation& at) { return select(*at.device, "SELECT id || '|' || name FROM tags ORDER BY id"); }
    QStringList linkTags(Installation& at, const QString& linkId) {
        return select(*at.device, "SELECT tag_id FROM link_tags WHERE link_id = ? ORDER BY tag_id", {linkId});
    }
    QStringList serverLiveTags() const {
        QStringList names;
        for (const QJsonObject& row : api.state().tags)
            if (!row.value("is_deleted").toBool())
                names.append(row.value("id").toString() + u'|' + row.value("name").toString());
        names.sort();
        return names;
    }
};

// Renamed elsewhere to the name this device has just given a new tag of its own.
TEST_P(TagNameCollisionTest, ARenameElsewhereToANameGivenHereFoldsTheLocalTag) {
    Installation& a = install(u"A"_s);
    api.seedTag(serverTag(u"t1"_s, u"old"_s));
    const QString id = save(a, u"Saved"_s);
    tick(5);
    sync(a);
    tick(5);
    tagLink(a, id, {u"news"_s});
    api.seedTag(serverTag(u"t1"_s, u"news"_s));
    tick(5);
    run(a);
    EXPECT_EQ(tags(a), QStringList{u"t1|news"_s}) << "the server's rename was passed over";
    EXPECT_EQ(linkTags(a, id), QStringList{u"t1"_s}) << "the link lost its tag";
    EXPECT_EQ(serverLiveTags(), QStringList{u"t1|news"_s});
    tick(5);
    fullSync(a);
    tick(5);
    sync(a);
    EXPECT_EQ(tags(a), QStringList{u"t1|news"_s});
    EXPECT_EQ(linkTags(a, id), QStringList{u"t1"_s});
}

// The server gives another tag the name between this device's pull and its push: the push of the new tag
// is refused as a duplicate, and the tag is folded into the server's instead of being confirmed.
TEST_P(TagNameCollisionTest, ATagRefusedAsADuplicateNameIsFoldedIntoTheServersTag) {
    Installation& a = install(u"A"_s);
    api.seedTag(serverTag(u"t1"_s, u"old"_s));
    const QString id = save(a, u"Saved"_s);
    tick(5);
    sync(a);
    tick(5);
    const QStringList given = tagLink(a, id, {u"news"_s});
    ASSERT_EQ(given.size(), 1);
    bool renamed = false;
    const auto hook = onRequest(u"POST"_s, u"/tags/batch"_s, [&] {
        if (!std::exchange(renamed, true))
            api.seedTag(serverTag(u"t1"_s, u"news"_s));
    });
    tick(5);
    run(a);
    QObject::disconnect(hook);
    ASSERT_TRUE(renamed) << "the new tag was never pushed";
    EXPECT_EQ(serverLiveTags(), QStringList{u"t1|news"_s});
    EXPECT_EQ(linkTags(a, id), QStringList{u"t1"_s}) << "the link kept the tag the server refused";
    EXPECT_TRUE(select(*a.device, "SELECT id FROM tags WHERE id = ?", {given.front()}).isEmpty());
    tick(5);
    sync(a);
    tick(5);
    fullSync(a);
    EXPECT_EQ(tags(a), QStringList{u"t1|news"_s});
    EXPECT_EQ(linkTags(a, id), QStringList{u"t1"_s});
}

// Two installations give the same name to new tags of their own, and a third tag takes the first
// installation's old name: every device ends with the server's tags and its links on them.
TEST_P(TagNameCollisionTest, NamesGivenOnTwoInstallationsConverge) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    api.seedTag(serverTag(u"t1"_s, u"alpha"_s));
    api.seedTag(serverTag(u"t2"_s, u"beta"_s));
    const QString onA = save(a, u"On A"_s);
    const QString onB = save(b, u"On B"_s);
    tick(5);
    sync(a);
    sync(b);
    tick(5);
    tagLink(a, onA, {u"gamma"_s});
    tagLink(b, onB, {u"gamma"_s, u"alpha"_s});
    // Elsewhere: the names of t1 and t2 swapped.
    api.seedTag(serverTag(u"t1"_s, u"beta"_s));
    api.seedTag(serverTag(u"t2"_s, u"alpha"_s));
    tick(5);
    run(a);
    tick(5);
    run(b);
    tick(5);
    run(a);
    const QStringList server = serverLiveTags();
    ASSERT_EQ(server.size(), 3) << server.join(u", ").toStdString();
    EXPECT_EQ(tags(a), server);
    EXPECT_EQ(tags(b), server);
    const QString gamma = select(*a.device, "SELECT id FROM tags WHERE name = 'gamma'").value(0);
    EXPECT_EQ(linkTags(a, onA), QStringList{gamma});
    EXPECT_EQ(linkTags(b, onB), (QStringList{gamma, u"t1"_s})) << "the link follows the tag, whatever its name";
}

// A tag of this installation's deleted on the web, and its name given there to another tag before this
// installation pulls either change. The deleted tag is no duplicate of the one that took its name: its link
// loses it with the delete, instead of being moved to the other tag.
TEST_P(TagNameCollisionTest, ATagDeletedElsewhereIsNoDuplicateOfTheTagThatTakesItsName) {
    Installation& a = install(u"A"_s);
    api.seedTag(serverTag(u"t1"_s, u"news"_s));
    const QString id = save(a, u"Saved"_s);
    const QStringList given = tagLink(a, id, {u"later"_s});
    ASSERT_EQ(given.size(), 1);
    tick(5);
    sync(a);
    ASSERT_EQ(serverLiveTags(), (QStringList{given.front() + u"|later"_s, u"t1|news"_s}));
    tick(5);
    api.serverDeleteTag(given.front());
    api.seedTag(serverTag(u"t1"_s, u"later"_s));
    tick(5);
    run(a);
    EXPECT_EQ(linkTags(a, id), QStringList{}) << "the deleted tag's link was moved to the tag that took its name";
    EXPECT_EQ(tags(a), QStringList{u"t1|later"_s});
    tick(5);
    sync(a);
    tick(5);
    fullSync(a);
    EXPECT_EQ(tags(a), QStringList{u"t1|later"_s});
    EXPECT_EQ(linkTags(a, id), QStringList{});
    EXPECT_EQ(serverLiveTags(), QStringList{u"t1|later"_s});
}

// As above, but the pull of the server's deletes fails: the deleted tag keeps standing aside under the
// name the sync gave it while another took its own. The tag list and the tag search of the screens never
// show that name; the run after settles it.
TEST_P(TagNameCollisionTest, ATagStandingAsideAfterAFailedRunIsInNoTagList) {
    Installation& a = install(u"A"_s);
    api.seedTag(serverTag(u"t1"_s, u"news"_s));
    const QString id = save(a, u"Saved"_s);
    const QStringList given = tagLink(a, id, {u"later"_s});
    ASSERT_EQ(given.size(), 1);
    tick(5);
    sync(a);
    tick(5);
    api.serverDeleteTag(given.front());
    api.seedTag(serverTag(u"t1"_s, u"later"_s));
    tick(5);
    // The pull of the changed tags goes through; every pull of the deleted ones fails.
    const QString tagsRoute = FakeApiBackend::key("GET", u"/tags"_s);
    const auto failDeletePulls =
        QObject::connect(&api, &FakeHttpServer::requestLogged, &api, [&](const FakeLoggedRequest& request) {
            if (request.method == u"GET"_s && request.path.endsWith(u"/tags"_s))
                api.setStickyFault(tagsRoute, request.queryValueOr(u"is_deleted"_s) == u"true"_s
                                                  ? FakeFault::status(503)
                                                  : FakeFault::pass());
        });
    drive(a.device->engine->triggerSync(GetParam().second));
    QObject::disconnect(failDeletePulls);
    api.clearAllFaults();

    qm::TagRepositoryImpl repository(a.device->db->tagsDao());
    const auto names = [](const QList<qm::TagEntity>& tags) {
        QStringList out;
        for (const qm::TagEntity& tag : tags)
            out.append(tag.id() + u'|' + tag.name());
        return out;
    };
    const QStringList stored = tags(a);
    const bool standingAside = std::any_of(stored.begin(), stored.end(),
                                           [](const QString& row) { return row.contains(u"\u0001"_s); });
    const QStringList listed = names(runTask(qm::firstValue(repository.watchAll(false, personal))));
    const QStringList found = names(runTask(repository.searchTags(u"park"_s, kUser, false, personal)));
    EXPECT_EQ(listed, QStringList{u"t1|later"_s}) << "stored: " << stored.join(u", ").toStdString();
    EXPECT_EQ(found, QStringList{}) << "stored: " << stored.join(u", ").toStdString();
    // Without the sync delta the deletes come apart from the changed rows, so the tag stands aside.
    if (!GetParam().first) {
        EXPECT_TRUE(standingAside) << "the case no longer leaves a tag standing aside: "
                                   << stored.join(u", ").toStdString();
    }

    tick(5);
    sync(a);
    EXPECT_EQ(tags(a), QStringList{u"t1|later"_s});
    EXPECT_EQ(linkTags(a, id), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Pulls, TagNameCollisionTest,
                         ::testing::Values(std::pair{true, false}, std::pair{false, false}, std::pair{false, true}),
                         [](const ::testing::TestParamInfo<std::pair<bool, bool>>& info) {
                             return std::string(info.param.second ? "Full" : info.param.first ? "Delta" : "PerEntity");
                         });

} // namespace
} // namespace qmtest

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

class DeletedElsewhereTest : public AppWriteSyncFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        AppWriteSyncFixture::SetUp();
        useDelta(GetParam());
    }
};

// A full sync never brings back what another device deleted: a tag that waits for nothing is not pushed
// again, and a link edited here but deleted elsewhere is not pushed live again; the delete pull then
// removes both here.
TEST_P(DeletedElsewhereTest, AFullSyncDoesNotReviveWhatAnotherDeviceDeleted) {
    Installation& a = install(u"A"_s);
    qm::TagsCompanion made = qm::TagsCompanion::insert(u"kept elsewhere"_s);
    made.id = u"tag-1"_s;
    made.userId = kUser;
    made.workspaceId = personal;
    made.updatedAt = clock.now();
    runTask(a.device->db->tagsDao().insertOrReviveTag(made));
    const QString id = save(a, u"Saved"_s);
    sync(a);
    ASSERT_FALSE(api.tag(u"tag-1"_s).value("is_deleted").toBool());
    tick(5);
    rename(a, id, u"Edited here"_s);
    api.serverDeleteTag(u"tag-1"_s); // another device's delete, as its tombstone push leaves it
    api.serverDeleteLink(id);
    tick(5);
    fullSync(a);
    EXPECT_TRUE(api.tag(u"tag-1"_s).value("is_deleted").toBool()) << "the deleted tag was pushed back to life";
    EXPECT_TRUE(serverLink(id).value("is_deleted").toBool()) << "the deleted link was pushed back to life";
    EXPECT_TRUE(select(*a.device, "SELECT id FROM tags WHERE id = 'tag-1'").isEmpty());
    EXPECT_FALSE(link(a, id).has_value());
}

// A link saved here that the server already holds under another id (same content) is merged into the
// server's; when the merge changed something the server must be told, the merged row waits for that push
// and is not stamped synced before it.
TEST_P(DeletedElsewhereTest, AMergedDuplicateWaitsForItsPush) {
    Installation& a = install(u"A"_s);
    api.seedLink(QJsonObject{{"id", "server-copy"},
                             {"user_id", kUser},
                             {"workspace_id", personal},
                             {"url", "https://example.test/same"},
                             {"title", "Server title"},
                             {"content_hash", "hash-1"},
                             {"version", 1}});
    tick(5);
    qm::LinkEntity::Fields fields;
    fields.id = u"local-copy"_s;
    fields.userId = kUser;
    fields.workspaceId = personal;
    fields.url = u"https://example.test/same"_s;
    fields.title = u"Server title"_s;
    fields.isFavorite = true; // a change the server's copy lacks
    fields.sourceType = u"manual"_s;
    fields.createdAt = clock.now().toUTC();
    fields.updatedAt = fields.createdAt;
    fields.aiProcessingState = u"none"_s;
    fields.contentHash = u"hash-1"_s;
    runTask(a.links->saveLink(qm::LinkEntity(std::move(fields))));
    tick(5);
    api.setStickyFault(FakeApiBackend::key("POST", "/links/batch"), FakeFault::status(503));
    drive(a.device->engine->triggerSync(true));
    EXPECT_TRUE(a.device->engine->currentStatus().syncFailedPhases().has_value());
    const auto merged = link(a, u"server-copy"_s);
    ASSERT_TRUE(merged.has_value());
    EXPECT_TRUE(merged->isFavorite());
    EXPECT_FALSE(merged->syncedAt().has_value()) << "the merged row is stamped synced before its push";
    api.clearAllFaults();
    tick(5);
    sync(a);
    EXPECT_TRUE(serverLink(u"server-copy"_s).value("is_favorite").toBool());
    EXPECT_TRUE(link(a, u"server-copy"_s)->syncedAt().has_value());
}

// The same address saved on two installations: the second learns of the first's link in the pull before
// its own push, which the server refuses as a duplicate. The refused link is none of its own there: it
// folds into the server's link with its tags and its newer title, here at once and through a full sync too,
// instead of staying beside it for good, confirmed but never on the server.
TEST_P(DeletedElsewhereTest, ALinkTheServerRefusesAsADuplicateFoldsIntoTheServersLink) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    sync(b);
    tick(5);
    const QString address = u"https://example.test/twice"_s;
    const QString first = appwrites::save(*a.links, clock, newId(), kUser, personal, u"Saved on A"_s, address);
    sync(a);
    tick(5);
    const QString second = appwrites::save(*b.links, clock, newId(), kUser, personal, u"Saved on B"_s, address);
    qm::TagRepositoryImpl tags(b.device->db->tagsDao());
    const QStringList tagIds = appwrites::tagLink(tags, clock, kUser, personal, second, {u"kept"_s});
    tick(5);
    sync(b);
    EXPECT_EQ(select(*b.device, "SELECT id FROM links WHERE is_deleted = 0"), QStringList{first})
        << "the refused duplicate stays beside the server's link";
    EXPECT_EQ(select(*b.device, "SELECT tag_id FROM link_tags WHERE link_id = ?", {first}), tagIds)
        << "the duplicate's tags did not follow it";
    tick(5);
    fullSync(b);
    EXPECT_EQ(select(*b.device, "SELECT id FROM links WHERE is_deleted = 0"), QStringList{first});
    EXPECT_EQ(serverLiveLinksWhere("url", address), QStringList{first + u"|Saved on B"_s});
}

// A link saved here under the address of a link this installation already holds from the server (the
// share intake keeps no guard) is folded into that link by a full sync, not left pending for good.
TEST_P(DeletedElsewhereTest, AFullSyncFoldsALocalDuplicateOfALinkItHolds) {
    Installation& a = install(u"A"_s);
    const QString address = u"https://example.test/held"_s;
    const QString held = appwrites::save(*a.links, clock, newId(), kUser, personal, u"On the server"_s, address);
    sync(a);
    tick(5);
    const QString twin = appwrites::save(*a.links, clock, newId(), kUser, personal, u"Saved again"_s, address);
    qm::TagRepositoryImpl tags(a.device->db->tagsDao());
    const QStringList tagIds = appwrites::tagLink(tags, clock, kUser, personal, twin, {u"moved"_s});
    tick(5);
    fullSync(a);
    EXPECT_EQ(select(*a.device, "SELECT id FROM links WHERE is_deleted = 0"), QStringList{held});
    EXPECT_EQ(select(*a.device, "SELECT tag_id FROM link_tags WHERE link_id = ?", {held}), tagIds);
    EXPECT_EQ(serverLiveLinksWhere("url", address).size(), 1);
    EXPECT_TRUE(serverLiveLinksWhere("url", address).value(0).startsWith(held));
}

// A link deleted elsewhere and saved again there under the same address, before this installation pulls
// either change. The full sync meets the new link with the address of the old one it still holds, confirmed:
// the old link has nothing the server lacks, so it gives the new one nothing, least of all the favourite that
// was set on it once.
TEST_P(DeletedElsewhereTest, ALinkDeletedElsewhereGivesNothingToTheLinkSavedAgainUnderItsAddress) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    const QString address = u"https://example.test/again"_s;
    const QString first = appwrites::save(*a.links, clock, newId(), kUser, personal, u"First"_s, address);
    favourite(a, first, true);
    tick(5);
    sync(a);
    ASSERT_TRUE(serverLink(first).value("is_favorite").toBool());
    tick(5);
    sync(b);
    remove(b, first);
    tick(5);
    sync(b);
    ASSERT_TRUE(serverLink(first).value("is_deleted").toBool());
    tick(5);
    const QString second = appwrites::save(*b.links, clock, newId(), kUser, personal, u"Second"_s, address);
    tick(5);
    sync(b);
    ASSERT_FALSE(serverLink(second).value("is_favorite").toBool());
    tick(5);
    fullSync(a);
    EXPECT_FALSE(serverLink(second).value("is_favorite").toBool())
        << "the deleted link's favourite was pushed onto the one saved again";
    EXPECT_EQ(serverLink(second).value("title").toString(), u"Second"_s);
    EXPECT_EQ(select(*a.device, "SELECT id FROM links WHERE is_deleted = 0"), QStringList{second});
    const auto here = link(a, second);
    ASSERT_TRUE(here.has_value());
    EXPECT_FALSE(here->isFavorite());
    EXPECT_EQ(here->title(), u"Second"_s);
}

INSTANTIATE_TEST_SUITE_P(Pulls, DeletedElsewhereTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SyncDelta" : "PerEntity";
                         });

} // namespace
} // namespace qmtest
