/*
 * Holds the base of the fake server: it sets up the routes, brings state back to a known start,
 * decides who may use which workspace, and fills the state with rows. Requests and seeding calls
 * work on the same m_state, so what a test seeds is what a handler reads. Access rests on
 * workspace membership, and each user's personal workspace is made on demand. Seeding fills in
 * missing fields first, so stored rows have a steady shape. reset() clears the state and the
 * behaviour switches but leaves the registered routes in place.
 */
#include "fakes/backend/fake_api_backend.h"

#include "fakes/backend/fake_api_rows.h"
#include "fakes/backend/fake_auth_registry.h"

#include <QJsonArray>
#include <QUuid>

namespace qmtest {

using namespace fakerows;

namespace {
// Personal workspace ids are derived from the user id, so they are stable across resets yet never equal it.
const QUuid kPersonalNamespace = QUuid::fromString(QStringLiteral("{6b1f3c52-8f0e-4f4e-9a57-3d2f1f3e7a10}"));
} // namespace

// Joins method and full path with a space, using the same prefix as mobileRoute(), so a route can
// be named here by the short path it was registered with.
QString FakeApiBackend::key(const char* method, const QString& mobilePath) {
    return QString::fromLatin1(method) + u' ' + QString::fromLatin1(kMobile) + mobilePath;
}

// Routes are registered once, here. reset() doesn't add them again, so handlers must not hold on
// to data that a reset replaces.
FakeApiBackend::FakeApiBackend(QObject* parent) : FakeHttpServer(parent) {
    registerSyncRoutes();
    registerLinkActionRoutes();
    registerAccountRoutes();
    registerTeamRoutes();
    registerMediaRoutes();
    registerOtherRoutes();
}

FakeApiBackend::~FakeApiBackend() = default;

// Returns to the starting behaviour between tests. A new switch needs a line here too, or its
// value carries over into the next test.
void FakeApiBackend::reset() {
    m_state = FakeApiState{};
    m_versionPolicy = VersionPolicy::KeepClient;
    m_batchWrapped = false;
    m_softDeleteMode = SoftDeleteMode::Confirm;
    m_softDeletePartial = 0;
    m_deltaMode = DeltaMode::Normal;
    m_forcedTruncation.clear();
    m_deltaRowLimit = 0;
    m_deviceIdOverride.reset();
    m_resolvedDeviceId.reset();
    m_uploadMode = UploadMode::Normal;
    m_uploadLimit = 0;
    m_downloadMode = DownloadMode::Normal;
    m_signedUrlOverride.reset();
    m_signedLifetime = std::chrono::seconds(3600);
    m_ticketError.reset();
    m_ticketScript.clear();
    m_dissolveScript.clear();
    // 1024 * 1024 * 1024 is 1,073,741,824 bytes, or 1 GiB.
    m_storageLimit = 1024LL * 1024 * 1024;
    m_healthVersion = QStringLiteral("1.0.0");
    m_processAnswer.reset();
    m_processApiKey = QString::fromLatin1(kDevelopProcessApiKey);
    m_importAnswer.reset();
    resetTransport();
    // Clearing the state also dropped the personal workspaces, while these users are still known
    // to auth(). Each one gets a workspace again, which is why this follows the new m_state.
    for (const FakeUser& user : auth().users())
        userSeen(user.id);
}

// --- users and workspaces --------------------------------------------------------------------------

void FakeApiBackend::userSeen(const QString& userId) {
    // Called for its side effect: looking up the id creates the workspace if the user has none.
    personalWorkspaceId(userId);
}

QString FakeApiBackend::addUserWithToken(const QString& userId, const QString& email,
                                         const QString& displayName) {
    const QString id = addUser(userId, email, displayName);
    // Uses the id returned by addUser(), so the token belongs to the user as registered.
    return issueToken(id);
}

// A stored id comes first, so one chosen through setPersonalWorkspaceId() is kept. Otherwise the
// id is a version 5 UUID, a hash of the namespace and the user id, and the same user gets the same
// id after each reset.
QString FakeApiBackend::personalWorkspaceId(const QString& userId) {
    const auto it = m_state.personalWorkspaceOf.constFind(userId);
    if (it != m_state.personalWorkspaceOf.constEnd())
        return *it;
    const QString id = QUuid::createUuidV5(kPersonalNamespace, userId).toString(QUuid::WithoutBraces);
    setPersonalWorkspaceId(userId, id);
    return id;
}

// Gives the user a new personal workspace in place of the old one. Rows already stored keep the
// old workspace id, so choose the id before seeding data for this user.
void FakeApiBackend::setPersonalWorkspaceId(const QString& userId, const QString& workspaceId) {
    const QString previous = m_state.personalWorkspaceOf.value(userId);
    // Removal must come before the insert below: when the same id is set again, the workspace is
    // rebuilt, whereas the other order would delete it.
    if (!previous.isEmpty())
        m_state.workspaces.remove(previous);
    FakeWorkspace workspace;
    workspace.id = workspaceId;
    workspace.name = QStringLiteral("Personal");
    workspace.personal = true;
    workspace.ownerId = userId;
    // The owner has to be listed as a member as well, because canAccess() looks at members and not
    // at ownerId.
    workspace.members.insert(userId, QStringLiteral("owner"));
    workspace.joinedAt.insert(userId, now());
    workspace.maxTeamSize = 1;
    workspace.createdAt = now();
    m_state.workspaces.insert(workspaceId, workspace);
    m_state.personalWorkspaceOf.insert(userId, workspaceId);
}

QString FakeApiBackend::addTeam(const QString& ownerId, const QString& name, const QString& teamId) {
    FakeWorkspace team;
    // Pass an id when a test needs a fixed one; an empty one gives a random UUID. An id already in
    // use replaces that workspace, members included.
    team.id = teamId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : teamId;
    team.name = name;
    team.ownerId = ownerId;
    team.members.insert(ownerId, QStringLiteral("owner"));
    team.joinedAt.insert(ownerId, now());
    team.createdAt = now();
    m_state.workspaces.insert(team.id, team);
    return team.id;
}

// Adding someone who is already a member replaces the role and restarts the joining time. An
// unknown team is ignored without an error.
void FakeApiBackend::addMember(const QString& teamId, const QString& userId, const QString& role) {
    auto it = m_state.workspaces.find(teamId);
    if (it == m_state.workspaces.end())
        return;
    it->members.insert(userId, role);
    it->joinedAt.insert(userId, now());
}

// Takes the user out of both maps so that they list the same people. Access ends with the next
// canAccess() call; rows the user created in the team stay.
void FakeApiBackend::removeMember(const QString& teamId, const QString& userId) {
    auto it = m_state.workspaces.find(teamId);
    if (it == m_state.workspaces.end())
        return;
    it->members.remove(userId);
    it->joinedAt.remove(userId);
}

// A deleted workspace can remain in the map with its members, so the flag is tested as well as the
// membership.
bool FakeApiBackend::canAccess(const QString& userId, const QString& workspaceId) const {
    const auto it = m_state.workspaces.constFind(workspaceId);
    return it != m_state.workspaces.constEnd() && !it->deleted && it->members.contains(userId);
}

// Decides whether a write may replace a stored row. An empty object stands for no row yet and
// passes, as does a row without a workspace or with the caller's user id in that field. Any other
// row needs current membership: a row in a team the caller has left is refused.
bool FakeApiBackend::mayOverwrite(const QString& userId, const QJsonObject& existing) const {
    const QString workspaceId = existing.value(QStringLiteral("workspace_id")).toString();
    return existing.isEmpty() || workspaceId.isEmpty() || workspaceId == userId ||
           canAccess(userId, workspaceId);
}

// Returns the workspace to work in, or nullopt with the refusal in denied. That argument is
// written only on refusal, so a caller must test the result before using it. The call can also
// create the personal workspace, hence it isn't const.
std::optional<QString> FakeApiBackend::scopeFor(const QString& userId, const QString& workspaceId,
                                                FakeHttpResponse& denied) {
    // No workspace means the caller's personal workspace. Any other id must be a workspace the caller
    // belongs to: the user's own id is none (the personal workspace has an id of its own).
    if (workspaceId.isEmpty())
        return personalWorkspaceId(userId);
    if (!canAccess(userId, workspaceId)) {
        denied = revoked(workspaceId);
        return std::nullopt;
    }
    return workspaceId;
}

// Takes the workspace from the query string; callers that have the id from elsewhere use
// scopeFor() directly.
std::optional<QString> FakeApiBackend::scopeOf(const FakeHttpRequest& request, FakeHttpResponse& denied) {
    return scopeFor(request.userId, request.queryValueOr(QStringLiteral("workspace_id")), denied);
}

// scopeFor() gives this same 403 for a workspace that is unknown, deleted or closed to the caller,
// so a client can't tell these cases apart.
FakeHttpResponse FakeApiBackend::revoked(const QString& workspaceId) {
    return FakeHttpResponse::error(
        403, QStringLiteral("workspace_access_revoked"),
        QStringLiteral("You no longer have access to workspace %1").arg(workspaceId));
}

FakeHttpResponse FakeApiBackend::notFound(const QString& what) {
    return FakeHttpResponse::error(404, QStringLiteral("not_found"), what);
}

// The status is 422, not the 400 the name suggests; tests that check the status depend on this.
FakeHttpResponse FakeApiBackend::badRequest(const QString& code, const QString& message) {
    return FakeHttpResponse::error(422, code, message);
}

// The same answer can go out bare or one level down: {"ok": true} becomes {"data": {"ok": true}}
// when m_batchWrapped is set.
FakeHttpResponse FakeApiBackend::batchAnswer(QJsonObject answer) const {
    if (m_batchWrapped)
        return FakeHttpResponse::json(QJsonObject{{"data", answer}});
    return FakeHttpResponse::json(answer);
}

// Fixes both the prefix and bearer authentication. A route that needs another path or mode has to
// call route() itself.
QString FakeApiBackend::mobileRoute(const char* method, const QString& path, Handler handler) {
    return route(QString::fromLatin1(method), QString::fromLatin1(kMobile) + path, Auth::Bearer,
                 std::move(handler));
}

// --- rows ------------------------------------------------------------------------------------------

QJsonObject FakeApiBackend::normalisedLink(QJsonObject link) const {
    const QJsonValue null(QJsonValue::Null);
    // Read once, so that created_at and updated_at are equal when both are filled in.
    const QString nowText = nowIso();
    const std::pair<const char*, QJsonValue> defaults[] = {
        {"id", QString()},          {"user_id", QString()},
        {"url", QString()},         {"title", null},
        {"description", null},      {"content_summary", null},
        {"category_id", null},      {"source_type", "manual"},
        {"ai_tags", QJsonArray()},  {"is_favorite", false},
        {"is_private", false},      {"ai_processing_state", "none"},
        {"ai_processed_at", null},  {"created_at", nowText},
        {"updated_at", nowText},    {"is_deleted", false},
        {"deleted_at", null},       {"version", 1},
        {"content_hash", null},     {"remote_media_path", null},
        {"workspace_id", null},     {"raw_information", null},
        {"ai_model_used", null},    {"last_health_check_at", null},
        {"http_status_code", null}, {"content_format", null},
        {"content_access", null},   {"created_by_device_id", null},
        {"content_language", null}, {"body_hash", null},
        {"content_edited", false},
    };
    // Only a missing key gets its default. An explicit null, false or empty string stays, so a
    // test can seed such a value on purpose. A link given just an id and a title comes out with
    // version 1, an empty tag array and is_deleted false.
    for (const auto& [name, value] : defaults) {
        const QString key = QString::fromLatin1(name);
        if (!link.contains(key))
            link.insert(key, value);
    }
    normaliseTimes(link,
                   {"created_at", "updated_at", "ai_processed_at", "deleted_at", "last_health_check_at"});
    // The read state is personal: it lives in the link user state, never in the shared row.
    link.remove(QStringLiteral("is_read"));
    link.remove(QStringLiteral("read_at"));
    return link;
}

QJsonObject FakeApiBackend::normalisedTag(QJsonObject tag) const {
    const QJsonValue null(QJsonValue::Null);
    const QString nowText = nowIso();
    // A tag has fewer fields than a link but follows the same rule: these values fill gaps and
    // don't replace what was given.
    const std::pair<const char*, QJsonValue> defaults[] = {
        {"id", QString()},       {"user_id", QString()},         {"name", QString()},
        {"workspace_id", null},  {"created_by_device_id", null}, {"created_at", nowText},
        {"updated_at", nowText}, {"is_deleted", false},          {"deleted_at", null},
        {"version", 1},
    };
    for (const auto& [name, value] : defaults) {
        const QString key = QString::fromLatin1(name);
        if (!tag.contains(key))
            tag.insert(key, value);
    }
    normaliseTimes(tag, {"created_at", "updated_at", "deleted_at"});
    return tag;
}

// Stores a complete link and returns it, so the caller can read the id made for it. Seeding an id
// that exists replaces the whole row and does not merge the two.
QJsonObject FakeApiBackend::seedLink(QJsonObject link) {
    if (link.value("id").toString().isEmpty())
        link.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
    // toString() gives an empty string for null as well as for a missing key, so an explicit null
    // is also replaced by the owner's personal workspace. A link without an owner keeps a null
    // workspace.
    if (link.value("workspace_id").toString().isEmpty() && !link.value("user_id").toString().isEmpty())
        link.insert("workspace_id", personalWorkspaceId(link.value("user_id").toString()));
    link = normalisedLink(link);
    m_state.links.insert(link.value("id").toString(), link);
    return link;
}

// Fills in id and workspace as seedLink() does, then stores the tag under its id, replacing any
// earlier one.
QJsonObject FakeApiBackend::seedTag(QJsonObject tag) {
    if (tag.value("id").toString().isEmpty())
        tag.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (tag.value("workspace_id").toString().isEmpty() && !tag.value("user_id").toString().isEmpty())
        tag.insert("workspace_id", personalWorkspaceId(tag.value("user_id").toString()));
    tag = normalisedTag(tag);
    m_state.tags.insert(tag.value("id").toString(), tag);
    return tag;
}

// Sets its defaults here instead of in a separate helper. No default exists for the name, so a
// category seeded without one is stored without that key.
QJsonObject FakeApiBackend::seedCategory(QJsonObject category) {
    if (category.value("id").toString().isEmpty())
        category.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (category.value("workspace_id").toString().isEmpty() &&
        !category.value("user_id").toString().isEmpty())
        category.insert("workspace_id", personalWorkspaceId(category.value("user_id").toString()));
    for (const char* name : {"icon", "color", "deleted_at", "created_by_device_id"}) {
        if (!category.contains(QLatin1String(name)))
            category.insert(QLatin1String(name), QJsonValue(QJsonValue::Null));
    }
    if (!category.contains("created_at"))
        category.insert("created_at", nowIso());
    if (!category.contains("updated_at"))
        category.insert("updated_at", nowIso());
    if (!category.contains("is_deleted"))
        category.insert("is_deleted", false);
    if (!category.contains("version"))
        category.insert("version", 1);
    normaliseTimes(category, {"created_at", "updated_at", "deleted_at"});
    m_state.categories.insert(category.value("id").toString(), category);
    return category;
}

// Global categories belong to no user or workspace. They are kept in a list, so order is preserved
// and seeding the same id twice leaves two entries.
void FakeApiBackend::seedGlobalCategory(QJsonObject category) {
    if (category.value("id").toString().isEmpty())
        category.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!category.contains("is_active"))
        category.insert("is_active", true);
    if (!category.contains("merged_into_id"))
        category.insert("merged_into_id", QJsonValue(QJsonValue::Null));
    if (!category.contains("translations"))
        category.insert("translations", QJsonObject());
    // Falls back to the canonical key, so a short seed still has a name to show.
    if (!category.contains("name"))
        category.insert("name", category.value("canonical_key"));
    m_state.globalCategories.append(category);
}

