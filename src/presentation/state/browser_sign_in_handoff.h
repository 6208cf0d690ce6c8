#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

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
    // The sign-in of `ticket` stopped waiting while its browser flow stays open: its address stays, with the
    // sentence `word` says why, until the person acts (clear), a sign-in begins, or someone signs in.
    void lapse(int ticket, std::function<QString()> word);
    // Keeps the address no browser could be opened for; false when no sign-in waits for one.
    bool takeOver(const QUrl& address);
    void clear();
    // Someone signed in: a lapsed sign-in's address and sentence go.
    void signedIn();

    const QUrl& address() const { return m_address; }
    bool hasAddress() const { return !m_address.isEmpty(); }
    bool lapsed() const { return bool(m_lapse); }
    // The sentence of a lapsed sign-in in the interface language of the moment; empty otherwise.
    QString lapseText() const { return m_lapse ? m_lapse() : QString(); }

Q_SIGNALS:
    void changed();

private:
    void setAddress(const QUrl& address);

    int m_ticket = 0;
    bool m_waiting = false;
    QUrl m_address;
    std::function<QString()> m_lapse;
};

} // namespace qm
