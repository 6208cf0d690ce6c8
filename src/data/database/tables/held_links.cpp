/*
 * Supplies the SQL that stores holds on links and filters by them, and reads the held ids into a
 * set. The conditions are fragments for a caller's WHERE clause.
 */
#include "data/database/tables/held_links.h"

#include "data/database/connection/query_executor.h"
#include "data/database/tables/column_def.h"

namespace qm {

const QStringList& HeldLinks::createStatements() {
    // `links` must exist before these are sent, because SQLite refuses a trigger on a missing
    // table.
    static const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS held_links (link_id TEXT NOT NULL PRIMARY KEY, "
                       "user_id TEXT NOT NULL)"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS held_links_released AFTER DELETE ON links BEGIN "
                       "DELETE FROM held_links WHERE link_id = old.id; END"),
    };
    return statements;
}

QString HeldLinks::notHeld() {
    // NOT IN relies on link_id being NOT NULL: a single NULL in the subquery would keep the
    // condition from ever being true.
    return QStringLiteral("id NOT IN (SELECT link_id FROM held_links)");
}

QString HeldLinks::notHeldForAnother() {
    // With a hold by user A, binding A lets the link through and binding B excludes it. Binding
    // NULL would let every link through, as the comparison is then never true.
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM held_links WHERE held_links.link_id = links.id AND "
                          "held_links.user_id <> ?)");
}

QCoro::Task<QSet<QString>> HeldLinks::ids(QueryExecutor& db) {
    const SqlResult result = co_await db.select(QStringLiteral("SELECT link_id FROM held_links"));
    QSet<QString> held;
    for (size_t row = 0; row < result.rowCount(); ++row)
        held.insert(readText(result.at(row, 0)));
    co_return held;
}

} // namespace qm
