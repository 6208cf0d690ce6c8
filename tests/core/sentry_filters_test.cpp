/*
 * Checks the rules that decide which events and breadcrumbs leave the program, along with the
 * parsing of the DSN and the options derived from the configuration. The noise test works on plain
 * text, and the event filter test then applies such texts to whole events in their message and
 * exception fields. Both filters return an optional: empty means dropped, a value means sent on.
 * The cases are tables in which rows that differ in one detail stand for the two sides of a rule.
 */
#include "core/sentry/sentry_filters.h"
#include "core/sentry/sentry_options.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qm;

TEST(SentryNoise, MarkersAndPairs) {
    // Matching ignores case, as "Failed Host Lookup" and "NODENAME" show. Some markers count only
    // in pairs: "StorageException" and "No application data location" are noise together but not
    // when either appears without the other. The same goes for "links_sync_failed" with
    // "NetworkException: Connection failed".
    const std::pair<const char*, bool> cases[] = {
        {"Fetch failed: Failed Host Lookup: 'api.example.com'", true},
        {"getaddrinfo: NODENAME nor servname provided", true},
        {"The connection errored: reset", true},
        {"HttpClientException [connectionError]: Connection refused", true},
        {"Connection Timeout after 5s", true},
        {"receive timeout", true},
        {"RealtimeSubscriptionException: channel closed", true},
        {"AuthRetryableFetchException: fetch failed", true},
        {"StorageException: No application data location", true},
        {"No application data location", false},
        {"StorageException: Failed to create folder /x", false},
        {"DisposedProviderException: read after dispose", true},
        {"QML Item: Binding loop detected for property \"width\"", true},
        {"links_sync_failed NetworkException: Connection failed", true},
        {"links_sync_failed", false},
        {"NetworkException: Connection failed", false},
        {"[Tags] Fetch all tags failed", true},
        {"HttpClientException [badResponse]: Internal Server Error", false},
        {"Sync failed null SyncEngine", false},
        {"", false},
    };
    for (const auto& [text, noise] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(isSentryConnectivityNoise(QString::fromUtf8(text)), noise);
    }
}

