#pragma once

#include "fakes/backend/fake_api_state.h"
#include "fakes/backend/fake_http_server.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace qmtest {

// The application's own REST API, in memory: the mobile API under "/api/v1/mobile", device resolution,
// health, the extension API and the processing endpoint. Every user gets a personal workspace whose id
// differs from the user id; team membership decides access, and a workspace-scoped call to a workspace
// the caller is not a member of answers 403 "workspace_access_revoked". Timestamps come from the server
// clock (`now()`). Routes are named by their keys (constants below) for faults, counters and the log.
class FakeApiBackend : public FakeHttpServer {
    Q_OBJECT
public:
    static constexpr auto kMobile = "/api/v1/mobile";

    // Route keys of the routes tests most often script or count.
    static QString key(const char* method, const QString& mobilePath); // key("GET", "/links") etc.
    static QString healthKey() { return QStringLiteral("GET /api/v1/health"); }
    // The key POST /process accepts until a test sets another: the develop environment's QM_API_KEY, so the
    // develop build and the stand-alone program work together. Not a secret; no real server accepts it.
    static constexpr auto kDevelopProcessApiKey = "local-development-process-key";

    explicit FakeApiBackend(QObject* parent = nullptr);
    ~FakeApiBackend() override;

    FakeApiState& state() { return m_state; }
    const FakeApiState& state() const { return m_state; }
    // Drops all state (chosen personal workspace ids included), log, counters, faults and switches; users
    // and tokens stay.
    void reset();

    // --- users and workspaces -----------------------------------------------------------------------
    // A user with a token (convenience for tests): returns the token.
    QString addUserWithToken(const QString& userId, const QString& email = {},
                             const QString& displayName = {});
    // The personal workspace id of a user (created on first use).
    QString personalWorkspaceId(const QString& userId);
    // Gives a user's personal workspace a chosen id (before any of its rows exist).
    void setPersonalWorkspaceId(const QString& userId, const QString& workspaceId);
    QString addTeam(const QString& ownerId, const QString& name, const QString& teamId = {});
    void addMember(const QString& teamId, const QString& userId,
                   const QString& role = QStringLiteral("member"));
    void removeMember(const QString& teamId, const QString& userId);
    bool canAccess(const QString& userId, const QString& workspaceId) const;
    // False when `existing` (a stored row, empty for a new one) lies in a workspace the user may not write.
    bool mayOverwrite(const QString& userId, const QJsonObject& existing) const;

    // --- seeding (rows get every wire key; missing ones take the record defaults) ---------------------
    // Stores a link as is (updated_at kept when given, else now). Returns the stored row.
    QJsonObject seedLink(QJsonObject link);
    QJsonObject seedTag(QJsonObject tag);
    QJsonObject seedCategory(QJsonObject category);
    void seedGlobalCategory(QJsonObject category);
    // `count` live links "link-00001"... in the workspace, updated at now.
    void seedManyLinks(const QString& userId, const QString& workspaceId, int count);
    void seedLocaleText(const QString& linkId, const QString& locale, QJsonObject text);
    void clearLocaleTexts(const QString& linkId);
    void seedLinkUserState(const QString& userId, QJsonObject state);
    QJsonObject seedConflict(QJsonObject conflict);
    void seedMedia(const QString& path, const QByteArray& bytes, const QString& ownerId,
                   const QString& mimeType = QStringLiteral("application/octet-stream"));
    // Soft-deletes a row on the server side (deleted_at = updated_at = now, version + 1).
    void serverDeleteLink(const QString& id);
    void serverDeleteTag(const QString& id);
    // GET /links/{id}/status answers these in turn, the last one repeatedly.
    void scriptLinkStatus(const QString& linkId, const QList<QJsonObject>& statuses);
    // Loads a seed document (the --seed file of the program; keys in README.md, "Running against the fake
    // backend"). False (and the error) on a malformed document.
    bool loadSeed(const QJsonObject& seed, QString* error = nullptr);

    QJsonObject link(const QString& id) const { return m_state.links.value(id); }
    QJsonObject tag(const QString& id) const { return m_state.tags.value(id); }

    // --- switches ------------------------------------------------------------------------------------
    enum class VersionPolicy { KeepClient, Bump };
    void setVersionPolicy(VersionPolicy policy) { m_versionPolicy = policy; }
    // Batch answers inside {"data": ...} instead of at the top level.
    void setBatchAnswerWrapped(bool wrapped) { m_batchWrapped = wrapped; }
    void blockUrl(const QString& url) { m_state.blockedUrls.insert(url); }

    enum class SoftDeleteMode { Confirm, Partial, EmptyObject, ServerError };
    // Partial: only the first `partialCount` ids are deleted and reported.
    void setSoftDeleteMode(SoftDeleteMode mode, int partialCount = 0) {
        m_softDeleteMode = mode;
        m_softDeletePartial = partialCount;
    }

    enum class DeltaMode { Normal, NotFound, ServerError, NonBooleanFlag };
    void setDeltaMode(DeltaMode mode) { m_deltaMode = mode; }
    // Forces these truncation flags ("links", "tags", "deleted_links", ...) to true.
    void forceDeltaTruncation(const QStringList& flags) { m_forcedTruncation = flags; }
    // Cuts every delta list at this many rows and flags it (0 = no cut).
    void setDeltaRowLimit(int limit) { m_deltaRowLimit = limit; }

    // POST /devices stores and answers the device under this id instead of the one sent.
    void setDeviceIdOverride(std::optional<QString> id) { m_deviceIdOverride = std::move(id); }
    // POST /api/v1/devices/resolve answers this id (bound true) whatever was sent.
    void setResolvedDeviceId(std::optional<QString> id) { m_resolvedDeviceId = std::move(id); }

