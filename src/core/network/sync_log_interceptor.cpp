/*
 * Logs the mobile API traffic and times it. onRequest stamps the start time into the request's
 * extras, and onResponse and onError read it back from the request they carry, so no state is kept
 * here between calls. Answers and failures go to two places: the logging channel gets the full
 * address, the diagnostic log only the method and path. Requests and answers pass on unchanged
 * apart from the stamp.
 */
#include "core/network/sync_log_interceptor.h"

#include "core/diagnostics/local_dev_diag_log.h"
#include "core/utils/clock.h"

#include <QJsonObject>

namespace qm {

Q_LOGGING_CATEGORY(mobileSyncLog, "MobileSync")

namespace {

// Caps the value at 100, so an unexpectedly large object in place of a number cannot flood the
// line.
QString scalarText(const QJsonValue& value) {
    return HttpResponse::bodyForLog(value, 100);
}

QString uriOf(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

// What the diagnostics log viewer shows of an address: its path, never its query (ids, tokens, search text).
QString pathOf(const QUrl& url) {
    const QString path = url.path(QUrl::FullyEncoded);
    // An address without a path is shown as the root, so the entry is not left with a gap.
    return path.isEmpty() ? QStringLiteral("/") : path;
}

} // namespace

// The weak pointer lets nowMs notice that the clock is gone without keeping it alive. For a null
// clock it is empty, which counts as expired.
SyncLogInterceptor::SyncLogInterceptor(QString baseUrl, Clock* clock, LocalDevDiagLog* diagLog)
    : m_baseUrl(std::move(baseUrl)), m_clock(clock),
      m_clockAlive(clock ? clock->lifetime() : std::weak_ptr<const void>()), m_diagLog(diagLog) {}

LocalDevDiagLog& SyncLogInterceptor::diagLog() const {
    return m_diagLog ? *m_diagLog : LocalDevDiagLog::instance();
}

qint64 SyncLogInterceptor::nowMs() const {
    // An answer that arrives after its client's clock is gone is timed by the system clock.
    const bool own = m_clock && !m_clockAlive.expired();
    return (own ? *m_clock : Clock::system()).now().toMSecsSinceEpoch();
}

// The count in "meta" wins over "upserted" when a body has both. The leading space lets callers
// append the result directly, and an empty result adds nothing.
QString SyncLogInterceptor::summary(const QJsonValue& body) {
    if (!body.isObject())
        return {};
    const QJsonObject object = body.toObject();
    const QJsonValue meta = object.value(QLatin1String("meta"));
    if (meta.isObject() && meta.toObject().contains(QLatin1String("count")))
        return QStringLiteral(" count=") + scalarText(meta.toObject().value(QLatin1String("count")));
    if (object.contains(QLatin1String("upserted")))
        return QStringLiteral(" upserted=") + scalarText(object.value(QLatin1String("upserted")));
    return {};
}

// Unset when the request carries no stamp or one that is not a number; the callers then leave the
// time out. A start of 1000 read at 1250 gives 250.
std::optional<qint64> SyncLogInterceptor::elapsedMs(const HttpRequest& request) const {
    const auto it = request.extras.constFind(QString::fromLatin1(startKey));
    if (it == request.extras.cend())
        return std::nullopt;
    bool ok = false;
    const qint64 start = it->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return nowMs() - start;
}

QCoro::Task<HttpRequest> SyncLogInterceptor::onRequest(HttpRequest request) {
    HttpRequest next = std::move(request);
    // Inserting replaces an older stamp, so a request that passes here again is timed from its
    // latest attempt.
    next.extras.insert(QString::fromLatin1(startKey), nowMs());
    // The check avoids building the address and the line when the channel is off. The line tells
    // only whether an Authorization header is present, not its value.
    if (mobileSyncLog().isDebugEnabled()) {
        qCDebug(mobileSyncLog).noquote()
            << QStringLiteral("→ ") + QString::fromLatin1(next.method.toUpper()) + u' ' +
                   uriOf(next.resolvedUrl(m_baseUrl)) + QStringLiteral(" (auth=") +
                   (next.hasHeader("Authorization") ? QStringLiteral("true") : QStringLiteral("false")) +
                   u')';
    }
    co_return next;
}

QCoro::Task<HttpResponse> SyncLogInterceptor::onResponse(HttpResponse response) {
    const std::optional<qint64> elapsed = elapsedMs(response.request);
    const QString status = QString::number(response.statusCode);
    const QString uri = uriOf(response.url);
    const QString tail = summary(response.data);
    if (mobileSyncLog().isDebugEnabled()) {
        QString line = QStringLiteral("← ") + status + u' ' + uri + tail;
        if (elapsed)
            line += u' ' + QString::number(*elapsed) + QStringLiteral("ms");
        qCDebug(mobileSyncLog).noquote() << line;
    }
    // Written whether or not the debug channel is on, so the diagnostic log does not depend on the
    // logging settings.
    QString message = QStringLiteral("← ") + status + u' ' +
                      QString::fromLatin1(response.request.method.toUpper()) + u' ' + pathOf(response.url) + tail;
    if (elapsed)
        message += QStringLiteral(" (") + QString::number(*elapsed) + QStringLiteral("ms)");
    diagLog().add(DevDiagCategory::Communication, QString::fromLatin1(tag), message);
    co_return response;
}

QCoro::Task<HttpErrorOutcome> SyncLogInterceptor::onError(HttpFailure failure) {
    // This refers into `failure`, so the failure may be moved away only in the last statement.
    const HttpRequest& request = failure.request();
    const std::optional<qint64> elapsed = elapsedMs(request);
    const auto status = failure.responseStatus();
    // Failures without a status, such as a connection error, show "ERR" in its place.
    const QString statusText = status ? QString::number(*status) : QStringLiteral("ERR");
    const QString uri = uriOf(failure.url());
    // Without an answer a JSON null stands in for the body. The cut text serves both the warning
    // and the diagnostic detail.
    const QString body = HttpResponse::bodyForLog(
        failure.hasResponse() ? failure.response()->data : QJsonValue(QJsonValue::Null), maxBodyChars);
    qCWarning(mobileSyncLog).noquote()
        << QStringLiteral("✖ ") + statusText + u' ' + uri + QStringLiteral(" — ") + body;

    QString message =
        QStringLiteral("✖ ") + statusText + u' ' + QString::fromLatin1(request.method.toUpper()) + u' ' +
        pathOf(failure.url());
    if (elapsed)
        message += QStringLiteral(" (") + QString::number(*elapsed) + QStringLiteral("ms)");
    // The one-line message stays short; the kind, the error text and the cut body go into the
    // separate detail.
    const QString detail = HttpClientException::kindName(failure.kind()) + QStringLiteral(": ") +
                           failure.message() + QStringLiteral("\nbody=") + body;
    diagLog().add(DevDiagCategory::Communication, QString::fromLatin1(tag), message, detail, true);
    co_return HttpErrorOutcome::next(std::move(failure));
}

} // namespace qm
