/*
 * Brings the application's SQLite file to the current schema and hands out the data access objects
 * that work on it. migrate() compares the stored version with kSchemaVersion and, in one
 * transaction, either creates the whole schema or walks through the upgrade steps in ascending
 * order. Both ways send their statements through a Migrator bound to that transaction. Later steps
 * rely on tables and columns that earlier ones added, so their order has to stay. The objects
 * returned by the getters are made on first use and owned by the database.
 */
#include "data/database/app_database.h"

#include "core/utils/app_logger.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/api_call_log_dao.h"
#include "data/database/daos/categories_dao.h"
#include "data/database/daos/devices_dao.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/database/daos/team_members_dao.h"
#include "data/database/daos/workspaces_dao.h"
#include "data/database/tables/api_call_log_table.h"
#include "data/database/tables/categories_table.h"
#include "data/database/tables/devices_table.h"
#include "data/database/tables/extracted_urls_table.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/held_tags.h"
#include "data/database/tables/link_locale_texts_table.h"
#include "data/database/tables/link_search_index.h"
#include "data/database/tables/local_change_tracking.h"
#include "data/database/tables/link_tags_table.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/sync_meta_table.h"
#include "data/database/tables/tag_link_counts.h"
#include "data/database/tables/tags_table.h"
#include "data/database/tables/team_members_table.h"
#include "data/database/tables/workspaces_table.h"

namespace qm {

namespace {

const QString kTag = QString::fromLatin1(AppDatabase::kLogTag);

void log(const QString& message) { AppLogger::log(message, kTag); }

// The tables whose rows belong to a user and a workspace, and got those columns by upgrade steps.
std::vector<const TableDef*> ownedTables() {
    return {&LinksTable::definition(), &CategoriesTable::definition(), &TagsTable::definition()};
}

// The column text goes between the parentheses as it is, so "workspace_id, updated_at" gives an
// index over two columns. IF NOT EXISTS lets an upgrade step create an index early and
// createIndexes() send the same statement again at the end.
QString idx(const char* name, const char* table, const char* column) {
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(QLatin1String(name), QLatin1String(table), QLatin1String(column));
}

// The steps of opening, all on the connection the migration was given.
class Migrator {
public:
    Migrator(QueryExecutor& executor, const Clock& clock) : m_db(executor), m_clock(clock) {}

    // Text and arguments are taken by value, so the coroutine's frame owns them while it is
    // suspended; a reference to a caller's temporary could dangle by then.
    QCoro::Task<void> send(QString sql, SqlArgs args = {}) { co_await m_db.execute(std::move(sql), std::move(args)); }

    // Runs the statements one after another in list order. Several callers depend on this, such as
    // the table swap of sync_meta, where each statement needs the one before it.
    QCoro::Task<void> sendAll(QStringList statements) {
        for (const QString& sql : statements)
            co_await m_db.execute(sql);
    }

    QCoro::Task<bool> hasTable(QString name) {
        const SqlResult result = co_await m_db.select(
            QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), sqlArgs(name));
        co_return !result.isEmpty();
    }

    QCoro::Task<bool> hasColumn(QString table, QString column) {
        const bool tableExists = co_await hasTable(table);
        if (!tableExists)
            co_return false;
        const SqlResult result = co_await m_db.select(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"),
                                                      sqlArgs(table, column));
        co_return !result.isEmpty();
    }

    // Uses the current definition, not the one of the version a step belongs to. A table made by
    // an early step thus already has the columns of later steps, and these are then skipped by
    // addColumnIfMissing().
    QCoro::Task<void> create(const TableDef& table) { co_await send(table.createStatement()); }

    // SQLite has no IF NOT EXISTS for ADD COLUMN and fails on a duplicate, so the check is made
    // here. The column must be part of the table's current definition, from which its type and
    // default are taken.
    QCoro::Task<void> addColumnIfMissing(const TableDef& table, QString column) {
        const bool exists = co_await hasColumn(table.name, column);
        if (exists) {
            log(QStringLiteral("Skipping existing column ") + table.name + QLatin1Char('.') + column);
            co_return;
        }
        co_await send(QStringLiteral("ALTER TABLE \"") + table.name + QStringLiteral("\" ADD COLUMN ") +
                      table.column(column).definition() + QLatin1Char(';'));
    }

    QCoro::Task<void> addColumns(const TableDef& table, QStringList columns) {
        for (const QString& column : columns)
            co_await addColumnIfMissing(table, column);
    }

