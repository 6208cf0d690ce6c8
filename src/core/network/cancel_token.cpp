/*
 * Keeps the cancelled flag, the reason and the callbacks in one state shared by all copies of a
 * token. The first cancel runs the callbacks and later ones do nothing; a Registration ties a
 * callback to its own lifetime.
 */
#include "core/network/cancel_token.h"

#include <map>

namespace qm {

struct CancelState {
    bool cancelled = false;
    QString reason;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};

CancelToken::CancelToken() : m_state(std::make_shared<CancelState>()) {}

void CancelToken::cancel(const QString& reason) {
    if (m_state->cancelled)
        return;
    // Set before the callbacks run, so one that cancels again returns at once and one that
    // registers another callback has it called immediately.
    m_state->cancelled = true;
    m_state->reason = reason;
    // A callback may remove others or itself; take them out first. Keep the state alive meanwhile.
    const auto keep = m_state;
    auto callbacks = std::exchange(keep->callbacks, {});
    for (auto& [id, callback] : callbacks)
        callback();
}

bool CancelToken::isCancelled() const {
    return m_state->cancelled;
}

QString CancelToken::reason() const {
    return m_state->reason;
}

std::uint64_t CancelToken::onCancel(std::function<void()> callback) const {
    if (m_state->cancelled) {
        callback();
        return 0;
    }
    // Ids start at 1, which leaves 0 to mean that nothing is registered.
    const std::uint64_t id = ++m_state->nextId;
    m_state->callbacks.emplace(id, std::move(callback));
    return id;
}

void CancelToken::removeCallback(std::uint64_t id) const {
    m_state->callbacks.erase(id);
}

// On a token already cancelled the callback runs inside this constructor, and m_id stays 0.
CancelToken::Registration::Registration(CancelToken token, std::function<void()> callback)
    : m_state(token.m_state), m_id(token.onCancel(std::move(callback))) {}

// The source is left without state or id, so its destructor removes nothing.
CancelToken::Registration::Registration(Registration&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(std::exchange(other.m_id, 0)) {}

CancelToken::Registration& CancelToken::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        // Drops the callback held so far, which would otherwise stay registered with no owner.
        if (m_state && m_id)
            m_state->callbacks.erase(m_id);
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancelToken::Registration::~Registration() {
    if (m_state && m_id)
        m_state->callbacks.erase(m_id);
}

} // namespace qm
