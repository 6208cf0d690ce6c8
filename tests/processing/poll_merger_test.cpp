#include "processing/processing_fixture.h"

#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"
#include "data/processing/processing_link_merge_guard.h"
#include "data/processing/processing_link_poll_merger.h"
#include "data/processing/processing_link_store.h"
#include "data/processing/title_edit_lock.h"
#include "data/sync/full_sync_depth.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QTest>
#include <QThread>

using namespace qm;
using namespace std::chrono_literals;
using proctest::SeedLink;
using qmtest::FakeApiBackend;

namespace {

const QString kUser = QStringLiteral("user-poll");

class PollMergerTest : public proctest::ProcessingFixture {
protected:
    void SetUp() override {
        ProcessingFixture::SetUp();
        const QString token = server.addUserWithToken(kUser);
        MobileApiClient::Options options;
        options.retryClock = &clock;
        api = std::make_unique<MobileApiClient>(
            server.baseUrl().toString(), std::make_shared<qmtest::FixedSession>(token), nullptr, options);
        merger = std::make_unique<ProcessingLinkPollMerger>(*api, *db, clock, titleLock, guard);
    }

    // A local row waiting for processing and the server's copy of it, finished with an AI title.
    void seedBoth(const QString& state = QStringLiteral("processing")) {
        SeedLink link;
        link.userId = kUser;
        link.state = state;
        seed(link);
        server.seedLink(QJsonObject{{"id", "link-1"},
                                    {"user_id", kUser},
                                    {"workspace_id", server.personalWorkspaceId(kUser)},
                                    {"url", "https://example.com/article"},
                                    {"source_type", "website"},
                                    {"is_favorite", false},
                                    {"title", "Server title"},
                                    {"description", "Server description"},
                                    {"content_summary", "Server summary"},
                                    {"ai_processing_state", "completed"},
                                    {"content_language", "fr"},
                                    {"ai_tags", QJsonArray{"x", "y"}},
                                    {"ai_model_used", "server-model"},
                                    {"updated_at", "2026-01-15T12:30:00.000Z"}});
    }

    static QJsonObject status(const QString& state, const QJsonValue& title = QJsonValue(QJsonValue::Null)) {
        return QJsonObject{{"ai_processing_state", state}, {"suggested_title", title}};
    }

    // Runs the poll to its end, moving the fake clock on while it waits between requests; `between` runs at
    // every step of the clock.
    void poll(std::optional<QString> titleAtStart = std::nullopt, std::function<void()> between = {}) {
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await merger->pollRemoteAiStateIfNeeded(QStringLiteral("link-1"), kUser, titleAtStart);
            done = true;
        };
        run();
        for (int i = 0; i < 200 && !done; ++i) {
            QTest::qWait(2);
            if (between)
                between();
            clock.advance(500ms);
        }
        ASSERT_TRUE(done);
    }

    void setLocalTitle(const QString& title) {
        LinksCompanion edit;
        edit.id = QStringLiteral("link-1");
        edit.title = title;
        ASSERT_TRUE(qmtest::runTask(db->linksDao().updateLink(edit)));
    }

    int statusCalls() const { return server.callCount(FakeApiBackend::key("GET", "/links/{id}/status")); }
    int fullCalls() const { return server.callCount(FakeApiBackend::key("GET", "/links/{id}")); }

    std::unique_ptr<MobileApiClient> api;
    TitleEditLock titleLock;
    ProcessingLinkMergeGuard guard;
    std::unique_ptr<ProcessingLinkPollMerger> merger;
};

TEST_F(PollMergerTest, MergesStatusesUpToTheFinalStateThenTheFullRecord) {
    seedBoth();
    server.scriptLinkStatus(QStringLiteral("link-1"), {status(QStringLiteral("processing")),
                                                       status(QStringLiteral("completed"), "   ")});
    poll();
    EXPECT_EQ(statusCalls(), 2);
    EXPECT_EQ(fullCalls(), 1);
    const auto stored = row(QStringLiteral("link-1"));
    EXPECT_EQ(stored->aiProcessingState, QStringLiteral("completed"));
    EXPECT_EQ(stored->title, QStringLiteral("Server title"));
    EXPECT_EQ(stored->description, QStringLiteral("Server description"));
    EXPECT_EQ(stored->aiTags, QStringLiteral("x,y"));
    EXPECT_EQ(stored->aiModelUsed, QStringLiteral("server-model"));
    EXPECT_EQ(stored->contentLanguage, QStringLiteral("fr"));
    // The local row never synced: it keeps its own change time and stays unsynced for the sync to push.
    EXPECT_FALSE(stored->syncedAt.has_value());
    EXPECT_EQ(guard.lookup(QStringLiteral("link-1")), std::nullopt);
}

