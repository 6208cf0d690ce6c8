// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/daos/links_dao.h"

#include "sync_helpers_fixture.h"

#include "data/processing/processing_link_merge_guard.h"
#include "data/processing/title_edit_lock.h"
#include "data/sync/processing_state_reconciler.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QTest>
#include <QThread>

using namespace qm;
using namespace qmtest;

namespace {

// What a test needs from one call of the event sink; the sink's other arguments are left out.
struct LoggedEvent {
    QString eventType;
    QJsonObject data;
    QString severity;
};

// Adds to the sync fixture what a reconciler depends on: the title lock, the merge guard and a
// sink that collects events. A test prepares local rows and server records, runs one sweep and
// then looks at the rows, the guard and the events.
class ReconcilerTest : public SyncHelpersTest {
protected:
    // Each call builds a new reconciler around the fixture's own lock and guard, so marks set
    // before a sweep take effect and entries made by it can be looked up afterwards. The sink
    // holds a pointer to the fixture, which must outlive the reconciler.
    ProcessingStateReconciler reconciler() {
        auto sink = [this](QString, QString type, QString, QJsonObject data,
                           QString severity) -> QCoro::Task<void> {
            events.push_back({type, data, severity});
            co_return;
        };
        return ProcessingStateReconciler(*client, *db, sink, lock, guard);
    }

    // A personal link in the given processing state. The age is counted back from the test clock,
    // so 3600 makes the row one hour old.
    LinksCompanion waiting(const QString& id, const QString& state, qint64 ageSeconds = 3600) {
        LinksCompanion row = link(id, personal, ageSeconds);
        row.aiProcessingState = state;
        return row;
    }

    // Works on its own copy, and sets owner and workspace last so that they replace whatever the
    // caller put there.
    void seedServer(QJsonObject row) {
        row.insert("user_id", kUser);
        row.insert("workspace_id", personal);
        api.seedLink(row);
    }

    TitleEditLock lock;
    ProcessingLinkMergeGuard guard;
    std::vector<LoggedEvent> events;
};

const QString kServerTime = QStringLiteral("2026-01-15T11:00:00.000Z");

} // namespace

