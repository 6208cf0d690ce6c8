#pragma once

#include "data/database/connection/database.h"
#include "data/database/tables/table_access.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace qm {

class ApiCallLogDao;
class CategoriesDao;
class Clock;
class DevicesDao;
class LinksDao;
class SyncMetaDao;
class TagsDao;
class TeamMembersDao;
class WorkspacesDao;
struct TableDef;

// The application's local database, "quillmere.db" in the documents directory, at schema version 25.
//
// Opening (at the first statement) creates a new file (eleven tables, 31 indexes, the search index of the
// links and the per-tag link counts with their triggers, the guest's personal workspace) or upgrades an
// older one step by step; each creation or upgrade runs in one transaction, so a failure leaves the file
// exactly as it was and every statement of the run fails with the error.
// A file with a newer schema version or a file that is not a database is refused and left untouched.
//
// Data-access objects work through this object: they take it (or a Transaction inside it) as their
// QueryExecutor, use tables() for typed rows and partial rows, and TableAccess::watch for watched lists.
// A delete in `workspaces` also notifies watchers of `team_members`.
class AppDatabase : public Database {
    Q_OBJECT
public:
    static constexpr int kSchemaVersion = 27;
    static constexpr const char* kGuestUserId = "00000000-0000-4000-a000-000000000001";
    static constexpr const char* kFileName = "quillmere.db";
    static constexpr const char* kLogTag = "AppDatabase";

    // The database on the application's file (AppPaths::documentsDir() + "/quillmere.db"); nothing
    // touches the file until the first statement.
    static std::unique_ptr<AppDatabase> production(const Clock& clock);
    // The database on any file path (tests, tools).
    AppDatabase(PathProvider path, const Clock& clock, QObject* parent = nullptr);
    ~AppDatabase() override;

    // Typed reads and writes of the tables, with this database's clock for the "now" defaults.
    TableAccess& tables() { return m_tables; }
    const Clock& clock() const { return m_clock; }

    // The data-access objects, each made at its first use and then the same for the life of the database.
    TagsDao& tagsDao();
    CategoriesDao& categoriesDao();
    WorkspacesDao& workspacesDao();
    TeamMembersDao& teamMembersDao();
    SyncMetaDao& syncMetaDao();
    DevicesDao& devicesDao();
    ApiCallLogDao& apiCallLogDao();
    LinksDao& linksDao();

    // The eleven tables in creation order.
    static const std::vector<const TableDef*>& allSchemaEntities();
    // The 31 index statements, in the order they are sent.
    static const QStringList& indexStatements();

protected:
    QCoro::Task<void> migrate(QueryExecutor& executor, int storedVersion) override;

private:
    QCoro::Task<void> create(QueryExecutor& executor);
    QCoro::Task<void> upgrade(QueryExecutor& executor, int from);

    const Clock& m_clock;
    TableAccess m_tables;
    std::unique_ptr<TagsDao> m_tagsDao;
    std::unique_ptr<CategoriesDao> m_categoriesDao;
    std::unique_ptr<WorkspacesDao> m_workspacesDao;
    std::unique_ptr<TeamMembersDao> m_teamMembersDao;
    std::unique_ptr<SyncMetaDao> m_syncMetaDao;
    std::unique_ptr<DevicesDao> m_devicesDao;
    std::unique_ptr<ApiCallLogDao> m_apiCallLogDao;
    std::unique_ptr<LinksDao> m_linksDao;
};

} // namespace qm
