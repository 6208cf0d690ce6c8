#pragma once

#include "core/routing/auth_state_source.h"
#include "domain/entities/user_entity.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <memory>
#include <optional>

namespace qm {

class AuthRepository;
class CurrentUser;
class WatchBase;

// One authentication state: loading before the first event, then the signed-in user (or none), or a
// failure of the stream. A loading or failed state may still carry the value of an earlier data state.
struct AuthSessionState {
    enum class Kind { loading, data, error };

    Kind kind = Kind::loading;
    // Set for data, and for loading or error that carry an earlier value.
    bool hasValue = false;
    std::optional<UserEntity> value;
    std::exception_ptr error;
};

// The user an authentication state carries: the value of a data state, or the earlier value a loading or
// failed state still carries; otherwise none.
std::optional<UserEntity> deriveCurrentUserForSession(const AuthSessionState& state);

// A present user other than the guest.
bool isRealUser(const std::optional<UserEntity>& user);

// The hosted backend's authentication as the application reads it: who is signed in, whether that is a real
// account or the guest, and every change of it. It follows the authentication repository's stream from
// start() on; sign-in and sign-out change it only through that stream. Keeps the CurrentUser it is given in
// step with the signed-in user.
class AuthStateNotifier final : public AuthStateSource {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The account's authentication belongs to the application state")
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY changed)
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
public:
    explicit AuthStateNotifier(AuthRepository& repository, CurrentUser* currentUser = nullptr,
                               QObject* parent = nullptr);
    ~AuthStateNotifier() override;

    // Subscribes to the repository's stream (once); the stream replays its last event at once.
    void start();

    const AuthSessionState& state() const { return m_state; }
    std::optional<UserEntity> currentUser() const { return deriveCurrentUserForSession(m_state); }

    bool isLoading() const override { return m_state.kind == AuthSessionState::Kind::loading; }
    // A real account is signed in.
    bool isAuthenticated() const override { return isRealUser(currentUser()); }
    // Nobody, or the guest user, is signed in: the exact complement of isAuthenticated().
    bool isGuest() const { return !isAuthenticated(); }

    QString userId() const;
    QString email() const;
    QString displayName() const;
    QString avatarUrl() const;

Q_SIGNALS:
    // Every new authentication state (also a token refresh of the same user), with the user before and
    // after it as deriveCurrentUserForSession gives them.
    void transitioned(const std::optional<qm::UserEntity>& previous,
                      const std::optional<qm::UserEntity>& next);

private:
    void apply(AuthSessionState next);

    AuthRepository& m_repository;
    CurrentUser* m_currentUser;
    std::shared_ptr<WatchBase> m_watch;
    AuthSessionState m_state;
};

} // namespace qm
