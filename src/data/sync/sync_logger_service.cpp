/*
 * Writes sync events to the local log, queues them in memory and posts them to the backend in
 * small batches. logSyncEvent() classifies and queues an event, flush() decides how many batches
 * to send, and flushOnce() posts one batch event by event under a time limit. The queue, the gate
 * of the running flush and the end marker live in a State shared with the running coroutines, so a
 * flush can finish after the service is destroyed. One text form of the event data serves both the
 * log line and the connectivity test.
 */
#include "data/sync/sync_logger_service.h"

#include "core/bootstrap/with_timeout.h"
#include "core/diagnostics/local_dev_diag_log.h"
#include "core/errors/error_text.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_api_sync_log.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <coroutine>
#include <vector>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

// Coroutines waiting for one flush to end.
struct FlushGate {
    // Handles are borrowed from suspended coroutines; open() empties the list as it reads it, so a
    // handle is resumed only once.
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter {
        std::shared_ptr<FlushGate> gate;
        // Always suspends, so the caller must first check that a flush is running; a gate that has
        // already opened would leave it waiting.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    void open() {
        // Resumed from the event loop, never inside the flush that ends.
        for (auto handle : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
};

// Declared ahead because arrays and objects call it for their items and it calls them back for
// nested values.
QString valueText(const QJsonValue& value);

QString arrayText(const QJsonArray& array) {
    QStringList parts;
    for (const QJsonValue& item : array)
        parts << valueText(item);
    return u"["_s + parts.join(u", "_s) + u"]"_s;
}

QString objectText(const QJsonObject& object) {
    QStringList parts;
    for (auto it = object.begin(); it != object.end(); ++it)
        parts << it.key() + u": "_s + valueText(it.value());
    return u"{"_s + parts.join(u", "_s) + u"}"_s;
}

QString valueText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return u"null"_s;
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers are printed as integers: 1500000 gives "1500000", where QString::number()
        // on the double would give "1.5e+06". A value such as 2.5 fails the comparison and keeps
        // its fraction.
        const qint64 whole = qint64(number);
        return double(whole) == number ? QString::number(whole) : QString::number(number);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return arrayText(value.toArray());
    case QJsonValue::Object:
        return objectText(value.toObject());
    }
    return {};
}

// The markers must be lower case, because the text they are looked up in is lowercased first.
const QStringList& connectivityMarkers() {
    static const QStringList markers{u"failed host lookup"_s, u"connection errored"_s,
                                     u"socketexception"_s,    u"connection timeout"_s,
                                     u"receive timeout"_s,    u"nodename nor servname"_s};
    return markers;
}

} // namespace

// Shared by the service and its running flushes, which hold their own pointer and touch nothing
// else of the service after a suspension.
struct SyncLoggerService::State {
    std::shared_ptr<MobileApiClient> client;
    Clock* clock = nullptr;
    LocalDevDiagLog* diagLog = nullptr;
    std::chrono::milliseconds postLimit{};
    QList<PendingSyncLog> queue;
    std::shared_ptr<FlushGate> flushing; // the flush in progress, null when none
    // The service is gone: what it was built over (the account behind the client's token, the clock) may be
    // gone too, so a flush that outlives it starts no further post.
    bool ended = false;

    void enqueue(PendingSyncLog event) {
        // Makes room before appending: with 100 events queued the oldest goes, 99 remain, and the
        // new one brings the queue back to 100.
        while (queue.size() >= kMaxQueued)
            queue.removeFirst();
        queue.append(std::move(event));
    }

    LocalDevDiagLog& diag() const { return diagLog ? *diagLog : LocalDevDiagLog::instance(); }
};

SyncLoggerService::SyncLoggerService(std::shared_ptr<MobileApiClient> client, Options options)
    : m_state(std::make_shared<State>()) {
    m_state->client = std::move(client);
    m_state->clock = options.clock ? options.clock : &Clock::system();
    m_state->diagLog = options.diagLog;
    m_state->postLimit = options.postLimit;
}

SyncLoggerService::SyncLoggerService(std::shared_ptr<MobileApiClient> client)
    : SyncLoggerService(std::move(client), Options{}) {}

SyncLoggerService::~SyncLoggerService() {
    // The state itself lives on while a flush holds it; the marker makes that flush stop before
    // its next post.
    m_state->ended = true;
}

