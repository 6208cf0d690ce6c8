#pragma once

#include "domain/entities/app_user_identity.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <exception>

namespace qm {

class CurrentUser;
class IdentityService;

// The signed-in account's linked sign-in methods for the profile screen. Loads at creation and again on
// every change of the current user and on reload(); an answer for an earlier load is dropped. Nobody
// signed in (or the guest) has none, without asking the server.
class UserIdentities : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sign-in methods belong to the application state")
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    // The failure's message while the status is error; empty otherwise.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // The linked methods' provider names ("google", "apple", …), in the server's order.
    Q_PROPERTY(QStringList providers READ providers NOTIFY changed)
public:
    enum class Status { loading, data, error };

    UserIdentities(IdentityService& identities, CurrentUser& user, QObject* parent = nullptr);
    ~UserIdentities() override;

    Status status() const { return m_status; }
    const QList<AppUserIdentity>& value() const { return m_value; }
    // NetworkException "Could not load sign-in methods. Please try again." while the status is error.
    const std::exception_ptr& error() const { return m_error; }

    // Loads the list again; completes when this load has been applied or overtaken. Never throws.
    QCoro::Task<void> reload();

    bool isLoading() const { return m_status == Status::loading; }
    QString errorMessage() const;
    QStringList providers() const;

    // The screens' reload (its retry button).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();

private:
    IdentityService& m_identities;
    CurrentUser& m_user;
    Status m_status = Status::loading;
    QList<AppUserIdentity> m_value;
    std::exception_ptr m_error;
    quint64 m_epoch = 0;
};

} // namespace qm
