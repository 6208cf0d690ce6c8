// Link actions (copy, move, translation, content language, speech), device pairing and the server-side
// links import of the mobile API client.
#include "core/errors/mobile_api_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_link_record.h"
#include "core/network/http_failure.h"
#include "core/network/http_pipeline.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_api_retry_interceptor.h"
#include "core/network/mobile_links_import_response.h"
#include "core/utils/ordered_json_object.h"
#include "core/utils/ordered_json_writer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

// The id is encoded as a single segment, so a slash inside it cannot add a path level. `action` is
// appended as it is and must already be fit for a path.
QString linkPath(const QString& linkId, const QString& action) {
    return u"/links/"_s + HttpRequest::encodePathSegment(linkId) + u'/' + action;
}

HttpRequest postJson(QString path, const OrderedJsonObject& body) {
    HttpRequest request("POST", std::move(path));
    request.setBody(body.toJson());
    return request;
}

// `context` only names the caller in the error text. A missing body fails earlier, in
// requiredData(), with the API exception instead of the malformed-data one.
QJsonObject bodyObject(const HttpResponse& response, const char* context) {
    const QJsonValue body = MobileApiClient::requiredData(response);
    if (!body.isObject())
        throw MalformedDataException(QLatin1String(context) + QStringLiteral(": the answer must be a JSON object"));
    return body.toObject();
}

// "data" as the link object itself or a non-empty list whose first element is it.
MobileLinkRecord singleLinkRecord(const HttpResponse& response) {
    // toObject() on a body of another type gives an empty object, so "data" is then undefined and
    // ends in the not-found error below, as does an empty list, which stays an array. With "data"
    // as [A, B] the result is A and B is ignored. A missing body still throws from requiredData().
    const QJsonValue data = MobileApiClient::requiredData(response).toObject().value("data"_L1);
    QJsonValue link = data;
    if (data.isArray() && !data.toArray().isEmpty())
        link = data.toArray().first();
    if (!link.isObject())
        throw MobileApiNotFoundException();
    return MobileLinkRecord::fromJson(link.toObject());
}

OrderedJsonObject transferBody(const QString& targetWorkspaceId, bool preservePrivate) {
    OrderedJsonObject body;
    body.insert(u"target_workspace_id"_s, targetWorkspaceId);
    body.insert(u"preserve_private"_s, preservePrivate);
    return body;
}

// Shared by copy and move, which differ only in the path. The strings are taken by value because
// the coroutine can be suspended after the caller's temporaries are gone; `api` is a bare pointer
// and must outlive the call. Unlike in postLinkSpeech(), a cancellation is mapped by execute()
// like any other request failure.
QCoro::Task<MobileLinkRecord> transferLink(MobileApiClient* api, QString path, QString targetWorkspaceId,
                                           bool preservePrivate, CancelToken cancelToken) {
    HttpRequest request = postJson(std::move(path), transferBody(targetWorkspaceId, preservePrivate));
    request.cancelToken = std::move(cancelToken);
    const HttpResponse response = co_await api->execute(std::move(request));
    co_return singleLinkRecord(response);
}

} // namespace

QCoro::Task<MobileLinkRecord> MobileApiClient::copyLink(QString linkId, QString targetWorkspaceId,
                                                        bool preservePrivate, CancelToken cancelToken) {
    co_return co_await transferLink(this, linkPath(linkId, u"copy"_s), std::move(targetWorkspaceId),
                                    preservePrivate, std::move(cancelToken));
}

QCoro::Task<MobileLinkRecord> MobileApiClient::moveLink(QString linkId, QString targetWorkspaceId,
                                                        bool preservePrivate, CancelToken cancelToken) {
    co_return co_await transferLink(this, linkPath(linkId, u"move"_s), std::move(targetWorkspaceId),
                                    preservePrivate, std::move(cancelToken));
}

// Returns the whole answer object; a "data" member, if there is one, is not unwrapped.
QCoro::Task<QJsonObject> MobileApiClient::postLinkTranslation(QString linkId, QString locale) {
    OrderedJsonObject body;
    body.insert(u"locale"_s, locale);
    const HttpResponse response = co_await execute(postJson(linkPath(linkId, u"translation"_s), body));
    co_return bodyObject(response, "postLinkTranslation");
}

QCoro::Task<void> MobileApiClient::postLinkLanguage(QString linkId, std::optional<QString> contentLanguage) {
    OrderedJsonObject body;
    // The key is written even without a language, so the server receives an explicit null rather
    // than a missing member. The answer is not read, so an empty body is no error here.
    body.insert(u"content_language"_s,
                contentLanguage ? QJsonValue(*contentLanguage) : QJsonValue(QJsonValue::Null));
    co_await execute(postJson(linkPath(linkId, u"language"_s), body));
}

