#pragma once

#include <QObject>
#include <QUrl>

namespace qm {

// A browser sign-in whose address no browser could be opened for (no browser on the machine, a server, a
// container). The address is kept for the sign-in screen, which shows it to be opened by hand, and the
// sign-in goes on waiting for its callback, which a second start of the program hands over. Only a sign-in
// that waits here takes an address: anything else that no browser opens fails as before.
class BrowserSignInHandoff : public QObject {
    Q_OBJECT
public:
    explicit BrowserSignInHandoff(QObject* parent = nullptr);

    // A sign-in starts and may hand its address over; an earlier address goes. The ticket ends it.
    int begin();
    // The sign-in of `ticket` ended: its address goes (a newer sign-in's stays).
    void finish(int ticket);
    // Keeps the address no browser could be opened for; false when no sign-in waits for one.
    bool takeOver(const QUrl& address);
    void clear();

    const QUrl& address() const { return m_address; }
    bool hasAddress() const { return !m_address.isEmpty(); }

Q_SIGNALS:
    void changed();

private:
    void setAddress(const QUrl& address);

    int m_ticket = 0;
    bool m_waiting = false;
    QUrl m_address;
};

} // namespace qm