    enum class UploadMode {
        Normal,
        TooLarge,
        TooLargeWithoutCode,
        Unprocessable,
        WrongOwnerPath,
        ServerError
    };
    void setUploadMode(UploadMode mode) { m_uploadMode = mode; }
    // Uploads above this size answer 413 "payload_too_large" (0 = no limit).
    void setUploadLimit(qsizetype bytes) { m_uploadLimit = bytes; }
    enum class DownloadMode { Normal, EmptyBody, NotFound, HugeBody };
    void setDownloadMode(DownloadMode mode, qsizetype hugeBytes = 64 * 1024 * 1024) {
        m_downloadMode = mode;
        m_hugeBytes = hugeBytes;
    }
    // GET /media/... answers this text as "signed_url" (for example a non-https or foreign address).
    void setSignedUrlOverride(std::optional<QString> url) { m_signedUrlOverride = std::move(url); }
    // Lifetime of signed URLs, against the server clock.
    void setSignedUrlLifetime(std::chrono::seconds lifetime) { m_signedLifetime = lifetime; }

    // POST /account-link/tickets fails with this error code (403 for "recent_auth_required", 409 else).
    void setTicketCreateError(std::optional<QString> code) { m_ticketError = std::move(code); }
    // POST /account-link/tickets/{id}/execute answers these in turn, the last repeatedly
    // (default: one {"status":"merged","phase":null,"done":1,"total":1,"error_message":null}).
    void scriptTicketExecution(const QList<QJsonObject>& answers) { m_ticketScript = answers; }
    // POST /teams/{id}/dissolve answers these in turn; the team is removed when the answer is "done".
    void scriptDissolve(const QList<QJsonObject>& answers) { m_dissolveScript = answers; }

    void setStorageLimit(qint64 bytes) { m_storageLimit = bytes; }
    void setHealthVersion(const QString& version) { m_healthVersion = version; }
    // POST /process answers this object (default: a completed result built from the request).
    void setProcessAnswer(std::optional<QJsonObject> answer) { m_processAnswer = std::move(answer); }
    // POST /process requires "Authorization: Bearer <key>", as the real processing API does, and answers 401
    // "unauthorized" without it (an empty key lets nothing through).
    void setProcessApiKey(const QString& key) { m_processApiKey = key; }
    // POST /links/import answers this object (default: counts from the export document).
    void setImportAnswer(std::optional<QJsonObject> answer) { m_importAnswer = std::move(answer); }

protected:
    void userSeen(const QString& userId) override;

private:
    void registerSyncRoutes();
    void registerLinkActionRoutes();
    void registerAccountRoutes();
    void registerTeamRoutes();
    void registerMediaRoutes();
    void registerOtherRoutes();

    QString mobileRoute(const char* method, const QString& path, Handler handler);
    // The workspace a call addresses: the "workspace_id" query value, else the caller's personal one.
    // Nothing (and `denied` filled) when the caller may not use it.
    std::optional<QString> scopeOf(const FakeHttpRequest& request, FakeHttpResponse& denied);
    std::optional<QString> scopeFor(const QString& userId, const QString& workspaceId,
                                    FakeHttpResponse& denied);
    static FakeHttpResponse revoked(const QString& workspaceId);
    static FakeHttpResponse notFound(const QString& what = QStringLiteral("Resource not found"));
    static FakeHttpResponse badRequest(const QString& code, const QString& message);
    FakeHttpResponse batchAnswer(QJsonObject answer) const;

    FakeHttpResponse listRows(const FakeHttpRequest& request, const QHash<QString, QJsonObject>& rows,
                              bool withLocaleTexts);
    FakeHttpResponse softDeleteBatch(const FakeHttpRequest& request, QHash<QString, QJsonObject>& rows);
    QJsonObject normalisedLink(QJsonObject link) const;
    // The processing service writes its result into the server's row of the link, when there is one.
    void storeProcessResult(const QJsonObject& answer);
    QJsonObject normalisedTag(QJsonObject tag) const;
    QJsonObject teamJson(const FakeWorkspace& team, const QString& userId) const;
    QJsonObject profileOf(const QString& userId);
    QString signUrl(const QString& path, std::optional<QByteArray> bytes);
    qint64 storageUsed(const QString& userId) const;

    FakeApiState m_state;
    VersionPolicy m_versionPolicy = VersionPolicy::KeepClient;
    bool m_batchWrapped = false;
    SoftDeleteMode m_softDeleteMode = SoftDeleteMode::Confirm;
    int m_softDeletePartial = 0;
    DeltaMode m_deltaMode = DeltaMode::Normal;
    QStringList m_forcedTruncation;
    int m_deltaRowLimit = 0;
    std::optional<QString> m_deviceIdOverride;
    std::optional<QString> m_resolvedDeviceId;
    UploadMode m_uploadMode = UploadMode::Normal;
    qsizetype m_uploadLimit = 0;
    DownloadMode m_downloadMode = DownloadMode::Normal;
    qsizetype m_hugeBytes = 0;
    std::optional<QString> m_signedUrlOverride;
    std::chrono::seconds m_signedLifetime{3600};
    std::optional<QString> m_ticketError;
    QList<QJsonObject> m_ticketScript;
    QList<QJsonObject> m_dissolveScript;
    qint64 m_storageLimit = 1024LL * 1024 * 1024;
    QString m_healthVersion = QStringLiteral("1.0.0");
    std::optional<QJsonObject> m_processAnswer;
    QString m_processApiKey = QString::fromLatin1(kDevelopProcessApiKey);
    std::optional<QJsonObject> m_importAnswer;
};

} // namespace qmtest
