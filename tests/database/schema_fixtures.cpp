/*
 * Builds two kinds of SQL script as text, without touching a database: the full reference set of
 * tables and indexes, and the smaller set a file had at a given schema version. schemaAtVersion()
 * first grows column lists by version thresholds, then joins them into CREATE TABLE statements,
 * appends the tables that came with later versions and ends by setting user_version. Both scripts
 * take the user_id default from the same helper, so it cannot drift apart between them.
 */
#include "schema_fixtures.h"

#include <QStringList>

namespace qmtest {

namespace {
const char* const kGuest = "'00000000-0000-4000-a000-000000000001'";

// The leading space lets callers append this straight after NOT NULL: "user_id TEXT NOT NULL"
// becomes "user_id TEXT NOT NULL DEFAULT '...'".
QString guestDefault() { return QStringLiteral(" DEFAULT ") + QLatin1String(kGuest); }
} // namespace

QString referenceSchema() {
    const QString g = guestDefault();
    // The single arg() call fills every %1, in devices, categories, links and tags. Two partial
    // indexes cover the same column, workspace_id, and differ in their conditions. In the read
    // one, IFNULL counts a missing value as 0: read_rev 3 with read_synced_rev NULL is indexed (3
    // > 0), NULL in both is not (0 > 0). In the sync one, IS NULL is needed since comparing
    // updated_at with NULL is never true.
    return QStringLiteral(
               "CREATE TABLE devices (id TEXT NOT NULL, user_id TEXT NOT NULL%1, device_name TEXT NULL, platform TEXT NULL,"
               " alias TEXT NULL, last_seen_at INTEGER NULL, last_sync_at INTEGER NULL, created_at INTEGER NOT NULL,"
               " updated_at INTEGER NOT NULL, PRIMARY KEY (id));\n"
               "CREATE TABLE categories (id TEXT NOT NULL, user_id TEXT NOT NULL%1, workspace_id TEXT NULL, name TEXT NOT NULL,"
               " color TEXT NULL, icon TEXT NULL, sort_order INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NULL,"
               " is_deleted INTEGER NOT NULL DEFAULT 0 CHECK (is_deleted IN (0, 1)), deleted_at INTEGER NULL,"
               " version INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT NULL,"
               " created_by_device_id TEXT NULL REFERENCES devices (id), PRIMARY KEY (id), UNIQUE (workspace_id, name));\n"
               "CREATE TABLE links (id TEXT NOT NULL, user_id TEXT NOT NULL%1, workspace_id TEXT NULL, url TEXT NULL,"
               " title TEXT NOT NULL, description TEXT NULL, content_summary TEXT NULL,"
               " category_id TEXT NULL REFERENCES categories (id), source_type TEXT NOT NULL DEFAULT 'manual',"
               " local_media_path TEXT NULL, remote_media_path TEXT NULL, ai_tags TEXT NULL,"
               " is_favorite INTEGER NOT NULL DEFAULT 0 CHECK (is_favorite IN (0, 1)),"
               " is_read INTEGER NOT NULL DEFAULT 0 CHECK (is_read IN (0, 1)), read_at INTEGER NULL,"
               " is_private INTEGER NOT NULL DEFAULT 0 CHECK (is_private IN (0, 1)), synced_at INTEGER NULL,"
               " is_deleted INTEGER NOT NULL DEFAULT 0 CHECK (is_deleted IN (0, 1)), deleted_at INTEGER NULL,"
               " version INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,"
               " raw_information TEXT NULL, ai_processed_at INTEGER NULL, ai_processing_state TEXT NOT NULL DEFAULT 'none',"
               " ai_model_used TEXT NULL, content_hash TEXT NULL, content_language TEXT NULL, body_hash TEXT NULL,"
               " content_edited INTEGER NOT NULL DEFAULT 0 CHECK (content_edited IN (0, 1)),"
               " last_health_check_at INTEGER NULL, http_status_code INTEGER NULL, content_format TEXT NULL,"
               " content_access TEXT NULL, created_by_device_id TEXT NULL REFERENCES devices (id),"
               " sync_blocked_reason TEXT NULL, ai_processing_error TEXT NULL, local_rev INTEGER NULL,"
               " read_rev INTEGER NULL, read_synced_rev INTEGER NULL, sent_rev INTEGER NULL, original_file_name TEXT NULL, PRIMARY KEY (id));\n"
               "CREATE TABLE tags (id TEXT NOT NULL, user_id TEXT NOT NULL%1, workspace_id TEXT NULL, name TEXT NOT NULL,"
               " updated_at INTEGER NULL, is_deleted INTEGER NOT NULL DEFAULT 0 CHECK (is_deleted IN (0, 1)),"
               " deleted_at INTEGER NULL, version INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT NULL,"
               " created_by_device_id TEXT NULL REFERENCES devices (id), synced_at INTEGER NULL, local_rev INTEGER NULL,"
               " PRIMARY KEY (id),"
               " UNIQUE (workspace_id, name));\n"
               "CREATE TABLE link_tags (link_id TEXT NOT NULL REFERENCES links (id),"
               " tag_id TEXT NOT NULL REFERENCES tags (id), PRIMARY KEY (link_id, tag_id));\n"
               "CREATE TABLE link_locale_texts (link_id TEXT NOT NULL REFERENCES links (id), locale TEXT NOT NULL,"
               " body_hash TEXT NOT NULL, title TEXT NULL, content_summary TEXT NULL, description TEXT NULL,"
               " source_language TEXT NULL, PRIMARY KEY (link_id, locale));\n"
               "CREATE TABLE api_call_log (id TEXT NOT NULL, link_id TEXT NOT NULL REFERENCES links (id),"
               " transaction_id TEXT NOT NULL, call_type TEXT NOT NULL, state TEXT NOT NULL, state_text TEXT NULL,"
               " request_payload TEXT NULL, response_payload TEXT NULL, error_message TEXT NULL, duration_ms INTEGER NULL,"
               " created_at INTEGER NOT NULL, completed_at INTEGER NULL, PRIMARY KEY (id));\n"
               "CREATE TABLE sync_meta (device_id TEXT NOT NULL, user_id TEXT NOT NULL, workspace_id TEXT NOT NULL,"
               " last_sync_at INTEGER NULL, last_full_sync_at INTEGER NULL, last_sync_status TEXT NOT NULL DEFAULT 'none',"
               " last_sync_run_at INTEGER NULL, PRIMARY KEY (device_id, user_id, workspace_id));\n"
               "CREATE TABLE extracted_urls (id TEXT NOT NULL, link_id TEXT NOT NULL REFERENCES links (id), url TEXT NOT NULL,"
               " description TEXT NULL, url_type TEXT NOT NULL DEFAULT 'url', created_at INTEGER NOT NULL, PRIMARY KEY (id));\n"
               "CREATE TABLE workspaces (id TEXT NOT NULL, kind TEXT NOT NULL, name TEXT NULL, owner_id TEXT NOT NULL,"
               " max_team_size INTEGER NOT NULL DEFAULT 5, is_deleted INTEGER NOT NULL DEFAULT 0 CHECK (is_deleted IN (0, 1)),"
               " deleted_at INTEGER NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,"
               " version INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (id));\n"
               "CREATE TABLE team_members (workspace_id TEXT NOT NULL REFERENCES workspaces (id) ON DELETE CASCADE,"
               " user_id TEXT NOT NULL, role TEXT NOT NULL DEFAULT 'member', joined_at INTEGER NOT NULL,"
               " PRIMARY KEY (workspace_id, user_id));\n"
               "CREATE INDEX idx_links_created_at ON links (created_at);\n"
               "CREATE INDEX idx_links_category_id ON links (category_id);\n"
               "CREATE INDEX idx_links_is_favorite ON links (is_favorite);\n"
               "CREATE INDEX idx_links_user_id ON links (user_id);\n"
               "CREATE INDEX idx_categories_sort_order ON categories (sort_order);\n"
               "CREATE INDEX idx_categories_user_id ON categories (user_id);\n"
               "CREATE INDEX idx_tags_user_id ON tags (user_id);\n"
               "CREATE INDEX idx_link_tags_link_id ON link_tags (link_id);\n"
               "CREATE INDEX idx_link_tags_tag_id ON link_tags (tag_id);\n"
               "CREATE INDEX idx_extracted_urls_link_id ON extracted_urls (link_id);\n"
               "CREATE INDEX idx_api_call_log_link_id ON api_call_log (link_id);\n"
               "CREATE INDEX idx_api_call_log_transaction_id ON api_call_log (transaction_id);\n"
               "CREATE INDEX idx_api_call_log_created_at ON api_call_log (created_at);\n"
               "CREATE INDEX idx_api_call_log_state ON api_call_log (state);\n"
               "CREATE INDEX idx_links_content_hash ON links (content_hash);\n"
               "CREATE INDEX idx_links_updated_at ON links (updated_at);\n"
               "CREATE INDEX idx_links_is_deleted ON links (is_deleted);\n"
               "CREATE INDEX idx_categories_updated_at ON categories (updated_at);\n"
               "CREATE INDEX idx_tags_updated_at ON tags (updated_at);\n"
               "CREATE INDEX idx_devices_user_id ON devices (user_id);\n"
               "CREATE INDEX idx_devices_last_sync_at ON devices (last_sync_at);\n"
               "CREATE INDEX idx_links_created_by_device_id ON links (created_by_device_id);\n"
               "CREATE INDEX idx_categories_created_by_device_id ON categories (created_by_device_id);\n"
               "CREATE INDEX idx_tags_created_by_device_id ON tags (created_by_device_id);\n"
               "CREATE INDEX idx_links_workspace_id ON links (workspace_id);\n"
               "CREATE INDEX idx_categories_workspace_id ON categories (workspace_id);\n"
               "CREATE INDEX idx_tags_workspace_id ON tags (workspace_id);\n"
               "CREATE INDEX idx_workspaces_owner_id ON workspaces (owner_id);\n"
               "CREATE INDEX idx_team_members_user_id ON team_members (user_id);\n"
               "CREATE INDEX idx_links_workspace_id_pending_sync ON links (workspace_id)"
               " WHERE synced_at IS NULL OR updated_at > synced_at;\n"
               "CREATE INDEX idx_links_workspace_id_updated_at ON links (workspace_id, updated_at);\n"
               "CREATE INDEX idx_links_workspace_id_read_pending ON links (workspace_id)"
               " WHERE IFNULL(read_rev, 0) > IFNULL(read_synced_rev, 0);\n")
        .arg(g);
}

// Returns a script for an empty database. A v >= N test adds what version N brought, so additions
// accumulate: v = 4 has those of 2, 3 and 4. Below 2 only the starting set remains. 9, 11, 18 and
// 23 have no test of their own, so v = 9 gives the tables of 8 with another user_version.
QString schemaAtVersion(int v) {
    // Columns each table had when a file was created at version v; later ones were added by the upgrade
    // history (the step for version N adds its columns to files older than N).
    const QString g = guestDefault();
    // These columns are present at any v. created_at and updated_at can be NOT NULL without a
    // default because they exist from the creation of the table; ALTER TABLE ADD COLUMN refuses
    // that combination. The columns appended further down are nullable or carry a default.
    QStringList links{QStringLiteral("id TEXT NOT NULL PRIMARY KEY"), QStringLiteral("user_id TEXT NOT NULL") + g,
                      QStringLiteral("url TEXT"), QStringLiteral("title TEXT NOT NULL"), QStringLiteral("description TEXT"),
                      QStringLiteral("content_summary TEXT"), QStringLiteral("category_id TEXT REFERENCES categories (id)"),
                      QStringLiteral("source_type TEXT NOT NULL DEFAULT 'manual'"), QStringLiteral("local_media_path TEXT"),
                      QStringLiteral("remote_media_path TEXT"), QStringLiteral("ai_tags TEXT"),
                      QStringLiteral("is_favorite INTEGER NOT NULL DEFAULT 0 CHECK (is_favorite IN (0, 1))"),
                      QStringLiteral("synced_at INTEGER"), QStringLiteral("created_at INTEGER NOT NULL"),
                      QStringLiteral("updated_at INTEGER NOT NULL")};
    // categories and tags begin without updated_at, unlike links; version 5 brings it as a
    // nullable column.
    QStringList categories{QStringLiteral("id TEXT NOT NULL PRIMARY KEY"), QStringLiteral("user_id TEXT NOT NULL") + g,
                           QStringLiteral("name TEXT NOT NULL"), QStringLiteral("color TEXT"), QStringLiteral("icon TEXT"),
                           QStringLiteral("sort_order INTEGER NOT NULL DEFAULT 0"), QStringLiteral("created_at INTEGER NOT NULL")};
    QStringList tags{QStringLiteral("id TEXT NOT NULL PRIMARY KEY"), QStringLiteral("user_id TEXT NOT NULL") + g,
                     QStringLiteral("name TEXT NOT NULL"), QStringLiteral("created_at INTEGER NOT NULL")};
    QStringList devices{QStringLiteral("id TEXT NOT NULL PRIMARY KEY"), QStringLiteral("user_id TEXT NOT NULL") + g,
                        QStringLiteral("platform TEXT"), QStringLiteral("alias TEXT"), QStringLiteral("last_seen_at INTEGER"),
                        QStringLiteral("last_sync_at INTEGER"), QStringLiteral("created_at INTEGER NOT NULL"),
                        QStringLiteral("updated_at INTEGER NOT NULL")};
    // Appends to the caller's list through the reference. All three calls pass is_deleted, the
    // column defined in the same text, so schemaDescription() reports, for links, "links check
    // is_deleted". Rows that do not name these columns get is_deleted 0 and version 1.
    const auto tombstone = [](QStringList& t, const char* checkName) {
        t << QStringLiteral("is_deleted INTEGER NOT NULL DEFAULT 0 CHECK (%1 IN (0, 1))").arg(QLatin1String(checkName))
          << QStringLiteral("deleted_at INTEGER") << QStringLiteral("version INTEGER NOT NULL DEFAULT 1");
    };
    if (v >= 2)
        links << QStringLiteral("raw_information TEXT") << QStringLiteral("ai_processed_at INTEGER")
              << QStringLiteral("ai_processing_state TEXT NOT NULL DEFAULT 'none'") << QStringLiteral("ai_model_used TEXT");
    if (v >= 3)
        links << QStringLiteral("content_hash TEXT");
    if (v >= 4)
        links << QStringLiteral("last_health_check_at INTEGER") << QStringLiteral("http_status_code INTEGER");
    if (v >= 5) {
        tombstone(links, "is_deleted");
        categories << QStringLiteral("updated_at INTEGER");
        tombstone(categories, "is_deleted");
        tags << QStringLiteral("updated_at INTEGER");
        tombstone(tags, "is_deleted");
    }
    if (v >= 6)
        links << QStringLiteral("content_format TEXT");
    // The three columns point at devices, whose CREATE TABLE comes later in the script. SQLite
    // does not look up the parent table when a REFERENCES clause is created, so this order works.
    if (v >= 8) {
        links << QStringLiteral("created_by_device_id TEXT REFERENCES devices (id)");
        categories << QStringLiteral("created_by_device_id TEXT REFERENCES devices (id)");
        tags << QStringLiteral("created_by_device_id TEXT REFERENCES devices (id)");
    }
    if (v >= 10)
        devices << QStringLiteral("device_name TEXT");
    if (v >= 12)
        links << QStringLiteral("sync_blocked_reason TEXT");
    if (v >= 13)
        links << QStringLiteral("ai_processing_error TEXT");
    if (v >= 14)
        links << QStringLiteral("is_private INTEGER NOT NULL DEFAULT 0 CHECK (is_private IN (0, 1))");
    // Plain nullable text without REFERENCES, although workspaces is created at the same version,
    // so SQLite accepts an id that has no workspaces row. The unique constraint of version 17
    // relies on these columns.
    if (v >= 15) {
        links << QStringLiteral("workspace_id TEXT");
        categories << QStringLiteral("workspace_id TEXT");
        tags << QStringLiteral("workspace_id TEXT");
    }
    if (v >= 16)
        links << QStringLiteral("is_read INTEGER NOT NULL DEFAULT 0 CHECK (is_read IN (0, 1))") << QStringLiteral("read_at INTEGER");
    // SQLite's grammar wants all column definitions ahead of the table constraints, so the tests
    // for 22 and 24 stand before the one for 17. At v = 24 tags ends with synced_at, local_rev,
    // UNIQUE (workspace_id, name); in the other order the CREATE TABLE would be a syntax error.
    if (v >= 22) // before the table constraint below
        tags << QStringLiteral("synced_at INTEGER");
    if (v >= 24)
        tags << QStringLiteral("local_rev INTEGER");
    // Nothing may be appended to categories or tags after this point; links has no table
    // constraint in its list and can go on growing. The result is an automatic index, described as
    // "tags index auto|1|u|0|workspace_id,name". NULLs count as distinct in it, so two tags with
    // the same name and a NULL workspace_id do not collide. ALTER TABLE cannot add such a
    // constraint, so an older file needs a rebuilt table to get it.
    if (v >= 17) {
        categories << QStringLiteral("UNIQUE (workspace_id, name)");
        tags << QStringLiteral("UNIQUE (workspace_id, name)");
    }
    if (v >= 19)
        links << QStringLiteral("content_access TEXT");
    if (v >= 21)
        links << QStringLiteral("content_language TEXT") << QStringLiteral("body_hash TEXT")
              << QStringLiteral("content_edited INTEGER NOT NULL DEFAULT 0 CHECK (content_edited IN (0, 1))");
    // Nullable, with no default: a row that does not set them holds NULL, which the partial index
    // in referenceSchema() counts as 0 for the two read_ columns.
    if (v >= 24)
        links << QStringLiteral("local_rev INTEGER") << QStringLiteral("read_rev INTEGER")
              << QStringLiteral("read_synced_rev INTEGER");
    // The last threshold for links. referenceSchema() also has original_file_name, which no test
    // here adds, so a file from this script lacks it at any v.
    if (v >= 26)
        links << QStringLiteral("sent_rev INTEGER");

    // The three-argument arg() puts in all lists in one pass. These tables and two indexes exist
    // at any v. The other named indexes of referenceSchema() are not created here, so a file from
    // this script differs from it until they are added.
    QString sql = QStringLiteral("CREATE TABLE links (%1);\nCREATE TABLE categories (%2);\nCREATE TABLE tags (%3);\n"
                                 "CREATE TABLE link_tags (link_id TEXT NOT NULL REFERENCES links (id), tag_id TEXT NOT NULL REFERENCES tags (id),"
                                 " PRIMARY KEY (link_id, tag_id));\n"
                                 "CREATE INDEX idx_links_created_at ON links (created_at);\n"
                                 "CREATE INDEX idx_tags_user_id ON tags (user_id);\n")
                      .arg(links.join(QStringLiteral(", ")), categories.join(QStringLiteral(", ")), tags.join(QStringLiteral(", ")));
    if (v >= 2)
        sql += QStringLiteral("CREATE TABLE api_call_log (id TEXT NOT NULL PRIMARY KEY, link_id TEXT NOT NULL REFERENCES links (id), transaction_id TEXT NOT NULL,"
                              " call_type TEXT NOT NULL, state TEXT NOT NULL, state_text TEXT, request_payload TEXT,"
                              " response_payload TEXT, error_message TEXT, duration_ms INTEGER, created_at INTEGER NOT NULL,"
                              " completed_at INTEGER);\n");
    // The ranges 5 to 14 and 15 up do not overlap, so sync_meta is created at most once, and below
    // 5 not at all. At 15 the primary key gains workspace_id; SQLite cannot alter a primary key in
    // place, so crossing that border takes a new table.
    if (v >= 5 && v < 15)
        sql += QStringLiteral("CREATE TABLE sync_meta (device_id TEXT NOT NULL, user_id TEXT NOT NULL, last_sync_at INTEGER,"
                              " last_full_sync_at INTEGER, last_sync_status TEXT NOT NULL DEFAULT 'none',"
                              " PRIMARY KEY (device_id, user_id));\n");
    // The inserted column brings its own trailing comma, so the text stays valid either way: v =
    // 19 gives "DEFAULT 'none', PRIMARY KEY", v = 20 gives "DEFAULT 'none', last_sync_run_at
    // INTEGER, PRIMARY KEY".
    if (v >= 15)
        sql += QStringLiteral("CREATE TABLE sync_meta (device_id TEXT NOT NULL, user_id TEXT NOT NULL, workspace_id TEXT NOT NULL,"
                              " last_sync_at INTEGER, last_full_sync_at INTEGER, last_sync_status TEXT NOT NULL DEFAULT 'none',%1"
                              " PRIMARY KEY (device_id, user_id, workspace_id));\n")
                   .arg(v >= 20 ? QStringLiteral(" last_sync_run_at INTEGER,") : QString());
    if (v >= 7)
        sql += QStringLiteral("CREATE TABLE extracted_urls (id TEXT NOT NULL PRIMARY KEY, link_id TEXT NOT NULL REFERENCES links (id), url TEXT NOT NULL,"
                              " description TEXT, url_type TEXT NOT NULL DEFAULT 'url', created_at INTEGER NOT NULL);\n");
    if (v >= 8)
        sql += QStringLiteral("CREATE TABLE devices (%1);\n").arg(devices.join(QStringLiteral(", ")));
    if (v >= 15)
        sql += QStringLiteral("CREATE TABLE workspaces (id TEXT NOT NULL PRIMARY KEY, kind TEXT NOT NULL, name TEXT,"
                              " owner_id TEXT NOT NULL, max_team_size INTEGER NOT NULL DEFAULT 5,"
                              " is_deleted INTEGER NOT NULL DEFAULT 0 CHECK (is_deleted IN (0, 1)), deleted_at INTEGER,"
                              " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, version INTEGER NOT NULL DEFAULT 1);\n"
                              "CREATE TABLE team_members (workspace_id TEXT NOT NULL REFERENCES workspaces (id) ON DELETE CASCADE,"
                              " user_id TEXT NOT NULL, role TEXT NOT NULL DEFAULT 'member', joined_at INTEGER NOT NULL,"
                              " PRIMARY KEY (workspace_id, user_id));\n");
    if (v >= 21)
        sql += QStringLiteral("CREATE TABLE link_locale_texts (link_id TEXT NOT NULL REFERENCES links (id), locale TEXT NOT NULL,"
                              " body_hash TEXT NOT NULL, title TEXT, content_summary TEXT, description TEXT,"
                              " source_language TEXT, PRIMARY KEY (link_id, locale));\n");
    // referenceSchema() has neither of these tables, so a file at 25 or above has to lose them
    // before the two descriptions can be equal. link_id and tag_id carry no REFERENCES, so a row
    // here may outlive its link or tag.
    if (v >= 25)
        sql += QStringLiteral("CREATE TABLE held_links (link_id TEXT NOT NULL PRIMARY KEY, user_id TEXT NOT NULL);\n"
                              "CREATE TABLE held_tags (tag_id TEXT NOT NULL PRIMARY KEY, user_id TEXT NOT NULL);\n");
    return sql + QStringLiteral("PRAGMA user_version = %1;\n").arg(v);
}

} // namespace qmtest