    QCoro::Task<void> createIndexes() { co_await sendAll(AppDatabase::indexStatements()); }

    // The lower-cased, trigram-indexed copy of the searched link columns and the per-tag link counts,
    // both kept in step by triggers.
    QCoro::Task<void> createDerivedTables() {
        co_await sendAll(LinkSearchIndex::createStatements());
        co_await sendAll(TagLinkCounts::createStatements());
    }

    // A personal workspace has the same id as the user who owns it, which is why the guest id is
    // bound twice. The version 15 backfill follows the same rule. An existing row is left as it
    // is.
    QCoro::Task<void> ensureGuestPersonalWorkspace() {
        const SqlValue now = toSqlValue(m_clock.now());
        const QString guest = QString::fromLatin1(AppDatabase::kGuestUserId);
        co_await send(QStringLiteral("INSERT OR IGNORE INTO workspaces (id, kind, owner_id, created_at, updated_at) "
                                     "VALUES (?, 'personal', ?, ?, ?)"),
                      sqlArgs(guest, guest, now, now));
    }

    // Moves the duplicate tag's associations to the keeper. A link that already carries the keeper
    // loses the duplicate's row instead: moving it would collide with the (link_id, tag_id) key.
    QCoro::Task<void> moveTagLinks(QString fromTag, QString toTag, std::optional<QString> onlyUser) {
        // With a user given, both statements touch only associations of that user's links. The
        // extra placeholder stands last in each statement, so its argument is appended last to
        // both lists.
        const QString linkScope = onlyUser ? QStringLiteral(" AND link_id IN (SELECT id FROM links WHERE user_id = ?)") : QString();
        SqlArgs deleteArgs = sqlArgs(fromTag, toTag);
        SqlArgs updateArgs = sqlArgs(toTag, fromTag);
        if (onlyUser) {
            deleteArgs.push_back(*onlyUser);
            updateArgs.push_back(*onlyUser);
        }
        // Has to run before the update. If link L carries both tags, its row for the duplicate is
        // removed here; if link M carries the duplicate alone, its row stays and the update points
        // it to the keeper.
        co_await send(QStringLiteral("DELETE FROM link_tags WHERE tag_id = ? AND link_id IN "
                                     "(SELECT link_id FROM link_tags WHERE tag_id = ?)") + linkScope,
                      deleteArgs);
        co_await send(QStringLiteral("UPDATE link_tags SET tag_id = ?\nWHERE tag_id = ?") + linkScope, updateArgs);
    }

    QCoro::Task<void> dedupeLocalTagsPerUserV11() {
        log(QStringLiteral("V11: deduplicating per-user tag names…"));
        // Finds each user's names that occur on more than one tag not marked as deleted. A NULL
        // is_deleted counts as not deleted here.
        const SqlResult groups = co_await m_db.select(QStringLiteral(
            "SELECT user_id, name\nFROM tags\nWHERE COALESCE(is_deleted, 0) = 0\nGROUP BY user_id, name\nHAVING COUNT(*) > 1\n"));
        for (size_t g = 0; g < groups.rowCount(); ++g) {
            const QString user = readText(groups.at(g, 0));
            // Puts the keeper first: the tag with the latest change, or creation time if it has no
            // change time, and the smaller id on a tie. With times 300, 200 and 300 for ids c, a
            // and b, the keeper is b.
            const SqlResult rows = co_await m_db.select(
                QStringLiteral("SELECT id FROM tags WHERE user_id = ? AND name = ? AND is_deleted = 0 "
                               "ORDER BY COALESCE(updated_at, created_at) DESC, id ASC"),
                sqlArgs(groups.at(g, 0), groups.at(g, 1)));
            // The grouping above also counts rows with a NULL is_deleted, while this query does
            // not, so fewer than two rows may come back. Then there is nothing to merge, and
            // perhaps no first row to read.
            if (rows.rowCount() < 2)
                continue;
            const QString keeper = readText(rows.at(0, 0));
            for (size_t r = 1; r < rows.rowCount(); ++r) {
                const QString duplicate = readText(rows.at(r, 0));
                // The associations move before the tag row is deleted, while the duplicate's id is
                // still in use.
                co_await moveTagLinks(duplicate, keeper, user);
                co_await send(QStringLiteral("DELETE FROM tags WHERE id = ?"), sqlArgs(duplicate));
            }
        }
        log(QStringLiteral("V11: tag dedupe done (%1 name group(s))").arg(groups.rowCount()));
    }

