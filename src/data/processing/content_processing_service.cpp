/*
 * Takes one link through consent, snapshot, privacy check, server row, request and answer, and
 * writes the resulting state back. processEntry is the outer shell: it catches application
 * exceptions and turns them into a stored state, while run does the steps in order and returns
 * early where one ends the run. The store, the settings and the video sites are reached through
 * the callbacks in m_steps. The coroutines take their strings by value, because a caller's
 * reference could be gone after a suspension.
 */
#include "data/processing/content_processing_service.h"

#include "core/errors/app_exception.h"
#include "core/errors/http_client_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/network/http_response.h"
#include "core/network/processing_api_client.h"
#include "core/network/processing_request.h"
#include "core/network/processing_response.h"
#include "core/utils/app_logger.h"
#include "core/utils/content_type_detector.h"
#include "core/utils/ordered_json_object.h"
#include "core/utils/processing_error_classifier.h"
#include "domain/entities/link_processing_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace qm {

namespace {

const QString kTag = QStringLiteral("ContentProcessing");
const QString kProcessPath = QStringLiteral("/process");
// Compared letter for letter with the answer's state message in run, so it has to match the
// backend's wording.
const QString kPrivateSkip = QStringLiteral("private_link_no_processing");
const QString kInvalidFormat = QStringLiteral("Invalid response format");
constexpr qsizetype kShortDescription = 100;

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// For log lines: an absent value prints as null and an empty one as nothing, which keeps the two
// apart.
QString orNull(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}

// The HTTP client's own failure under an application exception, when that is what it wraps.
std::exception_ptr transportCause(const AppException& error) {
    if (!error.cause())
        return {};
    // An exception_ptr does not reveal its type, so it is rethrown and sorted by the catch
    // clauses. Other causes are swallowed and count as no transport failure.
    try {
        std::rethrow_exception(error.cause());
    } catch (const HttpClientException&) {
        return error.cause();
    } catch (...) {
    }
    return {};
}

// A null pointer is what transportCause gives when no HTTP failure was involved. It is answered
// first because rethrowing a null exception_ptr is undefined behaviour.
bool isReceiveTimeout(const std::exception_ptr& transport) {
    if (!transport)
        return false;
    try {
        std::rethrow_exception(transport);
    } catch (const HttpClientException& failure) {
        return failure.kind() == HttpClientException::Kind::receiveTimeout;
    } catch (...) {
    }
    return false;
}

// For log lines: numbers and booleans both count as "scalar", and an undefined value reads as
// null.
QString bodyKind(const QJsonValue& data) {
    switch (data.type()) {
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Array:
        return QStringLiteral("list");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    default:
        return QStringLiteral("scalar");
    }
}

// For every other call type the result is none, and buildRequest then keeps the stored raw
// information without asking a site.
std::optional<VideoSite> videoSiteOf(const QString& callType) {
    if (callType == u"video_youtube")
        return VideoSite::youTube;
    if (callType == u"video_tiktok")
        return VideoSite::tikTok;
    return std::nullopt;
}

// Stands in for an answer that cannot be read. run handles it like one from the backend: it is
// offered to applyEnrichment and, when that writes nothing, its state and message lead to the
// stored error code.
ProcessingResponse invalidResponse(const QString& linkId, const QString& transactionId) {
    ProcessingResponse response;
    response.linkId = linkId;
    response.transactionId = transactionId;
    response.state = QStringLiteral("failed");
    response.stateMessage = kInvalidFormat;
    return response;
}

} // namespace

// The client is held by reference and has to outlive the service.
ContentProcessingService::ContentProcessingService(ProcessingApiClient& client, ContentProcessingSteps steps)
    : m_client(client), m_steps(std::move(steps)) {}

// Each running processEntry holds its own pointer to this flag, so it can still read it after the
// members are gone.
ContentProcessingService::~ContentProcessingService() {
    *m_alive = false;
}

