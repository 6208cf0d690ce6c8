#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qm {

// Whom the library state works for: the signed-in user's id, or nobody. The authentication state sets
// it; the list, workspace, tag and category state follow its changes.
class CurrentUser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The current user belongs to the application state")
    // Empty with nobody signed in.
    Q_PROPERTY(QString userId READ userIdText NOTIFY changed)
    Q_PROPERTY(bool guest READ isGuest NOTIFY changed)
    // Signed in with an account (neither nobody nor the guest).
    Q_PROPERTY(bool authenticated READ isAuthenticated NOTIFY changed)
public:
    explicit CurrentUser(QObject* parent = nullptr);

    const std::optional<QString>& id() const { return m_id; }
    // The user's id, or the guest user id with nobody signed in.
    QString idOrGuest() const;
    // Nobody signed in, or the guest user.
    bool isGuest() const;
    bool isAuthenticated() const { return !isGuest(); }
    QString userIdText() const { return m_id.value_or(QString()); }

    void setId(std::optional<QString> id);

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_id;
};

} // namespace qm
