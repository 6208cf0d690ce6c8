/*
 * Runs the processing queue over scripted steps instead of a database and a server. The steps read
 * and write the fixture's fields: `pending` is what a load returns, `failing` and `throwing`
 * choose how a link ends, and `processed` and `marked` record what the queue did. A link finishes
 * when the fake clock moves on by a second, so a test can act while one is in flight: `start`
 * begins a run, the test pauses, appends or withdraws consent, and `finish` steps the clock until
 * the run has ended.
 */
#include "data/processing/processing_queue_service.h"

#include "app/log_capture.h"
#include "core/errors/app_exception.h"
#include "core/utils/clock.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QHash>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

// A queue over scripted links: each takes one second of the fake clock to process and answers as scripted.
class ProcessingQueueTest : public ::testing::Test {
protected:
    // Built on first use. The steps read the fields at the time of each call, so changes made
    // later in a test still reach the queue.
    ProcessingQueueService& queue() {
        if (!m_queue) {
            ProcessingQueueSteps steps;
            steps.pendingIds = [this]() -> QCoro::Task<QStringList> {
                ++loads;
                // QCoro moves from a returned lvalue: hand out a copy.
                const QStringList ids = pending;
                co_return ids;
            };
            steps.processor = [this](QString id) -> QCoro::Task<bool> {
                ++inFlight;
                // Keeps the highest number of links in flight at once. A queue that began a second
                // link during the sleep below would raise it to 2.
                maxInFlight = std::max(maxInFlight, inFlight);
                processed.append(id);
                co_await sleepFor(clock, 1s);
                // Counted down before the throw, so a throwing link does not stay in flight
                // forever.
                --inFlight;
                if (throwing.contains(id))
                    throw NetworkException(QStringLiteral("boom"));
                const bool ok = !failing.contains(id);
                // A link that fails or throws stays in `pending`, and the next load offers it
                // again.
                if (ok)
                    pending.removeAll(id);
                co_return ok;
            };
            steps.storedState = [this](QString id) -> QCoro::Task<std::optional<QString>> {
                co_return states.contains(id) ? std::optional<QString>(states.value(id)) : std::nullopt;
            };
            steps.markPermanentlyFailed = [this](QString id) -> QCoro::Task<void> {
                marked.append(id);
                pending.removeAll(id);
                co_return;
            };
            steps.mayProcess = [this] { return consent; };
            m_queue = std::make_unique<ProcessingQueueService>(std::move(steps));
        }
        return *m_queue;
    }

    // Starts a run without waiting; returns a flag that turns true when it has ended.
    std::shared_ptr<bool> start() {
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing on purpose: the closure is a temporary that dies at the end
        // of this statement, while parameters are copied into the coroutine frame and live as long
        // as the run.
        [](ProcessingQueueService* q, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
            co_await q->triggerIfIdle();
            *flag = true;
        }(&queue(), done);
        return done;
    }
    // Lets the fake clock run the links one after another until the flag is set.
    void finish(const std::shared_ptr<bool>& done) {
        // The bound turns a run that never ends into a failed test instead of a hang: at one
        // second a link, 100 steps are far more than these lists need.
        for (int i = 0; i < 100 && !*done; ++i)
            clock.advance(1s);
        // A fatal assertion leaves only this helper; the calling test goes on with its own checks.
        ASSERT_TRUE(*done);
    }

    qmtest::LogCapture log;
    qmtest::FakeClock clock;
    QStringList pending;
    QStringList processed;
    QStringList marked;
    QSet<QString> failing;
    QSet<QString> throwing;
    QHash<QString, QString> states;
    bool consent = true;
    int loads = 0;
    int inFlight = 0;
    int maxInFlight = 0;

private:
    // Declared last, so it is destroyed first, while the fields its steps point to still exist.
    std::unique_ptr<ProcessingQueueService> m_queue;
};

