// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"
#include "core/channels/event_channel.h"
#include "core/channels/method_channel.h"
#include "core/routing/auth_state_source.h"
#include "core/storage/preference_store.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "intake_support.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/auth_snapshot_wait.h"
#include "presentation/providers/share_intake_reactions.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/share_event_host.h"
#include "support/temp_environment.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

using EventHost = qmtest::ShareEventHost;

// Runs a share through a container wired as a whole, with the clock, messenger, preferences,
// database and authentication state supplied by the test. One link goes through four stages: held
// back while authentication loads, stored, recognised again under a slightly different URL, then
// sent for re-processing and shared once more. The entry count is 1 after the second share and
// still 1 at the end.
TEST(ShareIntakeWiring, DirectAddFromTheChannelWaitsForAuthThenStoresAndReportsDuplicates) {
    intaketest::LogCapture log;
    qmtest::FakeClock clock;
    qm::ChannelRegistry messenger;
    EventHost host(messenger);
    auto prefs = std::make_shared<qm::SettingsPreferenceStore>(qmtest::tempRoot() + QStringLiteral("/p.ini"));
    prefs->setInt(QStringLiteral("shareBehaviour"), 0);
    const QString path = qmtest::tempRoot() + QStringLiteral("/quillmere.db");
    // Borrowed pointer into the state the container owns. It stays null until the container runs
    // the factory below, so it may be used only after that.
    qm::SettableAuthState* auth = nullptr;

    qm::AppContainer::Overrides overrides;
    overrides.preferences = prefs;
    overrides.clock = &clock;
    overrides.messenger = &messenger;
    overrides.database = [&] {
        // The inner lambda copies the path, since the database may ask for it after this factory
        // has returned.
        return std::make_unique<qm::AppDatabaseOpener>(
            std::make_unique<qm::AppDatabase>([path] { return path; }, clock));
    };
    overrides.authState = [&] {
        auto state = std::make_unique<qm::SettableAuthState>(/*loading=*/true);
        auth = state.get();
        return state;
    };
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());

    qm::ShareIntakeReactions& reactions = container.shareIntake();
    QSignalSpy snacks(&reactions, &qm::ShareIntakeReactions::snackRequested);
    QSignalSpy duplicates(&reactions, &qm::ShareIntakeReactions::duplicateNoticeRequested);
    // The first save offers AI consent (once); the user accepts, which also covers the re-process below.
    QSignalSpy consentAsked(&reactions, &qm::ShareIntakeReactions::aiConsentRequested);
    // Queued, so the answer is given from the event loop after the signal's emission has returned,
    // not from inside the code that asks.
    QObject::connect(
        &reactions, &qm::ShareIntakeReactions::aiConsentRequested, &reactions,
        [&reactions] { reactions.answerAiConsent(true); }, Qt::QueuedConnection);
    reactions.start();
    // Lets the cold-start polls run out, so the shares below arrive through the event stream
    // alone.
    clock.advance(2s);

    host.send(QStringLiteral(R"([{"path":"https://wired.example/a","type":"url"}])"));
    intaketest::settle();
    EXPECT_TRUE(snacks.isEmpty()) << "waits for the authentication state";
    // Settles authentication with nobody signed in, which is why the link is later looked up under
    // the guest user.
    auth->set(false, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(snacks.first().first().toString(), QStringLiteral("Saved: wired.example"));
    EXPECT_TRUE(reactions.returnPending());

    // Four seconds is past the 3 s window in which the listener drops a repeated batch, so this
    // share reaches the duplicate check.
    clock.advance(4s);
    host.send(QStringLiteral(R"([{"path":"https://wired.example/a/","type":"url"}])"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !duplicates.isEmpty(); }));
    const QString linkId = duplicates.first().first().toString();
    EXPECT_EQ(
        qmtest::runTask(container.database()->appDatabase()->linksDao().getTotalEntryCount(qm::kGuestUserId)),
        1);

    // What enrichment wrote, and what the user's link keeps across a re-process.
    {
        qm::LinkRepository& repository = container.linkRepository();
        const auto link = qmtest::runTask(repository.getLinkById(linkId, qm::kGuestUserId));
        ASSERT_TRUE(link.has_value());
        // The repository takes a whole entity, so the fields are copied out, changed and wrapped
        // in a new one. This plays the part of an enrichment run, which would need a backend.
        qm::LinkEntity::Fields fields = link->fields();
        fields.description = QStringLiteral("The page's own text");
        fields.contentSummary = QStringLiteral("A summary");
        fields.aiTags = QStringLiteral("news");
        fields.aiModelUsed = QStringLiteral("a-model");
        fields.rawInformation = QStringLiteral("{}");
        qmtest::runTask(repository.updateLink(qm::LinkEntity(std::move(fields))));
    }
    reactions.reprocess(linkId);
    // The second snack marks that the re-process request went through. The lambda after the
    // assertion runs only if the wait fails, and gathers the logged errors into the message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return snacks.size() >= 2; })) << [&] {
        std::string errors;
        for (const auto& line : log.lines)
            if (line.isError)
                errors +=
                    (line.message + QStringLiteral(": ") + line.errorText + QLatin1Char('\n')).toStdString();
        return errors;
    }();
    const auto row = qmtest::runTask(container.database()->appDatabase()->linksDao().getLinkRowById(linkId));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(consentAsked.size(), 1);
    EXPECT_TRUE(container.aiConsent().isGranted());
    // With consent the queue may already have taken the link up; it cannot finish without a backend.
    EXPECT_TRUE(QStringList({"pending_reprocess", "processing", "failed"}).contains(row->aiProcessingState))
        << row->aiProcessingState.toStdString();
    // Re-processing clears what enrichment derived, while the description and the hash below
    // survive. The hash has to, because the next share is matched through it.
    EXPECT_FALSE(row->contentSummary.has_value());
    EXPECT_FALSE(row->aiTags.has_value());
    EXPECT_FALSE(row->aiModelUsed.has_value());
    EXPECT_FALSE(row->rawInformation.has_value());
    EXPECT_EQ(row->description, QStringLiteral("The page's own text"));
    ASSERT_TRUE(row->contentHash.has_value());

    // The same URL shared again is still this link.
    clock.advance(4s);
    host.send(QStringLiteral(R"([{"path":"https://wired.example/a","type":"url"}])"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return duplicates.size() == 2; }));
    EXPECT_EQ(duplicates.last().first().toString(), linkId);
    EXPECT_EQ(
        qmtest::runTask(container.database()->appDatabase()->linksDao().getTotalEntryCount(qm::kGuestUserId)),
        1);
    qmtest::runTask(container.dispose());
}

TEST(ShareIntakeWiring, AuthWaitEndsAtItsLimit) {
    intaketest::LogCapture log;
    qmtest::FakeClock clock;
    qm::SettableAuthState auth(/*loading=*/true);
    bool done = false;
    // Kept in a named variable because the coroutine reads its captures through the lambda object,
    // which must outlive the wait.
    auto wait = [&]() -> QCoro::Task<void> {
        co_await qm::waitForAuthSnapshot(auth, clock, 10s);
        done = true;
    };
    wait();
    clock.advance(9999ms);
    // At 9,999 ms the wait still holds; the next millisecond makes 10 s, and it returns although
    // authentication never stopped loading.
    EXPECT_FALSE(done);
    clock.advance(1ms);
    EXPECT_TRUE(done);
    EXPECT_TRUE(log.contains(QStringLiteral("Processing share before auth settled: ")));
}

} // namespace
