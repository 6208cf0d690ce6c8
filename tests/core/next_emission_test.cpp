#include "core/utils/next_emission.h"

#include "support/wait_for.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

using namespace qm;
using namespace std::chrono_literals;

namespace {

class Sender : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void emitted(int value);
};

// A coroutine whose frame the test owns, so that a test can destroy it while it waits, as a torn-down owner
// does to a suspended coroutine.
class OwnedCoroutine {
public:
    struct promise_type {
        OwnedCoroutine get_return_object() {
            return OwnedCoroutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    OwnedCoroutine(OwnedCoroutine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    OwnedCoroutine& operator=(OwnedCoroutine&&) = delete;
    ~OwnedCoroutine() { destroy(); }

    bool done() const { return m_handle.done(); }
    void destroy() {
        if (m_handle)
            std::exchange(m_handle, {}).destroy();
    }

private:
    explicit OwnedCoroutine(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}
    std::coroutine_handle<promise_type> m_handle;
};

// What one wait ended with: whether the signal came, and the argument handed back by the forms that give one.
struct Wake {
    bool came = false;
    std::optional<int> argument;
    bool operator==(const Wake&) const = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Wake& wake) {
    out << (wake.came ? "came" : "did not come");
    if (wake.argument)
        out << " with " << *wake.argument;
    return out;
}

struct Form {
    const char* name;
    bool handsBackArgument;
    bool timed;
};

std::ostream& operator<<(std::ostream& out, const Form& form) {
    return out << form.name;
}

const Form kForms[] = {
    {"signal", false, false},
    {"signalWithTimeLimit", false, true},
    {"argument", true, false},
    {"argumentWithTimeLimit", true, true},
};

// Waits `waits` times, one after another in the same frame, and records how each wait ended.
OwnedCoroutine waiter(Form form, Sender* sender, int waits, std::chrono::milliseconds timeLimit,
                      std::vector<Wake>* wakes) {
    const std::optional<std::chrono::milliseconds> limit =
        form.timed ? std::optional<std::chrono::milliseconds>(timeLimit) : std::nullopt;
    for (int i = 0; i < waits; ++i) {
        if (form.handsBackArgument) {
            const std::optional<int> argument = co_await nextArgument(sender, &Sender::emitted, limit);
            wakes->push_back({argument.has_value(), argument});
        } else {
            const bool came = co_await nextEmission(sender, &Sender::emitted, limit);
            wakes->push_back({came, std::nullopt});
        }
    }
}

// Every delivery queued so far, and those they queue in turn.
void turnTheLoop() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class NextEmissionTest : public ::testing::TestWithParam<Form> {
protected:
    Wake came(int value) const { return {true, GetParam().handsBackArgument ? std::optional(value) : std::nullopt}; }
    static constexpr Wake kNothing{false, std::nullopt};
};

class NextEmissionTimeLimitTest : public NextEmissionTest {};

} // namespace

TEST_P(NextEmissionTest, SeveralEmissionsInOneTurnWakeTheWaiterOnceAndNotItsNextWait) {
    for (const int emissions : {2, 3}) {
        SCOPED_TRACE(emissions);
        Sender sender;
        std::vector<Wake> wakes;
        OwnedCoroutine waiting = waiter(GetParam(), &sender, 2, 10s, &wakes);
        for (int value = 1; value <= emissions; ++value)
            Q_EMIT sender.emitted(value);
        turnTheLoop();
        // The first emission wins; the others were queued for the first wait, not for the one that follows.
        EXPECT_EQ(wakes, std::vector<Wake>{came(1)});
        EXPECT_FALSE(waiting.done());

        Q_EMIT sender.emitted(7);
        turnTheLoop();
        EXPECT_EQ(wakes, (std::vector<Wake>{came(1), came(7)}));
        EXPECT_TRUE(waiting.done());
    }
}

TEST_P(NextEmissionTest, AWaiterDestroyedWhileDeliveriesAreQueuedIsNotTouched) {
    Sender sender;
    std::vector<Wake> wakes;
    OwnedCoroutine waiting = waiter(GetParam(), &sender, 1, 20ms, &wakes);
    Q_EMIT sender.emitted(1);
    Q_EMIT sender.emitted(2);
    waiting.destroy();
    turnTheLoop();
    qmtest::runDeferredWork(60); // past the time limit of the timed forms
    EXPECT_TRUE(wakes.empty());
}

TEST_P(NextEmissionTest, ASenderAlreadyGoneEndsTheWaitAtOnce) {
    std::vector<Wake> wakes;
    OwnedCoroutine waiting = waiter(GetParam(), nullptr, 2, 10s, &wakes);
    EXPECT_TRUE(waiting.done());
    EXPECT_EQ(wakes, (std::vector<Wake>{kNothing, kNothing}));
}

TEST_P(NextEmissionTest, ASenderDestroyedDuringTheWaitNeverWakesTheWaiter) {
    auto sender = std::make_unique<Sender>();
    std::vector<Wake> wakes;
    OwnedCoroutine waiting = waiter(GetParam(), sender.get(), 1, 20ms, &wakes);
    // Emitted, then gone before the delivery: the waiter would wake up to an object that no longer exists.
    Q_EMIT sender->emitted(1);
    sender.reset();
    turnTheLoop();
    qmtest::runDeferredWork(60); // past the time limit of the timed forms
    EXPECT_TRUE(wakes.empty());
    EXPECT_FALSE(waiting.done());
    waiting.destroy();
    turnTheLoop();
}

TEST_P(NextEmissionTimeLimitTest, ATimedOutWaitIsOverAndTheNextWaitTakesTheNextEmission) {
    Sender sender;
    std::vector<Wake> wakes;
    OwnedCoroutine waiting = waiter(GetParam(), &sender, 2, 20ms, &wakes);
    ASSERT_TRUE(qmtest::waitFor([&] { return !wakes.empty(); }));
    EXPECT_EQ(wakes, std::vector<Wake>{kNothing});

    Q_EMIT sender.emitted(5);
    Q_EMIT sender.emitted(6);
    turnTheLoop();
    EXPECT_EQ(wakes, (std::vector<Wake>{kNothing, came(5)}));
    ASSERT_TRUE(waiting.done());

    // Neither a late emission nor a time limit of a wait that is over wakes the finished coroutine.
    Q_EMIT sender.emitted(8);
    turnTheLoop();
    qmtest::runDeferredWork(60);
    EXPECT_EQ(wakes, (std::vector<Wake>{kNothing, came(5)}));
}

TEST_P(NextEmissionTimeLimitTest, AnEmissionBeforeTheTimeLimitEndsTheWaitForGood) {
    Sender sender;
    std::vector<Wake> wakes;
    OwnedCoroutine waiting = waiter(GetParam(), &sender, 1, 30ms, &wakes);
    Q_EMIT sender.emitted(3);
    turnTheLoop();
    EXPECT_EQ(wakes, std::vector<Wake>{came(3)});
    qmtest::runDeferredWork(90);
    EXPECT_EQ(wakes, std::vector<Wake>{came(3)});
}

INSTANTIATE_TEST_SUITE_P(Forms, NextEmissionTest, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(TimedForms, NextEmissionTimeLimitTest,
                         ::testing::Values(kForms[1], kForms[3]),
                         [](const auto& info) { return std::string(info.param.name); });

#include "next_emission_test.moc"