// Fills a workspace with numbered links for tests that need many rows. Numbering starts at 1 on
// each call, so a second call overwrites the first rows, even for another user. A count of zero or
// less adds nothing.
void FakeApiBackend::seedManyLinks(const QString& userId, const QString& workspaceId, int count) {
    const QString nowText = nowIso();
    const QString workspace = workspaceId.isEmpty() ? personalWorkspaceId(userId) : workspaceId;
    // The defaults are worked out once and copied, which is cheaper for large counts and gives all
    // the rows the same times.
    QJsonObject base = normalisedLink(QJsonObject{{"user_id", userId}, {"workspace_id", workspace}});
    for (int i = 1; i <= count; ++i) {
        // Pads to five digits: 7 gives "link-00007". Text order therefore matches number order up
        // to 99999; beyond that the id just gets longer.
        const QString id = QStringLiteral("link-%1").arg(i, 5, 10, QLatin1Char('0'));
        QJsonObject row = base;
        row.insert("id", id);
        row.insert("url", QStringLiteral("https://example.test/%1").arg(id));
        m_state.links.insert(id, row);
    }
}

// Keeps one text for each pair of link and locale; seeding the pair again replaces it. The
// arguments override any link_id or locale inside the object.
void FakeApiBackend::seedLocaleText(const QString& linkId, const QString& locale, QJsonObject text) {
    text.insert("link_id", linkId);
    text.insert("locale", locale);
    for (const char* name : {"body_hash", "title", "content_summary", "description", "source_language"}) {
        if (!text.contains(QLatin1String(name)))
            text.insert(QLatin1String(name), QJsonValue(QJsonValue::Null));
    }
    m_state.localeTexts.insert(linkId + u'/' + locale, text);
}

