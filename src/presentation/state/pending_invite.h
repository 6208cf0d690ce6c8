#pragma once

#include "core/routing/pending_invite_source.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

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
    QML_ELEMENT
    QML_UNCREATABLE("The parked invite belongs to the application state")
    // The parked token; empty while none is parked or it is not loaded yet.
    Q_PROPERTY(QString parkedInviteToken READ parkedInviteToken NOTIFY changed)
    Q_PROPERTY(bool autoJoin READ autoJoin NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    // The message of the failed load or of the last failed start… call; empty otherwise.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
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

    QString parkedInviteToken() const { return m_token.value_or(QString()); }
    bool isLoading() const { return m_status == Status::loading; }
    QString errorMessage() const;

    // The screens' forms of park, consume and clear: a failure is kept as errorMessage, nothing escapes.
    Q_INVOKABLE void startPark(const QString& token, bool autoJoin);
    Q_INVOKABLE void startConsume();
    Q_INVOKABLE void startClear();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> removeBoth();
    QCoro::Task<void> runAction(QCoro::Task<void> action);
    void setData(std::optional<QString> token);

    SecureStorageService& m_storage;
    Status m_status = Status::loading;
    std::optional<QString> m_token;
    std::exception_ptr m_error;
    std::exception_ptr m_actionError;
    bool m_autoJoin = false;
    // Bumped by every change: a load that started earlier does not overwrite it.
    quint64 m_version = 0;
};

} // namespace qm
