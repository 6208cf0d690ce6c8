// An edit made while a full sync lays the server's links over the rows it read: the page is decided again on
// what is stored, so the edit is neither overwritten nor left waiting at the server's version.
#include "app_write_sync_fixture.h"

#include <QJsonObject>

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

using FullSync = qm::SyncEngine::FullSync;

class FullSyncEditRaceTest : public AppWriteSyncFixture, public ::testing::WithParamInterface<FullSync> {};

// Another installation renames the link, and this one favourites it while its full sync (of everything, or
// since the cursor) lays that rename over its row, once some statements of the database have passed after the
// request for the page of links (each delay a different moment among the page's reads and writes), then
// favourites it again after the run. The rename stands, and the favourite made after the run, on a row that
// has the rename, reaches the server.
TEST_P(FullSyncEditRaceTest, AnEditMadeWhileAFullSyncLaysAnotherInstallationsRenameOverItsRowKeepsTheRename) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    const QString id = save(a, u"Saved"_s);
    sync(a);
    sync(b);
    const auto linksPage = [](const FakeLoggedRequest& request) {
        return request.method == u"GET"_s && request.path.endsWith(u"/links"_s) &&
               !request.rawQuery.contains(u"is_deleted"_s);
    };
    for (int delay = 0; delay <= 16; ++delay) {
        SCOPED_TRACE("delay " + std::to_string(delay));
        tick(5);
        const QString renamed = u"Renamed on A, %1"_s.arg(delay);
        rename(a, id, renamed);
        sync(a);
        tick(5);
        ASSERT_NO_FATAL_FAILURE(runFavouritingMeanwhile(b, id, !link(b, id)->isFavorite(), delay, linksPage, [&] {
            drive(b.device->engine->triggerSync(GetParam()));
        }));
        tick(5);
        const bool afterRun = !link(b, id)->isFavorite();
        favourite(b, id, afterRun);
        tick(5);
        sync(b);
        EXPECT_EQ(serverLink(id).value("title").toString(), renamed)
            << "the row as this installation read it went over the rename";
        EXPECT_EQ(serverLink(id).value("is_favorite").toBool(), afterRun)
            << "the favourite made after the run was lost";
        EXPECT_EQ(link(b, id)->title(), renamed);
        EXPECT_EQ(link(b, id)->isFavorite(), afterRun);
        EXPECT_TRUE(link(b, id)->syncedAt().has_value());
        sync(a);
    }
}

INSTANTIATE_TEST_SUITE_P(Pulls, FullSyncEditRaceTest, ::testing::Values(FullSync::everything, FullSync::sinceCursor),
                         [](const ::testing::TestParamInfo<FullSync>& info) {
                             return info.param == FullSync::everything ? "Everything" : "SinceCursor";
                         });

} // namespace
} // namespace qmtest