void FakeApiBackend::clearLocaleTexts(const QString& linkId) {
    // Entries are found by their link_id field, whatever the locale. erase() returns the next
    // position, so the iterator moves forward only when nothing was removed.
    for (auto it = m_state.localeTexts.begin(); it != m_state.localeTexts.end();) {
        if (it->value("link_id").toString() == linkId)
            it = m_state.localeTexts.erase(it);
        else
            ++it;
    }
    // The time is noted even if the link had no texts, so a clear leaves a trace in either case.
    m_state.clearedLocaleTexts.insert(linkId, now());
}

// Stores the read state for one user and one link, apart from the shared link row. The object must
// carry link_id, because the key is built from it.
void FakeApiBackend::seedLinkUserState(const QString& userId, QJsonObject state) {
    if (!state.contains("is_read"))
        state.insert("is_read", false);
    if (!state.contains("read_at"))
        state.insert("read_at", QJsonValue(QJsonValue::Null));
    if (!state.contains("updated_at"))
        state.insert("updated_at", nowIso());
    if (!state.contains("version"))
        state.insert("version", 1);
    normaliseTimes(state, {"read_at", "updated_at"});
    m_state.linkUserState.insert(userId + u'/' + state.value("link_id").toString(), state);
}

// Appends without looking for an equal id, so conflicts keep their seeding order. Unless told
// otherwise, one starts as pending with no resolution time.
QJsonObject FakeApiBackend::seedConflict(QJsonObject conflict) {
    if (conflict.value("id").toString().isEmpty())
        conflict.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!conflict.contains("resolution"))
        conflict.insert("resolution", "pending");
    if (!conflict.contains("resolved_at"))
        conflict.insert("resolved_at", QJsonValue(QJsonValue::Null));
    if (!conflict.contains("created_at"))
        conflict.insert("created_at", nowIso());
    if (!conflict.contains("local_version"))
        conflict.insert("local_version", QJsonObject());
    if (!conflict.contains("remote_version"))
        conflict.insert("remote_version", QJsonObject());
    m_state.conflicts.append(conflict);
    return conflict;
}

