/*
 * Records each new state before emitting changed(), so a slot that runs during the emit already
 * reads it.
 */
#include "domain/repositories/watch.h"

namespace qm {

WatchBase::~WatchBase() = default;

void WatchBase::fail(std::exception_ptr error) {
    m_error = std::move(error);
    Q_EMIT changed();
}

void WatchBase::complete() {
    m_completed = true;
    Q_EMIT changed();
}

void WatchBase::markValue() {
    m_hasValue = true;
    m_error = nullptr;
    Q_EMIT changed();
}

} // namespace qm
