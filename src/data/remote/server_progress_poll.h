#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/clock.h"

#include <QCoroTask>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>

namespace qm {

// How long-running server work (a team dissolve, an account merge) is polled: the request is repeated
// after 600 ms, 1 s, 2 s, 3 s and then every 5 s, and the poll gives up after 10 minutes so that nothing
// polls forever.
struct ServerProgressPoll {
    static constexpr std::array<std::chrono::milliseconds, 5> kBackoff{
        std::chrono::milliseconds(600), std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
        std::chrono::milliseconds(3000), std::chrono::milliseconds(5000)};
    static constexpr std::chrono::minutes kDeadline{10};

    static std::chrono::milliseconds waitBefore(int attempt) {
        return kBackoff[std::size_t(std::clamp(attempt, 0, int(kBackoff.size()) - 1))];
    }

    // Sends `step` until `isFinal` holds for its answer, waiting the back-off between requests (through
    // `clock`); every answer goes to `onProgress` first. The first failure ends the poll with that failure;
    // a poll that would run past `deadline` ends with NetworkException(`timeoutMessage`).
    template <typename T>
    static QCoro::Task<T> run(Clock& clock, std::function<QCoro::Task<T>()> step,
                              std::function<bool(const T&)> isFinal, std::function<void(const T&)> onProgress,
                              QString timeoutMessage, std::chrono::milliseconds deadline = kDeadline) {
        const qint64 start = clock.elapsedMs();
        for (int attempt = 0;; ++attempt) {
            T answer = co_await step();
            if (onProgress)
                onProgress(answer);
            if (isFinal(answer))
                co_return answer;
            const std::chrono::milliseconds wait = waitBefore(attempt);
            if (clock.elapsedMs() - start + wait.count() > deadline.count())
                throw NetworkException(timeoutMessage);
            co_await sleepFor(clock, wait);
        }
    }
};

} // namespace qm