// Bypasses the upload route and checks no storage limit, so a test can put a user over it. The
// bytes count towards storageUsed() for ownerId, and an existing path is replaced.
void FakeApiBackend::seedMedia(const QString& path, const QByteArray& bytes, const QString& ownerId,
                               const QString& mimeType) {
    m_state.media.insert(path, FakeMediaObject{ownerId, bytes, mimeType, now()});
}

// Deletes as the server would: the row stays, marked as deleted and with a new update time, so it
// can still be reported as a deletion. An unknown id does nothing.
void FakeApiBackend::serverDeleteLink(const QString& id) {
    auto it = m_state.links.find(id);
    if (it == m_state.links.end())
        return;
    it->insert("is_deleted", true);
    it->insert("deleted_at", nowIso());
    it->insert("updated_at", nowIso());
    // The version must rise for the deletion to count as a newer change: 3 becomes 4, and a row
    // without a version counts as 1 and becomes 2.
    it->insert("version", it->value("version").toInt(1) + 1);
}

// Does for a tag what serverDeleteLink() does for a link; link rows are not touched.
void FakeApiBackend::serverDeleteTag(const QString& id) {
    auto it = m_state.tags.find(id);
    if (it == m_state.tags.end())
        return;
    it->insert("is_deleted", true);
    it->insert("deleted_at", nowIso());
    it->insert("updated_at", nowIso());
    it->insert("version", it->value("version").toInt(1) + 1);
}

// Replaces any earlier script for this link and does not add to it. No check is made that the link
// exists, so the script can be set before seeding.
void FakeApiBackend::scriptLinkStatus(const QString& linkId, const QList<QJsonObject>& statuses) {
    m_state.linkStatusScript.insert(linkId, statuses);
}

} // namespace qmtest
