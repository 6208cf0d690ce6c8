/*
 * Runs the bound abort action whichever of bind and cancel comes first.
 */
#include "domain/entities/request_cancel.h"

namespace qm {

void RequestCancel::bind(std::function<void()> action) {
    m_action = std::move(action);
    // Calling an empty std::function would throw, hence the second test.
    if (m_cancelled && m_action)
        m_action();
}

void RequestCancel::cancel() {
    m_cancelled = true;
    if (m_action)
        m_action();
}

} // namespace qm
