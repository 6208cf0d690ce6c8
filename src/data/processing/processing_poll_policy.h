#pragma once

#include <chrono>

namespace qm {

// How the processing poll spaces its status requests: every 2 seconds during the first 10 seconds, then every
// 5 seconds; at most 4 requests and never past the overall deadline.
struct ProcessingPollPolicy {
    static constexpr int kMaxStatusRequests = 4;
    static constexpr std::chrono::milliseconds kDeadline{60'000};

    static std::chrono::milliseconds delayBeforeNextPollSince(std::chrono::milliseconds elapsed) {
        using namespace std::chrono_literals;
        return elapsed < 10s ? 2s : 5s;
    }
};

} // namespace qm