    QCoro::Task<void> backfillPersonalWorkspacesV15() {
        log(QStringLiteral("V15: backfilling personal workspaces…"));
        // Collects the users from all five tables, because a user may have, say, a device or a
        // sync record but no links. The steps before this one have created devices and sync_meta,
        // so the query can name both.
        const SqlResult users = co_await m_db.select(QStringLiteral(
            "SELECT DISTINCT user_id FROM (\n  SELECT user_id FROM links\n  UNION SELECT user_id FROM categories\n"
            "  UNION SELECT user_id FROM tags\n  UNION SELECT user_id FROM devices\n  UNION SELECT user_id FROM sync_meta\n)\n"));
        const SqlValue now = toSqlValue(m_clock.now());
        for (size_t i = 0; i < users.rowCount(); ++i) {
            // The user id serves as workspace id and as owner. A user whose workspace row already
            // exists keeps it, so running this again adds nothing.
            co_await send(QStringLiteral("INSERT OR IGNORE INTO workspaces (id, kind, owner_id, created_at, updated_at) "
                                         "VALUES (?, 'personal', ?, ?, ?)"),
                          sqlArgs(users.at(i, 0), users.at(i, 0), now, now));
        }
        // Rows go into the personal workspace of their user. Those that already name a workspace
        // are left alone, and updated_at is not changed, so the move does not look like an edit.
        co_await sendAll(QStringList{
            QStringLiteral("UPDATE links SET workspace_id = user_id WHERE workspace_id IS NULL"),
            QStringLiteral("UPDATE categories SET workspace_id = user_id WHERE workspace_id IS NULL"),
            QStringLiteral("UPDATE tags SET workspace_id = user_id WHERE workspace_id IS NULL")});
        log(QStringLiteral("V15: personal workspace backfill done (%1 user(s))").arg(users.rowCount()));
    }

    QCoro::Task<void> migrateSyncMetaWorkspaceIdV15() {
        // A table that has the column needs no copy, and copying it would overwrite its workspace
        // ids with user ids.
        const bool migrated = co_await hasColumn(QStringLiteral("sync_meta"), QStringLiteral("workspace_id"));
        if (migrated) {
            log(QStringLiteral("V15: sync_meta already has workspace_id — skipping rebuild"));
            co_return;
        }
        log(QStringLiteral("V15: migrating sync_meta workspace_id PK…"));
        // SQLite cannot change the primary key of an existing table, so a new one is filled and
        // takes over the name. The old rows have no workspace, and user_id is selected twice to
        // fill both columns: device D and user U become the key (D, U, U). The column
        // last_sync_run_at is not part of this table; the version 20 step adds it.
        co_await sendAll(QStringList{
            QStringLiteral("DROP TABLE IF EXISTS sync_meta_new"),
            QStringLiteral(
                "CREATE TABLE sync_meta_new (\n  device_id TEXT NOT NULL,\n  user_id TEXT NOT NULL,\n"
                "  workspace_id TEXT NOT NULL,\n  last_sync_at INTEGER,\n  last_full_sync_at INTEGER,\n"
                "  last_sync_status TEXT NOT NULL DEFAULT 'none',\n"
                "  PRIMARY KEY (device_id, user_id, workspace_id)\n)\n"),
            QStringLiteral(
                "INSERT INTO sync_meta_new (\n  device_id, user_id, workspace_id,\n  last_sync_at, "
                "last_full_sync_at, last_sync_status\n)\nSELECT\n  device_id, user_id, user_id,\n  "
                "last_sync_at, last_full_sync_at, last_sync_status\nFROM sync_meta\n"),
            QStringLiteral("DROP TABLE sync_meta"),
            QStringLiteral("ALTER TABLE sync_meta_new RENAME TO sync_meta")});
        log(QStringLiteral("V15: sync_meta migration complete"));
    }

