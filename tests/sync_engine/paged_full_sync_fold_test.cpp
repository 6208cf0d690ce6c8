// A full sync whose links come in several pages: a link folded into the server's link of its address on one
// page stays folded when the server lists it under its own id on a later page.
#include "app_write_sync_fixture.h"

#include <QJsonObject>

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

using FullSync = qm::SyncEngine::FullSync;

class PagedFullSyncFoldTest : public AppWriteSyncFixture, public ::testing::WithParamInterface<FullSync> {
protected:
    QString saveAt(Installation& at, const QString& title, const QString& address) {
        return appwrites::save(*at.links, clock, newId(), kUser, personal, title, address);
    }
    QStringList liveLinksOf(Installation& at, const QString& address) {
        return select(*at.device, "SELECT id FROM links WHERE is_deleted = 0 AND url = ?", {address});
    }
};

// B saves a link at an address and syncs; the server then gets more links than a page holds, listed after
// it; A, which has not pulled since, saves a link of its own, which the editor sends at once (so the server
// lists it last), edits its address onto B's and runs a full sync (of everything, or of the changes since
// its cursor). B's link comes on the first page, where A's edited link folds into it; A's link comes again
// under its own id on a later page. It must not come back: it goes from A and from the server, and B's link
// alone holds the address everywhere, with the title given on A.
TEST_P(PagedFullSyncFoldTest, ALinkFoldedOnAnEarlierPageIsNotBroughtBackByItsOwnRecordOnALaterOne) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    const QString address = u"https://same.example/taken"_s;
    const QString before = u"https://same.example/before"_s;
    save(a, u"Already on A"_s); // so that a pull since the cursor has a link here to build on
    sync(a);
    tick(5);
    const QString taken = saveAt(b, u"Saved on B"_s, address);
    sync(b);
    tick(5);
    api.seedManyLinks(kUser, personal, 600);
    tick(5);
    const QString edited = saveAt(a, u"Saved on A"_s, before);
    ASSERT_TRUE(push(a, edited));
    tick(5);
    change(a, edited, appwrites::addressEdit(address, u"Edited on A"_s));
    tick(5);
    const qsizetype logged = api.requests().size();
    runChecked(a, GetParam());
    int pages = 0;
    const QList<FakeLoggedRequest> requests = api.requests();
    for (qsizetype i = logged; i < requests.size(); ++i)
        pages += requests.at(i).method == u"GET"_s && requests.at(i).path.endsWith(u"/links"_s) &&
                 !requests.at(i).rawQuery.contains(u"is_deleted"_s);
    ASSERT_GE(pages, 2) << "the links did not come in several pages";

    const auto folded = link(a, edited);
    EXPECT_FALSE(folded.has_value()) << "the folded link came back live, at " << folded->url()->toStdString();
    EXPECT_EQ(liveLinksOf(a, address), QStringList{taken});
    EXPECT_EQ(link(a, taken)->title(), u"Edited on A"_s);

    tick(5);
    sync(a);
    tick(5);
    sync(b);
    EXPECT_TRUE(serverLiveLinksWhere("url", before).isEmpty()) << "the edited link stays on the server";
    EXPECT_TRUE(serverLink(edited).value("is_deleted").toBool());
    EXPECT_EQ(serverLiveLinksWhere("url", address), QStringList{taken + u"|Edited on A"_s});
    for (Installation* at : {&a, &b}) {
        SCOPED_TRACE(at->device->name.toStdString());
        EXPECT_FALSE(link(*at, edited).has_value());
        EXPECT_EQ(liveLinksOf(*at, address), QStringList{taken});
        EXPECT_TRUE(liveLinksOf(*at, before).isEmpty());
        EXPECT_EQ(link(*at, taken)->title(), u"Edited on A"_s);
        EXPECT_TRUE(link(*at, taken)->syncedAt().has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Pulls, PagedFullSyncFoldTest, ::testing::Values(FullSync::everything, FullSync::sinceCursor),
                         [](const ::testing::TestParamInfo<FullSync>& info) {
                             return info.param == FullSync::everything ? "Everything" : "SinceCursor";
                         });

} // namespace
} // namespace qmtest
