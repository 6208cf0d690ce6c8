/*
 * Uploads media through the API client and downloads it in two steps: the client supplies a signed
 * address, then a separate plain pipeline streams that address into a file. The address rule is
 * applied twice, to the signed address itself and to each redirect the pipeline asks about. Both
 * public operations funnel their failures through one mapper, which sorts them by exception type.
 * A download reaches its destination name only when the file is committed at the end.
 */
#include "data/remote/media_remote_source.h"

#include "core/config/app_flavor.h"
#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/network/http_failure.h"
#include "core/network/http_pipeline.h"
#include "core/network/media_storage_path.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_media_record.h"
#include "core/network/mobile_signed_url.h"
#include "core/utils/app_logger.h"

#include <QSaveFile>
#include <QUrl>

#include <stdexcept>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"MobileMediaRemoteSource"_s;

MobileMediaRemoteSource::Options developDefaults() {
    MobileMediaRemoteSource::Options options;
    options.allowApiOriginAddresses = AppFlavor::isDevelopment();
    return options;
}

// The slash is part of the prefix, so user "u1" owns "u1/a.jpg" but not "u12/a.jpg". An empty
// workspace id is skipped, since its prefix would be a bare "/" and match any path starting with
// one; uploadFile rejects an empty user id beforehand for the same reason.
void validatePathOwnership(const QString& path, const QString& userId, const QString& workspaceId) {
    if (path.isEmpty())
        throw ValidationException(u"File path cannot be empty."_s);
    if (path.startsWith(userId + u'/'))
        return;
    if (!workspaceId.isEmpty() && path.startsWith(workspaceId + u'/'))
        return;
    throw ValidationException(u"File path does not belong to the authenticated user."_s);
}

[[noreturn]] void throwMappedApiError(const QString& operation, const QuillmereApiException& error,
                                      std::exception_ptr cause) {
    // An error without a status counts as 500, so only its text can still select a more specific
    // failure than the last one.
    const int status = error.statusCode().value_or(500);
    if (status == 401 || status == 403)
        throw ValidationException(operation + u" failed: authentication required"_s);
    // The text is tested before the 404 status, so a 404 whose message mentions a quota is
    // reported as a storage failure. Lower-casing lets "Payload Too Large" match.
    const QString lower = error.message().toLower();
    if (lower.contains(u"quota"_s) || lower.contains(u"storage limit"_s) ||
        lower.contains(u"payload too large"_s))
        throw StorageException(operation + u" failed: storage quota exceeded"_s, std::move(cause));
    if (status == 404)
        throw NetworkException(operation + u" failed: file not found"_s, std::move(cause));
    throw StorageException(operation + u" failed: "_s + error.message(), std::move(cause));
}

// The catch-all of both operations; call inside a catch block.
[[noreturn]] void rethrowMapped(const QString& operation) {
    // Throwing the current exception again inside a local try lets the handlers below sort it by
    // type, while this pointer keeps the original for the log and as the cause.
    const std::exception_ptr current = std::current_exception();
    try {
        std::rethrow_exception(current);
    } catch (const QuillmereApiException& error) {
        AppLogger::error(operation + u" failed"_s, kTag, {current, {}, {}, {}});
        throwMappedApiError(operation, error, current);
    } catch (const ValidationException&) {
        throw;
    } catch (...) {
        // Failures that are not expected ones keep their own type and are not logged here.
        if (!isExpectedFailure(current))
            throw;
        AppLogger::error(operation + u" failed (unexpected error)"_s, kTag, {current, {}, {}, {}});
        throw NetworkException(operation + u" failed"_s, current);
    }
}

} // namespace

MobileMediaRemoteSource::MobileMediaRemoteSource(std::shared_ptr<MobileApiClient> api)
    : MobileMediaRemoteSource(std::move(api), developDefaults()) {}

MobileMediaRemoteSource::MobileMediaRemoteSource(std::shared_ptr<MobileApiClient> api, Options options)
    : m_api(std::move(api)), m_options(options) {
    HttpClientOptions http;
    http.connectTimeout = m_options.connectTimeout;
    http.receiveTimeout = m_options.receiveTimeout;
    http.maxBodyBytes = m_options.maxDownloadBytes;
    http.clock = m_options.clock;
    // Signed addresses carry no credential, so their storage may send the download on; only to addresses
    // a signed address itself could have.
    http.maxRedirects = kMaxSignedUrlRedirects;
    // The callback captures copies, not this object. It reads m_api because the api parameter has
    // already been moved from; with no client the root is empty and plain http is refused.
    http.redirectAllowed = [allowApiOrigin = m_options.allowApiOriginAddresses,
                            root = m_api ? m_api->root() : QString()](const QUrl& target) {
        return isAllowedSignedAddress(target, allowApiOrigin, root);
    };
    m_plain = std::make_unique<HttpPipeline>(std::move(http), m_options.network);
    if (m_options.cancelSource)
        m_plain->addCancelSource(m_options.cancelSource);
}