    // Rows that would break the unique key (workspace_id, name) of the rebuilt table are merged first:
    // the kept row is a live one if any, else the most recently updated, then the smallest id; the others'
    // references (link_tags for tags, links.category_id for categories) move to it and they are deleted.
    QCoro::Task<void> mergeDuplicateNames(const TableDef& table) {
        // Rows without a workspace are left out, since NULLs do not collide in a unique key.
        // Deleted rows are counted, because the key covers them like any other row.
        const SqlResult groups = co_await m_db.select(
            QStringLiteral("SELECT workspace_id, name FROM \"%1\" WHERE workspace_id IS NOT NULL "
                           "GROUP BY workspace_id, name HAVING COUNT(*) > 1").arg(table.name));
        for (size_t g = 0; g < groups.rowCount(); ++g) {
            // A NULL is_deleted sorts with the live rows. For a deleted row changed at 900 and a
            // live one changed at 400, the live one comes first and is kept, although it is older.
            const SqlResult rows = co_await m_db.select(
                QStringLiteral("SELECT id FROM \"%1\" WHERE workspace_id = ? AND name = ? ORDER BY "
                               "COALESCE(is_deleted, 0) ASC, COALESCE(updated_at, created_at) DESC, id ASC").arg(table.name),
                sqlArgs(groups.at(g, 0), groups.at(g, 1)));
            const QString keeper = readText(rows.at(0, 0));
            for (size_t r = 1; r < rows.rowCount(); ++r) {
                const QString duplicate = readText(rows.at(r, 0));
                // Tags are referenced through link_tags, where two rows of one link may collide,
                // so they need moveTagLinks(). A link has a single category_id, which can be
                // overwritten directly. No user is passed, as the rows of one workspace group are
                // merged whoever owns them.
                if (table.name == QLatin1String("tags"))
                    co_await moveTagLinks(duplicate, keeper, std::nullopt);
                else
                    co_await send(QStringLiteral("UPDATE links SET category_id = ? WHERE category_id = ?"), sqlArgs(keeper, duplicate));
                co_await send(QStringLiteral("DELETE FROM \"%1\" WHERE id = ?").arg(table.name), sqlArgs(duplicate));
            }
        }
        if (groups.rowCount() > 0)
            log(QStringLiteral("Merged %1 duplicate name group(s) in %2").arg(groups.rowCount()).arg(table.name));
    }

    // Brings `tags` or `categories` to its current definition (columns, keys) by copying it.
    QCoro::Task<void> rebuild(const TableDef& table) {
        // Must come before the copy: the new table carries the unique key, and the INSERT below
        // would fail on the first duplicate name.
        co_await mergeDuplicateNames(table);
        const SqlResult foreignKeysResult = co_await m_db.select(QStringLiteral("PRAGMA foreign_keys"));
        const SqlResult legacyAlterResult = co_await m_db.select(QStringLiteral("PRAGMA legacy_alter_table"));
        const bool foreignKeys = readBoolean(foreignKeysResult.scalar());
        const bool legacyAlter = readBoolean(legacyAlterResult.scalar());
        if (foreignKeys)
            co_await send(QStringLiteral("PRAGMA foreign_keys = OFF;"));
        const QString copy = QStringLiteral("tmp_for_copy_") + table.name;
        // Columns that later versions add are not in the old table yet; they take their defaults here.
        QStringList present;
        // Example: a file coming from version 16 has no synced_at or local_rev in tags yet, since
        // versions 22 and 24 add them. The copy gets both columns from the current definition, and
        // those later steps then skip them.
        for (const QString& column : table.columnNames()) {
            const bool exists = co_await hasColumn(table.name, column);
            if (exists)
                present << column;
        }
        // Gives a quoted list such as "id", "name". The same text names the target and the source
        // columns of the copy, so values land in the right place even if the two tables order
        // their columns differently.
        const QString columns = QLatin1Char('"') + present.join(QStringLiteral("\", \"")) + QLatin1Char('"');
        // The captured references stay valid because this frame is suspended, with its locals
        // alive, until the transaction has finished.
        co_await m_db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
            // Read before the drop, because dropping a table also removes its indexes and
            // triggers, and with them their entries in sqlite_master.
            const SqlResult owned = co_await tx.select(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?;"),
                                                       sqlArgs(table.name));
            QStringList recreate;
            for (size_t i = 0; i < owned.rowCount(); ++i) {
                const QString type = readText(owned.at(i, 0));
                // Indexes that SQLite makes itself for unique and primary keys have a NULL sql.
                // They are not collected, as the new table's own definition brings them back.
                const QString sql = isNull(owned.at(i, 2)) ? QString() : readText(owned.at(i, 2));
                if (!sql.isEmpty() && (type == QLatin1String("index") || type == QLatin1String("trigger") ||
                                       type == QLatin1String("view")))
                    recreate << sql;
            }
            co_await tx.execute(table.createStatement(copy));
            co_await tx.execute(QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %2 FROM \"%3\";").arg(copy, columns, table.name));
            co_await tx.execute(QStringLiteral("DROP TABLE \"%1\"").arg(table.name));
            // In legacy mode the rename does not check or rewrite the rest of the schema. The
            // normal mode does, and would fail on a trigger or view that still names the table
            // just dropped. The mode is switched back below if it was off before.
            if (!legacyAlter)
                co_await tx.execute(QStringLiteral("pragma legacy_alter_table = 1;"));
            co_await tx.execute(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(copy, table.name));
            if (!legacyAlter)
                co_await tx.execute(QStringLiteral("pragma legacy_alter_table = 0;"));
            // Runs after the rename, since these statements name the table by its final name.
            for (const QString& sql : recreate)
                co_await tx.execute(sql);
        });
        if (foreignKeys)
            co_await send(QStringLiteral("PRAGMA foreign_keys = ON;"));
    }