TEST_F(PollMergerTest, SyncedRowTakesTheServerTimeAndTheGuardRemembersIt) {
    seedBoth();
    LinksCompanion synced;
    synced.id = QStringLiteral("link-1");
    synced.title = QStringLiteral("Original title");
    synced.title = QStringLiteral("Original title");
    synced.syncedAt = clock.now();
    ASSERT_TRUE(qmtest::runTask(db->linksDao().updateLink(synced)));
    titleLock.mark(QStringLiteral("link-1"));
    server.scriptLinkStatus(QStringLiteral("link-1"), {status(QStringLiteral("completed"), "Status title")});
    poll();
    const auto stored = row(QStringLiteral("link-1"));
    EXPECT_EQ(stored->title, QStringLiteral("Original title")) << "locked title";
    EXPECT_EQ(stored->updatedAt,
              QDateTime::fromString(QStringLiteral("2026-01-15T12:30:00.000Z"), Qt::ISODateWithMs));
    EXPECT_TRUE(stored->syncedAt.has_value());
    EXPECT_TRUE(guard.lookup(QStringLiteral("link-1")).has_value());
}

// A merged server row rests as confirmed whatever the device clock says against the server's: a server clock
// ahead would otherwise leave the row's update time after its sync time, and the sync would send the row
// back on every run.
TEST_F(PollMergerTest, AMergedRowRestsAsConfirmedWhateverTheDeviceClock) {
    seedBoth();
    for (const int serverAheadSeconds : {-300, 0, 300, 1800}) {
        SCOPED_TRACE(serverAheadSeconds);
        // Whole seconds, as rows keep their times.
        const QDateTime serverNow =
            QDateTime::fromSecsSinceEpoch(clock.now().toSecsSinceEpoch() + serverAheadSeconds, Qt::UTC);
        // As the sync left it: confirmed at the server's change time.
        LinksCompanion confirmed;
        confirmed.id = QStringLiteral("link-1");
        confirmed.title = QStringLiteral("Original title");
        confirmed.aiProcessingState = QStringLiteral("processing");
        confirmed.updatedAt = serverNow.addSecs(-60);
        confirmed.syncedAt = std::max(clock.now(), serverNow.addSecs(-60));
        ASSERT_TRUE(qmtest::runTask(db->linksDao().updateLink(confirmed)));
        server.state().links[QStringLiteral("link-1")].insert(QStringLiteral("updated_at"),
                                                              serverNow.toString(Qt::ISODateWithMs));
        server.scriptLinkStatus(
            QStringLiteral("link-1"),
            {status(QStringLiteral("processing"), "Status title"), status(QStringLiteral("completed"))});
        guard.forget(QStringLiteral("link-1"));
        poll();
        const auto stored = row(QStringLiteral("link-1"));
        ASSERT_TRUE(stored && stored->syncedAt);
        EXPECT_EQ(stored->aiProcessingState, QStringLiteral("completed"));
        EXPECT_EQ(stored->updatedAt, serverNow);
        EXPECT_GE(*stored->syncedAt, stored->updatedAt) << "the merged row looks changed locally";
        clock.advance(10s);
    }
}

TEST_F(PollMergerTest, StopsAfterFourRequestsAndAtTheDeadline) {
    seedBoth();
    server.scriptLinkStatus(QStringLiteral("link-1"), {status(QStringLiteral("processing"))});
    poll();
    EXPECT_EQ(statusCalls(), 4);
    EXPECT_EQ(fullCalls(), 0);
    EXPECT_EQ(row(QStringLiteral("link-1"))->aiProcessingState, QStringLiteral("processing"));

    merger->setLimits({100, 9s});
    poll();
    // Requests every 2 seconds of the fake clock until 9 seconds have passed (the clock also moves while a
    // request is on the wire, so the exact count is not fixed).
    EXPECT_GE(statusCalls(), 4 + 2);
    EXPECT_LE(statusCalls(), 4 + 5);
    EXPECT_TRUE(log.contains(QStringLiteral("Processing poll: deadline reached for link-1")));
}

