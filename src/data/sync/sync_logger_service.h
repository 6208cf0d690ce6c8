#pragma once

#include "core/utils/ordered_json_object.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace qm {

class Clock;
class LocalDevDiagLog;
class MobileApiClient;

// One queued sync event, as it will be posted.
struct PendingSyncLog {
    QString userId;
    QString deviceId;
    QString eventType;
    std::optional<OrderedJsonObject> eventData;
    QString severity;
    bool isDebug = false;
};

// What an event carries beyond its device, type and user.
struct SyncEventDetails {
    std::optional<OrderedJsonObject> eventData;
    bool isDebug = false;
    QString severity = QStringLiteral("info");
};

// Notable sync events, written to the local log and posted to POST "/sync/log" so that the backend keeps a
// trace of every device's runs. Events wait in a bounded in-memory queue (lost with the process) and are
// posted in small batches by flush(): at the end of every sync run, and at once after an error that is not
// a connectivity failure. Logging never waits for the network and never fails.
//
//   logger.logSyncEvent(deviceId, "links_sync_completed", userId, {.eventData = counts, .isDebug = true});
class SyncLoggerService {
public:
    static constexpr int kMaxQueued = 100;
    static constexpr int kBatchSize = 20;
    static constexpr int kBatchesPerFlush = 2;
    static constexpr std::chrono::milliseconds kPostLimit{12'000};
    static inline const QString kTag = QStringLiteral("SyncLogger");
    static inline const QString kSeverityInfo = QStringLiteral("info");
    static inline const QString kSeverityWarning = QStringLiteral("warning");
    static inline const QString kSeverityError = QStringLiteral("error");

    struct Options {
        // Times the post limit; null: the system clock.
        Clock* clock = nullptr;
        // Null: the process-wide diagnostic log.
        LocalDevDiagLog* diagLog = nullptr;
        std::chrono::milliseconds postLimit = kPostLimit;
    };

    SyncLoggerService(std::shared_ptr<MobileApiClient> client, Options options);
    explicit SyncLoggerService(std::shared_ptr<MobileApiClient> client);
    ~SyncLoggerService();
    SyncLoggerService(const SyncLoggerService&) = delete;
    SyncLoggerService& operator=(const SyncLoggerService&) = delete;

    // Logs the line "[<type>] | <data>" and queues the event (dropping the oldest beyond kMaxQueued). A
    // connectivity failure is queued as "info"; any other "error" also starts a flush without waiting.
    void logSyncEvent(QString deviceId, QString eventType, QString userId, SyncEventDetails details = {});

    // Posts at most kBatchesPerFlush batches of kBatchSize queued events, oldest first, one after another.
    // A flush that finds another running waits for it first. A post that fails or outlasts the post limit
    // is noted in the diagnostic log and its event dropped.
    QCoro::Task<void> flush();

    // The queued events, oldest first.
    QList<PendingSyncLog> queued() const;
    bool isFlushing() const;

private:
    struct State;
    static QCoro::Task<void> flushOnce(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

// Whether an event only reports that the network was unreachable: such events are neither errors locally
// nor a reason for an immediate flush.
bool isConnectivitySyncFailure(const QString& eventType, const std::optional<OrderedJsonObject>& eventData);

// The text form of event data: "{key: value, ...}" with nested maps and lists written the same way.
QString syncEventDataText(const OrderedJsonObject& eventData);

} // namespace qm