private:
    QueryExecutor& m_db;
    const Clock& m_clock;
};

} // namespace

// The path is given as a function, so the documents directory is looked up when the base class
// asks for the path, not when this object is made.
std::unique_ptr<AppDatabase> AppDatabase::production(const Clock& clock) {
    return std::make_unique<AppDatabase>(
        [] { return AppPaths::documentsDir() + QLatin1Char('/') + QLatin1String(kFileName); }, clock);
}

AppDatabase::AppDatabase(PathProvider path, const Clock& clock, QObject* parent)
    : Database(std::move(path), kSchemaVersion, kTag, parent), m_clock(clock), m_tables(clock) {
    addDeleteCascade(WorkspacesTable::actualTableName(), TeamMembersTable::actualTableName());
}

// Defined here, where the included headers make the DAO types complete, as the unique pointers
// need that to delete them.
AppDatabase::~AppDatabase() = default;

namespace {
template <typename Dao>
Dao& madeOnce(std::unique_ptr<Dao>& slot, AppDatabase& database) {
    // The object is made on the first call and later calls return the same one, so references to
    // it hold as long as the database lives. No lock guards the slot, so the getters belong to one
    // thread.
    if (!slot)
        slot = std::make_unique<Dao>(database);
    return *slot;
}
} // namespace

TagsDao& AppDatabase::tagsDao() { return madeOnce(m_tagsDao, *this); }
CategoriesDao& AppDatabase::categoriesDao() { return madeOnce(m_categoriesDao, *this); }
WorkspacesDao& AppDatabase::workspacesDao() { return madeOnce(m_workspacesDao, *this); }
TeamMembersDao& AppDatabase::teamMembersDao() { return madeOnce(m_teamMembersDao, *this); }
SyncMetaDao& AppDatabase::syncMetaDao() { return madeOnce(m_syncMetaDao, *this); }
DevicesDao& AppDatabase::devicesDao() { return madeOnce(m_devicesDao, *this); }
ApiCallLogDao& AppDatabase::apiCallLogDao() { return madeOnce(m_apiCallLogDao, *this); }
LinksDao& AppDatabase::linksDao() {
    // Not made through madeOnce(), which passes the database alone, while this object also takes
    // the clock.
    if (!m_linksDao)
        m_linksDao = std::make_unique<LinksDao>(*this, m_clock);
    return *m_linksDao;
}

const std::vector<const TableDef*>& AppDatabase::allSchemaEntities() {
    // create() makes the tables in this order. The list keeps pointers, so the definitions must
    // live as long as the program. A new table needs an entry here for new files and an upgrade
    // step for existing ones.
    static const std::vector<const TableDef*> tables{
        &DevicesTable::definition(),      &CategoriesTable::definition(),  &LinksTable::definition(),
        &TagsTable::definition(),         &LinkTagsTable::definition(),    &LinkLocaleTextsTable::definition(),
        &ApiCallLogTable::definition(),   &SyncMetaTable::definition(),    &ExtractedUrlsTable::definition(),
        &WorkspacesTable::definition(),   &TeamMembersTable::definition(),
    };
    return tables;
}

