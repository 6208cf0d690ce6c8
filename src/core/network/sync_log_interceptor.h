#pragma once

#include "core/network/http_interceptor.h"

#include <QLoggingCategory>

#include <memory>
#include <optional>

namespace qm {

class Clock;
class LocalDevDiagLog;

// The debug log channel of the mobile API traffic.
Q_DECLARE_LOGGING_CATEGORY(mobileSyncLog)

// The traffic log of the mobile API: "→ " per attempt, "← " per answer, "✖ " per failure, on the "MobileSync"
// channel; answers and failures also go to the diagnostic log (category communication, tag "MobileSync").
// Stamps "_mobileSyncStartMs" on every attempt. Logs never carry header values or request bodies; a failure's
// body is cut to a few hundred characters.
class SyncLogInterceptor final : public HttpInterceptor {
public:
    // `baseUrl`: the client's base, for the request line's URI. Null arguments: the system clock and the
    // process-wide diagnostic log.
    SyncLogInterceptor(QString baseUrl, Clock* clock, LocalDevDiagLog* diagLog);

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
    QCoro::Task<HttpResponse> onResponse(HttpResponse response) override;
    QCoro::Task<HttpErrorOutcome> onError(HttpFailure failure) override;

    static constexpr const char* tag = "MobileSync";
    static constexpr const char* startKey = "_mobileSyncStartMs";
    static constexpr qsizetype maxBodyChars = 300;

    // " count=<n>" for {"meta": {"count": n}}, " upserted=<n>" for {"upserted": n}, else empty.
    static QString summary(const QJsonValue& body);

private:
    std::optional<qint64> elapsedMs(const HttpRequest& request) const;
    qint64 nowMs() const;
    LocalDevDiagLog& diagLog() const;

    QString m_baseUrl;
    Clock* m_clock;
    std::weak_ptr<const void> m_clockAlive;
    LocalDevDiagLog* m_diagLog;
};

} // namespace qm