TEST_F(ProcessingQueueTest, ProcessesOneLinkAtATimeInOrderAndCounts) {
    pending = {"a", "b", "c"};
    failing = {"b"};
    // The spy has to exist before the run starts, or it would miss the first signal, which is
    // checked at the end.
    QSignalSpy progress(&queue(), &ProcessingQueueService::progressChanged);
    finish(start());
    EXPECT_EQ(processed, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(maxInFlight, 1);
    const QueueProgress last = queue().currentProgress();
    EXPECT_EQ(last.state, QueueState::idle);
    EXPECT_EQ(last.totalPending, 3);
    EXPECT_EQ(last.processedCount, 2);
    EXPECT_EQ(last.failedCount, 1);
    EXPECT_FALSE(last.currentEntryId.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Queue complete: 2 processed, 1 failed")));
    EXPECT_EQ(progress.first().first().value<QueueProgress>().state, QueueState::processing);
}

TEST_F(ProcessingQueueTest, RequestsDuringARunFoldIntoOneReRun) {
    pending = {"a", "b"};
    auto done = start();
    clock.advance(0ms);
    // The run works on the list it loaded before, so "c" is found by the second load.
    pending.append("c");
    for (int i = 0; i < 3; ++i)
        qmtest::runTask(queue().triggerIfIdle());
    queue().startProcessing(); // a plain start during a run does nothing
    finish(done);
    // One load for the run and one for the re-run, although three requests came in. "a" and "b"
    // left `pending` when they succeeded, so the re-run takes "c" alone.
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(processed, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(log.count(QStringLiteral("Re-triggering queue for newly added entries")), 1);
}

TEST_F(ProcessingQueueTest, PauseTakesEffectBeforeTheNextLinkAndStartResumes) {
    pending = {"a", "b", "c"};
    auto done = start();
    // "a" is already in flight here, so it is finished and counted; "b" and "c" have to wait.
    queue().pauseProcessing();
    finish(done);
    EXPECT_EQ(processed, QStringList{"a"});
    EXPECT_EQ(queue().currentProgress().state, QueueState::paused);
    EXPECT_EQ(queue().currentProgress().processedCount, 1);
    // Paused: only a start resumes it, triggerIfIdle only asks for later.
    qmtest::runTask(queue().triggerIfIdle());
    EXPECT_EQ(processed.size(), 1);
    queue().startProcessing();
    for (int i = 0; i < 5; ++i)
        clock.advance(1s);
    EXPECT_EQ(processed, (QStringList{"a", "b", "c"}))
        << log.lines().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(queue().currentProgress().state, QueueState::idle);
}

TEST_F(ProcessingQueueTest, SkipsLinksTakenElsewhereAndCountsThrowsAsFailures) {
    pending = {"a", "b", "c", "d"};
    // "d" has no stored state, so the step answers nullopt for it, and the queue still takes it.
    states = {{"a", "completed"}, {"b", "processing"}, {"c", "pending"}};
    throwing = {"d"};
    finish(start());
    EXPECT_EQ(processed, (QStringList{"c", "d"}));
    EXPECT_EQ(queue().currentProgress().processedCount, 1);
    EXPECT_EQ(queue().currentProgress().failedCount, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Skipping entry a: state is completed")));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to process entry d")));
}

TEST_F(ProcessingQueueTest, FifthConsecutiveFailureMarksTheLinkAndAUserRequestTakesItAgain) {
    failing = {"a"};
    for (int run = 1; run <= 5; ++run) {
        // Set afresh for each run, as marking the link removes it from `pending`.
        pending = {"a"};
        finish(start());
    }
    EXPECT_EQ(marked, QStringList{"a"});
    pending = {"a"};
    finish(start());
    // Five runs, five attempts: the sixth run was offered "a" again and did not hand it to the
    // processor.
    EXPECT_EQ(processed.size(), 5) << "skipped for the rest of the session";
    EXPECT_TRUE(log.contains(QStringLiteral("Skipping entry a: exceeded retry limit this session")));

    // The user asks for it again: taken despite the streak.
    failing.clear();
    pending = {"a"};
    queue().requestReprocess(QStringLiteral("a"));
    // The request is not waited on, so the clock is stepped by hand; the one link needs one
    // second.
    for (int i = 0; i < 3; ++i)
        clock.advance(1s);
    EXPECT_EQ(processed.size(), 6);
    EXPECT_EQ(queue().loopDetector().failures(QStringLiteral("a")), 0);
}

TEST_F(ProcessingQueueTest, NothingIsTakenWithoutConsent) {
    pending = {"a"};
    consent = false;
    QSignalSpy states(&queue(), &ProcessingQueueControl::queueStateChanged);
    finish(start());
    EXPECT_TRUE(processed.isEmpty());
    // Consent is asked before the load, so the source is not even read.
    EXPECT_EQ(loads, 0);
    // It still reports idle, so the application mode does not wait on it.
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.first().first().value<QueueState>(), QueueState::idle);

    // Consent withdrawn during a run: the run ends before the next link.
    consent = true;
    pending = {"a", "b"};
    auto done = start();
    // Withdrawn while "a" is in flight: it still completes, and the next check keeps "b" from
    // being taken.
    consent = false;
    finish(done);
    EXPECT_EQ(processed, QStringList{"a"});
    EXPECT_EQ(queue().currentProgress().state, QueueState::idle);
}

TEST_F(ProcessingQueueTest, FailingSourceLeavesTheQueueIdle) {
    ProcessingQueueSteps steps;
    steps.pendingIds = []() -> QCoro::Task<QStringList> {
        throw DatabaseException(QStringLiteral("Failed to get pending processing IDs"));
        // Never reached, but it makes the lambda a coroutine, so that the exception travels in the
        // task and is thrown where the task is awaited.
        co_return QStringList();
    };
    steps.processor = [](QString) -> QCoro::Task<bool> { co_return true; };
    ProcessingQueueService failing(std::move(steps));
    EXPECT_THROW(qmtest::runTask(failing.triggerIfIdle()), DatabaseException);
    EXPECT_EQ(failing.currentProgress().state, QueueState::idle);
    EXPECT_THROW(qmtest::runTask(failing.triggerIfIdle()), DatabaseException) << "a later run starts again";
}

} // namespace