TEST_F(PollMergerTest, NothingIsAskedDuringAFullSyncOrForAFinishedRow) {
    seedBoth();
    {
        FullSyncDepthScope fullSync;
        poll();
    }
    EXPECT_EQ(server.totalRequestCount(), 0);

    SeedLink done;
    done.id = QStringLiteral("link-2");
    done.userId = kUser;
    done.state = QStringLiteral("failed");
    seed(done);
    bool finished = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await merger->pollRemoteAiStateIfNeeded(QStringLiteral("link-2"), kUser);
        finished = true;
    };
    qmtest::runTask(run());
    EXPECT_TRUE(finished);
    EXPECT_EQ(server.totalRequestCount(), 0);
}

TEST_F(PollMergerTest, ATitleTheUserChangedWhileProcessingRanIsKept) {
    // Typed while the processing request was on its way: the poll starts from another title.
    seedBoth();
    setLocalTitle(QStringLiteral("Typed during processing"));
    server.scriptLinkStatus(QStringLiteral("link-1"), {status(QStringLiteral("completed"), "Status title")});
    poll(QStringLiteral("Original title"));
    const auto stored = row(QStringLiteral("link-1"));
    EXPECT_EQ(stored->title, QStringLiteral("Typed during processing"));
    EXPECT_EQ(stored->aiProcessingState, QStringLiteral("completed"));
    EXPECT_EQ(stored->description, QStringLiteral("Server description")) << "the rest is merged";
}

TEST_F(PollMergerTest, ATitleTheUserChangedWhileThePollWaitedIsKept) {
    seedBoth();
    server.scriptLinkStatus(QStringLiteral("link-1"), {status(QStringLiteral("processing"), "Status title"),
                                                       status(QStringLiteral("completed"), "Status title")});
    bool typed = false;
    poll(std::nullopt, [&] {
        if (!typed && statusCalls() >= 1 && row(QStringLiteral("link-1"))->title == u"Status title") {
            setLocalTitle(QStringLiteral("Typed during the poll"));
            typed = true;
        }
    });
    ASSERT_TRUE(typed);
    const auto stored = row(QStringLiteral("link-1"));
    EXPECT_EQ(stored->title, QStringLiteral("Typed during the poll"));
    EXPECT_EQ(stored->aiProcessingState, QStringLiteral("completed"));
}

// A description the user typed here (the editor marks it as theirs) before the server's processing ended,
// whose push has not reached the server yet: the poll brings processing's results but not its description,
// from the status as from the full record.
TEST_F(PollMergerTest, ADescriptionTheUserWroteIsNeverReplacedByTheMerge) {
    seedBoth();
    LinksCompanion typed;
    typed.id = QStringLiteral("link-1");
    typed.title = QStringLiteral("Original title");
    typed.description = QStringLiteral("My own note");
    ASSERT_TRUE(qmtest::runTask(db->linksDao().updateLink(typed)));
    ProcessingLinkStore store(*db, clock);
    LinkFieldChanges mark;
    mark.columns.contentEdited = true;
    ASSERT_TRUE(qmtest::runTask(store.writeFields(QStringLiteral("link-1"), mark)));

    poll();
    EXPECT_EQ(statusCalls(), 1);
    EXPECT_EQ(fullCalls(), 1);
    const auto stored = row(QStringLiteral("link-1"));
    EXPECT_EQ(stored->description, QStringLiteral("My own note"));
    EXPECT_TRUE(stored->contentEdited);
    EXPECT_EQ(stored->aiProcessingState, QStringLiteral("completed"));
    EXPECT_EQ(stored->contentSummary, QStringLiteral("Server summary")) << "processing's own results land";
}

