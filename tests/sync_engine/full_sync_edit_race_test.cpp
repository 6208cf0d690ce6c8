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
    const auto linksPage = [](const FakeLoggedRequest& request) {
        return request.method == u"GET"_s && request.path.endsWith(u"/links"_s) &&
               !request.rawQuery.contains(u"is_deleted"_s);
    };
    expectARenameLaidOverAnEditStands([this, linksPage](Installation& b, const QString& id, bool want, int delay) {
        runFavouritingMeanwhile(b, id, want, delay, linksPage,
                                [&] { drive(b.device->engine->triggerSync(GetParam())); });
    });
}

INSTANTIATE_TEST_SUITE_P(Pulls, FullSyncEditRaceTest, ::testing::Values(FullSync::everything, FullSync::sinceCursor),
                         [](const ::testing::TestParamInfo<FullSync>& info) {
                             return info.param == FullSync::everything ? "Everything" : "SinceCursor";
                         });

} // namespace
} // namespace qmtest