QCoro::Task<bool> ContentProcessingService::processEntry(QString entryId) {
    // Copied into the coroutine frame before the first suspension; afterwards m_alive itself may
    // already be destroyed.
    const std::shared_ptr<bool> alive = m_alive;
    // Made anew for each call, so a retry of the same link can be told apart from the earlier
    // attempt in the log and in the request.
    const QString transactionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    AppLogger::log(QStringLiteral("▶ processEntry START: ") + entryId + QStringLiteral(" (tx: ") +
                       transactionId + QStringLiteral(")"),
                   kTag);
    // Every road into processing ends here, so consent is checked here too, not only by the callers.
    if (m_steps.mayProcess && !m_steps.mayProcess()) {
        // Nothing is written, so the row keeps its state. An unset mayProcess skips this check,
        // whereas an unset processPrivate in run counts as a no.
        AppLogger::log(QStringLiteral("AI consent not granted: entry ") + entryId +
                           QStringLiteral(" stays unprocessed"),
                       kTag);
        co_return false;
    }
    // co_await is not allowed inside a catch handler. The handler therefore only records what
    // happened, and the state is stored after the try block. The await of run has to stay inside
    // the try, or its exceptions would pass the handler by.
    std::exception_ptr failure;
    std::exception_ptr transport;
    try {
        co_return co_await run(entryId, transactionId);
    } catch (const AppException& error) {
        failure = std::current_exception();
        transport = transportCause(error);
    }
    // Has to come before anything that uses m_steps, which is gone together with the service. The
    // row keeps whatever state the run last wrote.
    if (!*alive) {
        AppLogger::log(QStringLiteral("◀ processEntry ended by shutdown: ") + entryId, kTag);
        co_return false;
    }
    // Tested ahead of the general failure path, because a receive timeout is a transport failure
    // too and would otherwise be stored as "failed".
    if (isReceiveTimeout(transport)) {
        // The backend is still working and finishes on its own; the poll and the reconciler pick it up.
        AppLogger::log(QStringLiteral("◀ processEntry HANDOVER (receive timeout): ") + entryId +
                           QStringLiteral(" stays processing"),
                       kTag);
        co_await storeStateQuietly(entryId, LinkProcessingState::processing, std::nullopt);
        co_return true;
    }
    AppLogger::error(QStringLiteral("◀ processEntry EXCEPTION: ") + entryId, kTag, {failure, {}, {}, {}});
    // An HTTP status or transport failure is classified by the client's own failure, so a 4xx is stored as
    // permanent and a 5xx or a lost connection as retryable.
    co_await storeStateQuietly(entryId, LinkProcessingState::failed,
                               ProcessingErrorClassifier::classifyException(transport ? transport : failure));
    co_return false;
}

