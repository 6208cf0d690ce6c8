#pragma once

#include "core/network/http_request.h"
#include "core/network/http_response.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QJsonObject;

namespace qm {

class MobileLinkRecord;
class MobileLinksImportResponse;
class MobileMediaRecord;
class MobileSignedUrl;
class OrderedJsonObject;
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
class MobileBatchSoftDeleteResponse;
class MobileBatchUpsertResponse;
class MobileDeviceRecord;
class MobileGlobalCategoryRecord;
class MobileIdRecord;
class MobileLinkRecord;
class MobileLinkStatus;
class MobileLinkUserStateBatchResponse;
class MobileLinkUserStatePage;
class MobileSyncConflict;
class MobileSyncConflictsPage;
class MobileSyncDeltaPage;
class MobileTagRecord;
class OrderedJsonObject;
template <typename Record> class MobileDataPage;
template <typename Record> struct MobilePagedRows;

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
        // The content locale of link texts ("locale" of link reads and the sync delta); null: the device
        // locale's.
        std::function<QString()> contentLocale;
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

    // --- media (mobile_api_media.cpp) ----------------------------------------------------------------
    // An unsafe storage path throws ValidationException before anything is sent (media_storage_path.h).
    QCoro::Task<MobileSignedUrl> getMediaSignedUrl(QString storagePath);
    // Streams the file at `filePath` (never held whole in memory) as the part "file" named `fileName`;
    // never re-sent. A file that cannot be read throws StorageException.
    QCoro::Task<MobileMediaRecord> uploadMedia(QString filePath, QString fileName, QString linkId,
                                               QString workspaceId);

    // --- link actions and import (mobile_api_link_actions.cpp); every POST here is sent once -----------
    // "data" as a link object or a non-empty list of them; anything else throws MobileApiNotFoundException.
    QCoro::Task<MobileLinkRecord> copyLink(QString linkId, QString targetWorkspaceId, bool preservePrivate,
                                           CancelToken cancelToken);
    QCoro::Task<MobileLinkRecord> moveLink(QString linkId, QString targetWorkspaceId, bool preservePrivate,
                                           CancelToken cancelToken);
    QCoro::Task<QJsonObject> postLinkTranslation(QString linkId, QString locale);
    // Null is sent as JSON null.
    QCoro::Task<void> postLinkLanguage(QString linkId, std::optional<QString> contentLanguage);
    // Receive limit 180 s. A cancellation leaves as the pipeline's HttpFailure of kind cancel; other
    // request failures as QuillmereApiException.
    static constexpr std::chrono::seconds speechReceiveTimeout{180};
    QCoro::Task<QJsonObject> postLinkSpeech(QString linkId, QString locale, QString source,
                                            CancelToken cancelToken);
    // Nothing of the answer is needed; when it names the requesting device ("device_name", at its top or
    // under "data"), that name is returned so the pairing screen can show it.
    QCoro::Task<std::optional<QString>> postPairingVerify(QString pairingSessionId, QString code);
    // Unset values are left out of the body; "process_private" is always sent.
    QCoro::Task<MobileLinksImportResponse> postLinksImport(std::optional<QString> workspaceId,
                                                           std::optional<OrderedJsonObject> exportDocument,
                                                           std::optional<QString> sourceUrl,
                                                           bool processPrivate);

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
    // The "data" object; anything else there fails with MalformedDataException.
    QCoro::Task<QJsonObject> getSettings();
    QCoro::Task<QJsonObject> upsertSettings(QJsonObject settings);

    HttpPipeline& pipeline();
    AccessTokenResolver* tokenResolver() const { return m_tokenResolver.get(); }

    // --- synchronised resources (mobile_api_sync_resources.cpp) ---------------------------------------
    // A workspace id of the empty text means no workspace filter. Paged reads follow "next_cursor" until
    // the server has no more (500 rows a page) and return every row of every page; a repeated cursor,
    // a page that says "has_more" with neither rows nor a new cursor, and 100000 pages fail with
    // NetworkException instead of looping. Answers that break a strict JSON type fail with
    // MalformedDataException.
    static constexpr int pageLimit = 500;
    static constexpr int maxPages = 100000;
    // countLinksUpdatedAfterCapped stops at this value: "more than 1000 links changed".
    static constexpr int changedLinksCap = 1001;

