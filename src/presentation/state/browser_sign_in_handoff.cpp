#include "presentation/state/browser_sign_in_handoff.h"

namespace qm {

BrowserSignInHandoff::BrowserSignInHandoff(QObject* parent) : QObject(parent) {}

int BrowserSignInHandoff::begin() {
    m_waiting = true;
    setAddress({});
    return ++m_ticket;
}

void BrowserSignInHandoff::finish(int ticket) {
    if (ticket != m_ticket)
        return;
    m_waiting = false;
    setAddress({});
}

bool BrowserSignInHandoff::takeOver(const QUrl& address) {
    if (!m_waiting || address.isEmpty())
        return false;
    setAddress(address);
    return true;
}

void BrowserSignInHandoff::clear() {
    setAddress({});
}

void BrowserSignInHandoff::setAddress(const QUrl& address) {
    if (m_address == address)
        return;
    m_address = address;
    Q_EMIT changed();
}

} // namespace qm