// Exceptions from the steps are not handled here; processEntry catches them. A false result means
// that any state worth storing has already been written.
QCoro::Task<bool> ContentProcessingService::run(QString entryId, QString transactionId) {
    // Read once and used to the end of the run, so an edit made to the link meanwhile does not
    // reach the request.
    const std::optional<ProcessingSnapshot> snapshot = co_await m_steps.loadEntity(entryId);
    // Without a row there is nowhere to store a failed state, so the error is only logged.
    if (!snapshot) {
        AppLogger::error(QStringLiteral("Entity not found: ") + entryId, kTag);
        co_return false;
    }
    const bool force = snapshot->forceReprocess;
    AppLogger::log(QStringLiteral("  Entity data: url=") + orNull(snapshot->url) +
                       QStringLiteral(", source_type=") + orNull(snapshot->sourceType) +
                       QStringLiteral(", force_reprocess=") + flag(force) +
                       QStringLiteral(", content_hash=") + orNull(snapshot->contentHash) +
                       QStringLiteral(", has_description=") + flag(snapshot->description.has_value()) +
                       QStringLiteral(", has_raw_info=") + flag(snapshot->rawInformation.has_value()),
                   kTag);

    // A private item never leaves the device for processing (its file neither) unless the user allowed it.
    if (snapshot->isPrivate && !(m_steps.processPrivate && m_steps.processPrivate())) {
        // This comes before ensureRemoteRow, so a skipped private item is not pushed from here
        // either. It counts as a success, with no error stored.
        co_await m_steps.updateProcessingState(entryId, LinkProcessingState::none, std::nullopt);
        AppLogger::log(QStringLiteral("◀ processEntry SKIPPED (private): ") + entryId, kTag);
        co_return true;
    }

    if (!co_await m_steps.ensureRemoteRow(entryId)) {
        AppLogger::error(QStringLiteral("Aborting /process: link row not pushed to server for ") + entryId,
                         kTag);
        // The "retry:" prefix lets the queue try again, since a later push may get through.
        co_await m_steps.updateProcessingState(entryId, LinkProcessingState::failed,
                                               QStringLiteral("retry:remote_push_failed"));
        co_return false;
    }
    // forceReprocess is derived from the stored state, so writing "processing" here would erase
    // that mark, and a run cut short would start again as an ordinary one.
    if (!force) {
        co_await m_steps.updateProcessingState(entryId, LinkProcessingState::processing, std::nullopt);
        AppLogger::log(QStringLiteral("  State → processing"), kTag);
    }

    // buildRequest receives a copy, so the snapshot still holds the original description and title
    // for the steps below, whatever happens to the raw information on the way.
    const ProcessingRequest request = co_await buildRequest(entryId, transactionId, *snapshot);
    AppLogger::log(QStringLiteral("  Request built: callType=") + request.callType +
                       QStringLiteral(", forceReprocess=") + flag(request.forceReprocess) +
                       QStringLiteral(", url=") + orNull(request.url) + QStringLiteral(", contentHash=") +
                       orNull(request.contentHash) + QStringLiteral(", hasRawInfo=") +
                       flag(request.rawInformation.has_value()),
                   kTag);
    // Done before the API call, so that the gathered text is kept even when the request fails.
    // Only a missing or short description gives way: one of 99 characters does, one of 100 does
    // not.
    if (request.rawInformation && !request.rawInformation->isEmpty() &&
        (!snapshot->description || snapshot->description->size() < kShortDescription)) {
        AppLogger::log(QStringLiteral("  Persisting extracted content to description (") +
                           QString::number(request.rawInformation->size()) + QStringLiteral(" chars)"),
                       kTag);
        co_await m_steps.persistExtractedContent(entryId, *request.rawInformation);
    }

    AppLogger::log(QStringLiteral("  Calling API..."), kTag);
    const ProcessingResponse response = co_await callApi(request);
    AppLogger::log(QStringLiteral("  Response: state=") + response.state + QStringLiteral(", msg=") +
                       orNull(response.stateMessage) + QStringLiteral(", title=") +
                       orNull(response.suggestedTitle) + QStringLiteral(", category=") +
                       orNull(response.suggestedCategoryName) + QStringLiteral(", tags=") +
                       (response.suggestedTagNames ? response.suggestedTagNames->join(QStringLiteral(", "))
                                                   : QStringLiteral("null")) +
                       QStringLiteral(", model=") + orNull(response.aiModelUsed),
                   kTag);

    // Called for every answer, failed ones included. Whether it wrote something and what the state
    // message says decide the branches below. The title is the one from the snapshot, not a fresh
    // read.
    const bool applied = co_await m_steps.applyEnrichment(entryId, response, snapshot->title);
    // Tested before the applied flag, so a private skip ends in "none" whether or not the step
    // wrote anything.
    if (response.stateMessage == kPrivateSkip) {
        co_await m_steps.updateProcessingState(entryId, LinkProcessingState::none, std::nullopt);
        AppLogger::log(QStringLiteral("◀ processEntry SUCCESS (private skip): ") + entryId, kTag);
        co_return true;
    }
    if (applied) {
        // Follows the enrichment, so this state is not stored ahead of the data it stands for.
        co_await m_steps.updateProcessingState(entryId, response.storedAiProcessingState(), std::nullopt);
        AppLogger::log(QStringLiteral("◀ processEntry SUCCESS: ") + entryId, kTag);
        co_return true;
    }
    // A successful answer that was not applied failed on the local side, so asking again can help.
    // For any other answer the backend's own state and message pick the code.
    const QString code =
        response.isSuccess()
            ? QStringLiteral("retry:enrichment_write_failed")
            : ProcessingErrorClassifier::classifyBackendResponse(response.state, response.stateMessage);
    co_await m_steps.updateProcessingState(entryId, LinkProcessingState::failed, code);
    AppLogger::error(QStringLiteral("◀ processEntry FAILED (enrichment): ") + entryId, kTag);
    co_return false;
}

