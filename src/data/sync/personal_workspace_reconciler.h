#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace qm {

class AppDatabase;
class MobileApiClient;
class SecureStorageService;
class SyncMetaDao;
class WorkspacesDao;
struct WorkspaceEntry;

// Finds the id of the user's personal workspace and makes the local rows agree with it. Older data (and a
// personal workspace made on the device before the server was asked) uses the user id as the workspace id;
// the server gives the personal workspace an id of its own. The answer is cached per user in secure storage
// ("personal_workspace_id_" + user id), which nothing else reads.
//
// Every move of rows runs in one transaction, so no reader sees a half-moved workspace. Storage and
// database failures reach the caller; the server probe's API failures mean "no answer" (the user id or the
// local id is then used for this run).
class PersonalWorkspaceReconciler {
public:
    PersonalWorkspaceReconciler(AppDatabase& database, WorkspacesDao& workspaces, SyncMetaDao& syncMeta,
                                std::shared_ptr<MobileApiClient> api,
                                std::shared_ptr<SecureStorageService> storage);
    ~PersonalWorkspaceReconciler();

    // The personal workspace id to use for this user: the user id when the server has not told it (a new
    // account with no row yet). The client is told that the user id stands in for it (requests leave it out).
    QCoro::Task<QString> reconcileIfNeeded(QString userId, QString deviceId);

private:
    QCoro::Task<void> repairLegacyWorkspaceRows(QString personalWorkspaceId, QString userId);
    QCoro::Task<void> ensurePersonalWorkspaceRow(QString workspaceId, QString userId);
    QCoro::Task<void> remapLocalPersonalWorkspace(QString deviceId, std::optional<WorkspaceEntry> localRow,
                                                  QString newId, QString oldId, QString userId);

    AppDatabase& m_db;
    WorkspacesDao& m_workspaces;
    SyncMetaDao& m_syncMeta;
    std::shared_ptr<MobileApiClient> m_api;
    std::shared_ptr<SecureStorageService> m_storage;
};

} // namespace qm
