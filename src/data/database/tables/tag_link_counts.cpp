/*
 * Builds the SQL that keeps a link count per tag: the table, three triggers on link_tags and a
 * fill from existing rows. added() and removed() supply trigger body fragments for the row alias
 * they are given, and the update trigger joins both.
 */
#include "data/database/tables/tag_link_counts.h"

namespace qm {

namespace {

QString added(const char* row) {
    return QStringLiteral("INSERT INTO tag_link_counts (tag_id, link_count) VALUES (%1.tag_id, 1) "
                          "ON CONFLICT (tag_id) DO UPDATE SET link_count = link_count + 1; ")
        .arg(QLatin1String(row));
}

QString removed(const char* row) {
    // The decrement comes before the delete: a count of 1 drops to 0 and its row goes, while 2
    // becomes 1 and stays.
    return QStringLiteral("UPDATE tag_link_counts SET link_count = link_count - 1 WHERE tag_id = %1.tag_id; "
                          "DELETE FROM tag_link_counts WHERE tag_id = %1.tag_id AND link_count <= 0; ")
        .arg(QLatin1String(row));
}

} // namespace

const QStringList& TagLinkCounts::createStatements() {
    static const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS tag_link_counts (tag_id TEXT NOT NULL PRIMARY KEY, "
                       "link_count INTEGER NOT NULL)"),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS link_tags_counted_insert AFTER INSERT ON link_tags BEGIN ") +
            added("new") + QStringLiteral("END"),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS link_tags_counted_delete AFTER DELETE ON link_tags BEGIN ") +
            removed("old") + QStringLiteral("END"),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS link_tags_counted_update AFTER UPDATE OF tag_id ON link_tags "
            "WHEN old.tag_id IS NOT new.tag_id BEGIN ") +
            removed("old") + added("new") + QStringLiteral("END"),
    };
    return statements;
}

// This is a plain INSERT, so a tag that already has a count row makes it fail on the primary key.
QString TagLinkCounts::fillStatement() {
    return QStringLiteral("INSERT INTO tag_link_counts (tag_id, link_count) "
                          "SELECT tag_id, COUNT(*) FROM link_tags GROUP BY tag_id");
}

} // namespace qm