const QStringList& AppDatabase::indexStatements() {
    // Upgrade steps pick entries by position: 10 to 13 for version 2, 14 for version 3, 15 to 18
    // for version 5, and 29 and 30 for version 22. New indexes therefore go to the end; one
    // inserted earlier would make those steps create the wrong indexes, perhaps on columns that do
    // not exist yet.
    static const QStringList statements{
        idx("idx_links_created_at", "links", "created_at"),
        idx("idx_links_category_id", "links", "category_id"),
        idx("idx_links_is_favorite", "links", "is_favorite"),
        idx("idx_links_user_id", "links", "user_id"),
        idx("idx_categories_sort_order", "categories", "sort_order"),
        idx("idx_categories_user_id", "categories", "user_id"),
        idx("idx_tags_user_id", "tags", "user_id"),
        idx("idx_link_tags_link_id", "link_tags", "link_id"),
        idx("idx_link_tags_tag_id", "link_tags", "tag_id"),
        idx("idx_extracted_urls_link_id", "extracted_urls", "link_id"),
        idx("idx_api_call_log_link_id", "api_call_log", "link_id"),
        idx("idx_api_call_log_transaction_id", "api_call_log", "transaction_id"),
        idx("idx_api_call_log_created_at", "api_call_log", "created_at"),
        idx("idx_api_call_log_state", "api_call_log", "state"),
        idx("idx_links_content_hash", "links", "content_hash"),
        idx("idx_links_updated_at", "links", "updated_at"),
        idx("idx_links_is_deleted", "links", "is_deleted"),
        idx("idx_categories_updated_at", "categories", "updated_at"),
        idx("idx_tags_updated_at", "tags", "updated_at"),
        idx("idx_devices_user_id", "devices", "user_id"),
        idx("idx_devices_last_sync_at", "devices", "last_sync_at"),
        idx("idx_links_created_by_device_id", "links", "created_by_device_id"),
        idx("idx_categories_created_by_device_id", "categories", "created_by_device_id"),
        idx("idx_tags_created_by_device_id", "tags", "created_by_device_id"),
        idx("idx_links_workspace_id", "links", "workspace_id"),
        idx("idx_categories_workspace_id", "categories", "workspace_id"),
        idx("idx_tags_workspace_id", "tags", "workspace_id"),
        idx("idx_workspaces_owner_id", "workspaces", "owner_id"),
        idx("idx_team_members_user_id", "team_members", "user_id"),
        // Version 22: the sync reads a workspace's links that wait for the server, and those changed after
        // its cursor, without scanning the workspace.
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_links_workspace_id_pending_sync ON links (workspace_id) "
            "WHERE synced_at IS NULL OR updated_at > synced_at"),
        idx("idx_links_workspace_id_updated_at", "links", "workspace_id, updated_at"),
        // The read marks that wait for the server: the user-state exchange of every run reads them without
        // scanning the workspace.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_links_workspace_id_read_pending ON links (workspace_id) "
                       "WHERE IFNULL(read_rev, 0) > IFNULL(read_synced_rev, 0)"),
    };
    return statements;
}

QCoro::Task<void> AppDatabase::migrate(QueryExecutor& executor, int storedVersion) {
    if (storedVersion == kSchemaVersion)
        co_return;
    // Creation and upgrade each run in one transaction that also stamps the version: a failure leaves
    // the file exactly as it was, and the next start tries again.
    co_await executor.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        // SQLite reports 0 for a file whose version was never set, so 0 stands for a new database.
        // Both calls get tx, not the outer executor, so their work belongs to this transaction.
        if (storedVersion == 0)
            co_await create(tx);
        else
            co_await upgrade(tx, storedVersion);
        co_await tx.execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    });
}

QCoro::Task<void> AppDatabase::create(QueryExecutor& executor) {
    log(QStringLiteral("DB onCreate — creating tables…"));
    Migrator m(executor, m_clock);
    // The tables come first, because the indexes, triggers and the guest row below all need them.
    // The fill statements of version 23 are not sent here, as a new database has no rows to copy.
    for (const TableDef* table : allSchemaEntities())
        co_await m.create(*table);
    co_await m.createIndexes();
    co_await m.createDerivedTables();
    co_await m.sendAll(LocalChangeTracking::createStatements());
    co_await m.sendAll(HeldLinks::createStatements());
    co_await m.sendAll(HeldTags::createStatements());
    co_await m.ensureGuestPersonalWorkspace();
    log(QStringLiteral("DB onCreate complete"));
}

