// One address saved twice: the server keeps one link, and what was set on the other copy is merged into it,
// whichever way the copy reaches the server; a copy the server has deleted gives the link saved again under
// its address nothing.
#include "app_write_sync_fixture.h"

#include "data/repositories/tag_repository_impl.h"

#include <QJsonObject>

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

class DuplicateAddressTest : public AppWriteSyncFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        AppWriteSyncFixture::SetUp();
        useDelta(GetParam());
    }

    QString saveAt(Installation& at, const QString& title, const QString& address) {
        return appwrites::save(*at.links, clock, newId(), kUser, personal, title, address);
    }
    QStringList liveLinksOf(Installation& at, const QString& address) {
        return select(*at.device, "SELECT id FROM links WHERE is_deleted = 0 AND url = ?", {address});
    }

    // The server and `at` hold `id` as the one link of `address`, with that title and favourite.
    void expectOneLink(Installation& at, const QString& address, const QString& id, const QString& title,
                       bool favourite) {
        EXPECT_EQ(serverLiveLinksWhere("url", address), QStringList{id + u'|' + title})
            << "the server does not hold what the second copy was given";
        EXPECT_EQ(serverLink(id).value("is_favorite").toBool(), favourite);
        EXPECT_EQ(liveLinksOf(at, address), QStringList{id}) << at.device->name.toStdString();
        const auto here = link(at, id);
        ASSERT_TRUE(here.has_value()) << at.device->name.toStdString();
        EXPECT_EQ(here->title(), title) << at.device->name.toStdString();
        EXPECT_EQ(here->isFavorite(), favourite) << at.device->name.toStdString();
        EXPECT_TRUE(here->syncedAt().has_value()) << at.device->name.toStdString();
    }
};

// How the second copy goes out.
enum class Push { editor, run };

// A saves the address and syncs; B, which has not pulled it yet, saves it again with a title of its own and a
// favourite. The server refuses B's copy as a duplicate of A's: B's title (the newer one) and favourite
// reach A's link on the server and on both installations, and the editor's push, which cannot merge before
// B holds A's link, reports no success and leaves the copy for the sync to merge.
TEST_P(DuplicateAddressTest, TheSecondCopysOwnTitleAndFavouriteReachTheLinkTheServerKeeps) {
    for (const Push path : {Push::editor, Push::run}) {
        SCOPED_TRACE(path == Push::editor ? "the editor's push" : "a sync run");
        Installation& a = install(u"A%1"_s.arg(int(path)));
        Installation& b = install(u"B%1"_s.arg(int(path)));
        sync(b);
        tick(5);
        const QString address = u"https://same.example/article-%1"_s.arg(int(path));
        const QString first = saveAt(a, u"Saved on A"_s, address);
        sync(a);
        tick(5);
        const QString second = saveAt(b, u"B's own newer title"_s, address);
        favourite(b, second, true);
        tick(5);
        if (path == Push::editor) {
            EXPECT_FALSE(push(b, second)) << "a link that was not merged anywhere was reported as pushed";
            ASSERT_TRUE(link(b, second).has_value()) << "the link just saved vanished";
            EXPECT_FALSE(link(b, second)->syncedAt().has_value());
            tick(5);
        }
        sync(b);
        tick(5);
        sync(a);
        expectOneLink(b, address, first, u"B's own newer title"_s, true);
        expectOneLink(a, address, first, u"B's own newer title"_s, true);
    }
}

// B already holds the link (the share intake keeps no guard against saving its address again) and saves it
// again with a newer title and a favourite: every way the copy meets the server's link merges it.
TEST_P(DuplicateAddressTest, ACopyOfALinkHeldHereIsMergedIntoItByEveryRun) {
    enum class Run { editor, differential, fullSync, fullSyncSinceCursor };
    for (const Run run : {Run::editor, Run::differential, Run::fullSync, Run::fullSyncSinceCursor}) {
        SCOPED_TRACE(int(run));
        Installation& b = install(u"B%1"_s.arg(int(run)));
        const QString address = u"https://same.example/held-%1"_s.arg(int(run));
        const QString held = saveAt(b, u"On the server"_s, address);
        sync(b);
        tick(5);
        const QString twin = saveAt(b, u"Saved again"_s, address);
        favourite(b, twin, true);
        tick(5);
        switch (run) {
        case Run::editor:
            EXPECT_TRUE(push(b, twin)) << "the merge did not reach the server";
            break;
        case Run::differential:
            sync(b);
            break;
        case Run::fullSync:
            fullSync(b);
            break;
        case Run::fullSyncSinceCursor:
            drive(b.device->engine->triggerSync(qm::SyncEngine::FullSync::sinceCursor));
            break;
        }
        tick(5);
        sync(b);
        expectOneLink(b, address, held, u"Saved again"_s, true);
    }
}

