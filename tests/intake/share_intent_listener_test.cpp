/*
 * Drives the share listener with a scripted source and a hand-moved clock, so polling, re-delivery
 * and waiting are checked to the millisecond. Batches reach the listener in two ways: from polls
 * that begin at initialize(), and from onBatch, which deliver() calls as the host's stream would.
 * Accepted records end in the fixture's `processed` list, bad payloads and failures arrive in
 * `results`, and quieter decisions are read from the captured log. A test has to call start()
 * before deliver(), because nothing listens to the source until then.
 */
#include "platform/share_intent/share_intent_listener.h"

#include "intake_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using intaketest::FakeShareSource;
using intaketest::urlRecord;
using Type = qm::SharedMediaRecord::Type;

class ShareIntentListenerTest : public ::testing::Test {
protected:
    void start(qm::ShareIntentListener::ReadyWait ready = {}) {
        // Without a wait of its own a test gets one that finishes at once, so batches are
        // processed without delay.
        if (!ready)
            ready = []() -> QCoro::Task<void> { co_return; };
        listener = std::make_unique<qm::ShareIntentListener>(
            std::make_unique<FakeShareSource>(source),
            [this](qm::ShareProcessingResult r) { results.push_back(r); },
            [this](qm::SharedMediaRecord r) -> QCoro::Task<void> {
                processed << r.path;
                // The path is noted before the throw, so a failing record still shows in
                // `processed`.
                if (r.path.contains(QStringLiteral("boom")))
                    throw std::runtime_error("processing failed");
                co_return;
            },
            std::move(ready), clock);
        listener->initialize();
    }
    void deliver(QList<qm::SharedMediaRecord> batch) {
        source->onBatch(std::move(batch));
        intaketest::settle();
    }
    void TearDown() override {
        if (listener)
            listener->dispose();
    }

    intaketest::LogCapture log;
    qmtest::FakeClock clock;
    // Shared with the source the listener owns, so a test can script polls and read the counters
    // after handing it over.
    std::shared_ptr<FakeShareSource::State> source = std::make_shared<FakeShareSource::State>();
    std::unique_ptr<qm::ShareIntentListener> listener;
    std::vector<qm::ShareProcessingResult> results;
    QStringList processed;
};