// Both links get the same server record, so every difference in the outcome comes from the local
// row: one has unsent edits and a title lock, the other has neither.
TEST_F(ReconcilerTest, HealsFromTheServersFinalStateAndLeavesLocalEditsAlone) {
    // Edited here and not sent yet: title set by hand, favourite, read, and still "processing".
    LinksCompanion edited = waiting(QStringLiteral("edited"), QStringLiteral("processing"));
    edited.title = QStringLiteral("My title");
    edited.isFavorite = true;
    edited.isRead = true;
    // A null syncedAt marks the row as waiting to be sent. That alone changes how the sweep
    // finishes it: the results are written, but the row is not confirmed.
    edited.syncedAt = Value<QDateTime>::null();
    insertLink(edited);
    lock.mark(QStringLiteral("edited"));
    // Unchanged here since its last sync.
    insertLink(waiting(QStringLiteral("clean"), QStringLiteral("pending")));

    for (const char* id : {"edited", "clean"}) {
        seedServer(QJsonObject{{"id", id},
                               {"title", "Server title"},
                               {"description", "Server description"},
                               {"ai_processing_state", "completed"},
                               {"ai_tags", QJsonArray{"x", "y"}},
                               {"content_language", "en"},
                               {"category_id", "unknown-here"},
                               {"is_favorite", false},
                               {"updated_at", kServerTime}});
    }

    const ProcessingReconcileStats stats = runTask(reconciler().reconcile(QStringLiteral("dev"), kUser));
    // The four numbers are checked, healed, still pending and errors, in the order of the event
    // data below.
    EXPECT_EQ(stats, (ProcessingReconcileStats{2, 2, 0, 0}));

    const auto after = stored(QStringLiteral("edited"));
    EXPECT_EQ(after->aiProcessingState, QStringLiteral("completed"));
    EXPECT_EQ(after->description, QStringLiteral("Server description"));
    // The server sends the tags as a JSON array, while the column holds them joined by commas.
    EXPECT_EQ(after->aiTags, QStringLiteral("x,y"));
    EXPECT_EQ(after->contentLanguage, QStringLiteral("en"));
    EXPECT_FALSE(after->categoryId) << "a category unknown here is not written";
    EXPECT_EQ(after->title, QStringLiteral("My title"));
    EXPECT_TRUE(after->isFavorite);
    EXPECT_TRUE(after->isRead);
    EXPECT_FALSE(after->syncedAt) << "the unsent edit stays pending";
    // The local edit time has to stay, since the conflict rules weigh it when the edit is sent.
    EXPECT_EQ(after->updatedAt, clock.now().addSecs(-3600));
    EXPECT_FALSE(guard.lookup(QStringLiteral("edited"))) << "the sync must still settle this row";

    const auto clean = stored(QStringLiteral("clean"));
    EXPECT_EQ(clean->title, QStringLiteral("Server title"));
    EXPECT_EQ(clean->aiProcessingState, QStringLiteral("completed"));
    // With nothing unsent here, the sweep may confirm the row: it gets the current time as
    // syncedAt and the server's own updated_at.
    EXPECT_EQ(clean->syncedAt, clock.now());
    EXPECT_EQ(clean->updatedAt, QDateTime::fromString(kServerTime, Qt::ISODateWithMs));
    EXPECT_FALSE(guard.lookup(QStringLiteral("clean"))) << "the server's category was dropped";

    // One event sums up the sweep; it is not one per link. With nothing pending and no errors its
    // severity is "info".
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventType, QStringLiteral("client_processing_reconcile"));
    EXPECT_EQ(events[0].severity, QStringLiteral("info"));
    EXPECT_EQ(events[0].data,
              (QJsonObject{{"checked", 2}, {"healed", 2}, {"still_pending", 0}, {"errors", 0}}));
}

// A description the user wrote here (marked as theirs) that the server's processing did not know of: the
// sweep brings processing's results and leaves the description alone.
TEST_F(ReconcilerTest, ADescriptionTheUserWroteIsNeverReplaced) {
    LinksCompanion typed = waiting(QStringLiteral("typed"), QStringLiteral("processing"));
    typed.description = QStringLiteral("My own note");
    // The flag protects the description by itself: no title lock is set and the test does not
    // clear syncedAt. Fields the user did not write, such as the summary, are still filled in.
    typed.contentEdited = true;
    insertLink(typed);
    seedServer(QJsonObject{{"id", "typed"},
                           {"description", "Server description"},
                           {"content_summary", "Server summary"},
                           {"ai_processing_state", "completed"},
                           {"updated_at", kServerTime}});

    EXPECT_EQ(runTask(reconciler().reconcile(QStringLiteral("dev"), kUser)), (ProcessingReconcileStats{1, 1, 0, 0}));
    const auto after = stored(QStringLiteral("typed"));
    EXPECT_EQ(after->description, QStringLiteral("My own note"));
    EXPECT_TRUE(after->contentEdited);
    EXPECT_EQ(after->contentSummary, QStringLiteral("Server summary"));
    EXPECT_EQ(after->aiProcessingState, QStringLiteral("completed"));
}

// The counterpart to the first test: no unsent edit and no dropped category, so the row equals the
// server's and the snapshot goes into the guard, under the server's time.
TEST_F(ReconcilerTest, RemembersTheMergedSnapshotWhenTheRowNowMatchesTheServer) {
    insertLink(waiting(QStringLiteral("l"), QStringLiteral("processing")));
    seedServer(QJsonObject{{"id", "l"}, {"ai_processing_state", "partial"}, {"updated_at", kServerTime}});
    runTask(reconciler().reconcile(QStringLiteral("dev"), kUser));
    EXPECT_EQ(guard.lookup(QStringLiteral("l")), QDateTime::fromString(kServerTime, Qt::ISODateWithMs));
}

