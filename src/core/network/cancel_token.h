#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace qm {

// Cancels the requests it is given to. Copies share one state: cancelling any copy cancels them all.
// A request whose token is already cancelled is never sent; a request in flight is aborted and fails with
// the cancel kind; a retry wait ends at once.
class CancelToken {
public:
    CancelToken();

    void cancel(const QString& reason = {});
    bool isCancelled() const;
    QString reason() const;

    // Calls `callback` once when the token is cancelled (at once when it already is). The returned id removes
    // the callback again; removing an id that already ran is harmless.
    std::uint64_t onCancel(std::function<void()> callback) const;
    void removeCallback(std::uint64_t id) const;

    // Keeps a callback registered for as long as it lives.
    class Registration {
    public:
        Registration() = default;
        Registration(CancelToken token, std::function<void()> callback);
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

    private:
        std::shared_ptr<struct CancelState> m_state;
        std::uint64_t m_id = 0;
    };

private:
    std::shared_ptr<struct CancelState> m_state;
};

} // namespace qm
