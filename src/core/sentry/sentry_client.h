#pragma once

#include "core/sentry/sentry_options.h"

#include <QObject>

#include <deque>
#include <functional>

class QNetworkAccessManager;

namespace qm {

class Clock;

// Sends crash reports to the ingest of the configured DSN: builds the event, passes it through the event
// filter and posts it as JSON, fire-and-forget. Without a usable DSN it is disabled and does nothing.
// Public calls never throw and never wait; calls from another thread are moved to the client's thread.
class SentryClient : public QObject {
    Q_OBJECT
public:
    // Replies that have not finished within this time are abandoned.
    static constexpr int kTransferTimeoutMs = 30'000;
    // Beyond this many unfinished posts new events are dropped, so a hanging ingest cannot pile up replies.
    static constexpr int kMaxInFlight = 32;

    explicit SentryClient(SentryOptions options, const Clock& clock, QObject* parent = nullptr);
    ~SentryClient() override;

    bool isEnabled() const { return m_dsn.has_value(); }
    const SentryOptions& options() const { return m_options; }

    void captureMessage(const QString& text, SentryLevel level);
    // An exception event whose message is `text`; `tags` apply to this event only.
    void captureException(const SentryExceptionValue& exception, const QString& text,
                          const QMap<QString, QString>& tags);
    // Completes the event (id, time, environment, release, breadcrumbs), filters and posts it.
    void captureEvent(SentryEvent event);
    void addBreadcrumb(SentryBreadcrumb breadcrumb);

    // Events handed to the network so far (for diagnostics and tests).
    int postedCount() const { return m_posted; }
    int inFlightCount() const { return m_inFlight; }

Q_SIGNALS:
    // A post finished; `ok` is false when the ingest refused it or could not be reached.
    void eventDelivered(bool ok);

private:
    bool runOnOwnThread(std::function<void()> call);
    void post(const SentryEvent& event);

    SentryOptions m_options;
    std::optional<SentryDsn> m_dsn;
    const Clock& m_clock;
    QNetworkAccessManager* m_network = nullptr; // child: replies are disconnected before it goes
    std::deque<SentryBreadcrumb> m_breadcrumbs;
    int m_posted = 0;
    int m_inFlight = 0;
};

} // namespace qm