TEST_F(ReconcilerTest, FailedLinksHealOnlyFromASuccessfulServerState) {
    LinksCompanion stillFailed = waiting(QStringLiteral("still-failed"), QStringLiteral("failed"));
    LinksCompanion healed = waiting(QStringLiteral("healed"), QStringLiteral("failed"));
    // An old error text must go once the link has healed; the server's record does not carry the
    // field here.
    healed.aiProcessingError = QStringLiteral("timeout");
    insertLink(stillFailed);
    insertLink(healed);
    seedServer(QJsonObject{{"id", "still-failed"}, {"ai_processing_state", "failed"}});
    seedServer(
        QJsonObject{{"id", "healed"}, {"ai_processing_state", "partial"}, {"updated_at", kServerTime}});

    const ProcessingReconcileStats stats = runTask(reconciler().reconcile(QStringLiteral("dev"), kUser));
    // Both links were checked; the one the server also calls failed counts as still pending, which
    // raises the severity to "warning". The status request comes first, and the full record is
    // fetched just for the link that can heal.
    EXPECT_EQ(stats, (ProcessingReconcileStats{2, 1, 1, 0}));
    EXPECT_EQ(api.callCount(key("GET", "/links/{id}")), 1) << "a still-failed link is not fetched";
    EXPECT_EQ(stored(QStringLiteral("healed"))->aiProcessingState, QStringLiteral("partial"));
    EXPECT_FALSE(stored(QStringLiteral("healed"))->aiProcessingError);
    EXPECT_EQ(stored(QStringLiteral("still-failed"))->aiProcessingState, QStringLiteral("failed"));
    EXPECT_EQ(events.at(0).severity, QStringLiteral("warning"));
}

TEST_F(ReconcilerTest, SweepsAtMost25AndCountsTheRestAsPending) {
    for (int i = 0; i < 30; ++i) {
        const QString id = QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0'));
        // Subtracting i gives every row its own age, from 3600 seconds for w00 down to 3571 for
        // w29, so no two rows tie.
        insertLink(waiting(id, QStringLiteral("processing"), 3600 - i));
        seedServer(QJsonObject{{"id", id}, {"ai_processing_state", "processing"}});
    }
    const ProcessingReconcileStats stats = runTask(reconciler().reconcile(QStringLiteral("dev"), kUser));
    // 25 rows are checked and none is finished. The pending 30 are those 25 plus the 5 the sweep
    // did not reach, so the limit does not hide work that is left.
    EXPECT_EQ(stats, (ProcessingReconcileStats{25, 0, 30, 0}));
    EXPECT_EQ(api.callCount(key("GET", "/links/{id}/status")), 25);
    EXPECT_EQ(events.at(0).severity, QStringLiteral("warning"));
    EXPECT_EQ(events.at(0).data.value("still_pending"), 30);
}

TEST_F(ReconcilerTest, OneFailingLinkIsCountedAndTheSweepGoesOn) {
    insertLink(waiting(QStringLiteral("a"), QStringLiteral("processing"), 200));
    insertLink(waiting(QStringLiteral("b"), QStringLiteral("processing"), 100));
    seedServer(QJsonObject{{"id", "a"}, {"ai_processing_state", "completed"}});
    seedServer(QJsonObject{{"id", "b"}, {"ai_processing_state", "completed"}});
    // There is one fault for two status requests. It hits the first one, for the older row "a",
    // which keeps its state: a 404 is counted as an error and does not delete or finish the link.
    api.scriptFaults(key("GET", "/links/{id}/status"), {FakeFault::status(404)});
    const ProcessingReconcileStats stats = runTask(reconciler().reconcile(QStringLiteral("dev"), kUser));
    EXPECT_EQ(stats, (ProcessingReconcileStats{2, 1, 0, 1}));
    EXPECT_EQ(stored(QStringLiteral("a"))->aiProcessingState, QStringLiteral("processing"));
    EXPECT_EQ(stored(QStringLiteral("b"))->aiProcessingState, QStringLiteral("completed"));
}