// Order matters here: the call type selects the video site, and the language has to be resolved
// before the fetch that uses it.
QCoro::Task<ProcessingRequest> ContentProcessingService::buildRequest(QString entryId, QString transactionId,
                                                                      ProcessingSnapshot snapshot) const {
    ProcessingRequest request;
    request.linkId = entryId;
    request.transactionId = transactionId;
    request.userId = snapshot.userId;
    request.url = snapshot.url;
    request.title = snapshot.title;
    request.description = snapshot.description;
    // The same "website" fallback is given to the detector below, so the source type and the call
    // type rest on the same assumption.
    request.sourceType = snapshot.sourceType.value_or(QStringLiteral("website"));
    request.callType = ContentTypeDetector::detect(
        snapshot.localMediaPath, snapshot.sourceType.value_or(QStringLiteral("website")), snapshot.url);
    request.appLanguage = m_steps.resolveAppLanguage ? m_steps.resolveAppLanguage() : QStringLiteral("en");
    // A starting value only; for video links the block below may drop or replace it.
    request.rawInformation = snapshot.rawInformation;

    const std::optional<VideoSite> site = videoSiteOf(request.callType);
    // Without a fetcher the stored raw information is all there is, so it travels as it is.
    if (site && m_steps.fetchVideoMetadata) {
        // A forced re-processing asks the site again instead of resending what an earlier run gathered.
        if (snapshot.forceReprocess)
            request.rawInformation.reset();
        // A private video's address is not handed to the video site.
        if (!snapshot.isPrivate && snapshot.url &&
            (!request.rawInformation || request.rawInformation->isEmpty())) {
            // The part after the last underscore is logged, so "video_youtube" appears as
            // "youtube".
            AppLogger::log(QStringLiteral("Extracting ") + request.callType.section(QLatin1Char('_'), -1) +
                               QStringLiteral(" metadata client-side for ") + entryId,
                           kTag);
            const QString url = *snapshot.url;
            // A failed or empty fetch yields none. In a forced run the stored text was already
            // dropped above, so the request then travels without raw information; in an ordinary
            // run there was none to lose.
            request.rawInformation = co_await fetchVideoMetadata(entryId, *site, url, request.appLanguage);
        }
    }

    request.localMediaPath = snapshot.localMediaPath;
    request.contentHash = snapshot.contentHash;
    request.forceReprocess = snapshot.forceReprocess;
    // Asked after the fetch has finished, so a lock set while it was running still counts. An
    // unset callback means not locked.
    request.titleLocked = m_steps.isTitleLocked && m_steps.isTitleLocked(entryId);
    co_return request;
}

QCoro::Task<std::optional<QString>> ContentProcessingService::fetchVideoMetadata(QString entryId,
                                                                                 VideoSite site, QString url,
                                                                                 QString appLanguage) const {
    // The callback has to be set, which buildRequest checks. An empty std::function would throw
    // std::bad_function_call, and the handler below does not catch that.
    try {
        co_return co_await m_steps.fetchVideoMetadata(site, url, appLanguage);
    } catch (const AppException&) {
        // The site's text only adds to the request: the link is still processed without it.
        AppLogger::error(QStringLiteral("Video metadata fetch failed for ") + entryId +
                             QStringLiteral(" (non-fatal)"),
                         kTag, {std::current_exception(), {}, {}, {}});
    }
    co_return std::nullopt;
}

QCoro::Task<ProcessingResponse> ContentProcessingService::callApi(ProcessingRequest request) {
    AppLogger::log(QStringLiteral("API call → endpoint=") + kProcessPath + QStringLiteral(", baseUrl=") +
                       m_client.config().baseUrl + QStringLiteral(", linkId=") + request.linkId +
                       QStringLiteral(", callType=") + request.callType + QStringLiteral(", hasFile=") +
                       flag(request.hasFile()),
                   kTag);
    // A request with a file is logged only through the summary above, without its payload.
    if (!request.hasFile())
        AppLogger::log(QStringLiteral("Request payload: ") + QString::fromUtf8(request.toJsonString()), kTag);
    // Saved before the request is moved into the client, because invalidResponse needs both ids
    // afterwards.
    const QString linkId = request.linkId;
    const QString transactionId = request.transactionId;
    const HttpResponse answer = co_await m_client.sendProcess(std::move(request));
    AppLogger::log(QStringLiteral("API response ← status=") + QString::number(answer.statusCode) +
                       QStringLiteral(", data=") + HttpResponse::bodyForLog(answer.data),
                   kTag);
    AppLogger::log(QStringLiteral("  API response type: ") + bodyKind(answer.data), kTag);
    // A body of another kind, such as plain text or a list, has no fields to read and becomes a
    // failed response without a parsing attempt.
    if (!answer.data.isObject())
        co_return invalidResponse(linkId, transactionId);
    try {
        co_return ProcessingResponse::fromJson(answer.data);
    } catch (const MalformedDataException&) {
        // An answer without its ids or with wrong value types is outside input, not a fault of ours: it is
        // stored as a permanent failure rather than leaving the row "processing" for good.
        co_return invalidResponse(linkId, transactionId);
    }
}

// Used once a run has already failed or been handed over, when no handler is left above it. A
// store failure is logged and swallowed, so processEntry still returns its result and the row
// keeps its earlier state.
QCoro::Task<void> ContentProcessingService::storeStateQuietly(QString entryId, QString state,
                                                              std::optional<QString> error) {
    try {
        co_await m_steps.updateProcessingState(entryId, state, error);
    } catch (const AppException&) {
        AppLogger::error(QStringLiteral("Could not store processing state for ") + entryId, kTag,
                         {std::current_exception(), {}, {}, {}});
    }
}

} // namespace qm