// T deletes a link and saves its address again as a new link; B still holds the deleted copy with a change
// of its own the server never had. B's full sync meets the new link with the address of the deleted one: the
// delete stands, and the new link takes nothing of the deleted copy (neither its favourite nor its title),
// nor a version that would outrank T's later rename.
TEST_P(DuplicateAddressTest, ACopyTheServerDeletedIsNoDuplicateOfTheLinkSavedAgain) {
    for (const auto pull : {qm::SyncEngine::FullSync::everything, qm::SyncEngine::FullSync::sinceCursor}) {
        SCOPED_TRACE(pull == qm::SyncEngine::FullSync::everything ? "everything" : "since the cursor");
        Installation& t = install(u"T%1"_s.arg(int(pull)));
        Installation& b = install(u"B%1"_s.arg(int(pull)));
        const QString address = u"https://same.example/again-%1"_s.arg(int(pull));
        const QString first = saveAt(t, u"First"_s, address);
        sync(t);
        sync(b);
        tick(5);
        favourite(b, first, true);
        rename(b, first, u"Renamed on B"_s);
        remove(t, first);
        sync(t);
        tick(5);
        const QString again = saveAt(t, u"Saved again"_s, address);
        sync(t);
        tick(5);
        drive(b.device->engine->triggerSync(pull));
        EXPECT_FALSE(serverLink(again).value("is_favorite").toBool())
            << "the deleted copy's favourite went to the link saved again";
        EXPECT_EQ(serverLink(again).value("title").toString(), u"Saved again"_s);
        EXPECT_TRUE(serverLink(first).value("is_deleted").toBool()) << "the deleted copy came back";
        tick(5);
        rename(t, again, u"Renamed on T"_s);
        sync(t);
        tick(5);
        sync(b);
        expectOneLink(b, address, again, u"Renamed on T"_s, false);
        expectOneLink(t, address, again, u"Renamed on T"_s, false);
    }
}

// B saves a link; A saves the same address and syncs; B's run pulls A's link but its push fails; A deletes its
// link and syncs. A pull of the changes since the cursor lists no deleted link, so A's link still stands
// confirmed on B: B's link is no duplicate of it (the server holds nothing of the address now) and goes to
// the server as a link of its own, whichever run comes next.
TEST_P(DuplicateAddressTest, ALinkBesideATwinTheServerDeletedIsSentAsALinkOfItsOwn) {
    for (const auto pull : {qm::SyncEngine::FullSync::sinceCursor, qm::SyncEngine::FullSync::everything,
                            qm::SyncEngine::FullSync::no}) {
        SCOPED_TRACE(int(pull));
        Installation& a = install(u"A%1"_s.arg(int(pull)));
        Installation& b = install(u"B%1"_s.arg(int(pull)));
        sync(b);
        tick(5);
        const QString address = u"https://same.example/deleted-twin-%1"_s.arg(int(pull));
        const QString kept = saveAt(b, u"Saved on B"_s, address);
        tick(5);
        const QString twin = saveAt(a, u"Saved on A"_s, address);
        sync(a);
        tick(5);
        api.setStickyFault(FakeApiBackend::key("POST", "/links/batch"), FakeFault::status(503));
        drive(b.device->engine->triggerSync(false));
        api.clearAllFaults();
        ASSERT_TRUE(link(b, twin).has_value()) << "B's run did not pull A's link";
        ASSERT_TRUE(link(b, kept).has_value());
        tick(5);
        remove(a, twin);
        sync(a);
        tick(5);
        drive(b.device->engine->triggerSync(pull));
        EXPECT_TRUE(link(b, kept).has_value()) << "the link saved on B was folded into a deleted one";
        EXPECT_EQ(serverLink(kept).value("title").toString(), u"Saved on B"_s) << "the link saved on B never left";
        tick(5);
        sync(b);
        tick(5);
        sync(a);
        expectOneLink(b, address, kept, u"Saved on B"_s, false);
        expectOneLink(a, address, kept, u"Saved on B"_s, false);
    }
}

