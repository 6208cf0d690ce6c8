#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>

namespace qm {

class AccessTokenSource;

// Finds the bearer token for a request and refreshes an expired session. Requests that find the session
// expired at the same time share one refresh; so do requests whose token the server rejected. Share one
// resolver between the clients of a source to share refreshes between them too.
class AccessTokenResolver {
public:
    explicit AccessTokenResolver(std::shared_ptr<AccessTokenSource> source);
    ~AccessTokenResolver();

    struct Token {
        QString value;          // empty: none
        bool refreshed = false; // the token comes from a refresh made for this request
    };

    // No session: none. A session that is not expired with a token: its token. Otherwise, with a refresh
    // token: the token after a (shared) refresh; a failed refresh gives none. Never throws.
    QCoro::Task<Token> accessToken();

    // After the server rejected `rejectedToken`: a different current token when the session already moved
    // on, else the token after a (shared) refresh; empty when none could be had. Never throws.
    QCoro::Task<QString> tokenAfterRejection(QString rejectedToken);

    // Number of refreshes started, for diagnostics and tests.
    int refreshCount() const;

private:
    QCoro::Task<QString> sharedRefresh();

    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace qm
