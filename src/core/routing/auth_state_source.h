#pragma once

#include <QObject>

namespace qm {

// What navigation needs of the authentication state: whether the first state has arrived and whether a real
// user (not the guest) is signed in. Every change emits changed(), which re-runs the redirect.
class AuthStateSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isLoading() const = 0;
    virtual bool isAuthenticated() const = 0;

Q_SIGNALS:
    void changed();
};

// A state set from outside: the guest (signed out, loaded) until the hosted-backend session drives it.
class SettableAuthState final : public AuthStateSource {
    Q_OBJECT
public:
    explicit SettableAuthState(bool loading = false, bool authenticated = false, QObject* parent = nullptr)
        : AuthStateSource(parent), m_loading(loading), m_authenticated(authenticated) {}

    bool isLoading() const override { return m_loading; }
    bool isAuthenticated() const override { return m_authenticated; }
    void set(bool loading, bool authenticated) {
        m_loading = loading;
        m_authenticated = authenticated;
        Q_EMIT changed();
    }

private:
    bool m_loading;
    bool m_authenticated;
};

} // namespace qm
