// Account-link ticket, profile, storage and settings endpoints of the mobile API client.
#include "core/network/mobile_account_records.h"
#include "core/network/mobile_api_body.h"
#include "core/network/mobile_api_client.h"

#include "core/models/wire_json.h"

#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

// Throws ValidationException for an empty, "." or ".." id, so such a call fails before its request
// is built. An id "a/b" goes out as "a%2Fb" and stays one segment.
QString ticketPath(const QString& ticketId) {
    return u"/account-link/tickets/"_s + HttpRequest::encodePathSegment(ticketId);
}

} // namespace

QCoro::Task<MobileMergeTicketCreated> MobileApiClient::createMergeTicket(QString provider) {
    HttpRequest request("POST", u"/account-link/tickets"_s);
    request.setJsonBody(QJsonObject{{u"provider"_s, provider}});
    // A POST already counts as not idempotent; the explicit flag holds that answer whatever the
    // method list says.
    request.idempotent = false;
    const HttpResponse response = co_await execute(std::move(request));
    // The ticket fields sit at the top level of this answer, not under "data" as in the profile
    // and settings answers.
    co_return MobileMergeTicketCreated::fromJson(requiredBodyObject(response, "MobileMergeTicketCreated"));
}

QCoro::Task<void> MobileApiClient::cancelMergeTicket(QString ticketId) {
    HttpRequest request("DELETE", ticketPath(ticketId));
    // The answer is dropped, so finishing without an exception is the only sign of success.
    co_await execute(std::move(request));
}

// Sends one request without a body and does not wait for the merge to end: a result whose
// isFinal() is false is returned as it is, and going on is up to the caller.
QCoro::Task<MobileMergeExecuteResult> MobileApiClient::executeMergeTicket(QString ticketId) {
    HttpRequest request("POST", ticketPath(ticketId) + u"/execute"_s);
    request.idempotent = false;
    const HttpResponse response = co_await execute(std::move(request));
    co_return MobileMergeExecuteResult::fromJson(requiredBodyObject(response, "MobileMergeExecuteResult"));
}

// The argument is taken by value because the coroutine may outlive the caller's own object while
// it is suspended.
QCoro::Task<MobileProfileRecord> MobileApiClient::updateProfile(QJsonObject changes) {
    HttpRequest request("PATCH", u"/profile"_s);
    request.setJsonBody(changes);
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = requiredBodyObject(response, "MobileProfileRecord");
    // The record is nested: the body must be an object, and the profile is the object under its
    // "data" key.
    co_return MobileProfileRecord::fromJson(wire::requiredObject(body, "data"_L1, "MobileProfileRecord"));
}

QCoro::Task<MobileStorageUsage> MobileApiClient::getStorageUsage() {
    HttpRequest request("GET", u"/profile/storage-usage"_s);
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = requiredBodyObject(response, "MobileStorageUsage");
    co_return MobileStorageUsage::fromJson(wire::requiredObject(body, "data"_L1, "MobileStorageUsage"));
}

QCoro::Task<QJsonObject> MobileApiClient::getSettings() {
    HttpRequest request("GET", u"/settings"_s);
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = requiredBodyObject(response, "UserSettings");
    // Settings stay raw JSON; no single key is checked here.
    co_return wire::requiredObject(body, "data"_L1, "UserSettings");
}

// Carries no idempotent flag, so as a PUT it counts as idempotent. The result is the settings
// object from the answer, not the argument.
QCoro::Task<QJsonObject> MobileApiClient::upsertSettings(QJsonObject settings) {
    HttpRequest request("PUT", u"/settings"_s);
    request.setJsonBody(settings);
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = requiredBodyObject(response, "UserSettings");
    co_return wire::requiredObject(body, "data"_L1, "UserSettings");
}

} // namespace qm