// A holds a link the server has; B saves another address and syncs; A, which has not pulled B's link, edits
// its link's address to B's (its editor cannot know the address is taken). The server keeps B's link, and
// A's, folded into it, goes from the server as it went from A: every installation ends with B's link alone
// under the address, carrying A's newer title, and nothing left under A's old address.
TEST_P(DuplicateAddressTest, AnAddressEditedOntoAnotherLinksAddressFoldsIntoItEverywhere) {
    for (const Push path : {Push::editor, Push::run}) {
        SCOPED_TRACE(path == Push::editor ? "the editor's push" : "a sync run");
        Installation& a = install(u"A%1"_s.arg(int(path)));
        Installation& b = install(u"B%1"_s.arg(int(path)));
        const QString before = u"https://same.example/before-%1"_s.arg(int(path));
        const QString address = u"https://same.example/taken-%1"_s.arg(int(path));
        const QString edited = saveAt(a, u"Saved on A"_s, before);
        sync(a);
        sync(b);
        tick(5);
        const QString taken = saveAt(b, u"Saved on B"_s, address);
        sync(b);
        tick(5);
        change(a, edited, appwrites::addressEdit(address, u"Edited on A"_s));
        tick(5);
        if (path == Push::editor) {
            EXPECT_FALSE(push(a, edited)) << "nothing here to merge into, yet reported as pushed";
            tick(5);
        }
        sync(a);
        tick(5);
        sync(a);
        tick(5);
        sync(b);
        EXPECT_TRUE(serverLiveLinksWhere("url", before).isEmpty()) << "the edited link stays on the server";
        EXPECT_TRUE(serverLink(edited).value("is_deleted").toBool());
        expectOneLink(a, address, taken, u"Edited on A"_s, false);
        expectOneLink(b, address, taken, u"Edited on A"_s, false);
        EXPECT_FALSE(link(b, edited).has_value()) << "the edited link stays on the other installation";
        tick(5);
        fullSync(a);
        EXPECT_FALSE(link(a, edited).has_value()) << "the edited link came back with its old address";
    }
}

// B holds A's favourite link; A takes the favourite off and syncs; B, which has not pulled since, saves the
// address again (as the share intake may) and the editor pushes it at once. The merge is laid over the server's
// row as it stands, not over B's copy of it: the new title goes in, the favourite stays off.
TEST_P(DuplicateAddressTest, TheEditorsMergeTakesTheServersRowNotAStaleCopy) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    const QString address = u"https://same.example/stale"_s;
    const QString held = saveAt(a, u"Saved on A"_s, address);
    favourite(a, held, true);
    sync(a);
    sync(b);
    ASSERT_TRUE(link(b, held).has_value() && link(b, held)->isFavorite());
    tick(5);
    favourite(a, held, false);
    sync(a);
    tick(5);
    const QString copy = saveAt(b, u"Saved again on B"_s, address);
    tick(5);
    EXPECT_TRUE(push(b, copy)) << "the merge did not reach the server";
    EXPECT_FALSE(serverLink(held).value("is_favorite").toBool()) << "the favourite taken off on A came back";
    EXPECT_EQ(serverLink(held).value("title").toString(), u"Saved again on B"_s);
    tick(5);
    sync(b);
    tick(5);
    sync(a);
    expectOneLink(b, address, held, u"Saved again on B"_s, false);
    expectOneLink(a, address, held, u"Saved again on B"_s, false);
}

