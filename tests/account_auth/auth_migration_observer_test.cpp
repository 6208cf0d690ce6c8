// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/daos/links_dao.h"

#include "account_auth_fixture.h"

#include "core/utils/app_logger.h"

#include <cstdio>
#include <mutex>

namespace qmtest {
namespace {

// Collects the application's log lines in memory, so that tests can check which steps ran, how
// often and in what order, beside what ended up in the database and on the server.
class AuthMigrationTest : public AccountAuthFixture {
protected:
    void SetUp() override {
        // Installed before the base SetUp, so lines logged while the services are being built are
        // caught too.
        qm::AppLogger::setConsoleWriter([this](const QString& line) {
            // Keeps two writes that come at the same time from damaging the list.
            const std::lock_guard<std::mutex> lock(logMutex);
            logLines << line;
        });
        AccountAuthFixture::SetUp();
    }
    void TearDown() override {
        // The base goes first because it still finishes running work, which may log. The writer
        // captures this fixture, so it has to be removed before the fixture is destroyed.
        AccountAuthFixture::TearDown();
        qm::AppLogger::setConsoleWriter(nullptr);
        if (HasFailure())
            std::fprintf(stderr, "%s\n", qPrintable(logLines.join(QLatin1Char('\n'))));
    }

    // The index of the first log line containing the text, -1 when none does.
    int logIndex(const QString& text) const {
        for (int i = 0; i < logLines.size(); ++i)
            if (logLines[i].contains(text))
                return i;
        return -1;
    }
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    int logCount(const QString& text) const {
        int count = 0;
        for (const QString& line : logLines)
            count += line.contains(text) ? 1 : 0;
        return count;
    }
    std::optional<QString> storedLastUser() const {
        // Reads the store directly, not through the observer's callback, so it works whatever
        // preferencesBroken says. No value means that no user is recorded.
        return preferences->getString(QString::fromLatin1(qm::AuthMigrationObserver::kLastSyncedUserKey));
    }
    void seedServerLink(const QString& user, const QString& title) {
        // Puts the link on the server only; it reaches the device when a sync pulls it.
        api.seedLink(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                 {"user_id", user},
                                 {"workspace_id", api.personalWorkspaceId(user)},
                                 {"url", "https://example.com/" + title},
                                 {"title", title}});
    }

