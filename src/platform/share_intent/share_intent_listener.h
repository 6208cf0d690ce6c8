#pragma once

#include "platform/share_intent/share_intent_source.h"
#include "platform/share_intent/share_processing_result.h"
#include "platform/share_intent/shared_media_record.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

class Clock;

// The re-delivery window and the waits before each initial-media poll; tests pass their own.
struct ShareListenerTimings {
    std::chrono::milliseconds redeliveryWindow{3000};
    QList<std::chrono::milliseconds> coldStartWaits{
        std::chrono::milliseconds(0), std::chrono::milliseconds(350), std::chrono::milliseconds(900)};
};

// Where a shared batch enters the application: takes the host's held items at start (three polls) and every
// later event, keeps out sign-in and invite callbacks and the same batch delivered twice, resets the host
// after each batch it took or ignored, and hands the usable records of accepted batches, strictly one batch
// after another in order of arrival, to the share intake service.
class ShareIntentListener : public QObject {
    Q_OBJECT
public:
    using ResultSink = std::function<void(ShareProcessingResult)>;
    using PayloadHandler = std::function<QCoro::Task<void>(SharedMediaRecord)>;
    // Completes when the authentication state is known; must never fail.
    using ReadyWait = std::function<QCoro::Task<void>()>;

    enum class Origin { coldStart, stream };

    using Timings = ShareListenerTimings;

    ShareIntentListener(std::unique_ptr<ShareIntentSource> source, ResultSink onResult,
                        PayloadHandler onPayload, ReadyWait waitUntilReady, Clock& clock,
                        Timings timings = {}, QObject* parent = nullptr);
    ~ShareIntentListener() override;

    void initialize();
    void dispose();

    // Whether a record is a sign-in or invite callback address that reached the share channels by mistake.
    static bool isAuthCallbackUri(const SharedMediaRecord& record);
    static QString contentSignature(const SharedMediaRecord& record);

private:
    QCoro::Task<void> loadColdStart();
    void handleSharedFiles(QList<SharedMediaRecord> records, Origin origin);
    bool isRedelivery(const QString& signature);
    QCoro::Task<void> drainQueue();
    QCoro::Task<void> processBatch(QList<SharedMediaRecord> records);
    void resetPlugin(const QString& reason);
    void logError(std::exception_ptr error);
    // A delivery that could not be read: logged, and a notice for the user.
    void reportUnreadable(std::exception_ptr error);

    std::unique_ptr<ShareIntentSource> m_source;
    ResultSink m_onResult;
    PayloadHandler m_onPayload;
    ReadyWait m_waitUntilReady;
    Clock& m_clock;
    Timings m_timings;

    std::unique_ptr<ShareIntentSource::Subscription> m_subscription;
    bool m_disposed = false;
    std::optional<QString> m_lastSignature;
    std::optional<qint64> m_lastSeenMs;
    std::deque<QList<SharedMediaRecord>> m_accepted; // batches waiting their turn
    bool m_draining = false;
};

} // namespace qm
