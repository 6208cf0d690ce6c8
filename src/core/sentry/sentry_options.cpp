/*
 * Checks a DSN and derives the address reports are posted to, and builds the options that connect
 * the event and breadcrumb filters to the client.
 */
#include "core/sentry/sentry_options.h"

#include "core/sentry/sentry_filters.h"

#include <algorithm>

namespace qm {

std::optional<SentryDsn> SentryDsn::parse(const QString& dsn) {
    const QUrl url(dsn.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
        url.host().isEmpty() || url.userName().isEmpty())
        return std::nullopt;

    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString projectId = path.mid(slash + 1);
    // Only ASCII digits pass; QChar::isDigit() would also accept digits of other scripts.
    if (projectId.isEmpty() || !std::all_of(projectId.begin(), projectId.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return std::nullopt;

    // Built from parts so that the key stays out of the URL. A missing port is -1, which setPort()
    // takes as unset.
    QUrl store;
    store.setScheme(url.scheme());
    store.setHost(url.host());
    store.setPort(url.port());
    store.setPath(path.left(slash) + QStringLiteral("/api/") + projectId + QStringLiteral("/store/"));
    return SentryDsn{url.userName(), projectId, store};
}

SentryOptions sentryOptionsFor(const SentryConfig& config) {
    SentryOptions options;
    options.dsn = config.dsn;
    options.environment = config.environment.isEmpty() ? QStringLiteral("develop") : config.environment;
    options.tracesSampleRate = config.isProduction ? 0.2 : 1.0;
    options.tracePropagationTargets = config.tracePropagationTargets;
    options.beforeSend = filterSentryEvent;
    options.beforeBreadcrumb = filterSentryBreadcrumb;
    return options;
}

} // namespace qm