TEST(SentryEventFilter, DropsLowLevelsNoiseAndKnownTransients) {
    // A null type or value becomes an absent optional and not an empty string, so the table can
    // cover exceptions that lack these fields.
    const auto exceptionEvent = [](std::optional<SentryLevel> level, const char* type, const char* value) {
        SentryEvent event;
        event.level = level;
        event.message = QStringLiteral("[sync] Sync failed");
        event.exceptions.push_back({type ? std::optional(QString::fromLatin1(type)) : std::nullopt,
                                    value ? std::optional(QString::fromLatin1(value)) : std::nullopt,
                                    {}});
        return event;
    };
    struct Case {
        const char* name;
        SentryEvent event;
        bool sent;
    };
    SentryEvent bareWarning;
    // Warning is the lowest level that passes, and this event has no text that a noise marker
    // could match.
    bareWarning.level = SentryLevel::warning;
    // An absent level does not count as a low one, so the event is kept.
    SentryEvent noLevel;
    noLevel.message = QStringLiteral("something");
    SentryEvent noisyMessage;
    noisyMessage.level = SentryLevel::error;
    noisyMessage.message = QStringLiteral("[Main] Failed host lookup");
    // Two exception types depend on their wording. A NetworkException is dropped for "Unknown
    // network error" but sent for "Connection failed". A TimeoutException is dropped when its
    // value is the bare "task not completed" text and sent when it names what ran out of time.
    const Case cases[] = {
        {"info with exception", exceptionEvent(SentryLevel::info, "StateError", "bad"), false},
        {"debug message",
         [] {
             SentryEvent e;
             e.level = SentryLevel::debug;
             return e;
         }(),
         false},
        {"warning without message or exceptions", bareWarning, true},
        {"no level", noLevel, true},
        {"noise in message", noisyMessage, false},
        {"noise in exception type", exceptionEvent(SentryLevel::error, "RealtimeSubscriptionException", "x"),
         false},
        {"unknown network error",
         exceptionEvent(SentryLevel::error, "NetworkException", "NetworkException: Unknown network error"),
         false},
        {"other network error",
         exceptionEvent(SentryLevel::error, "NetworkException", "NetworkException: Connection failed"), true},
        {"timeout without message",
         exceptionEvent(SentryLevel::fatal, "TimeoutException", "TimeoutException: task not completed"),
         false},
        {"timeout with message",
         exceptionEvent(SentryLevel::error, "TimeoutException", "Supabase.initialize exceeded 30s"), true},
        {"absent type and value", exceptionEvent(SentryLevel::error, nullptr, nullptr), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = filterSentryEvent(c.event);
        EXPECT_EQ(result.has_value(), c.sent);
        // A dropped event has nothing to compare, and a wrong drop has already been recorded by
        // the check above.
        if (result) {
            // The filter may only pass or drop. Comparing the JSON forms catches an event that was
            // altered on its way through.
            EXPECT_EQ(result->toJson(), c.event.toJson());
        }
    }
}

TEST(SentryBreadcrumbFilter, KeepsWarningsAndUnlevelled) {
    // The threshold is the same as for events: warning and above are kept, and so is a breadcrumb
    // without a level.
    const std::pair<std::optional<SentryLevel>, bool> cases[] = {
        {SentryLevel::debug, false}, {SentryLevel::info, false}, {SentryLevel::warning, true},
        {SentryLevel::error, true},  {SentryLevel::fatal, true}, {std::nullopt, true},
    };
    for (const auto& [level, kept] : cases)
        EXPECT_EQ(filterSentryBreadcrumb(SentryBreadcrumb{level, {}, QStringLiteral("m"), {}}).has_value(),
                  kept);
}

TEST(SentryDsn, ParsesIngestAddress) {
    const auto dsn =
        SentryDsn::parse(QStringLiteral("https://0123456789abcdef0123456789abcdef@o1.ingest.example.io/42"));
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->publicKey, QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(dsn->projectId, QStringLiteral("42"));
    // The key leaves the URL, and the project number moves from the end of the path to between
    // "/api/" and "/store/".
    EXPECT_EQ(dsn->storeUrl.toString(), QStringLiteral("https://o1.ingest.example.io/api/42/store/"));

    // A path in front of the project number stays in front of "/api", and the port is kept:
    // "/relay/7" becomes "/relay/api/7/store/".
    const auto prefixed = SentryDsn::parse(QStringLiteral("http://key@127.0.0.1:9000/relay/7"));
    ASSERT_TRUE(prefixed);
    EXPECT_EQ(prefixed->storeUrl.toString(), QStringLiteral("http://127.0.0.1:9000/relay/api/7/store/"));

    // Beyond the empty and the shapeless text, each address breaks one rule: no key, no project, a
    // project that is not a number, a scheme other than http or https, no host.
    for (const char* bad : {"", "not a url", "https://example.io/42", "https://key@example.io/",
                            "https://key@example.io/abc", "ftp://key@example.io/1", "https://key@/1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SentryDsn::parse(QString::fromLatin1(bad)));
    }
}

TEST(SentryOptions, FollowTheFlavour) {
    const QStringList targets{QStringLiteral("api.example.io"), QStringLiteral("api-int.example.io")};
    // The fields are the DSN, the environment name, the production flag and the trace targets, in
    // that order.
    const SentryOptions production =
        sentryOptionsFor({QStringLiteral("dsn"), QStringLiteral("production"), true, targets});
    EXPECT_DOUBLE_EQ(production.tracesSampleRate, 0.2);
    EXPECT_EQ(production.environment, QStringLiteral("production"));
    EXPECT_EQ(production.tracePropagationTargets, targets);
    EXPECT_EQ(production.maxBreadcrumbs, 20);
    EXPECT_DOUBLE_EQ(production.replaySessionSampleRate, 0.0);
    EXPECT_DOUBLE_EQ(production.replayOnErrorSampleRate, 0.0);
    EXPECT_FALSE(production.enableUserInteractionBreadcrumbs);
    EXPECT_EQ(production.diagnosticLevel, SentryLevel::warning);
    // Both filters tested above must be installed as hooks, or events and breadcrumbs would go out
    // unfiltered.
    ASSERT_TRUE(production.beforeSend && production.beforeBreadcrumb);

    // Without an environment name and with the flag off, the name falls back to "develop" and the
    // trace rate rises from 0.2 to 1.0.
    const SentryOptions develop = sentryOptionsFor({QStringLiteral("dsn"), {}, false, targets});
    EXPECT_DOUBLE_EQ(develop.tracesSampleRate, 1.0);
    EXPECT_EQ(develop.environment, QStringLiteral("develop"));
}
