/*
 * Guards one value's load states with a ticket counter: after two begin() calls return 1 and 2,
 * finish(1) is ignored and finish(2) is applied.
 */
#include "presentation/base/async_value.h"

namespace qm {

AsyncValue::AsyncValue(QObject* parent) : QObject(parent) {}

AsyncValue::View AsyncValue::view() const {
    switch (m_state) {
    case State::Failed:
        return View::FailureView;
    case State::Loading:
        if (!m_hasValue)
            return View::LoadingView;
        break;
    case State::Ready:
        break;
    }
    return m_empty ? View::EmptyView : View::ContentView;
}

quint64 AsyncValue::begin() {
    ++m_ticket;
    // Starting again during a load only voids the older ticket; no visible property changes, so
    // nothing is signalled.
    if (m_state != State::Loading) {
        m_state = State::Loading;
        m_error.clear();
        Q_EMIT changed();
    }
    return m_ticket;
}

bool AsyncValue::finish(quint64 ticket, QVariant value, bool empty) {
    if (ticket != m_ticket)
        return false;
    m_state = State::Ready;
    m_value = std::move(value);
    m_hasValue = true;
    m_empty = empty;
    m_error.clear();
    Q_EMIT changed();
    return true;
}

bool AsyncValue::fail(quint64 ticket, QString errorText) {
    if (ticket != m_ticket)
        return false;
    // The earlier value is kept, so a later begin() shows it again instead of the loading view.
    m_state = State::Failed;
    m_error = std::move(errorText);
    Q_EMIT changed();
    return true;
}

} // namespace qm
