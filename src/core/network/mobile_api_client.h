#pragma once

#include "core/network/http_request.h"
#include "core/network/http_response.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QJsonObject;

namespace qm {

class AccessTokenResolver;
struct MobileAcceptInviteResponse;
struct MobileCreateInviteResponse;
struct MobileDissolveProgress;
struct MobileInviteListItem;
struct MobileInvitePreview;
struct MobileMemberRecord;
struct MobileMergeExecuteResult;
struct MobileMergeTicketCreated;
struct MobileProfileRecord;
struct MobileStorageUsage;
struct MobileTeamRecord;
class AccessTokenSource;
class Clock;
class DeviceIdSource;
class HttpPipeline;
class LocalDevDiagLog;

// The one REST client of the application's own mobile API. Every endpoint operation builds an HttpRequest
// with a path relative to the mobile base (root + "/api/v1/mobile") or an absolute URL, runs it through
// execute() and, when it expects a body, takes requiredData() of the answer.
//
// Chain of every request: bearer token, device id, "MobileSync" traffic log, reachability report, retry.
// Every failure leaves execute() as QuillmereApiException; other errors pass unchanged.
class MobileApiClient {
public:
    struct Options {
        std::chrono::milliseconds connectTimeout{10'000};
        std::chrono::milliseconds receiveTimeout{30'000};
        // Limits and the traffic log's time stamps; null: the system clock.
        Clock* clock = nullptr;
        // The waits between retries; null: `clock`.
        Clock* retryClock = nullptr;
        // Null: the process-wide diagnostic log.
        LocalDevDiagLog* diagLog = nullptr;
        // Null: the client's own manager.
        QNetworkAccessManager* network = nullptr;
        // Shared with other clients of the same session to share their refreshes; null: one of its own.
        std::shared_ptr<AccessTokenResolver> tokenResolver;
    };

    // `tokens` may be null (no session: requests go out without "Authorization"); `deviceIds` may be null
    // (no device header; the device identity service is built separately).
    MobileApiClient(const QString& baseUrl, std::shared_ptr<AccessTokenSource> tokens,
                    std::shared_ptr<DeviceIdSource> deviceIds, Options options);
    MobileApiClient(const QString& baseUrl, std::shared_ptr<AccessTokenSource> tokens,
                    std::shared_ptr<DeviceIdSource> deviceIds);
    ~MobileApiClient();
    MobileApiClient(const MobileApiClient&) = delete;
    MobileApiClient& operator=(const MobileApiClient&) = delete;

    // Trimmed; one trailing "/" removed; then a trailing "/api/v1/mobile", then a trailing "/api/v1".
    static QString stripToRoot(const QString& baseUrl);

    const QString& root() const { return m_root; }
    // root + "/api/v1/mobile": the base of every relative path.
    QString mobileBase() const;
    // root + "/api/v1/devices/resolve", sent as an absolute URL.
    QString deviceResolveUrl() const;

    // Runs the request through the chain; maps a request failure to QuillmereApiException.
    QCoro::Task<HttpResponse> execute(HttpRequest request);

    // The decoded body; throws QuillmereApiException "Empty response body from <path>" with the status when
    // it is null.
    static QJsonValue requiredData(const HttpResponse& response);

    // {"workspace_id": id} when the id is not empty, else no query at all.
    static HttpQuery workspaceOnlyQuery(const QString& workspaceId);
    // Appends "workspace_id" when the id is not empty; returns the same query.
    static HttpQuery& withWorkspaceId(HttpQuery& query, const QString& workspaceId);

    // --- teams and invites (mobile_api_teams.cpp); ids and tokens go into the path as one segment each.
    // Creating a team or an invite, dissolving and accepting are sent once, never retried.
    QCoro::Task<QList<MobileTeamRecord>> listTeams();
    QCoro::Task<MobileTeamRecord> createTeam(QString name);
    QCoro::Task<void> deleteTeam(QString teamId);
    QCoro::Task<MobileDissolveProgress> dissolveTeam(QString teamId);
    QCoro::Task<QList<MobileMemberRecord>> listTeamMembers(QString teamId);
    QCoro::Task<void> removeTeamMember(QString teamId, QString userId);
    QCoro::Task<QList<MobileInviteListItem>> listTeamInvites(QString teamId);
    QCoro::Task<MobileCreateInviteResponse> createTeamInvite(QString teamId, QString role);
    QCoro::Task<MobileInvitePreview> previewInvite(QString token);
    QCoro::Task<MobileAcceptInviteResponse> acceptInvite(QString token);

    // --- account link, profile and settings (mobile_api_account.cpp); ticket POSTs are sent once.
    QCoro::Task<MobileMergeTicketCreated> createMergeTicket(QString provider);
    QCoro::Task<void> cancelMergeTicket(QString ticketId);
    QCoro::Task<MobileMergeExecuteResult> executeMergeTicket(QString ticketId);
    QCoro::Task<MobileProfileRecord> updateProfile(QJsonObject changes);
    QCoro::Task<MobileStorageUsage> getStorageUsage();
    // The "data" object; anything else there is a ProgrammingError.
    QCoro::Task<QJsonObject> getSettings();
    QCoro::Task<QJsonObject> upsertSettings(QJsonObject settings);

    HttpPipeline& pipeline();
    AccessTokenResolver* tokenResolver() const { return m_tokenResolver.get(); }

private:
    QString m_root;
    std::shared_ptr<AccessTokenResolver> m_tokenResolver;
    std::unique_ptr<HttpPipeline> m_pipeline;
};

} // namespace qm
