#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace qm {

// The invite parked while the user signs in: its token and whether the link asked to join at once.
class PendingInviteSource {
public:
    virtual ~PendingInviteSource() = default;
    virtual QCoro::Task<std::optional<QString>> parkedToken() = 0;
    virtual bool parkedAutoJoin() const = 0;
    // Trims the token; an empty token changes nothing.
    virtual QCoro::Task<void> park(QString token, bool autoJoin) = 0;
};

// Keeps the parked invite for this process only.
class InMemoryPendingInvite final : public PendingInviteSource {
public:
    // A copy on purpose: QCoro 0.8 moves from a non-const lvalue given to co_return.
    QCoro::Task<std::optional<QString>> parkedToken() override { co_return std::optional<QString>(m_token); }
    bool parkedAutoJoin() const override { return m_autoJoin; }
    QCoro::Task<void> park(QString token, bool autoJoin) override {
        const QString trimmed = token.trimmed();
        if (!trimmed.isEmpty()) {
            m_token = trimmed;
            m_autoJoin = autoJoin;
        }
        co_return;
    }

private:
    std::optional<QString> m_token;
    bool m_autoJoin = false;
};

} // namespace qm
