#pragma once

#include "domain/entities/user_settings_entity.h"
#include "presentation/providers/user_settings_local_copy.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

class Clock;
class CurrentUser;
class PreferenceStore;
class UserSettingsRepository;
class WatchBase;
template <typename T> class Watch;

// The settings that follow the user from device to device. The device keeps a copy in the preference store
// (see UserSettingsLocalCopy); for a signed-in user (not the guest) the value is also mirrored with the
// server: fetched when the value is built, pushed after every change, and taken from the server's realtime
// feed. Every change of the current user builds the value again.
//
// A change that the server has not confirmed is kept for its user: the next build for that user pushes it
// before anything is fetched, and while it is unsent the realtime feed is ignored, so a server record cannot
// undo it. The server's echo of a value pushed earlier never replaces a newer local one.
class UserSettingsNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The user settings belong to the application state")
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(QString viewMode READ viewMode NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(QString listTextMode READ listTextMode NOTIFY changed)
    Q_PROPERTY(bool autoSyncEnabled READ autoSyncEnabled NOTIFY changed)
    Q_PROPERTY(bool autoProcessEnabled READ autoProcessEnabled NOTIFY changed)
    Q_PROPERTY(bool defaultFilesPrivate READ defaultFilesPrivate NOTIFY changed)
    Q_PROPERTY(bool defaultLinksPrivate READ defaultLinksPrivate NOTIFY changed)
    Q_PROPERTY(bool processPrivateEnabled READ processPrivateEnabled NOTIFY changed)
public:
    enum class Status { loading, data, error };

    UserSettingsNotifier(UserSettingsRepository& repository, PreferenceStore& preferences, CurrentUser& user,
                         Clock& clock, QObject* parent = nullptr);
    ~UserSettingsNotifier() override;

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Status::loading; }
    // The value while it is current data; none while loading (also after a change of user) or failed.
    const std::optional<UserSettingsEntity>& value() const { return m_value; }
    const std::exception_ptr& error() const { return m_error; }

    // Builds the value for the current user; completes when it is set (or failed). A build overtaken by a
    // newer one writes nothing.
    QCoro::Task<void> build();
    // The current user's value once it is built (waits for a running build); rethrows a failed build.
    QCoro::Task<UserSettingsEntity> ready();
    // Sends the current user's unsent change, if any; true when nothing of the user's is left unsent. For
    // the sequences around sign-in; the build already does this for each user.
    QCoro::Task<bool> flushPending();

    // Each changes one field: the device copy is written and the value set before the task completes; the
    // push to the server runs on its own. A failing preference write fails the update and keeps the value.
    QCoro::Task<void> updateThemeMode(QString mode);
    QCoro::Task<void> updateViewMode(QString mode);
    QCoro::Task<void> updateLanguage(QString language);
    // "translated" exactly, anything else is "original".
    QCoro::Task<void> updateListTextMode(QString mode);
    QCoro::Task<void> updateDefaultFilesPrivate(bool isPrivate);
    QCoro::Task<void> updateDefaultLinksPrivate(bool isPrivate);
    QCoro::Task<void> updateProcessPrivateEnabled(bool enabled);
    QCoro::Task<void> updateAutoProcess(bool enabled);
    // The automatic-sync switch of the settings screen: what starts a sync by itself on this device.
    QCoro::Task<void> updateAutoSync(bool enabled);

    // Whether a new capture of this source type starts private: from the loaded settings; while they load or
    // after a failed load from the current user's own device copy (the defaults when there is none).
    bool initialIsPrivateFor(const QString& sourceType) const;
    // Completes once initialIsPrivateFor answers from the user's own choice: at once when the settings are
    // loaded or the device holds the user's copy; otherwise when the load ends, or after `bound`.
    QCoro::Task<void> waitForPrivacyDefaults(std::chrono::milliseconds bound);

    QString themeMode() const;
    QString viewMode() const;
    QString language() const;
    QString listTextMode() const;
    bool autoSyncEnabled() const;
    bool autoProcessEnabled() const;
    bool defaultFilesPrivate() const;
    bool defaultLinksPrivate() const;
    bool processPrivateEnabled() const;

Q_SIGNALS:
    void changed();
    // A push to the server has ended (sent or failed).
    void pushEnded();

private:
    using Change = std::function<void(UserSettingsEntity::Fields&)>;

    QCoro::Task<void> update(Change change);
    // Sends `settings` for its owner, after any push still on its way; clears the owner's unsent mark when no
    // later push for the same user has started meanwhile. A push that a later one for the same user overtook
    // while it waited is not sent (the later one carries every setting) and gives false, as do application
    // failures, which are logged.
    QCoro::Task<bool> push(UserSettingsEntity settings);
    void subscribe(quint64 epoch, const QString& userId);
    void unsubscribe();
    void onRecord(const UserSettingsEntity& record);
    const UserSettingsEntity& fieldsOrDefaults() const;
    void setData(UserSettingsEntity value);
    void setLoading();
    void setError(std::exception_ptr error);

    UserSettingsRepository& m_repository;
    UserSettingsLocalCopy m_local;
    CurrentUser& m_user;
    Clock& m_clock;
    Status m_status = Status::loading;
    std::optional<UserSettingsEntity> m_value;
    std::exception_ptr m_error;
    // Bumped by every build: an overtaken build (and its feed) writes nothing.
    quint64 m_epoch = 0;
    QString m_builtFor;
    std::shared_ptr<Watch<UserSettingsEntity>> m_feed;
    QMetaObject::Connection m_feedConnection;
    quint64 m_pushCounter = 0;
    bool m_pushing = false; // a push is on its way to the server
    // The number of the latest push started for each user.
    QHash<QString, quint64> m_latestPush;
    // Values pushed for the built user whose echo has not come back yet, oldest first.
    QList<UserSettingsEntity> m_awaitingEcho;
};

} // namespace qm
