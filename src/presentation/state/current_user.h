#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qm {

// Whom the library state works for: the signed-in user's id, or nobody. The authentication state sets
// it; the list, workspace, tag and category state follow its changes.
class CurrentUser : public QObject {
    Q_OBJECT
public:
    explicit CurrentUser(QObject* parent = nullptr);

    const std::optional<QString>& id() const { return m_id; }
    // The user's id, or the guest user id with nobody signed in.
    QString idOrGuest() const;
    // Nobody signed in, or the guest user.
    bool isGuest() const;

    void setId(std::optional<QString> id);

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_id;
};

} // namespace qm
