#pragma once

#include "core/sentry/sentry_event.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace qm {

// What the build and the flavour decide about crash reporting.
struct SentryConfig {
    QString dsn;         // empty: crash reporting stays off
    QString environment; // the flavour's APP_ENV ("develop" when absent)
    bool isProduction = false;
    // Host names of the application's own API (production and integration) that may receive trace headers.
    QStringList tracePropagationTargets;
};

// The ingest named by a DSN: "<scheme>://<public key>@<host>[:port]/[path/]<project id>".
struct SentryDsn {
    QString publicKey;
    QString projectId;
    QUrl storeUrl; // <scheme>://<host>[:port]/[path/]api/<project id>/store/

    // Null for a text that is not a usable DSN.
    static std::optional<SentryDsn> parse(const QString& dsn);
};

struct SentryOptions {
    QString dsn;
    QString environment;
    double tracesSampleRate = 1.0;
    double replaySessionSampleRate = 0.0;
    double replayOnErrorSampleRate = 0.0;
    bool enableUserInteractionBreadcrumbs = false;
    int maxBreadcrumbs = 20;
    SentryLevel diagnosticLevel = SentryLevel::warning;
    QStringList tracePropagationTargets;
    std::function<std::optional<SentryEvent>(SentryEvent)> beforeSend;
    std::function<std::optional<SentryBreadcrumb>(SentryBreadcrumb)> beforeBreadcrumb;
};

// The application's crash-reporting configuration for this build.
SentryOptions sentryOptionsFor(const SentryConfig& config);

} // namespace qm
