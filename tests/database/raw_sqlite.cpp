#include "raw_sqlite.h"

#include "support/temp_environment.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace qmtest {

RawSqlite::RawSqlite(const QString& path) {
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &m_db), SQLITE_OK);
    // Waits up to 5000 ms for a lock held by another connection instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
}

RawSqlite::~RawSqlite() { sqlite3_close(m_db); }

QString RawSqlite::tryExec(const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return {};
    // exec() reads an empty string as success, so a failure without a message still has to yield
    // some text.
    const QString message = QString::fromUtf8(error ? error : "error");
    sqlite3_free(error);
    return message;
}

void RawSqlite::exec(const QString& sql) {
    const QString error = tryExec(sql);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString() << "\n in: " << sql.toStdString();
}

QStringList RawSqlite::rows(const QString& sql) {
    QStringList out;
    sqlite3_stmt* stmt = nullptr;
    // Compiles the first statement of the text only; the null tail pointer drops the rest.
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(m_db) << " in: " << sql.toStdString();
        return out;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList cells;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            cells << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
        }
        out << cells.join(QLatin1Char('|'));
    }
    sqlite3_finalize(stmt);
    return out;
}

// Gives the whole first row, cells joined. A null string means no row or a failed query, while an
// SQL NULL reads "NULL".
QString RawSqlite::value(const QString& sql) {
    const QStringList result = rows(sql);
    return result.isEmpty() ? QString() : result.first();
}

namespace {
// The condition of a partial index as written, with runs of white space folded, so that the reference
// text and the application's statement compare equal when they select the same rows.
QString partialCondition(RawSqlite& db, const QString& index) {
    // An automatic index has NULL as its stored SQL, which arrives as "NULL", contains no WHERE
    // and so gives an empty condition.
    const QString sql = db.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = '%1'").arg(index));
    const qsizetype where = sql.indexOf(QStringLiteral(" WHERE "), 0, Qt::CaseInsensitive);
    return where < 0 ? QString() : QStringLiteral(" where ") + sql.mid(where + 7).simplified();
}
} // namespace

QStringList schemaDescription(const QString& path) {
    RawSqlite db(path);
    QStringList out;
    const QStringList tables =
        db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    for (const QString& table : tables) {
        // pk is the column's 1-based place in the primary key, 0 outside it, so key order is
        // compared too: "links column id|TEXT|1|NULL|1".
        for (const QString& column : db.rows(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk "
                                                           "FROM pragma_table_xinfo('%1')").arg(table)))
            out << table + QStringLiteral(" column ") + column;
        for (const QString& fk : db.rows(QStringLiteral("SELECT \"from\", \"table\", \"to\", on_delete "
                                                       "FROM pragma_foreign_key_list('%1')").arg(table)))
            out << table + QStringLiteral(" references ") + fk;
        for (const QString& index :
             db.rows(QStringLiteral("SELECT name, \"unique\", origin, partial FROM pragma_index_list('%1')").arg(table))) {
            const QString name = index.section(QLatin1Char('|'), 0, 0);
            const QString columns =
                db.rows(QStringLiteral("SELECT name FROM pragma_index_info('%1') ORDER BY seqno").arg(name))
                    .join(QLatin1Char(','));
            // Automatic index names depend on creation history; describe them by what they cover.
            const QString shown = name.startsWith(QLatin1String("sqlite_autoindex")) ? QStringLiteral("auto") : name;
            // The cells after the name are unique, origin and partial: idx_tags_user_id|0|c|0 on
            // user_id becomes "tags index idx_tags_user_id|0|c|0|user_id".
            out << table + QStringLiteral(" index ") + shown + QLatin1Char('|') + index.section(QLatin1Char('|'), 1) +
                       QLatin1Char('|') + columns + partialCondition(db, name);
        }
        // CHECK constraints are not reported by any pragma: take them from the stored table text.
        const QString sql = db.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(table));
        // Matches this exact spelling, with or without double quotes: CHECK (is_read IN (0, 1)) in
        // links gives "links check is_read".
        static const QRegularExpression check(QStringLiteral("CHECK \\(\"?(\\w+)\"? IN \\(0, 1\\)\\)"));
        for (auto it = check.globalMatch(sql); it.hasNext();)
            out << table + QStringLiteral(" check ") + it.next().captured(1);
    }
    out.sort();
    return out;
}

QString testDbPath() { return tempRoot() + QStringLiteral("/db/quillmere.db"); }

} // namespace qmtest