// Taking the first delivery as 0 s: the one at 3 s is ignored and restarts the window, the one at
// 5 s is ignored because it comes 2 s after that, and the one at 8.001 s is 3.001 s after the last
// and is processed.
TEST_F(ShareIntentListenerTest, SameBatchWithinTheWindowIsIgnoredAndEachIgnoredDeliveryRenewsIt) {
    start();
    clock.advance(2s); // cold start exhausted
    const int resetsBefore = source->resets;
    deliver({urlRecord(QStringLiteral("https://a.example/"))});
    clock.advance(3000ms);
    deliver({urlRecord(QStringLiteral(" HTTPS://A.example/ "))}); // same signature, exactly 3 s later
    EXPECT_EQ(processed.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Ignoring re-delivery")));
    EXPECT_EQ(source->resets, resetsBefore + 2);
    clock.advance(2000ms);
    deliver({urlRecord(QStringLiteral("https://a.example/"))}); // renewed by the ignored delivery
    EXPECT_EQ(processed.size(), 1);
    clock.advance(3001ms);
    deliver({urlRecord(QStringLiteral("https://a.example/"))});
    EXPECT_EQ(processed.size(), 2);
}

TEST_F(ShareIntentListenerTest, ColdStartAndStreamDeliveringTheSameBatchProcessItOnce) {
    // The first poll finds nothing and the second, 350 ms later, finds the link. The stream then
    // repeats it inside the window the poll opened.
    source->initial = {{}, {urlRecord(QStringLiteral("https://b.example/"))}};
    start();
    EXPECT_EQ(source->polls, 1);
    clock.advance(349ms);
    EXPECT_EQ(source->polls, 1);
    clock.advance(1ms);
    intaketest::settle();
    EXPECT_EQ(source->polls, 2);
    deliver({urlRecord(QStringLiteral("https://b.example/"))});
    clock.advance(5s);
    EXPECT_EQ(source->polls, 2) << "the first non-empty poll ends the cold start";
    EXPECT_EQ(processed, QStringList{QStringLiteral("https://b.example/")});
}

TEST_F(ShareIntentListenerTest, EmptyColdStartEndsQuietlyAfterThreePolls) {
    start();
    clock.advance(5s);
    EXPECT_EQ(source->polls, 3);
    EXPECT_TRUE(log.contains(QStringLiteral("cold_start exhausted")));
    EXPECT_TRUE(results.empty());
    const int resets = source->resets;
    deliver({});
    EXPECT_EQ(source->resets, resets) << "an empty batch does not reset the host";
}

TEST_F(ShareIntentListenerTest, CallbackAddressesAreDroppedWithoutResult) {
    start();
    clock.advance(2s);
    deliver(
        {urlRecord(QStringLiteral("quillmere://join/abc")), urlRecord(QStringLiteral("https://c.example/"))});
    EXPECT_EQ(processed, QStringList{QStringLiteral("https://c.example/")});
    deliver({urlRecord(QStringLiteral("quillmere://join/xyz"))});
    EXPECT_TRUE(log.contains(QStringLiteral("plugin.reset reason=auth_callback")));
    EXPECT_EQ(processed.size(), 1);
    EXPECT_TRUE(results.empty());
}

TEST_F(ShareIntentListenerTest, BatchArrivingWhileAnotherWaitsForAuthenticationWaitsItsTurn) {
    int waits = 0;
    // The first batch waits from 0 to 5 s and the second from 5 to 10 s. Were the waits to
    // overlap, `waits` would be 2 before the clock moves.
    start([&]() -> QCoro::Task<void> {
        ++waits;
        co_await qm::sleepFor(clock, 5s);
    });
    clock.advance(2s);
    deliver({urlRecord(QStringLiteral("https://first.example/"))});
    deliver({urlRecord(QStringLiteral("https://second.example/"))});
    EXPECT_TRUE(processed.isEmpty());
    EXPECT_EQ(waits, 1) << "the second batch has not started";
    clock.advance(5s);
    // Lets the second batch begin its own wait before the clock moves again.
    intaketest::settle();
    EXPECT_EQ(processed, QStringList{QStringLiteral("https://first.example/")});
    clock.advance(5s);
    intaketest::settle();
    EXPECT_EQ(processed, (QStringList{QStringLiteral("https://first.example/"),
                                      QStringLiteral("https://second.example/")}));
}

TEST_F(ShareIntentListenerTest, InvalidRecordsAndFailuresBecomeResults) {
    start();
    clock.advance(2s);
    // Of the four deliveries this one gives no result, since a valid record remains; the other
    // three fill results[0] to results[2] in order.
    deliver({urlRecord(QStringLiteral("  ")), urlRecord(QStringLiteral("https://d.example/"))});
    EXPECT_TRUE(log.contains(QStringLiteral("Ignoring 1 invalid record(s) alongside 1 valid")));
    deliver({urlRecord(QStringLiteral("")), intaketest::record(Type::text, QStringLiteral(" "))});
    deliver({urlRecord(QStringLiteral(""))});
    deliver({urlRecord(QStringLiteral("https://boom.example/")),
             urlRecord(QStringLiteral("https://e.example/"))});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(std::get<qm::ShareInvalidPayload>(results[0]).message,
              QStringLiteral("No usable content in 2 shared records"));
    EXPECT_EQ(std::get<qm::ShareInvalidPayload>(results[1]).message,
              QStringLiteral("Empty share payload: (empty)"));
    EXPECT_EQ(std::get<qm::ShareError>(results[2]).message,
              QStringLiteral("Could not process shared content"));
    EXPECT_TRUE(processed.contains(QStringLiteral("https://e.example/")));
}

// The scheme decides, in either letter case. A web address whose host starts with `join` does not
// match, and text that is no address gives false.
TEST(ShareIntentListenerStatics, RecognisesCallbackAddresses) {
    EXPECT_TRUE(qm::ShareIntentListener::isAuthCallbackUri(urlRecord(QStringLiteral("QUILLMERE://join/t"))));
    EXPECT_FALSE(
        qm::ShareIntentListener::isAuthCallbackUri(urlRecord(QStringLiteral("https://join.example/"))));
    EXPECT_FALSE(qm::ShareIntentListener::isAuthCallbackUri(urlRecord(QStringLiteral("not a uri"))));
}

} // namespace