// A takes the favourite off a link B holds too, and B pulls that. B saves the address again and the editor sends
// the copy at once: the server refuses it as a duplicate, and the server's row the editor then fetches to merge
// into comes back older than the row B pulled (it left the server before A's change). Laid over B's row it would
// bring the favourite back, here and, with the merge's push, on the server: the copy waits for B's run instead,
// which merges it into the row B holds.
TEST_P(DuplicateAddressTest, TheEditorsMergeLeavesAnAnswerOlderThanTheRowHereToTheRun) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    const QString address = u"https://same.example/older"_s;
    const QString held = saveAt(a, u"Saved on A"_s, address);
    favourite(a, held, true);
    sync(a);
    const QJsonObject older = serverLink(held);
    tick(5);
    favourite(a, held, false);
    sync(a);
    tick(5);
    sync(b);
    ASSERT_TRUE(link(b, held).has_value());
    ASSERT_FALSE(link(b, held)->isFavorite());
    ASSERT_LT(older.value("version").toInt(), serverLink(held).value("version").toInt());
    tick(5);
    const QString copy = saveAt(b, u"Saved again on B"_s, address);
    api.scriptFaults(FakeApiBackend::key("GET", "/links/{id}"),
                     {FakeFault::respond(FakeHttpResponse::json(QJsonObject{{"data", QJsonArray{older}}}))});
    tick(5);
    EXPECT_FALSE(push(b, copy)) << "merged into an answer older than the row here";
    EXPECT_FALSE(link(b, held)->isFavorite()) << "the favourite taken off on A came back here";
    EXPECT_FALSE(serverLink(held).value("is_favorite").toBool()) << "the favourite taken off on A came back";
    tick(5);
    sync(b);
    tick(5);
    sync(a);
    expectOneLink(b, address, held, u"Saved again on B"_s, false);
    expectOneLink(a, address, held, u"Saved again on B"_s, false);
}

// A moves one link to a new address and then another link onto the address the first one left, and syncs both
// in one request. The server checks the second against the first as it stood before that request and refuses
// it as a duplicate, though the first leaves the address in the same request: nothing holds the address then,
// and the second is a link of its own, not one to fold into the first (which would drop it and give the first
// its title). Either link may come first in the request.
TEST_P(DuplicateAddressTest, ALinkMovedOntoTheAddressAnotherLeftInTheSameRunKeepsIt) {
    int n = 0;
    for (const bool movedFirst : {true, false}) {
        for (const bool full : {false, true}) {
            SCOPED_TRACE(u"%1, %2"_s.arg(movedFirst ? u"moved away first"_s : u"moved onto first"_s,
                                         full ? u"full sync"_s : u"run"_s).toStdString());
            ++n;
            Installation& a = install(u"A%1"_s.arg(n));
            const QString left = u"https://same.example/left-%1"_s.arg(n);
            const QString elsewhere = u"https://same.example/elsewhere-%1"_s.arg(n);
            const QString onto = u"https://same.example/onto-%1"_s.arg(n);
            // Ids in either order: a push sends its rows by id.
            const QString away = (movedFirst ? u"1-away-"_s : u"2-away-"_s) + QString::number(n);
            const QString moved = (movedFirst ? u"2-moved-"_s : u"1-moved-"_s) + QString::number(n);
            appwrites::save(*a.links, clock, away, kUser, personal, u"Leaves the address"_s, left);
            appwrites::save(*a.links, clock, moved, kUser, personal, u"Comes to the address"_s, onto);
            sync(a);
            tick(5);
            change(a, away, appwrites::addressEdit(elsewhere, u"Moved away"_s));
            tick(5);
            change(a, moved, appwrites::addressEdit(left, u"Moved onto it"_s));
            tick(5);
            runChecked(a, full);
            tick(5);
            sync(a);
            EXPECT_EQ(serverLiveLinksWhere("url", left), QStringList{moved + u"|Moved onto it"_s})
                << "the link moved onto the address is not on the server with it";
            EXPECT_EQ(serverLiveLinksWhere("url", elsewhere), QStringList{away + u"|Moved away"_s})
                << "the link moved away took another's title";
            EXPECT_EQ(liveLinksOf(a, left), QStringList{moved});
            const auto here = link(a, moved);
            ASSERT_TRUE(here.has_value()) << "the link moved onto the address is gone here";
            EXPECT_EQ(here->title(), u"Moved onto it"_s);
            EXPECT_TRUE(here->syncedAt().has_value());
            EXPECT_EQ(link(a, away)->title(), u"Moved away"_s);
        }
    }
}

