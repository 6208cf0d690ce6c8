#pragma once

#include <functional>

namespace qm {

// A cancellation handle that a controller makes before a long request and hands to the repository, which
// binds the action that aborts the request. Cancelling before the bind runs the action at the bind.
// The one mutable domain value: share it (std::shared_ptr), never copy it.
class RequestCancel {
public:
    RequestCancel() = default;
    RequestCancel(const RequestCancel&) = delete;
    RequestCancel& operator=(const RequestCancel&) = delete;

    bool isCancelled() const { return m_cancelled; }

    // Stores the action; runs it at once when already cancelled.
    void bind(std::function<void()> action);
    // Marks the handle cancelled and runs the bound action, if any (every call runs it).
    void cancel();

private:
    bool m_cancelled = false;
    std::function<void()> m_action;
};

} // namespace qm
