#pragma once

#include "data/database/connection/watched_query.h"
#include "domain/repositories/watch.h"

#include <QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

// Feeds a repository Watch from a watched database query. Every completed run of the query is turned into
// the watch's value by `resolve`, which may read more (tags, counts); runs are resolved one after another in
// the order they completed, so a slow resolution never lets an older list overwrite a newer one. A failed
// run or a failed resolution becomes the watch's error. The watch keeps the query and this bridge alive;
// dropping the watch ends the updates (a resolution in flight finishes and is discarded).
template <typename Rows, typename T>
class QueryWatchBridge final : public std::enable_shared_from_this<QueryWatchBridge<Rows, T>> {
public:
    using Resolve = std::function<QCoro::Task<T>(Rows)>;

    static std::shared_ptr<QueryWatchBridge> create(std::unique_ptr<QueryWatch<Rows>> query,
                                                    Resolve resolve) {
        auto bridge = std::shared_ptr<QueryWatchBridge>(new QueryWatchBridge(std::move(resolve)));
        auto watch = Watch<T>::create();
        bridge->m_watch = watch;
        bridge->m_query = std::shared_ptr<QueryWatch<Rows>>(std::move(query));
        watch->keepAlive(bridge);
        QueryWatch<Rows>* source = bridge->m_query.get();
        std::weak_ptr<QueryWatchBridge> weak = bridge;
        QObject::connect(source, &WatchedQuery::changed, watch.get(), [weak, source] {
            if (const auto self = weak.lock())
                self->onQueryChanged(*source);
        });
        // The first run may already be over by the time anyone listens.
        if (source->runCount() > 0)
            bridge->onQueryChanged(*source);
        bridge->m_watchHandle = watch;
        return bridge;
    }

    // The watch the bridge feeds; call once, right after create(), and hand it out.
    std::shared_ptr<Watch<T>> takeWatch() { return std::move(m_watchHandle); }

    // Resolves the latest rows again: something they are completed with has changed.
    void refresh() {
        if (m_lastRows)
            enqueue(Item{*m_lastRows, nullptr});
    }

    // Resolves the latest rows again after every committed write to one of `tables` (which the query itself
    // does not read, but the resolution does).
    void refreshOnWritesTo(Database& database, QSet<QString> tables) {
        const auto watch = m_watch.lock();
        if (!watch)
            return;
        std::weak_ptr<QueryWatchBridge> weak = this->shared_from_this();
        QObject::connect(&database, &Database::tablesUpdated, watch.get(),
                         [weak, tables = std::move(tables)](const QSet<QString>& changed) {
                             const auto self = weak.lock();
                             if (self && changed.intersects(tables))
                                 self->refresh();
                         });
    }

private:
    struct Item {
        std::optional<Rows> rows;
        std::exception_ptr error;
    };

    explicit QueryWatchBridge(Resolve resolve) : m_resolve(std::move(resolve)) {}

    void onQueryChanged(const QueryWatch<Rows>& source) {
        if (source.error()) {
            enqueue(Item{std::nullopt, source.error()});
            return;
        }
        if (!source.value())
            return;
        m_lastRows = *source.value();
        enqueue(Item{*source.value(), nullptr});
    }

    void enqueue(Item item) {
        m_pending.push_back(std::move(item));
        if (!m_running) {
            m_running = true;
            drain(this->shared_from_this());
        }
    }

    static QCoro::Task<void> drain(std::shared_ptr<QueryWatchBridge> self) {
        while (!self->m_pending.empty()) {
            Item item = std::move(self->m_pending.front());
            self->m_pending.pop_front();
            std::optional<T> value;
            std::exception_ptr error = item.error;
            if (!error) {
                try {
                    value.emplace(co_await self->m_resolve(std::move(*item.rows)));
                } catch (...) {
                    error = std::current_exception();
                }
            }
            const auto watch = self->m_watch.lock();
            if (!watch)
                break;
            if (error)
                watch->fail(error);
            else
                watch->set(std::move(*value));
        }
        self->m_running = false;
    }

    Resolve m_resolve;
    std::weak_ptr<Watch<T>> m_watch;
    std::shared_ptr<Watch<T>> m_watchHandle;
    std::shared_ptr<QueryWatch<Rows>> m_query;
    std::optional<Rows> m_lastRows;
    std::deque<Item> m_pending;
    bool m_running = false;
};

// A watch of the query's rows turned into values by `resolve`, see QueryWatchBridge.
template <typename Rows, typename T>
std::shared_ptr<Watch<T>> bridgeQueryWatch(std::unique_ptr<QueryWatch<Rows>> query,
                                           typename QueryWatchBridge<Rows, T>::Resolve resolve) {
    return QueryWatchBridge<Rows, T>::create(std::move(query), std::move(resolve))->takeWatch();
}

} // namespace qm
