#pragma once

#include "core/extension/ext_link_model.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QJsonValue;
class QNetworkAccessManager;

namespace qm {

class AccessTokenResolver;
class AccessTokenSource;
class Clock;
class ExtensionBridge;
class HttpPipeline;
class HttpRequest;
struct HttpResponse;

// One page of recent links.
struct ExtLinksPage {
    QList<ExtLinkModel> data;
    std::optional<QString> nextCursor;
};

// The client of the extension API (root + "/api/v1/ext") and of the team list of the mobile API.
//
// Chain of every request: source headers and bearer token, device id from the bridge, reachability report,
// retry (one shared token refresh on 401, then 500/502/503/504 and transport failures up to three times).
// Every request failure leaves as an ExtApiException; other errors pass unchanged.
class ExtApiClient {
public:
    struct Options {
        std::chrono::milliseconds connectTimeout{10'000};
        std::chrono::milliseconds receiveTimeout{30'000};
        // Limits of the requests; null: the system clock.
        Clock* clock = nullptr;
        // The waits between retries; null: `clock`.
        Clock* retryClock = nullptr;
        QNetworkAccessManager* network = nullptr;
        // Shared with the other clients of the session so that they share refreshes; null: one of its own.
        std::shared_ptr<AccessTokenResolver> tokenResolver;
        // Null: a bridge that reads and stores nothing (no hosting extension).
        std::shared_ptr<ExtensionBridge> bridge;
    };

    ExtApiClient(const QString& baseUrl, std::shared_ptr<AccessTokenSource> tokens, Options options);
    ~ExtApiClient();
    ExtApiClient(const ExtApiClient&) = delete;
    ExtApiClient& operator=(const ExtApiClient&) = delete;

    // Trimmed, one trailing "/" removed, then either a trailing "/api/v1/ext" or a trailing "/api/v1".
    static QString stripToRoot(const QString& baseUrl);
    // Absent for absent, empty or "system"; else the lower-cased part before the first "-".
    static std::optional<QString> normalizeExtCatalogueLocale(const std::optional<QString>& value);

    const QString& root() const { return m_root; }
    QString extBase() const;

    QCoro::Task<ExtLinksPage> getLinks(int limit, QString cursor = {}, bool isPrivate = false,
                                       QString sourceType = {}, QString workspaceId = {});
    QCoro::Task<QList<ExtTagModel>> getTags(QString workspaceId = {});
    QCoro::Task<QList<ExtCategoryModel>> getCategories();
    // The raw team records of the mobile team list ("data").
    QCoro::Task<QList<QJsonObject>> listTeams();

    // One refresh of the session shared by every caller; the new token, or empty when there is none.
    QCoro::Task<QString> forceRefreshAccessToken(QString rejectedToken = {});

    // The decoded body; ExtApiException "Empty response body from <path>" with the status when it is null.
    static QJsonValue requiredData(const HttpResponse& response);

    // The server's error text of an error answer's body (FastAPI "detail" shapes).
    static QString readFastApiErrorMessage(const QJsonValue& body);
    static std::optional<QString> readFastApiErrorCode(const QJsonValue& body);

    HttpPipeline& pipeline();

    // What the steps of the chain use of the client (session, bridge, machine id): shared with them, so that
    // a step still running when the client goes away (a retry wait, a token refresh) never reaches into it.
    struct Shared;

private:
    class AuthStep;
    class DeviceIdStep;
    class RetryStep;

    QCoro::Task<HttpResponse> execute(HttpRequest request);

    QString m_root;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<HttpPipeline> m_pipeline;
};

} // namespace qm
