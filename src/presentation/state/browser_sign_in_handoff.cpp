/*
 * Holds one sign-in address at a time and guards it with a ticket counter: begin() numbers each
 * attempt, and finish() or lapse() with an older number does nothing, so a late ending cannot wipe
 * a newer attempt's address.
 */
#include "presentation/state/browser_sign_in_handoff.h"

#include <utility>

namespace qm {

BrowserSignInHandoff::BrowserSignInHandoff(QObject* parent) : QObject(parent) {}

int BrowserSignInHandoff::begin() {
    m_waiting = true;
    // Dropped before setAddress, whose changed() signal makes listeners read the address and the
    // lapse together.
    m_lapse = {};
    setAddress({});
    return ++m_ticket;
}

void BrowserSignInHandoff::finish(int ticket) {
    if (ticket != m_ticket)
        return;
    m_waiting = false;
    m_lapse = {};
    setAddress({});
}

void BrowserSignInHandoff::lapse(int ticket, std::function<QString()> word) {
    if (ticket != m_ticket)
        return;
    m_waiting = false;
    // Without an address on show there is nothing for the sentence to explain.
    if (m_address.isEmpty() || !word)
        return;
    m_lapse = std::move(word);
    Q_EMIT changed();
}

void BrowserSignInHandoff::signedIn() {
    if (m_lapse)
        clear();
}

bool BrowserSignInHandoff::takeOver(const QUrl& address) {
    if (!m_waiting || address.isEmpty())
        return false;
    setAddress(address);
    return true;
}

void BrowserSignInHandoff::clear() {
    const bool hadLapse = bool(std::exchange(m_lapse, {}));
    if (m_address.isEmpty() && hadLapse)
        Q_EMIT changed();
    setAddress({});
}

void BrowserSignInHandoff::setAddress(const QUrl& address) {
    if (m_address == address)
        return;
    m_address = address;
    Q_EMIT changed();
}

} // namespace qm