// A finished link is not a candidate, so the sweep ends before any network use, returns zero
// counts and logs nothing.
TEST_F(ReconcilerTest, NothingWaitingMeansNoRequestAndNoEvent) {
    LinksCompanion done = link(QStringLiteral("done"), personal);
    done.aiProcessingState = QStringLiteral("completed");
    insertLink(done);
    EXPECT_EQ(runTask(reconciler().reconcile(QStringLiteral("dev"), kUser)), ProcessingReconcileStats{});
    EXPECT_EQ(api.totalRequestCount(), 0);
    EXPECT_TRUE(events.empty());
}

// An edit made while the sweep is between reading a row and writing the server's outcome into it stays
// pending: the sweep must not confirm it, or the sync would never send it. The edit starts at each point of
// the sweep in turn, so that some of them land inside that window.
TEST_F(ReconcilerTest, AnEditMadeWhileTheMergeRunsStaysPending) {
    LinksCompanion row = waiting(QStringLiteral("l"), QStringLiteral("processing"));
    row.syncedAt = clock.now();
    insertLink(row);
    seedServer(QJsonObject{{"id", "l"},
                           {"ai_processing_state", "completed"},
                           {"category_id", "unknown-here"},
                           {"updated_at", kServerTime}});
    ProcessingStateReconciler sweep = reconciler();
    int landedDuringTheSweep = 0;
    // The step number is how many turns of the event loop the sweep gets before the edit starts,
    // so the start moves along the sweep from one pass to the next.
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        // Fields not set in a companion stay absent and are not written, so this puts back exactly
        // what the previous pass changed and the test relies on: unread favourite flag, open state
        // and a confirmed row.
        LinksCompanion reset;
        reset.id = QStringLiteral("l");
        reset.title = QStringLiteral("Title");
        reset.isFavorite = false;
        reset.aiProcessingState = QStringLiteral("processing");
        reset.syncedAt = clock.now();
        ASSERT_TRUE(runTask(db->linksDao().updateLink(reset)));

        bool swept = false;
        bool edited = false;
        // The coroutine refers to its lambda and to the flags by reference. They live until the
        // end of this pass, which is why the pass waits for both flags before it leaves.
        auto run = [&]() -> QCoro::Task<void> {
            co_await sweep.reconcile(QStringLiteral("dev"), kUser);
            swept = true;
        };
        auto edit = [&]() -> QCoro::Task<void> {
            LinksCompanion favourite;
            favourite.id = QStringLiteral("l");
            favourite.title = QStringLiteral("Title");
            favourite.isFavorite = true;
            // Clearing syncedAt together with the change is what marks the edit as unsent, and it
            // is the value a sweep in progress must not overwrite.
            favourite.syncedAt = Value<QDateTime>::null();
            co_await db->linksDao().updateLink(favourite);
            edited = true;
        };
        // A QCoro task starts at once and runs to its first suspension, and it goes on through the
        // event loop though the returned task is dropped. Waiting for it here would finish the
        // sweep before the edit could begin.
        run();
        // At step 0 the loop does not run and the edit starts right after the sweep's first
        // suspension. Later steps give the sweep more turns, with a short sleep so that work
        // outside this thread can advance, and stop early once it is done.
        for (int i = 0; i < step && !swept; ++i) {
            QCoreApplication::processEvents();
            QThread::usleep(50);
        }
        landedDuringTheSweep += swept ? 0 : 1;
        edit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return swept && edited; }));
        // The result must be the same in either order. An edit after the sweep writes its null
        // last; an edit during it must be noticed, so that the sweep does not set syncedAt over
        // it.
        const auto after = stored(QStringLiteral("l"));
        EXPECT_TRUE(after->isFavorite);
        EXPECT_FALSE(after->syncedAt.has_value()) << "the edit was confirmed without being sent";
    }
    // Keeps the test from passing emptily: if each sweep had ended before its edit began, the
    // checks above would say nothing about the overlap.
    EXPECT_GT(landedDuringTheSweep, 0);
}
