/*
 * Builds crash events and posts them to the ingest named by the DSN. Messages and exceptions both
 * go through captureEvent(), which fills the gaps, attaches the stored breadcrumbs, applies the
 * filter and hands the result to post(). Breadcrumbs and counters have no lock; instead, a call
 * from another thread is queued and starts again on the client's own thread. The work runs under a
 * guard, so a report that fails is logged and dropped and the code reporting it carries on.
 */
#include "core/sentry/sentry_client.h"

#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUuid>

namespace qm {

namespace {
// The sender's own trouble goes to Qt's log, never back into AppLogger (which would report it again).
Q_LOGGING_CATEGORY(lcSentry, "quillmere.crashreporting", QtWarningMsg)

template <typename F> void guarded(F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        qCWarning(lcSentry) << "Crash report dropped:" << e.what();
    } catch (...) {
        qCWarning(lcSentry) << "Crash report dropped";
    }
}
} // namespace

// m_dsn is parsed from m_options, because `options` has been moved from by then, so m_options must
// stay declared first. Without a usable DSN, m_network stays null and isEnabled() keeps callers
// away from it.
SentryClient::SentryClient(SentryOptions options, const Clock& clock, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_dsn(SentryDsn::parse(m_options.dsn)), m_clock(clock) {
    if (m_dsn)
        m_network = new QNetworkAccessManager(this);
}

SentryClient::~SentryClient() = default;

// True means the call was queued and the caller must return at once; false means it is already on
// the right thread. Calls still queued when the client is destroyed are discarded with it.
bool SentryClient::runOnOwnThread(std::function<void()> call) {
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

void SentryClient::captureMessage(const QString& text, SentryLevel level) {
    // captureEvent() has its own guard; this one covers building the event, where copying can
    // throw as well.
    guarded([&] {
        SentryEvent event;
        event.message = text;
        event.level = level;
        captureEvent(std::move(event));
    });
}

void SentryClient::captureException(const SentryExceptionValue& exception, const QString& text,
                                    const QMap<QString, QString>& tags) {
    guarded([&] {
        SentryEvent event;
        event.message = text;
        event.level = SentryLevel::error;
        event.exceptions.push_back(exception);
        event.tags = tags;
        captureEvent(std::move(event));
    });
}

void SentryClient::captureEvent(SentryEvent event) {
    if (!isEnabled())
        return;
    guarded([&] {
        // The lambda copies the event, since the original is still needed below when no thread
        // change happens.
        if (runOnOwnThread([this, event] { captureEvent(event); }))
            return;
        if (event.eventId.isEmpty())
            event.eventId = QUuid::createUuid().toString(QUuid::Id128);
        // Runs after the thread change, so an event without a time gets the moment it is handled
        // here, not the moment of the call.
        if (!event.timestamp.isValid())
            event.timestamp = m_clock.now();
        if (event.environment.isEmpty())
            event.environment = m_options.environment;
        if (event.release.isEmpty() && !QCoreApplication::applicationVersion().isEmpty())
            event.release = QCoreApplication::applicationName() + QLatin1Char('@') +
                            QCoreApplication::applicationVersion();
        // Replaces whatever breadcrumbs the event brought. The deque is copied, not emptied, so
        // later events repeat the same trail.
        event.breadcrumbs.assign(m_breadcrumbs.begin(), m_breadcrumbs.end());

        // The filter sees the completed event and may change it or drop it by returning nothing;
        // with no filter set the event goes out unchanged.
        std::optional<SentryEvent> filtered =
            m_options.beforeSend ? m_options.beforeSend(std::move(event)) : std::optional(std::move(event));
        if (filtered)
            post(*filtered);
    });
}

void SentryClient::addBreadcrumb(SentryBreadcrumb breadcrumb) {
    if (!isEnabled())
        return;
    guarded([&] {
        if (runOnOwnThread([this, breadcrumb] { addBreadcrumb(breadcrumb); }))
            return;
        if (!breadcrumb.timestamp.isValid())
            breadcrumb.timestamp = m_clock.now();
        std::optional<SentryBreadcrumb> kept = m_options.beforeBreadcrumb
                                                   ? m_options.beforeBreadcrumb(std::move(breadcrumb))
                                                   : std::optional(std::move(breadcrumb));
        if (!kept || m_options.maxBreadcrumbs <= 0)
            return;
        m_breadcrumbs.push_back(std::move(*kept));
        // With a limit of 20, the 21st breadcrumb pushes out the oldest.
        while (int(m_breadcrumbs.size()) > m_options.maxBreadcrumbs)
            m_breadcrumbs.pop_front();
    });
}

// Dereferences m_dsn and m_network unchecked: captureEvent() calls it only when enabled and on the
// client's thread.
void SentryClient::post(const SentryEvent& event) {
    if (m_inFlight >= kMaxInFlight) {
        qCWarning(lcSentry) << "Crash report dropped: too many reports in flight";
        return;
    }
    QNetworkRequest request(m_dsn->storeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("X-Sentry-Auth"),
                         QByteArrayLiteral("Sentry sentry_version=7, sentry_client=quillmere-desktop/") +
                             QCoreApplication::applicationVersion().toUtf8() +
                             QByteArrayLiteral(", sentry_key=") + m_dsn->publicKey.toUtf8());
    // A timed-out reply still emits finished(), so m_inFlight comes down even when the ingest
    // hangs.
    request.setTransferTimeout(kTransferTimeoutMs);

    QNetworkReply* reply =
        m_network->post(request, QJsonDocument(event.toJson()).toJson(QJsonDocument::Compact));
    ++m_posted;
    ++m_inFlight;
    // With `this` as context, the handler is disconnected when the client goes. The count drops
    // before the signal, so slots see the new value.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        --m_inFlight;
        const bool ok = reply->error() == QNetworkReply::NoError;
        if (!ok)
            qCWarning(lcSentry) << "Crash report not delivered:" << reply->errorString();
        // Deferred, because the reply is still emitting its own signal here.
        reply->deleteLater();
        Q_EMIT eventDelivered(ok);
    });
}

} // namespace qm
