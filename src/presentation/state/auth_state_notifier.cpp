/*
 * Turns the repository's stream of users into one session state and announces what changed in it.
 * start() subscribes and passes each event to apply(), which replaces m_state, brings CurrentUser
 * into step and then signals. The getters derive their answer from m_state on every call, so no
 * second copy of the user can drift from it.
 */
#include "presentation/state/auth_state_notifier.h"

#include "domain/repositories/auth_repository.h"
#include "presentation/state/current_user.h"

namespace qm {

namespace {

// What the screens show of a user; a token refresh that changes none of it changes nothing for them.
bool sameShownUser(const std::optional<UserEntity>& a, const std::optional<UserEntity>& b) {
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return a->id() == b->id() && a->email() == b->email() && a->displayName() == b->displayName() &&
           a->avatarUrl() == b->avatarUrl();
}

} // namespace

std::optional<UserEntity> deriveCurrentUserForSession(const AuthSessionState& state) {
    // A state can hold a value that is itself empty: hasValue with no user means known to be
    // signed out, while hasValue false means nothing was heard yet. Both read as no user here.
    if (!state.hasValue)
        return std::nullopt;
    return state.value;
}

bool isRealUser(const std::optional<UserEntity>& user) {
    return user.has_value() && user->id() != kGuestUserId;
}

AuthStateNotifier::AuthStateNotifier(AuthRepository& repository, CurrentUser* currentUser, QObject* parent)
    : AuthStateSource(parent), m_repository(repository), m_currentUser(currentUser) {}

AuthStateNotifier::~AuthStateNotifier() = default;

void AuthStateNotifier::start() {
    if (m_watch)
        return;
    const std::shared_ptr<Watch<std::optional<UserEntity>>> watch = m_repository.watchAuthState();
    m_watch = watch;
    Watch<std::optional<UserEntity>>* raw = watch.get();
    const auto follow = [this, raw] {
        // Starting from the current state lets a failure keep the earlier user: after a signed-in
        // event, an error changes only kind and error, so isAuthenticated() stays true.
        AuthSessionState next = m_state;
        if (raw->error()) {
            next.kind = AuthSessionState::Kind::error;
            next.error = raw->error();
        } else if (raw->hasValue()) {
            next.kind = AuthSessionState::Kind::data;
            next.hasValue = true;
            next.value = raw->current();
            next.error = nullptr;
        } else {
            return; // completed without a value: nothing new to say
        }
        apply(std::move(next));
    };
    connect(raw, &WatchBase::changed, this, follow);
    if (raw->hasValue() || raw->error())
        follow();
}

void AuthStateNotifier::apply(AuthSessionState next) {
    // Both old readings must be taken before m_state is replaced below.
    const std::optional<UserEntity> previous = currentUser();
    const bool wasLoading = isLoading();
    m_state = std::move(next);
    const std::optional<UserEntity> now = currentUser();
    if (m_currentUser)
        m_currentUser->setId(now ? std::optional<QString>(now->id()) : std::nullopt);
    // A first event without a user still emits, because loading ended although the user stayed
    // empty. CurrentUser is already updated when either signal reaches a directly connected slot.
    if (wasLoading != isLoading() || !sameShownUser(previous, now))
        Q_EMIT changed();
    Q_EMIT transitioned(previous, now);
}

QString AuthStateNotifier::userId() const {
    const std::optional<UserEntity> user = currentUser();
    return user ? user->id() : QString();
}

QString AuthStateNotifier::email() const {
    const std::optional<UserEntity> user = currentUser();
    return user ? user->email().value_or(QString()) : QString();
}

QString AuthStateNotifier::displayName() const {
    const std::optional<UserEntity> user = currentUser();
    return user ? user->displayName().value_or(QString()) : QString();
}

QString AuthStateNotifier::avatarUrl() const {
    const std::optional<UserEntity> user = currentUser();
    return user ? user->avatarUrl().value_or(QString()) : QString();
}

} // namespace qm
