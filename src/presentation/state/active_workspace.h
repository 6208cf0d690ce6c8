#pragma once

#include "domain/entities/workspace_entity.h"
#include "domain/repositories/watch.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

class CurrentUser;
class PreferenceStore;
class WorkspaceRepository;

// The workspace the user works in. Remembered per user on the device ("active_workspace_id_" + user id;
// no entry means the user's own id), followed in the local database while it is active, and replaced by
// the personal workspace when it disappears. A guest always works in the stand-in personal workspace.
//
// The stored choice tells current emissions of the followed row from stale ones: an emission of a
// workspace that is no longer the stored choice is ignored (except the personal row while no other choice
// is stored). Every change of the current user builds the value again.
class ActiveWorkspace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The active workspace belongs to the application state")
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool failed READ isFailed NOTIFY changed)
    // The last known workspace (kept while a switch loads); empty before the first one.
    Q_PROPERTY(QString workspaceId READ workspaceId NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool team READ isTeam NOTIFY changed)
public:
    enum class Status { loading, data, error };

    ActiveWorkspace(WorkspaceRepository& workspaces, PreferenceStore& preferences, CurrentUser& user,
                    std::function<void()> triggerBackgroundSync, QObject* parent = nullptr);
    ~ActiveWorkspace() override;

    Status status() const { return m_status; }
    // The last value (also while loading again after a switch, kept for readers that need one).
    const std::optional<WorkspaceEntity>& value() const { return m_value; }
    // The value only while it is current data.
    std::optional<WorkspaceEntity> data() const;
    const std::exception_ptr& error() const { return m_error; }
    bool isLoading() const { return m_status == Status::loading; }
    bool isFailed() const { return m_status == Status::error; }
    QString workspaceId() const { return m_value ? m_value->id() : QString(); }
    QString name() const { return m_value ? m_value->name().value_or(QString()) : QString(); }
    bool isTeam() const { return m_value && m_value->isTeam(); }
    // The id of the followed workspace, if any.
    const std::optional<QString>& followedId() const { return m_followedId; }

    // Computes the value for the current user; completes when it is set (or failed).
    QCoro::Task<void> build();
    // Makes the workspace active. Nothing (and no change) for a guest. ValidationException "Workspace not
    // found" when the id names no live workspace and is not the user's own id; the state then holds the
    // error.
    QCoro::Task<std::optional<WorkspaceEntity>> switchWorkspace(QString workspaceId);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::optional<WorkspaceEntity>> resolve(QString candidate, QString userId,
                                                        bool missingIsError);
    void follow(const QString& workspaceId, const QString& userId);
    void unfollow();
    QCoro::Task<void> onEmission(quint64 followToken, QString workspaceId, QString userId,
                                 std::optional<WorkspaceEntity> row);
    QString storedChoice(const QString& userId) const;
    void storeChoice(const QString& userId, const QString& workspaceId);
    void setData(WorkspaceEntity value);
    void setLoading();
    void setError(std::exception_ptr error);

    WorkspaceRepository& m_workspaces;
    PreferenceStore& m_preferences;
    CurrentUser& m_user;
    std::function<void()> m_triggerBackgroundSync;
    Status m_status = Status::loading;
    std::optional<WorkspaceEntity> m_value;
    std::exception_ptr m_error;
    std::shared_ptr<Watch<std::optional<WorkspaceEntity>>> m_followed;
    std::optional<QString> m_followedId;
    QMetaObject::Connection m_followConnection;
    quint64 m_followToken = 0;
    // Bumped by every build and switch: a slower one that started earlier writes nothing.
    quint64 m_epoch = 0;
};

} // namespace qm
