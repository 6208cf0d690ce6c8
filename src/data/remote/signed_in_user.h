#pragma once

#include <QObject>
#include <QString>

namespace qm {

class HostedAuthClient;

// The id of the signed-in user as the remote caches see it (empty when nobody is signed in). Every cache of
// remote answers is keyed by it and dropped when it changes.
class SignedInUser : public QObject {
    Q_OBJECT
public:
    explicit SignedInUser(QObject* parent = nullptr);

    const QString& userId() const { return m_userId; }
    // Emits userChanged() when the id differs from the current one.
    void setUserId(const QString& userId);
    // Follows the hosted backend's session from now on (its current state at once).
    void follow(HostedAuthClient& auth);

Q_SIGNALS:
    void userChanged(const QString& userId);

private:
    QString m_userId;
};

} // namespace qm
