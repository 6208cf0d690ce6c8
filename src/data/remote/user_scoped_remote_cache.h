#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/clock.h"
#include "core/utils/shared_future_wait.h"
#include "data/remote/signed_in_user.h"

#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

// The message of a request whose answer arrived after the signed-in user changed: it is discarded.
inline QString userChangedDuringRequestMessage() {
    return QStringLiteral("The signed-in user changed while the request was running");
}

// One remote answer cached for a short time, per signed-in user, with one shared request in flight.
// A value or a request of one user is never handed to another: both are forgotten when the signed-in user
// changes, and an answer that arrives for an earlier user is neither stored nor returned (its callers get
// NetworkException). Values are Qt value types, so every caller gets its own copy.
template <typename T> class UserScopedRemoteCache {
public:
    using Fetch = std::function<QCoro::Task<T>()>;

    UserScopedRemoteCache(Clock& clock, SignedInUser& user, std::chrono::milliseconds freshFor)
        : m_state(std::make_shared<State>(clock, user, freshFor)) {
        const std::weak_ptr<State> weak = m_state;
        m_connection = QObject::connect(&user, &SignedInUser::userChanged, [weak](const QString&) {
            if (const auto state = weak.lock())
                state->dropAll();
        });
    }
    ~UserScopedRemoteCache() { QObject::disconnect(m_connection); }
    UserScopedRemoteCache(const UserScopedRemoteCache&) = delete;
    UserScopedRemoteCache& operator=(const UserScopedRemoteCache&) = delete;

    // The signed-in user's value while fresh; else the request in flight for the same user; else a new
    // request, shared with the callers that come meanwhile.
    QCoro::Task<T> get(Fetch fetch) {
        const auto state = m_state;
        const QString user = state->user.userId();
        if (state->value && state->value->user == user &&
            state->clock.now() < state->value->time.addMSecs(state->freshFor.count())) {
            T copy = state->value->value;
            co_return copy;
        }
        if (state->inFlight && state->inFlight->user == user) {
            const QFuture<T> pending = state->inFlight->future;
            co_return co_await awaitSharedFuture(pending);
        }
        co_return co_await run(state, user, std::move(fetch), true);
    }

    // A request of its own, never shared with others; its answer refreshes the cache.
    QCoro::Task<T> fetchFresh(Fetch fetch) {
        const auto state = m_state;
        const QString user = state->user.userId();
        co_return co_await run(state, user, std::move(fetch), false);
    }

    // Stores an answer that a write returned (when its user is still signed in).
    void store(const QString& user, T value) {
        if (user == m_state->user.userId())
            m_state->value = Entry{user, std::move(value), m_state->clock.now()};
    }
    // Forgets the value; a request in flight is not touched.
    void invalidate() { m_state->value.reset(); }
    bool hasValue() const { return m_state->value.has_value(); }

private:
    struct Entry {
        QString user;
        T value;
        QDateTime time;
    };
    struct Pending {
        QString user;
        QFuture<T> future;
        quint64 id = 0;
    };
    struct State {
        State(Clock& c, SignedInUser& u, std::chrono::milliseconds f)
            : clock(c), user(u), userAlive(&u), freshFor(f) {}
        void dropAll() {
            value.reset();
            inFlight.reset();
        }
        Clock& clock;
        SignedInUser& user;
        // A request may end after its owner (and the signed-in user) is gone: its answer is then dropped.
        QPointer<SignedInUser> userAlive;
        std::chrono::milliseconds freshFor;
        std::optional<Entry> value;
        std::optional<Pending> inFlight;
        quint64 nextId = 0;
    };

    static QCoro::Task<T> run(std::shared_ptr<State> state, QString user, Fetch fetch, bool shared) {
        QPromise<T> promise;
        promise.start();
        const quint64 id = ++state->nextId;
        if (shared)
            state->inFlight = Pending{user, promise.future(), id};

        std::optional<T> answer;
        std::exception_ptr error;
        try {
            answer.emplace(co_await fetch());
        } catch (...) {
            error = std::current_exception();
        }
        if (state->inFlight && state->inFlight->id == id)
            state->inFlight.reset();
        if (!error && (!state->userAlive || state->user.userId() != user))
            error = std::make_exception_ptr(NetworkException(userChangedDuringRequestMessage()));
        if (!error)
            state->value = Entry{user, *answer, state->clock.now()};

        if (error) {
            promise.setException(error);
            promise.finish();
            std::rethrow_exception(error);
        }
        promise.addResult(*answer);
        promise.finish();
        T result = std::move(*answer);
        co_return result;
    }

    std::shared_ptr<State> m_state;
    QMetaObject::Connection m_connection;
};

} // namespace qm