TEST_F(PollMergerTest, ACancelledPollAsksNothingMore) {
    seedBoth();
    server.scriptLinkStatus(QStringLiteral("link-1"), {status(QStringLiteral("processing"))});
    bool cancelled = false;
    merger->setCancelled([&] { return cancelled; });
    poll(std::nullopt, [&] { cancelled = cancelled || statusCalls() >= 1; });
    EXPECT_EQ(statusCalls(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Processing poll: cancelled for link-1")));
}

// The server's row may still be the one pushed before processing ran: a finished local outcome is never
// laid over with it, whether the poll starts on a finished row or meets it on the way.
TEST_F(PollMergerTest, AFinishedLocalOutcomeIsNeverUndoneByTheServerRow) {
    struct Case {
        const char* local;
        const char* server;
        bool kept;
    };
    const Case cases[] = {
        {"completed", "none", true},   {"completed", "pending", true},    {"partial", "none", true},
        {"completed", "failed", true}, {"partial", "completed", false},
    };
    seedBoth();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.local) + " <- " + c.server);
        LinksCompanion local;
        local.id = QStringLiteral("link-1");
        local.title = QStringLiteral("Original title");
        local.aiProcessingState = QString::fromLatin1(c.local);
        local.description = QStringLiteral("Local description");
        local.contentLanguage = Value<QString>::null();
        local.syncedAt = clock.now();
        ASSERT_TRUE(qmtest::runTask(db->linksDao().updateLink(local)));
        QJsonObject& remote = server.state().links[QStringLiteral("link-1")];
        remote.insert("ai_processing_state", QString::fromLatin1(c.server));
        remote.insert("description", QJsonValue(QJsonValue::Null));
        poll();
        const auto stored = row(QStringLiteral("link-1"));
        EXPECT_EQ(stored->aiProcessingState, QString::fromLatin1(c.kept ? c.local : c.server));
        if (c.kept)
            EXPECT_EQ(stored->description, QStringLiteral("Local description"));
    }
    // Met on the way: the status a poll of a re-process reads first is the server's older row.
    LinksCompanion waiting;
    waiting.id = QStringLiteral("link-1");
    waiting.title = QStringLiteral("Original title");
    waiting.aiProcessingState = QStringLiteral("processing");
    ASSERT_TRUE(qmtest::runTask(db->linksDao().updateLink(waiting)));
    server.state().links[QStringLiteral("link-1")].insert("ai_processing_state", "none");
    server.scriptLinkStatus(QStringLiteral("link-1"),
                            {status(QStringLiteral("completed")), status(QStringLiteral("none"))});
    poll();
    EXPECT_EQ(row(QStringLiteral("link-1"))->aiProcessingState, QStringLiteral("completed"));
}

// An edit made while a merge is between reading the row and writing it stays pending and stays as written:
// the merge must not confirm it, or the sync would never send it, nor write the title it read over the one
// typed since. The edit starts at each point of the poll in turn, so that some of them land inside that
// window.
TEST_F(PollMergerTest, AnEditMadeWhileTheMergeRunsStaysPending) {
    seedBoth();
    int landedDuringThePoll = 0;
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        LinksCompanion synced;
        synced.id = QStringLiteral("link-1");
        synced.title = QStringLiteral("Original title");
        synced.isFavorite = false;
        synced.aiProcessingState = QStringLiteral("processing");
        synced.syncedAt = clock.now();
        ASSERT_TRUE(qmtest::runTask(db->linksDao().updateLink(synced)));
        server.scriptLinkStatus(QStringLiteral("link-1"), {status(QStringLiteral("completed"))});
        guard.forget(QStringLiteral("link-1"));

        bool polled = false;
        bool edited = false;
        auto poll = [&]() -> QCoro::Task<void> {
            co_await merger->pollRemoteAiStateIfNeeded(QStringLiteral("link-1"), kUser);
            polled = true;
        };
        auto edit = [&]() -> QCoro::Task<void> {
            LinksCompanion favourite;
            favourite.id = QStringLiteral("link-1");
            favourite.title = QStringLiteral("Typed while the merge ran");
            favourite.isFavorite = true;
            favourite.syncedAt = Value<QDateTime>::null();
            co_await db->linksDao().updateLink(favourite);
            edited = true;
        };
        poll();
        for (int i = 0; i < step && !polled; ++i) {
            QCoreApplication::processEvents();
            QThread::usleep(50);
        }
        landedDuringThePoll += polled ? 0 : 1;
        edit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return polled && edited; }));
        const auto stored = row(QStringLiteral("link-1"));
        EXPECT_TRUE(stored->isFavorite);
        EXPECT_EQ(stored->title, QStringLiteral("Typed while the merge ran"));
        EXPECT_FALSE(stored->syncedAt.has_value()) << "the edit was confirmed without being sent";
    }
    EXPECT_GT(landedDuringThePoll, 0);
}

} // namespace
