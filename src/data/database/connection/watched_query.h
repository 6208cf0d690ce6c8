#pragma once

#include "data/database/connection/database.h"
#include "data/database/connection/database_error.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

// A query that runs when created and again after every committed write to one of the tables it reads.
// Each completed run replaces the current value (or error) and emits changed(). Writes that arrive while
// a run is in flight cause exactly one more run after it. A failed run keeps the previous value, sets
// error() and emits changed(); the query runs again after the next write. Nothing runs for writes that
// were rolled back.
class WatchedQuery : public QObject {
    Q_OBJECT
public:
    ~WatchedQuery() override;

    const QSet<QString>& tables() const { return m_tables; }
    // The error of the last run, null when it succeeded.
    const std::exception_ptr& error() const { return m_error; }
    // Completed runs so far (successful or not).
    int runCount() const { return m_runCount; }
    // True while a run is in flight or queued.
    bool isRefreshing() const { return m_running; }

Q_SIGNALS:
    // A run completed: read value() (or error()).
    void changed();

protected:
    WatchedQuery(Database& database, QSet<QString> tables, QObject* parent);
    // Starts the first run; called once by the creator after construction.
    void start();
    // One run of the query; stores its outcome in the derived object. Must check `alive` after every
    // co_await before touching the object (it may have been destroyed meanwhile).
    virtual QCoro::Task<void> evaluate(QPointer<WatchedQuery> alive) = 0;

    QPointer<Database> m_database;
    std::exception_ptr m_error;

private:
    void onTablesUpdated(const QSet<QString>& tables);
    QCoro::Task<void> runLoop();

    QSet<QString> m_tables;
    bool m_running = false;
    bool m_dirty = false;
    int m_runCount = 0;
};

// A watched query whose value is a T (a list of row records, an optional row, a count…).
template <typename T>
class QueryWatch final : public WatchedQuery {
public:
    using Query = std::function<QCoro::Task<T>(QueryExecutor&)>;

    // The value of the last successful run; empty until the first one completes.
    const std::optional<T>& value() const { return m_value; }

    // Creates the watch and starts its first run. `tables` are the tables the query reads.
    static std::unique_ptr<QueryWatch> create(Database& database, QSet<QString> tables, Query query,
                                         QObject* parent = nullptr) {
        std::unique_ptr<QueryWatch> watch(new QueryWatch(database, std::move(tables), std::move(query), parent));
        watch->start();
        return watch;
    }

protected:
    QCoro::Task<void> evaluate(QPointer<WatchedQuery> alive) override {
        Query query = m_query; // the run keeps its own copy: the watch may go away while it is suspended
        QPointer<Database> database = m_database;
        std::optional<T> value;
        std::exception_ptr error;
        try {
            if (!database)
                throw DatabaseError(QStringLiteral("The database is gone"));
            T result = co_await query(*database);
            value.emplace(std::move(result));
        } catch (...) {
            error = std::current_exception();
        }
        if (!alive)
            co_return;
        m_error = error;
        if (value)
            m_value = std::move(value);
    }

private:
    QueryWatch(Database& database, QSet<QString> tables, Query query, QObject* parent)
        : WatchedQuery(database, std::move(tables), parent), m_query(std::move(query)) {}

    Query m_query;
    std::optional<T> m_value;
};

} // namespace qm
