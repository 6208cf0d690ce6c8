#pragma once

#include "core/routing/pending_invite_source.h"

#include <QObject>

#include <exception>

namespace qm {

class SecureStorageService;

// The invite parked while nobody was signed in, kept in the secure store ("pending_invite_token", and
// "pending_invite_auto" = "1" while it asks to join at once) so that it survives sign-in and restarts until
// it is consumed after a successful acceptance or cleared when the user declines. Sign-out leaves it.
//
// The first read loads the stored invite; park, consume and clear change the store first and the value
// afterwards (autoJoin excepted, which park sets before it writes the flag). Secure-store failures reach
// the caller.
class PendingInvite final : public QObject, public PendingInviteSource {
    Q_OBJECT
public:
    enum class Status { loading, data, error };

    explicit PendingInvite(SecureStorageService& storage, QObject* parent = nullptr);
    ~PendingInvite() override;

    Status status() const { return m_status; }
    const std::optional<QString>& token() const { return m_token; }
    const std::exception_ptr& error() const { return m_error; }
    bool autoJoin() const { return m_autoJoin; }

    // Reads the stored invite (again after a failed read); the parked token.
    QCoro::Task<std::optional<QString>> load();
    // The loaded token; loads first until a load has succeeded.
    QCoro::Task<std::optional<QString>> parkedToken() override;
    bool parkedAutoJoin() const override { return m_autoJoin; }
    // Trims the token; an empty token changes nothing, not even the flag.
    QCoro::Task<void> park(QString token, bool autoJoin) override;
    // The parked token (from memory, else from the store), removed with its flag; none when nothing was
    // parked.
    QCoro::Task<std::optional<QString>> consume();
    QCoro::Task<void> clear();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> removeBoth();
    void setData(std::optional<QString> token);

    SecureStorageService& m_storage;
    Status m_status = Status::loading;
    std::optional<QString> m_token;
    std::exception_ptr m_error;
    bool m_autoJoin = false;
    // Bumped by every change: a load that started earlier does not overwrite it.
    quint64 m_version = 0;
};

} // namespace qm
