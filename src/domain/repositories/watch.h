#pragma once

#include "core/errors/programming_error.h"
#include "core/utils/next_emission.h"

#include <QCoroTask>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace qm {

// The signal half of Watch<T> (templates cannot declare signals).
class WatchBase : public QObject {
    Q_OBJECT
public:
    ~WatchBase() override;

    bool hasValue() const { return m_hasValue; }
    // The failure of the last update; the previous value stays readable. Cleared by the next value.
    const std::exception_ptr& error() const { return m_error; }
    // No further updates will come (for example a settings feed while nobody is signed in).
    bool isCompleted() const { return m_completed; }

    // Producer side: what the watch keeps alive for as long as anyone holds it (the query that feeds it,
    // a subscription…). Dropping the last shared_ptr of the watch releases them.
    void keepAlive(std::shared_ptr<void> resource) { m_resources.push_back(std::move(resource)); }

    // Producer side: reports a failed update and emits changed().
    void fail(std::exception_ptr error);
    // Producer side: ends the watch and emits changed().
    void complete();

Q_SIGNALS:
    // A new value, a failure or the end: read current(), error() or isCompleted().
    void changed();

protected:
    WatchBase() = default;
    void markValue();

private:
    bool m_hasValue = false;
    bool m_completed = false;
    std::exception_ptr m_error;
    std::vector<std::shared_ptr<void>> m_resources;
};

// The one form of every watched read of the repositories: the current value of a query that is read again
// whenever the data beneath it changes. The repository creates it, feeds it with set()/fail()/complete() on
// the UI thread and hands it out shared; readers connect to changed() and read current().
template <typename T> class Watch final : public WatchBase {
public:
    // A watch without a value yet.
    static std::shared_ptr<Watch> create() { return std::shared_ptr<Watch>(new Watch()); }
    // A watch that already holds `value`.
    static std::shared_ptr<Watch> of(T value) {
        auto watch = create();
        watch->set(std::move(value));
        return watch;
    }

    // The latest value. Reading it before the first one is a programming error (check hasValue()).
    const T& current() const {
        if (!m_value)
            throw ProgrammingError("Watch read before its first value");
        return *m_value;
    }

    // Producer side: replaces the value and emits changed(), also when the value is unchanged.
    void set(T value) {
        m_value = std::move(value);
        markValue();
    }

private:
    Watch() = default;
    std::optional<T> m_value;
};

// The first value the watch delivers (its current one when it has one). Rethrows a failure that arrives
// before any value; a watch that completes without a value is a programming error of its producer.
template <typename T> QCoro::Task<T> firstValue(std::shared_ptr<Watch<T>> watch) {
    while (true) {
        if (watch->hasValue())
            co_return watch->current();
        if (watch->error())
            std::rethrow_exception(watch->error());
        if (watch->isCompleted())
            throw ProgrammingError("Watch completed without a value");
        co_await nextEmission(static_cast<WatchBase*>(watch.get()), &WatchBase::changed);
    }
}

} // namespace qm