void SyncLoggerService::logSyncEvent(QString deviceId, QString eventType, QString userId,
                                     SyncEventDetails details) {
    const QString line = u"["_s + eventType + u"] | "_s +
                         (details.eventData ? syncEventDataText(*details.eventData) : u"null"_s);
    // Must come before the moves below, which take the type and the data away.
    const bool connectivity = isConnectivitySyncFailure(eventType, details.eventData);
    const bool reportable = details.severity == kSeverityError && !connectivity;
    if (reportable)
        AppLogger::error(line, kTag);
    else
        AppLogger::log(line, kTag);

    PendingSyncLog event;
    event.userId = std::move(userId);
    event.deviceId = std::move(deviceId);
    event.eventType = std::move(eventType);
    event.eventData = std::move(details.eventData);
    // A connectivity failure is stored as "info" whatever severity the caller gave, matching its
    // treatment in the local log.
    event.severity = connectivity ? kSeverityInfo : details.severity;
    event.isDebug = details.isDebug;
    m_state->enqueue(std::move(event));

    // The lambda takes the service as a parameter and captures nothing, because captures would die
    // with the temporary closure while the coroutine is still suspended.
    if (reportable) {
        // Started, not awaited: the caller never waits for the network. A failure of the flush itself
        // (only a programming error gets that far) must not escape a detached task.
        [](SyncLoggerService* self) -> QCoro::Task<void> {
            try {
                co_await self->flush();
            } catch (...) {
                AppLogger::error(u"Sync log flush failed"_s, kTag, {.error = std::current_exception()});
            }
        }(this);
    }
}

QCoro::Task<void> SyncLoggerService::flush() {
    std::shared_ptr<State> state = m_state; // keeps the queue alive for a flush that outlives the service
    // Checked once, not in a loop. Several waiters released by the same gate may therefore flush
    // at overlapping times, which the queue handling in flushOnce() allows for.
    if (state->flushing) {
        FlushGate::Awaiter wait{state->flushing};
        co_await wait;
    }
    if (state->ended || state->queue.isEmpty())
        co_return;

    auto gate = std::make_shared<FlushGate>();
    state->flushing = gate;
    // The failure is kept until the gate has been opened; leaving earlier would keep the waiters
    // suspended and the flush marked as running.
    std::exception_ptr failure;
    try {
        // With 45 events queued, two batches of 20 are posted and 5 stay for a later flush. The
        // end marker and the queue are read again before each batch, since both can change while a
        // post is awaited.
        for (int batch = 0; batch < kBatchesPerFlush && !state->ended && !state->queue.isEmpty(); ++batch)
            co_await flushOnce(state);
    } catch (...) {
        failure = std::current_exception();
    }
    // Another released waiter may have installed its own gate meanwhile, and that one must stay.
    if (state->flushing == gate)
        state->flushing.reset();
    gate->open();
    if (failure)
        std::rethrow_exception(failure);
}

QList<PendingSyncLog> SyncLoggerService::queued() const {
    return m_state->queue;
}

bool SyncLoggerService::isFlushing() const {
    return m_state->flushing != nullptr;
}

namespace {

// A post that outlives its time limit goes on detached; it keeps the client alive until it ends.
QCoro::Task<void> postOwned(std::shared_ptr<MobileApiClient> client, PendingSyncLog event) {
    co_await postSyncLog(*client, event.deviceId, event.eventData, event.eventType, event.isDebug,
                         event.severity, event.userId);
}

} // namespace

QCoro::Task<void> SyncLoggerService::flushOnce(std::shared_ptr<State> state) {
    // Events leave the queue before they are posted, so two flushes never post the same event.
    const QList<PendingSyncLog> batch = state->queue.mid(0, SyncLoggerService::kBatchSize);
    // No suspension lies between the copy and the removal, so no other flush can see these events
    // in the queue.
    state->queue.remove(0, batch.size());
    for (const PendingSyncLog& event : batch) {
        // The service may have ended during the previous post. The rest of this batch is then
        // dropped, as it has already left the queue.
        if (state->ended)
            co_return;
        try {
            QCoro::Task<void> post = postOwned(state->client, event);
            co_await withTimeout(*state->clock, state->postLimit, std::move(post),
                                 u"Sync log post timed out after %1 ms"_s.arg(state->postLimit.count()));
        } catch (const std::exception&) {
            const std::exception_ptr error = std::current_exception();
            // An expected failure costs only its own event and the loop goes on; anything else
            // ends the flush and reaches its caller.
            if (!isExpectedFailure(error))
                throw;
            state->diag().add(DevDiagCategory::BackendError, SyncLoggerService::kTag,
                              u"Remote POST /api/v1/mobile/sync/log failed: "_s + errorText(error), QString(),
                              true);
        }
    }
}

bool isConnectivitySyncFailure(const QString& eventType, const std::optional<OrderedJsonObject>& eventData) {
    // Type, keys and values are searched together: type "links_sync_failed" with a SocketException
    // in its data becomes one lower-case text that contains "socketexception".
    const QString text =
        (eventType + u" "_s + (eventData ? syncEventDataText(*eventData) : u"{}"_s)).toLower();
    for (const QString& marker : connectivityMarkers()) {
        if (text.contains(marker))
            return true;
    }
    // A network exception counts only together with a failed-sync event type or text; the tag
    // fetch message below is enough by itself.
    if (text.contains(u"_sync_failed"_s) && text.contains(u"networkexception"_s))
        return true;
    return text.contains(u"fetch all tags failed"_s);
}

QString syncEventDataText(const OrderedJsonObject& eventData) {
    QStringList parts;
    for (const auto& entry : eventData.entries())
        parts << entry.key + u": "_s + valueText(entry.value);
    return u"{"_s + parts.join(u", "_s) + u"}"_s;
}

} // namespace qm
