#include "data/database/connection/watched_query.h"

#include "core/utils/app_logger.h"

namespace qm {

WatchedQuery::WatchedQuery(Database& database, QSet<QString> tables, QObject* parent)
    : QObject(parent), m_database(&database), m_tables(std::move(tables)) {
    connect(&database, &Database::tablesUpdated, this, &WatchedQuery::onTablesUpdated);
}

WatchedQuery::~WatchedQuery() = default;

void WatchedQuery::start() {
    m_running = true;
    runLoop();
}

void WatchedQuery::onTablesUpdated(const QSet<QString>& tables) {
    if (!m_tables.intersects(tables))
        return;
    if (m_running) {
        m_dirty = true; // one more run after the current one covers any number of writes meanwhile
        return;
    }
    m_running = true;
    runLoop();
}

QCoro::Task<void> WatchedQuery::runLoop() {
    QPointer<WatchedQuery> alive(this);
    do {
        m_dirty = false;
        co_await evaluate(alive);
        if (!alive)
            co_return;
        ++m_runCount;
        // A listener that throws must not end the watch: the exception would leave this loop marked as
        // running, and every later write would only mark it dirty, never run it again.
        const QString logTag = m_database ? m_database->logTag() : QString();
        try {
            Q_EMIT changed();
        } catch (...) {
            AppLogger::error(QStringLiteral("A listener of a watched query failed"), logTag,
                             {.error = std::current_exception()});
        }
        if (!alive)
            co_return;
    } while (m_dirty);
    m_running = false;
}

} // namespace qm