// C saves and tags a link; B saves the same address and syncs, so the server holds B's link for it; B edits its link's address onto a third
// link's (A's, which B does not hold), so the server keeps A's link and B folds its own into it and deletes it.
// When C's run folds its copy into B's link before B's fold reaches the server, C's tag follows B's link on to
// A's when C pulls the delete; when B's fold went out first, nothing holds C's address on the server any more
// and C's copy goes there as a link of its own, with its tag. Either way the tag ends on a live link the server
// holds, never with the delete of a link no person deleted.
TEST_P(DuplicateAddressTest, ATagFollowsItsLinkThroughAFoldWhoseSurvivorIsFoldedAwayElsewhere) {
    enum class CFolds { beforeBsFold, afterBsFold };
    enum class Carrier { thirdLink, copy };
    struct Case {
        CFolds order;
        Push path;
        Carrier carrier;
    };
    // The editor's push cannot fold B's link (A's is not on B yet): B's next run does, after C's full sync.
    const Case cases[] = {{CFolds::beforeBsFold, Push::run, Carrier::thirdLink},
                          {CFolds::beforeBsFold, Push::editor, Carrier::thirdLink},
                          {CFolds::afterBsFold, Push::editor, Carrier::thirdLink},
                          {CFolds::afterBsFold, Push::run, Carrier::copy}};
    int n = 0;
    for (const Case& tried : cases) {
        ++n;
        SCOPED_TRACE(u"%1, %2"_s.arg(tried.order == CFolds::beforeBsFold ? u"C folds first"_s : u"B folds first"_s,
                                     tried.path == Push::editor ? u"the editor's push"_s : u"a sync run"_s)
                         .toStdString());
        Installation& a = install(u"A%1"_s.arg(n));
        Installation& b = install(u"B%1"_s.arg(n));
        Installation& c = install(u"C%1"_s.arg(n));
        sync(c);
        const QString address = u"https://same.example/tagged-%1"_s.arg(n);
        const QString third = u"https://same.example/third-%1"_s.arg(n);
        // C's copy is the older one: folding it changes nothing of B's link, so C sends nothing that could race
        // B's edit.
        const QString copy = saveAt(c, u"Saved on C"_s, address);
        qm::TagRepositoryImpl tags(c.device->db->tagsDao());
        const QStringList tag = appwrites::tagLink(tags, clock, kUser, personal, copy, {u"mine"_s});
        ASSERT_EQ(tag.size(), 1);
        tick(5);
        const QString moved = saveAt(b, u"Saved on B"_s, address);
        sync(b);
        tick(5);
        const QString kept = saveAt(a, u"Saved on A"_s, third);
        sync(a);
        tick(5);
        const auto editOnB = [&] {
            change(b, moved, appwrites::addressEdit(third, u"Moved on B"_s));
            tick(5);
            if (tried.path == Push::editor)
                push(b, moved);
            else
                sync(b);
            tick(5);
        };
        if (tried.order == CFolds::beforeBsFold) {
            fullSync(c);
            ASSERT_FALSE(link(c, copy).has_value()) << "C's copy was not folded into B's link";
            editOnB();
        } else {
            editOnB();
            fullSync(c);
        }
        tick(5);
        sync(b);
        tick(5);
        sync(b);
        tick(5);
        sync(c);
        tick(5);
        sync(c);
        EXPECT_TRUE(serverLink(moved).value("is_deleted").toBool()) << "B's link stays on the server";
        const QString carrier = tried.carrier == Carrier::thirdLink ? kept : copy;
        EXPECT_FALSE(serverLink(carrier).value("is_deleted").toBool(true))
            << "the link that should carry C's tag is not live on the server";
        EXPECT_EQ(select(*c.device,
                         "SELECT lt.link_id FROM link_tags lt JOIN links l ON l.id = lt.link_id "
                         "WHERE lt.tag_id = ? AND l.is_deleted = 0",
                         {tag.front()}),
                  QStringList{carrier})
            << "the tag C put on its link is not on the link it went into";
    }
}

INSTANTIATE_TEST_SUITE_P(Pulls, DuplicateAddressTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SyncDelta" : "PerEntity";
                         });

} // namespace
} // namespace qmtest
