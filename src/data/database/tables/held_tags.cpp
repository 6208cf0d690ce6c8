/*
 * Supplies the table, trigger and filter condition for holds on tags, and reads the held tag ids
 * into a set.
 */
#include "data/database/tables/held_tags.h"

#include "data/database/connection/query_executor.h"
#include "data/database/tables/column_def.h"

namespace qm {

const QStringList& HeldTags::createStatements() {
    // The trigger needs `tags` to exist already. The primary key allows one hold, and so one user,
    // per tag.
    static const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS held_tags (tag_id TEXT NOT NULL PRIMARY KEY, "
                       "user_id TEXT NOT NULL)"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS held_tags_released AFTER DELETE ON tags BEGIN "
                       "DELETE FROM held_tags WHERE tag_id = old.id; END"),
    };
    return statements;
}

QString HeldTags::notHeld() {
    return QStringLiteral("id NOT IN (SELECT tag_id FROM held_tags)");
}

QCoro::Task<QSet<QString>> HeldTags::ids(QueryExecutor& db) {
    // The executor is held by reference across this suspension, so it must live until the task
    // finishes.
    const SqlResult result = co_await db.select(QStringLiteral("SELECT tag_id FROM held_tags"));
    QSet<QString> held;
    for (size_t row = 0; row < result.rowCount(); ++row)
        held.insert(readText(result.at(row, 0)));
    co_return held;
}

} // namespace qm
