/*
 * Tests how a delta request either yields a whole page or an empty result, which tells the caller
 * to do without the delta. A not-found answer sets a flag shared by the whole process, while other
 * failures count for one call only. The fixture resets that flag around each test, so the order of
 * the tests does not matter.
 */
#include "sync_diff_fixture.h"

#include "core/network/mobile_sync_delta_models.h"
#include "data/sync/sync_delta_pull.h"

using namespace qm;
using namespace qmtest;

namespace {

class SyncDeltaPullTest : public SyncDiffFixture {
protected:
    // Asks for changes since ten minutes before the server's clock, so rows seeded by the test
    // fall inside the window.
    std::optional<MobileSyncDeltaPage> fetch() {
        return drive(SyncDeltaPull::tryFetch(*client, api.now().addSecs(-600), workspace));
    }
    int deltaCalls() const { return api.callCount(FakeApiBackend::key("GET", "/sync/delta")); }
};

TEST_F(SyncDeltaPullTest, GivesACompletePage) {
    api.seedLink(remoteLink("a", "A"));
    const auto page = fetch();
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->links().size(), 1);
    EXPECT_EQ(page->links()[0].value(u"id"), "a");
    EXPECT_EQ(deltaCalls(), 1);
}

TEST_F(SyncDeltaPullTest, NotFoundSwitchesTheDeltaOffForTheProcess) {
    api.setDeltaMode(FakeApiBackend::DeltaMode::NotFound);
    EXPECT_FALSE(fetch().has_value());
    EXPECT_TRUE(SyncDeltaPull::deltaUnavailable());
    // The backend would answer properly again, so the empty result that follows can only come from
    // the remembered flag.
    api.setDeltaMode(FakeApiBackend::DeltaMode::Normal);
    EXPECT_FALSE(fetch().has_value());
    EXPECT_EQ(deltaCalls(), 1); // never asked again
}

TEST_F(SyncDeltaPullTest, OtherFailuresFallBackForThisRunOnly) {
    struct Case {
        const char* name;
        std::function<void(FakeApiBackend&)> arrange;
    };
    const std::vector<Case> cases{
        {"server error", [](FakeApiBackend& a) { a.setDeltaMode(FakeApiBackend::DeltaMode::ServerError); }},
        {"dropped connection",
         [](FakeApiBackend& a) {
             // A sticky fault also meets any retry, so the call cannot recover on a second
             // attempt.
             a.setStickyFault(FakeApiBackend::key("GET", "/sync/delta"), FakeFault::drop());
         }},
        {"non-boolean flag",
         [](FakeApiBackend& a) { a.setDeltaMode(FakeApiBackend::DeltaMode::NonBooleanFlag); }},
        {"truncated deleted tags", [](FakeApiBackend& a) { a.forceDeltaTruncation({"deleted_tags"}); }},
        {"row limit", [](FakeApiBackend& a) { a.setDeltaRowLimit(1); }},
    };
    // Two rows are needed for the row limit case: with a limit of 1 the page is cut short and must
    // be refused as incomplete.
    api.seedLink(remoteLink("a", "A"));
    api.seedLink(remoteLink("b", "B"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(api);
        EXPECT_FALSE(fetch().has_value());
        EXPECT_FALSE(SyncDeltaPull::deltaUnavailable());
        // The cases use different switches on the backend, so all of them are put back; one left
        // on would spoil the next fetch and every later case.
        api.clearAllFaults();
        api.setDeltaMode(FakeApiBackend::DeltaMode::Normal);
        api.forceDeltaTruncation({});
        api.setDeltaRowLimit(0);
        EXPECT_TRUE(fetch().has_value()); // the next run asks again
    }
}

} // namespace