    std::mutex logMutex;
    QStringList logLines;
};

// Follows two offline captures of A through a sign-out, a whole session of B on the same device,
// and A's return, when they are finally uploaded.
TEST_F(AuthMigrationTest, OfflineSignOutKeepsUnsyncedCapturesForTheSameAccountOnly) {
    seedServerLink(kA, "a-synced");
    signIn(kA);
    ASSERT_EQ(localTitles("user_id = ?", qm::sqlArgs(kA)), QStringList({"a-synced"}));
    const QString personalA = api.personalWorkspaceId(kA);

    goOffline();
    // Gives the captures a later timestamp than the sync that has just run.
    clock.advance(std::chrono::seconds(30));
    capture(kA, personalA, "a-offline-1");
    capture(kA, personalA, "a-offline-2");
    signOut();

    // The synced link is gone, as the server still has it, but the two captures exist nowhere else
    // and stay.
    EXPECT_EQ(localTitles("user_id = ?", qm::sqlArgs(kA)), QStringList({"a-offline-1", "a-offline-2"}));
    EXPECT_EQ(storedLastUser(), std::nullopt);
    // The filter passes over a-synced, which is on the server from the start.
    EXPECT_TRUE(serverLinkTitles(kA).filter("offline").isEmpty());

    goOnline();
    signIn(kB);
    const QString personalB = api.personalWorkspaceId(kB);
    // The workspace is checked as well as the user, so a row of A's that had been moved into B's
    // workspace would be noticed.
    EXPECT_TRUE(localTitles("user_id = ? OR workspace_id = ?", qm::sqlArgs(kB, personalB)).isEmpty());
    EXPECT_TRUE(serverLinkTitles(kB).isEmpty());
    // B's sign-in moved no guest row and none of A's: they are still A's, and unsent.
    EXPECT_EQ(localTitles("user_id = ?", qm::sqlArgs(kA)), QStringList({"a-offline-1", "a-offline-2"}));
    EXPECT_TRUE(serverLinkTitles(kA).filter("offline").isEmpty());

    signOut();
    signIn(kA);
    // Back under their own account, the two captures are sent, and the cleared link is pulled
    // again.
    EXPECT_EQ(serverLinkTitles(kA), QStringList({"a-offline-1", "a-offline-2", "a-synced"}));
    EXPECT_EQ(localTitles("user_id = ? AND is_deleted = 0", qm::sqlArgs(kA)),
              QStringList({"a-offline-1", "a-offline-2", "a-synced"}));
    EXPECT_EQ(storedLastUser(), kA);
}

TEST_F(AuthMigrationTest, OnlineSignOutPushesPendingCapturesBeforeTheyAreCleared) {
    signIn(kA);
    clock.advance(std::chrono::seconds(30));
    // The user id serves as the workspace id here, and the link is still expected on the server
    // under A.
    capture(kA, kA, "a-late");
    signOut();
    // The two checks belong together: the empty device alone would also be the result if the
    // capture had been lost.
    EXPECT_EQ(serverLinkTitles(kA), QStringList({"a-late"}));
    EXPECT_TRUE(localTitles("user_id = ?", qm::sqlArgs(kA)).isEmpty());
}

// A guest capture must change owner, reach the server and sit beside the account's own remote link
// after a single sign-in.
TEST_F(AuthMigrationTest, GuestRowsMoveToTheAccountThenTwoFullSyncsRun) {
    capture(qm::kGuestUserId, qm::kGuestUserId, "guest-capture");
    seedServerLink(kA, "a-remote");
    signIn(kA);
    EXPECT_EQ(localTitles("user_id = ? AND is_deleted = 0", qm::sqlArgs(kA)),
              QStringList({"a-remote", "guest-capture"}));
    EXPECT_TRUE(localTitles("user_id = ?", qm::sqlArgs(qm::kGuestUserId)).isEmpty());
    EXPECT_EQ(serverLinkTitles(kA), QStringList({"a-remote", "guest-capture"}));
    // One run belongs to the guest migration, the other to the sign-in itself; both are forced.
    EXPECT_EQ(logCount("=== SYNC START === user=user-a"), 2);
    EXPECT_EQ(logCount("force=true"), 2);
    // The first run had no cursor and pulled everything; the sign-in's run pulls only what changed since.
    EXPECT_EQ(logCount("Full sync: pulling the changes since the cursor"), 1);
    EXPECT_EQ(storedLastUser(), kA);
}

// A link the guest had processed keeps its processing state and results through the sign-in: the rows come
// back from the account's first syncs still processed.
TEST_F(AuthMigrationTest, GuestLinksKeepTheirProcessingThroughTheSignIn) {
    // Built field by field and inserted through the DAO, because capture() sets none of the
    // processing columns.
    qm::LinksCompanion processed = qm::LinksCompanion::insert(QStringLiteral("Processed by the guest"));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    processed.id = id;
    processed.userId = qm::kGuestUserId;
    processed.workspaceId = qm::kGuestUserId;
    processed.url = QStringLiteral("https://example.com/processed");
    processed.description = QStringLiteral("A page about something.");
    processed.aiTags = QStringLiteral("news");
    processed.contentLanguage = QStringLiteral("en");
    processed.aiProcessingState = QStringLiteral("completed");
    processed.aiProcessedAt = clock.now();
    processed.aiModelUsed = QStringLiteral("fake-model");
    processed.createdAt = clock.now();
    processed.updatedAt = clock.now();
    runTask(db->linksDao().insertLink(processed));

    signIn(kA);
    // A row comes back with its columns joined by a bar. The last column is 1 when a processing
    // time is present, whatever that time is.
    EXPECT_EQ(rows("SELECT user_id, ai_processing_state, description, ai_tags, ai_model_used, "
                   "ai_processed_at IS NOT NULL FROM links WHERE id = ?",
                   qm::sqlArgs(id)),
              QStringList{kA + QStringLiteral("|completed|A page about something.|news|fake-model|1")});
    EXPECT_EQ(runTask(db->linksDao().getProcessedEntryCount(kA)), 1);
    EXPECT_EQ(serverLinkTitles(kA), QStringList{"Processed by the guest"});
}

// B signs in with no sign-out of A in between, so clearing A's rows falls to B's own sign-in
// sequence.
TEST_F(AuthMigrationTest, DirectSwitchClearsThePriorAccountFirstAndMigratesNoGuestRow) {
    seedServerLink(kA, "a-synced");
    seedServerLink(kB, "b-synced");
    signIn(kA);
    // Saved as a guest row while A is signed in; it must still belong to the guest after B's
    // sign-in.
    capture(qm::kGuestUserId, qm::kGuestUserId, "guest-later");
    QStringList seenAtBStep;
    // Looks at the database from inside B's sequence. A result of user-b alone shows that the step
    // ran for B and that no row of A was left by then. It writes to a local by reference, so the
    // sequence must end before the test does, which signIn() sees to.
    observer->addPostSignInStep("probe", [&](QString user) -> QCoro::Task<void> {
        seenAtBStep = localTitles("user_id = ?", qm::sqlArgs(kA));
        seenAtBStep.prepend(user);
        co_return;
    });
    // Drops the lines of A's sign-in, so the searches below find only what the switch logged.
    logLines.clear();

    signIn(kB);

    EXPECT_EQ(seenAtBStep, QStringList({kB}));
    const int cleared = logIndex("Cleared local cache for prior user user-a");
    // Must come before the comparison: a missing line gives -1, which would count as earlier than
    // any sync line.
    ASSERT_GE(cleared, 0);
    EXPECT_LT(cleared, logIndex("=== SYNC START === user=user-b"));
    EXPECT_EQ(localTitles("user_id = ?", qm::sqlArgs(qm::kGuestUserId)), QStringList({"guest-later"}));
    EXPECT_EQ(localTitles("user_id = ? AND is_deleted = 0", qm::sqlArgs(kB)), QStringList({"b-synced"}));
    EXPECT_EQ(storedLastUser(), kB);
    // One run, not two, as no guest row was migrated this time.
    EXPECT_EQ(logCount("=== SYNC START === user=user-b"), 1);
}

TEST_F(AuthMigrationTest, AQuickSignOutAndSignInWaitForEachOther) {
    seedServerLink(kA, "a-synced");
    seedServerLink(kB, "b-synced");
    signIn(kA);
    logLines.clear();

    // Both changes arrive before either sequence could run.
    auth.signOutUser();
    // Both calls go straight to the repository with no settle() between them, so the second change
    // arrives while the first is still to be handled.
    auth.signInUser(kB);
    settle();

    const int cleared = logIndex("Cleared local cache for prior user user-a");
    const int bSync = logIndex("=== SYNC START === user=user-b");
    ASSERT_GE(cleared, 0);
    ASSERT_GE(bSync, 0);
    // The clearing for A has to be finished before B's sync starts, or the two would work on the
    // same tables at once.
    EXPECT_LT(cleared, bSync);
    EXPECT_TRUE(localTitles("user_id = ?", qm::sqlArgs(kA)).isEmpty());
    EXPECT_EQ(localTitles("user_id = ? AND is_deleted = 0", qm::sqlArgs(kB)), QStringList({"b-synced"}));
    EXPECT_EQ(storedLastUser(), kB);

    // Signing A back in at once after signing B out restores A's rows and leaves none of B's.
    auth.signOutUser();
    auth.signInUser(kA);
    settle();
    EXPECT_TRUE(localTitles("user_id = ?", qm::sqlArgs(kB)).isEmpty());
    EXPECT_EQ(localTitles("user_id = ? AND is_deleted = 0", qm::sqlArgs(kA)), QStringList({"a-synced"}));
}

TEST_F(AuthMigrationTest, AStaleAccountFromAnEarlierRunIsClearedBeforeAnotherSignsIn) {
    seedServerLink(kA, "a-synced");
    signIn(kA);
    // As after a restart with A's data on the device and nobody signed in: the observer sees only B.
    observer.reset();
    // Signed out while no observer exists, so nobody reacts and A's rows and the stored user id
    // stay behind. With the observer still there, this would clear them.
    auth.signOutUser();
    // The new observer has not seen A signed in; what it can learn of A comes from the stored id.
    observer = std::make_unique<qm::AuthMigrationObserver>(
        qm::AuthMigrationServices{*authState, *syncRepository, *engine, *connectivity, *devices, userClient,
                                  *cacheClear, [this]() -> qm::PreferenceStore& { return *preferences; },
                                  &clock});
    observer->start();
    // Confirms the starting point, since without leftovers of A the checks after B's sign-in would
    // prove nothing.
    ASSERT_EQ(storedLastUser(), kA);
    ASSERT_FALSE(localTitles("user_id = ?", qm::sqlArgs(kA)).isEmpty());

    signIn(kB);
    EXPECT_TRUE(localTitles("user_id = ?", qm::sqlArgs(kA)).isEmpty());
    // The warning shows that the stored id led to the clearing, not a sign-out seen in this run.
    EXPECT_GE(logIndex("Persisted last-synced user (user-a…) differs from incoming sign-in (user-b…)"), 0);
    EXPECT_EQ(storedLastUser(), kB);
}

TEST_F(AuthMigrationTest, AFailedDeviceResolveStillMigratesButSkipsTheSyncAndTheAccountLink) {
    // Counts how often the pending account link is completed: not at all after the failed resolve,
    // once after the good one.
    int linkCompletions = 0;
    observer->setCompletePendingAccountLink([&](QString) -> QCoro::Task<void> {
        ++linkCompletions;
        co_return;
    });
    // The resolve request is answered with status 500, so the sequence has to go on without a
    // resolved device.
    api.scriptStatuses(QStringLiteral("POST /api/v1/devices/resolve"), {500});
    capture(qm::kGuestUserId, qm::kGuestUserId, "guest-capture");
    signIn(kA);
    // The migration doesn't depend on the device, so the guest row has changed owner all the same.
    EXPECT_EQ(localTitles("user_id = ?", qm::sqlArgs(kA)), QStringList({"guest-capture"}));
    EXPECT_GE(logIndex("Device resolve failed during post-auth sequence: "), 0);
    EXPECT_GE(logIndex("Skipping post-auth full sync — device resolve failed (avoids sync_meta / header "
                       "device split)."),
              0);
    EXPECT_EQ(logCount("=== SYNC START === user=user-a"), 1); // the guest migration's own
    EXPECT_EQ(linkCompletions, 0);

    // With the fault gone, a fresh sign-in runs the whole sequence, and the step that was skipped
    // is made up for.
    api.clearAllFaults();
    signOut();
    signIn(kA);
    EXPECT_EQ(linkCompletions, 1);
}

TEST_F(AuthMigrationTest, RefreshesErrorsAndTheStateAtRegistrationStartNothing) {
    auth.signInUser(kA); // before a fresh observer registers: its current state
    settle();
    // Destroys the old observer first; assigning alone would build the new one while the old one
    // still exists.
    observer.reset();
    observer = std::make_unique<qm::AuthMigrationObserver>(
        qm::AuthMigrationServices{*authState, *syncRepository, *engine, *connectivity, *devices, userClient,
                                  *cacheClear, [this]() -> qm::PreferenceStore& { return *preferences; },
                                  &clock});
    observer->start();
    // The first sign-in logged a transition and a sync, which would otherwise be counted below.
    logLines.clear();

    auth.signInUser(kA); // a token refresh
    auth.failStream(std::make_exception_ptr(qm::NetworkException(QStringLiteral("stream broke"))));
    settle();
    // A second sign-in of the same user and a broken stream are both no change of account, so
    // neither a transition nor a sync may be logged.
    EXPECT_EQ(logIndex("Auth transition detected"), -1);
    EXPECT_EQ(logCount("=== SYNC START ==="), 0);
}

TEST_F(AuthMigrationTest, ABrokenPreferenceStoreIsLoggedAndTheSignInStillSyncs) {
    seedServerLink(kA, "a-synced");
    // Takes effect although the observer is already running, because its callback checks the flag
    // when the store is asked for.
    preferencesBroken = true;
    signIn(kA);
    // Reading the last user and storing the new one fail separately, and each leaves its own line;
    // neither stops the sync that brings a-synced to the device.
    EXPECT_GE(logIndex("Failed to read last-synced user id: "), 0);
    EXPECT_GE(logIndex("Failed to persist last-synced user id: "), 0);
    EXPECT_EQ(localTitles("user_id = ? AND is_deleted = 0", qm::sqlArgs(kA)), QStringList({"a-synced"}));
}

} // namespace
} // namespace qmtest