    QCoro::Task<MobilePagedRows<MobileLinkRecord>> getLinksUpdatedAfter(QDateTime updatedAfter,
                                                                        QString workspaceId);
    QCoro::Task<MobilePagedRows<MobileLinkRecord>> getLinks(QString workspaceId);
    QCoro::Task<int> countLinksUpdatedAfterCapped(QDateTime updatedAfter, QString workspaceId);
    // Throws MobileApiNotFoundException when the answer holds no record.
    QCoro::Task<MobileLinkRecord> getLinkById(QString id);
    QCoro::Task<MobileLinkStatus> getLinkStatus(QString id);
    QCoro::Task<MobileDataPage<MobileIdRecord>> getDeletedLinkIds(QString workspaceId);
    // Batch writes are upserts and deletes by id, so the retry step may send them again.
    QCoro::Task<MobileBatchUpsertResponse> batchUpsertLinks(QList<OrderedJsonObject> records,
                                                            QString workspaceId);
    QCoro::Task<void> softDeleteLink(QString id);
    QCoro::Task<MobileBatchSoftDeleteResponse> batchSoftDeleteLinks(QStringList ids, QString workspaceId);

    QCoro::Task<MobilePagedRows<MobileTagRecord>> getTagsUpdatedAfter(QDateTime updatedAfter,
                                                                      QString workspaceId);
    QCoro::Task<MobilePagedRows<MobileTagRecord>> getTags(QString workspaceId);
    QCoro::Task<MobileDataPage<MobileIdRecord>> getDeletedTagIds(QString workspaceId);
    QCoro::Task<MobileBatchUpsertResponse> batchUpsertTags(QList<OrderedJsonObject> records,
                                                           QString workspaceId);
    QCoro::Task<void> softDeleteTag(QString id);
    QCoro::Task<MobileBatchSoftDeleteResponse> batchSoftDeleteTags(QStringList ids, QString workspaceId);

    // "en" when `locale` is empty.
    QCoro::Task<MobileDataPage<MobileGlobalCategoryRecord>> getGlobalCategories(QString locale);
    QCoro::Task<MobileLinkUserStatePage> getLinkUserStateUpdatedAfter(QDateTime updatedAfter,
                                                                      QString workspaceId);
    QCoro::Task<MobileLinkUserStateBatchResponse> batchUpsertLinkUserState(QList<OrderedJsonObject> records,
                                                                           QString workspaceId);
    QCoro::Task<MobileDataPage<MobileDeviceRecord>> getDevices();
    // Sent once: the server may store the device under an id of its own.
    QCoro::Task<MobileDeviceRecord> upsertDevice(OrderedJsonObject device);
    // The personal workspace id as the first row of links, categories or tags shows it (team workspaces
    // left out); null when none tells, and null when the team list cannot be read.
    QCoro::Task<std::optional<QString>> probePersonalWorkspaceId();

    // --- sync delta and conflicts (mobile_api_sync_delta.cpp) ------------------------------------------
    QCoro::Task<MobileSyncDeltaPage> getSyncDelta(QDateTime updatedAfter, QString workspaceId);
    QCoro::Task<MobileSyncConflictsPage> getUnresolvedConflicts();
    QCoro::Task<MobileSyncConflict> resolveConflict(QString conflictId, QString resolution);

    // The content locale of link texts.
    QString contentLocale() const;

    // The id the device uses for the personal workspace while the server has not told that workspace's own
    // id (the user's id); empty: none. It names no workspace on the server: every request leaves it out, from
    // its query and from the records it sends, and the server then takes the personal workspace.
    void setPersonalWorkspaceStandIn(QString workspaceId) { m_personalStandIn = std::move(workspaceId); }
    bool isPersonalWorkspaceStandIn(const QString& workspaceId) const {
        return !workspaceId.isEmpty() && workspaceId == m_personalStandIn;
    }
    // The workspace id as a request may name it: empty for the stand-in.
    QString workspaceIdToSend(const QString& workspaceId) const {
        return isPersonalWorkspaceStandIn(workspaceId) ? QString() : workspaceId;
    }

private:
    // None when the team list could not be read.
    QCoro::Task<std::optional<QStringList>> teamIdsForProbe();

    QString m_root;
    QString m_personalStandIn;
    std::function<QString()> m_contentLocale;
    std::shared_ptr<AccessTokenResolver> m_tokenResolver;
    std::unique_ptr<HttpPipeline> m_pipeline;
};

} // namespace qm
