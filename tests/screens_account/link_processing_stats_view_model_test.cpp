// The profile's processing figures: the five counts, the processed share and the queue's label, and the
// error line of a failed count.

#include "core/services/app_mode_service.h"
#include "domain/entities/user_entity.h"
#include "core/services/connectivity_service.h"
#include "fakes/fake_link_repository.h"
#include "fakes/scripted_prompter.h"
#include "presentation/state/current_user.h"
#include "presentation/state/settings.h"
#include "presentation/view_models/account/link_processing_stats_view_model.h"
#include "support/language_switch.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

namespace {

// Checks the figures of the profile's processing card against a fake link repository, without the
// application's container. Each test lets make() build the view model and then waits with waitFor
// until loading has ended or the failure shows, since the figures arrive after construction.
// links.processingStats has to be set before make(), because an unset value makes the query fail.
// The fakes and the user are fixture members, so they outlive the view model that each test holds
// as a local.
class StatsTest : public ::testing::Test {
protected:
    // Builds Settings over the fixture's fakes, in offline mode and with a connectivity check that
    // answers false, and hands it over to the view model. The user gets no id here, so the counts
    // are asked for the guest.
    std::unique_ptr<qm::LinkProcessingStatsViewModel> make() {
        auto facts = std::make_unique<qm::Settings>(qm::Settings::Collaborators{
            links, connectivity, [] { return qm::AppMode::offline; }, user,
            qm::Settings::Installation{QStringLiteral("1.2.3"), QStringLiteral("3"), QStringLiteral("develop"), {}},
            [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }});
        (void)facts->build();
        return std::make_unique<qm::LinkProcessingStatsViewModel>(prompter, platform, std::move(facts), nullptr);
    }

    qmtest::FakeLinkRepository links;
    qm::ConnectivityService connectivity{[]() -> QCoro::Task<bool> { co_return false; }};
    qm::CurrentUser user;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
};

TEST_F(StatsTest, ShowsTheCountsAndTheProcessedShare) {
    // The four parts add up to the total: 2 + 3 + 2 + 1 = 8. Only the 3 processed links enter the
    // share, so the bar stands at 3 / 8 = 0.375; the failed one does not count as done.
    links.processingStats = qm::ProcessingStats{{QStringLiteral("total"), 8}, {QStringLiteral("private_not_processed"), 2},
                                                {QStringLiteral("processed"), 3}, {QStringLiteral("pending"), 2},
                                                {QStringLiteral("failed"), 1}};
    auto vm = make();
    ASSERT_TRUE(qmtest::waitFor([&] { return !vm->loading(); }));
    EXPECT_FALSE(vm->failed());
    EXPECT_EQ(vm->total(), 8);
    EXPECT_EQ(vm->privateNotProcessed(), 2);
    EXPECT_EQ(vm->processed(), 3);
    EXPECT_EQ(vm->pending(), 2);
    EXPECT_EQ(vm->failedCount(), 1);
    EXPECT_EQ(vm->progressText(), QStringLiteral("3 of 8 processed"));
    EXPECT_DOUBLE_EQ(vm->fraction(), 3.0 / 8.0);
    // Without a running queue (none, paused or stopped) the label reads idle.
    EXPECT_FALSE(vm->queueProcessing());
    EXPECT_EQ(vm->queueLabel(), QStringLiteral("Idle"));
    EXPECT_EQ(links.processingStatsUsers.last(), qm::kGuestUserId);
}

TEST_F(StatsTest, WithNoLinksEveryFigureIsZeroAndTheBarEmpty) {
    links.processingStats = qm::ProcessingStats{};
    auto vm = make();
    ASSERT_TRUE(qmtest::waitFor([&] { return !vm->loading(); }));
    EXPECT_EQ(vm->total(), 0);
    EXPECT_EQ(vm->failedCount(), 0);
    EXPECT_EQ(vm->progressText(), QStringLiteral("0 of 0 processed"));
    // A plain 0.0 / 0.0 would be NaN and fail this comparison, so a total of 0 needs its own
    // answer.
    EXPECT_DOUBLE_EQ(vm->fraction(), 0.0);
}

TEST_F(StatsTest, AFailingCountShowsOnlyTheErrorLine) {
    auto vm = make(); // the fake's stats are not set: the query fails
    ASSERT_TRUE(qmtest::waitFor([&] { return vm->failed(); }));
    EXPECT_TRUE(vm->errorText().startsWith(QStringLiteral("Error loading stats: ")));
    EXPECT_FALSE(vm->loading());
}

TEST_F(StatsTest, TheFiguresAndAFailureAreWordedAgainWhenTheInterfaceLanguageChanges) {
    links.processingStats = qm::ProcessingStats{{QStringLiteral("total"), 8}, {QStringLiteral("processed"), 3}};
    auto vm = make();
    ASSERT_TRUE(qmtest::waitFor([&] { return !vm->loading(); }));
    qmtest::InterfaceLanguage language;
    qmtest::expectWordedAgain(*vm, {"progressText", "queueLabel"}, language);

    // Unset stats make the next query fail. The first view model has its figures already, so a
    // second one is made to show the error line.
    links.processingStats.reset();
    auto failing = make();
    ASSERT_TRUE(qmtest::waitFor([&] { return failing->failed(); }));
    qmtest::expectWordedAgain(*failing, {"errorText"}, language, "fr");
}

} // namespace
