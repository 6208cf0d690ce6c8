// Team, member and invite endpoints of the mobile API client.
#include "core/network/mobile_api_body.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_team_records.h"

#include "core/models/wire_json.h"

#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

// The id is encoded as one path segment: a slash in it stays part of the id and cannot lead to
// another endpoint.
QString teamPath(const QString& teamId) {
    return u"/teams/"_s + HttpRequest::encodePathSegment(teamId);
}

// An invite is addressed by its token alone, so the preview and accept calls need no team id.
QString invitePath(const QString& token) {
    return u"/invites/"_s + HttpRequest::encodePathSegment(token);
}

} // namespace

// The teams come from the answer's "data" array; a failed request throws and does not give an
// empty list.
QCoro::Task<QList<MobileTeamRecord>> MobileApiClient::listTeams() {
    HttpRequest request("GET", u"/teams"_s);
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = requiredBodyObject(response, "MobileTeamListResponse");
    co_return wire::readRecords<MobileTeamRecord>(body, "data"_L1, "MobileTeamListResponse");
}

QCoro::Task<MobileTeamRecord> MobileApiClient::createTeam(QString name) {
    HttpRequest request("POST", u"/teams"_s);
    request.setJsonBody(QJsonObject{{u"name"_s, name}});
    // After a lost answer the team may already exist. With this flag off, the retry step reports
    // the failure instead of risking a second team of the same name.
    request.idempotent = false;
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = requiredBodyObject(response, "MobileTeamDetailResponse");
    co_return MobileTeamRecord::fromJson(wire::requiredObject(body, "data"_L1, "MobileTeamDetailResponse"));
}

// Completes without a value: reaching the end means that execute did not throw.
QCoro::Task<void> MobileApiClient::deleteTeam(QString teamId) {
    HttpRequest request("DELETE", teamPath(teamId));
    co_await execute(std::move(request));
}

QCoro::Task<MobileDissolveProgress> MobileApiClient::dissolveTeam(QString teamId) {
    HttpRequest request("POST", teamPath(teamId) + u"/dissolve"_s);
    // A dissolve may have begun although its answer was lost, so a 503 or a broken connection goes
    // to the caller and is not repeated here.
    request.idempotent = false;
    const HttpResponse response = co_await execute(std::move(request));
    // The progress is the answer's top-level object; there is no "data" around it as in
    // createTeam.
    co_return MobileDissolveProgress::fromJson(requiredBodyObject(response, "MobileDissolveProgress"));
}

QCoro::Task<QList<MobileMemberRecord>> MobileApiClient::listTeamMembers(QString teamId) {
    HttpRequest request("GET", teamPath(teamId) + u"/members"_s);
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = requiredBodyObject(response, "MobileMemberListResponse");
    co_return wire::readRecords<MobileMemberRecord>(body, "data"_L1, "MobileMemberListResponse");
}

QCoro::Task<void> MobileApiClient::removeTeamMember(QString teamId, QString userId) {
    // The two ids are encoded separately, so the slashes that divide the path are only the ones
    // written here.
    HttpRequest request("DELETE", teamPath(teamId) + u"/members/"_s + HttpRequest::encodePathSegment(userId));
    co_await execute(std::move(request));
}

// Lists the invites of one team; accepting or previewing one goes through its token instead.
QCoro::Task<QList<MobileInviteListItem>> MobileApiClient::listTeamInvites(QString teamId) {
    HttpRequest request("GET", teamPath(teamId) + u"/invites"_s);
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = requiredBodyObject(response, "MobileInviteListResponse");
    co_return wire::readRecords<MobileInviteListItem>(body, "data"_L1, "MobileInviteListResponse");
}

QCoro::Task<MobileCreateInviteResponse> MobileApiClient::createTeamInvite(QString teamId, QString role) {
    HttpRequest request("POST", teamPath(teamId) + u"/invites"_s);
    // The role is sent as given, without a check of its value here.
    request.setJsonBody(QJsonObject{{u"role"_s, role}});
    // Sending this twice could leave two invites, so the retry step passes its failure on.
    request.idempotent = false;
    const HttpResponse response = co_await execute(std::move(request));
    co_return MobileCreateInviteResponse::fromJson(
        requiredBodyObject(response, "MobileCreateInviteResponse"));
}

// A plain GET, which the retry step may repeat; accepting is a separate call.
QCoro::Task<MobileInvitePreview> MobileApiClient::previewInvite(QString token) {
    HttpRequest request("GET", invitePath(token));
    const HttpResponse response = co_await execute(std::move(request));
    co_return MobileInvitePreview::fromJson(requiredBodyObject(response, "MobileInvitePreview"));
}

// The token in the path is all the server gets from this call, which sends no body.
QCoro::Task<MobileAcceptInviteResponse> MobileApiClient::acceptInvite(QString token) {
    HttpRequest request("POST", invitePath(token) + u"/accept"_s);
    // If the answer is lost, the invite may already be accepted, and a second send could then fail
    // although the first one worked.
    request.idempotent = false;
    const HttpResponse response = co_await execute(std::move(request));
    co_return MobileAcceptInviteResponse::fromJson(
        requiredBodyObject(response, "MobileAcceptInviteResponse"));
}

} // namespace qm