// Talks to the pipeline directly instead of through execute(), because execute() would turn a
// cancellation into a QuillmereApiException and the caller could no longer catch it as the
// pipeline's own failure.
QCoro::Task<QJsonObject> MobileApiClient::postLinkSpeech(QString linkId, QString locale, QString source,
                                                         CancelToken cancelToken) {
    OrderedJsonObject body;
    body.insert(u"locale"_s, locale);
    body.insert(u"source"_s, source);
    HttpRequest request = postJson(linkPath(linkId, u"speech"_s), body);
    request.cancelToken = std::move(cancelToken);
    // Applies to this request alone; the client-wide limit, 30 s by default, stays as it is for
    // the others.
    request.options.receiveTimeout = speechReceiveTimeout;
    // The retry step counts its retries as used up: audio is made once per request.
    request.extras.insert(QString::fromLatin1(MobileApiRetryInterceptor::retryCountKey), 3);

    std::optional<HttpResponse> response;
    std::optional<QuillmereApiException> mapped;
    try {
        response.emplace(co_await pipeline().send(std::move(request)));
    } catch (const HttpFailure& failure) {
        // Rethrown unchanged, so its kind still reads as cancel for the caller.
        if (failure.kind() == HttpClientException::Kind::cancel)
            throw;
        // Same mapping as in execute(), but the transport failure is not nested into the result.
        mapped.emplace(QuillmereApiException::fromRequestFailure(
            failure.responseStatus(), failure.message(),
            failure.hasResponse() ? failure.response()->data : QJsonValue(QJsonValue::Undefined)));
    }
    // Past this check `response` is set: the send either filled it or threw, and a caught failure
    // was rethrown or mapped.
    if (mapped)
        throw *mapped;
    co_return bodyObject(*response, "postLinkSpeech");
}

QCoro::Task<std::optional<QString>> MobileApiClient::postPairingVerify(QString pairingSessionId, QString code) {
    OrderedJsonObject body;
    body.insert(u"pairing_session_id"_s, pairingSessionId);
    body.insert(u"code"_s, code);
    const HttpResponse response = co_await execute(postJson(u"/pairing/verify"_s, body));
    // Read without requiredData() on purpose of the optional name: an empty or non-object body
    // becomes an empty object and leads to nullopt. A refused code is a request failure and has
    // already thrown from execute().
    const QJsonObject answer = response.data.toObject();
    // The name at the top wins over the one under "data". A blank one is skipped: with "  " at the
    // top and " Desk " under "data", the result is "Desk".
    for (const QJsonValue& name : {answer.value(u"device_name"_s), answer.value(u"data"_s).toObject().value(u"device_name"_s)}) {
        if (name.isString() && !name.toString().trimmed().isEmpty())
            co_return name.toString().trimmed();
    }
    co_return std::nullopt;
}

QCoro::Task<MobileLinksImportResponse>
MobileApiClient::postLinksImport(std::optional<QString> workspaceId,
                                 std::optional<OrderedJsonObject> exportDocument,
                                 std::optional<QString> sourceUrl, bool processPrivate) {
    // Written in order throughout: the export document keeps its own key order inside the body.
    OrderedJsonWriter writer;
    // Each key must be followed at once by its value, so both are written inside the same
    // condition. With only a source URL set, the body holds "source_url" and "process_private" and
    // nothing else; an export and a URL may also go out together.
    writer.beginObject();
    // Must run before the id is written. The parameter is this coroutine's own copy, so clearing
    // it does not touch the caller's value.
    if (workspaceId && isPersonalWorkspaceStandIn(*workspaceId))
        workspaceId.reset(); // the server takes the personal workspace
    if (workspaceId) {
        writer.key(u"workspace_id");
        writer.value(*workspaceId);
    }
    if (exportDocument) {
        writer.key(u"export");
        exportDocument->writeTo(writer);
    }
    if (sourceUrl) {
        writer.key(u"source_url");
        writer.value(*sourceUrl);
    }
    writer.key(u"process_private");
    writer.value(processPrivate);
    writer.endObject();
    HttpRequest request("POST", u"/links/import"_s);
    request.setBody(writer.take());
    const HttpResponse response = co_await execute(std::move(request));
    co_return MobileLinksImportResponse::fromJson(bodyObject(response, "MobileLinksImportResponse"));
}

} // namespace qm
