#pragma once

#include "core/network/access_token_source.h"

#include <QCoroTask>
#include <QString>

namespace qmtest {

// A signed-in session whose access token never expires and never needs a refresh.
class FixedSession final : public qm::AccessTokenSource {
public:
    explicit FixedSession(QString token) : m_token(std::move(token)) {}
    std::optional<qm::AccessTokenSnapshot> currentSession() const override {
        return qm::AccessTokenSnapshot{m_token, false, true, {}};
    }
    QCoro::Task<void> refreshSession() override { co_return; }

private:
    QString m_token;
};

} // namespace qmtest