MobileMediaRemoteSource::~MobileMediaRemoteSource() = default;

QCoro::Task<QString> MobileMediaRemoteSource::uploadFile(QString userId, QString linkId, QString fileName,
                                                         QString filePath, QString workspaceId) {
    if (userId.isEmpty())
        throw ValidationException(u"User ID cannot be empty."_s);
    // Set inside the try and read after it; rethrowMapped never returns, so the value is present
    // at the co_return.
    std::optional<QString> path;
    try {
        // workspaceId is copied, not moved, because the ownership check below still needs it.
        const MobileMediaRecord record = co_await m_api->uploadMedia(std::move(filePath), std::move(fileName),
                                                                     std::move(linkId), workspaceId);
        validatePathOwnership(record.path(), userId, workspaceId);
        path = record.path();
    } catch (...) {
        rethrowMapped(u"Upload file"_s);
    }
    co_return *path;
}

QCoro::Task<qint64> MobileMediaRemoteSource::downloadFile(QString storagePath, QString destinationPath) {
    if (storagePath.isEmpty())
        throw ValidationException(u"File path cannot be empty."_s);
    // Refuses an unsafe path here, before the wrappers below could disguise it as a network failure.
    media_storage_path::encodedForUrl(storagePath);
    std::optional<qint64> size;
    try {
        const MobileSignedUrl signedUrl = co_await m_api->getMediaSignedUrl(std::move(storagePath));
        size = co_await downloadFromSignedUrl(signedUrl.signedUrl(), std::move(destinationPath));
    } catch (...) {
        rethrowMapped(u"Download file"_s);
    }
    co_return *size;
}

bool MobileMediaRemoteSource::isAllowedSignedAddress(const QUrl& url, bool allowApiOrigin,
                                                     const QString& apiRoot) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    if (!allowApiOrigin || url.scheme() != u"http")
        return false;
    const QUrl api(apiRoot);
    return api.scheme() == u"http" && api.host() == url.host() && api.port(80) == url.port(80);
}

bool MobileMediaRemoteSource::isAllowedAddress(const QString& signedUrl) const {
    // Strict parsing makes a malformed address invalid, and so refused, instead of repairing it.
    return isAllowedSignedAddress(QUrl(signedUrl, QUrl::StrictMode), m_options.allowApiOriginAddresses,
                                  m_api->root());
}

QCoro::Task<qint64> MobileMediaRemoteSource::downloadFromSignedUrl(QString signedUrl,
                                                                   QString destinationPath) {
    std::optional<qint64> size;
    std::shared_ptr<QSaveFile> file;
    try {
        if (!isAllowedAddress(signedUrl))
            throw ValidationException(u"The signed URL is not an https address"_s);
        // QSaveFile writes to a temporary file and renames it on commit, so an earlier file under
        // this name stays untouched until then.
        file = std::make_shared<QSaveFile>(destinationPath);
        if (!file->open(QIODevice::WriteOnly))
            throw StorageException(u"Cannot write the downloaded file: "_s + file->errorString());
        HttpRequest request("GET", signedUrl);
        request.decodeBody = false;
        request.bodySink = file;
        const HttpResponse response = co_await m_plain->send(std::move(request));
        // Checked before the commit, so an empty answer cannot replace an earlier file.
        if (response.bodySize <= 0) {
            throw NetworkException(u"Download returned null or empty data"_s,
                                   std::make_exception_ptr(std::runtime_error("Unexpected response")));
        }
        // commit() closes the file even when it fails, so the cleanup in the handler is then
        // skipped.
        if (!file->commit())
            throw StorageException(u"Cannot write the downloaded file: "_s + file->errorString());
        size = response.bodySize;
    } catch (...) {
        // Removes the unfinished file now: the failure keeps the request, and with it the file, alive.
        if (file && file->isOpen()) {
            // After cancelWriting() the commit discards the temporary file instead of renaming it.
            file->cancelWriting();
            file->commit();
        }
        if (!isExpectedFailure(std::current_exception()))
            throw;
        // downloadFile's mapper wraps this once more, so the caller sees "Download file failed"
        // with this failure underneath.
        throw NetworkException(u"Download from signed URL failed"_s, std::current_exception());
    }
    co_return *size;
}

} // namespace qm