QCoro::Task<void> AppDatabase::upgrade(QueryExecutor& executor, int from) {
    log(QStringLiteral("DB onUpgrade from=%1 to=%2").arg(from).arg(kSchemaVersion));
    // Bound to the transaction's executor, so each step below is undone if a later one fails. A
    // step runs when the file is older than its number: from version 13, the first to run is the
    // one for 14.
    Migrator m(executor, m_clock);
    const TableDef& links = LinksTable::definition();
    const TableDef& categories = CategoriesTable::definition();
    const TableDef& tags = TagsTable::definition();
    const TableDef& syncMeta = SyncMetaTable::definition();
    const std::vector<const TableDef*> linkedTables = ownedTables();
    if (from < 2) {
        co_await m.addColumns(
            links, QStringList{QStringLiteral("raw_information"), QStringLiteral("ai_processed_at"),
                               QStringLiteral("ai_processing_state"), QStringLiteral("ai_model_used")});
        co_await m.create(ApiCallLogTable::definition());
        // The four indexes of api_call_log, sent once their table exists.
        co_await m.sendAll(indexStatements().mid(10, 4));
    }
    if (from < 3) {
        co_await m.addColumnIfMissing(links, QStringLiteral("content_hash"));
        co_await m.send(indexStatements().at(14));
    }
    if (from < 4)
        co_await m.addColumns(
            links, QStringList{QStringLiteral("last_health_check_at"), QStringLiteral("http_status_code")});
    if (from < 5) {
        // Columns come before the indexes and updates of this step, which name them.
        co_await m.addColumns(links, QStringList{QStringLiteral("is_deleted"), QStringLiteral("deleted_at"),
                                                 QStringLiteral("version")});
        const QStringList tombstone{QStringLiteral("updated_at"), QStringLiteral("is_deleted"),
                                    QStringLiteral("deleted_at"), QStringLiteral("version")};
        co_await m.addColumns(categories, tombstone);
        co_await m.addColumns(tags, tombstone);
        co_await m.create(syncMeta);
        // The indexes on updated_at and is_deleted of links, and on updated_at of categories and
        // tags.
        co_await m.sendAll(indexStatements().mid(15, 4));
        // Gives rows from before this version their starting values. A NULL version marks a row
        // not yet handled. Categories and tags had no change time until now, so a tag created at
        // 500 also gets 500 as updated_at; the later merges sort by that value.
        co_await m.sendAll(
            QStringList{QStringLiteral("UPDATE links SET version = 1, is_deleted = 0 WHERE version IS NULL"),
                        QStringLiteral("UPDATE categories SET is_deleted = 0, version = 1, updated_at = "
                                       "created_at WHERE version IS NULL"),
                        QStringLiteral("UPDATE tags SET is_deleted = 0, version = 1, updated_at = created_at "
                                       "WHERE version IS NULL")});
    }
    if (from < 6)
        co_await m.addColumnIfMissing(links, QStringLiteral("content_format"));
    if (from < 7)
        co_await m.create(ExtractedUrlsTable::definition());
    if (from < 8) {
        co_await m.create(DevicesTable::definition());
        for (const TableDef* table : linkedTables)
            co_await m.addColumnIfMissing(*table, QStringLiteral("created_by_device_id"));
    }
    // Takes effect for files at version 8 or 9. Older ones have just got the devices table from
    // its current definition, where the column is already present, so it is skipped.
    if (from < 10)
        co_await m.addColumnIfMissing(DevicesTable::definition(), QStringLiteral("device_name"));
    // Needs is_deleted and updated_at, which the version 5 step added to tags.
    if (from < 11)
        co_await m.dedupeLocalTagsPerUserV11();
    if (from < 12)
        co_await m.addColumnIfMissing(links, QStringLiteral("sync_blocked_reason"));
    if (from < 13)
        co_await m.addColumnIfMissing(links, QStringLiteral("ai_processing_error"));
    if (from < 14)
        co_await m.addColumnIfMissing(links, QStringLiteral("is_private"));
    if (from < 15) {
        co_await m.create(WorkspacesTable::definition());
        co_await m.create(TeamMembersTable::definition());
        for (const TableDef* table : linkedTables)
            co_await m.addColumnIfMissing(*table, QStringLiteral("workspace_id"));
        // Runs after the workspaces table and the workspace_id columns have been added, as it
        // writes to both.
        co_await m.backfillPersonalWorkspacesV15();
        co_await m.migrateSyncMetaWorkspaceIdV15();
    }
    if (from < 16)
        co_await m.addColumns(links, QStringList{QStringLiteral("is_read"), QStringLiteral("read_at")});
    // Versions 17 and 18 both rebuilt the two tables; the second pass finds nothing left to merge.
    for (int step = 17; step <= 18; ++step) {
        // A file at version 17 goes through one pass, an older one through two. Both passes need
        // the workspace ids filled in by version 15, since the merge and the unique key work per
        // workspace.
        if (from < step) {
            co_await m.rebuild(tags);
            co_await m.rebuild(categories);
        }
    }
    if (from < 19)
        co_await m.addColumnIfMissing(links, QStringLiteral("content_access"));
    if (from < 20) {
        // A missing table is created from the current definition, which already includes the new
        // column; adding a column to it would fail.
        const bool hasSyncMeta = co_await m.hasTable(QStringLiteral("sync_meta"));
        if (hasSyncMeta)
            co_await m.addColumnIfMissing(syncMeta, QStringLiteral("last_sync_run_at"));
        else
            co_await m.create(syncMeta);
    }
    if (from < 21) {
        co_await m.addColumns(links,
                              QStringList{QStringLiteral("content_language"), QStringLiteral("body_hash"),
                                          QStringLiteral("content_edited")});
        const bool hasLocaleTexts = co_await m.hasTable(QStringLiteral("link_locale_texts"));
        if (!hasLocaleTexts)
            co_await m.create(LinkLocaleTextsTable::definition());
    }
    if (from < 22) {
        // Existing tags start without a confirmation time, so the next sync sends each of them once.
        co_await m.addColumnIfMissing(tags, QStringLiteral("synced_at"));
        // The two workspace indexes of links that serve the sync: the one on pending rows and the
        // one on (workspace_id, updated_at).
        co_await m.sendAll(indexStatements().mid(29, 2));
    }
    if (from < 23) {
        // The triggers keep the derived tables in step from now on, but they do not see rows
        // written earlier. The two fill statements copy those in, once.
        co_await m.createDerivedTables();
        co_await m.send(LinkSearchIndex::fillStatement());
        co_await m.send(TagLinkCounts::fillStatement());
    }
    if (from < 24) {
        co_await m.addColumns(links,
                              QStringList{QStringLiteral("local_rev"), QStringLiteral("read_rev"),
                                          QStringLiteral("read_synced_rev"), QStringLiteral("sent_rev")});
        co_await m.addColumnIfMissing(tags, QStringLiteral("local_rev"));
        // Rows the earlier schema counted as changed since their confirmation become pending, and every
        // pending row outranks the server row it was edited from (earlier edits left the version as it
        // was); its read mark is sent once as well.
        for (const QString& table : {QStringLiteral("links"), QStringLiteral("tags")})
            co_await m.send(QStringLiteral("UPDATE %1 SET synced_at = NULL, version = version + 1 "
                                           "WHERE synced_at IS NULL OR updated_at > synced_at")
                                .arg(table));
        // Uses the NULL that the update above has just set to find the pending links. A read_rev
        // of 1 against a read_synced_rev of NULL or 0 meets the condition of the read-pending
        // index.
        co_await m.send(QStringLiteral("UPDATE links SET read_rev = 1 WHERE synced_at IS NULL"));
        // Installed after the bulk updates above, so that nothing it sets up can react to them as
        // if they were local edits.
        co_await m.sendAll(LocalChangeTracking::createStatements());
    }
    if (from < 25) {
        co_await m.sendAll(HeldLinks::createStatements());
        co_await m.sendAll(HeldTags::createStatements());
    }
    if (from < 26) {
        // Links remember the change counter of a push that failed, so a later edit outranks its echo.
        co_await m.addColumnIfMissing(links, QStringLiteral("sent_rev"));
        // Needs sent_rev to exist. Files from before version 24 got that column in the step above,
        // so for them the line before this one is skipped.
        co_await m.sendAll(LocalChangeTracking::linkTriggerUpgrade());
    }
    if (from < 27)
        // The name a file had where it came from; earlier rows show a readable form of their stored name.
        co_await m.addColumnIfMissing(links, QStringLiteral("original_file_name"));
    // Comes last because the list names columns from many steps, such as read_rev of version 24.
    // Indexes that exist already are skipped, so this fills in those that no step created by
    // itself.
    co_await m.createIndexes();
}

} // namespace qm
