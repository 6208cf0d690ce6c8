/*
 * Moves link files between the device and the server for one workspace, in two independent passes:
 * one sends local files the server lacks, the other fetches files missing on disk. Each pass reads
 * its rows from the links table once and then handles them one by one, with a limited number of
 * attempts per file. After an upload the remote path is stored locally with synced_at cleared, and
 * only then is the link row pushed, so a failed push leaves the row pending for the record sync.
 * The download pass derives a local path from the remote one and writes only where the path
 * resolver accepts it. Expected failures end with their row, while programming errors end the
 * whole pass.
 */
#include "data/database/app_database.h"

#include "data/sync/media_sync_service.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/mobile_api_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_link_record.h"
#include "core/network/mobile_api_client.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/media_file_resolver.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/links_dao.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/links_table.h"
#include "data/remote/media_remote_source.h"
#include "data/remote/mobile_link_remote_source.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/sync_mappers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"MediaSync"_s;
const QString kUploadFeature = u"media_upload"_s;
const QString kDownloadFeature = u"media_download"_s;
// Stands before the reason in sync_blocked_reason: a 413 without an API code is stored as
// "media_upload_rejected: 413", a file over the size limit as "media_upload_rejected: validation".
const QString kRejectedPrefix = u"media_upload_rejected: "_s;

// Chooses the download folder: these types go to "documents", other rows to "media".
bool isDocumentType(const QString& sourceType) {
    return sourceType == u"document_pdf" || sourceType == u"document_text" ||
           sourceType == u"document_markdown";
}

// Has to match the types named in the download query, which selects such rows even without a
// remote path so that the gap can be logged. A type added in only one of the two places would lose
// that log line.
bool isFileType(const QString& sourceType) {
    return isDocumentType(sourceType) || sourceType == u"image";
}

// "media/a.pdf" gives "a.pdf" and a path without a slash comes back whole. "media/" gives an empty
// name, which safeFileName then refuses.
QString lastSegment(const QString& path) {
    return path.section(u'/', -1);
}

// The reason a server refused an upload for good, from an API error 413 or 422.
std::optional<QString> apiRejection(const QuillmereApiException& error) {
    // An error without a status compares unequal to both numbers, so it too is left to be retried.
    const std::optional<int> status = error.statusCode();
    if (status != 413 && status != 422)
        return std::nullopt;
    if (error.code() && !error.code()->isEmpty())
        return *error.code();
    return QString::number(*status);
}

// Why an upload failure is final ("validation", or the API's code or status), or none for a failure
// worth retrying. Programming errors are rethrown.
std::optional<QString> rejectionReason(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ValidationException&) {
        return u"validation"_s;
    } catch (const QuillmereApiException& error) {
        return apiRejection(error);
    } catch (const AppException& error) {
        // An API error can arrive wrapped in an AppException. One level is opened and judged by
        // the same rule; a wrapper with no cause, or with some other cause, stays retryable.
        if (!error.cause())
            return std::nullopt;
        try {
            std::rethrow_exception(error.cause());
        } catch (const QuillmereApiException& cause) {
            return apiRejection(cause);
        } catch (...) {
            return std::nullopt;
        }
    } catch (...) {
        if (!isExpectedFailure(failure))
            throw;
    }
    return std::nullopt;
}

// Rethrows a programming error; anything else is a failure of the attempt.
void passProgrammingErrors(const std::exception_ptr& failure) {
    if (!isExpectedFailure(failure))
        std::rethrow_exception(failure);
}

} // namespace

// Without a clock in the options the system clock is used. It stamps updated_at and the
// confirmations, and it also times the pauses between attempts.
MediaSyncService::MediaSyncService(std::shared_ptr<MobileMediaRemoteSource> media,
                                   std::shared_ptr<MobileLinkRemoteSource> links,
                                   std::shared_ptr<MobileApiClient> api, AppDatabase& database,
                                   DocumentsPath documentsPath, Options options)
    : m_media(std::move(media)), m_links(std::move(links)), m_api(std::move(api)), m_db(database),
      m_documentsPath(std::move(documentsPath)), m_options(options),
      m_clock(options.clock ? *options.clock : Clock::system()) {}

MediaSyncService::~MediaSyncService() = default;

// Flattens a whole remote path into one file name, so that files with the same last segment can
// lie side by side: "w1/l2/a.pdf" becomes "w1__l2__a.pdf". Empty, "." and ".." segments are
// dropped, and a path made only of those becomes "file".
QString MediaSyncService::mediaStorageName(const QString& remotePath) {
    QStringList segments;
    for (const QString& segment : remotePath.split(u'/')) {
        if (!segment.isEmpty() && segment != u"." && segment != u"..")
            segments << segment;
    }
    if (segments.isEmpty())
        return u"file"_s;
    return segments.join(u"__"_s);
}

// Accepts a name only if it is a single path component, and refuses it rather than repairing it.
// Backslashes count as separators on every platform; mediaStorageName does not split on them, so
// its result goes through this check as well.
std::optional<QString> MediaSyncService::safeFileName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\') ||
        name.contains(QChar(0)))
        return std::nullopt;
    return name;
}

QCoro::Task<MediaUploadResult> MediaSyncService::uploadPendingMedia(QString userId, QString workspaceId) {
    AppLogger::log(u"Started media upload for user "_s + userId + u" workspace "_s + workspaceId, kTag);
    const QString documents = m_documentsPath();
    if (documents.isEmpty()) {
        AppLogger::log(u"Skip media upload — no local filesystem (web/PWA)"_s, kTag);
        co_return MediaUploadResult{};
    }
    const std::vector<LinkEntry> rows = co_await TableAccess::select<LinksTable>(
        m_db,
        // A file of a link held for a user who is not signed in is that user's to upload.
        u"SELECT * FROM links WHERE workspace_id = ? AND local_media_path IS NOT NULL AND is_deleted = 0 AND "_s +
            HeldLinks::notHeld(),
        sqlArgs(workspaceId));

    MediaFileResolver resolver([documents] { return documents; });
    MediaUploadResult result;
    for (const LinkEntry& row : rows) {
        // Only a row with both a remote path and a confirmation is finished. One with a path but
        // no synced_at goes on, since the server may not have learned of the path yet.
        if (row.remoteMediaPath && row.syncedAt)
            continue;
        const std::optional<QString> file = co_await resolver.resolveAbsolutePath(*row.localMediaPath);
        if (!file || !QFileInfo(*file).isFile())
            continue;
        // An empty remote path counts as none, so the file is uploaded. The value is fixed before
        // the attempts: if storing the new path fails after an upload, the next attempt uploads
        // the file again.
        const std::optional<QString> knownRemote =
            row.remoteMediaPath && !row.remoteMediaPath->isEmpty() ? row.remoteMediaPath : std::nullopt;

        for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
            // The upload goes in the name of whoever is signed in when it leaves.
            if (noLongerSignedIn(m_signedIn, userId))
                co_return result;
            // The failure is carried out of the handler because a coroutine cannot co_await inside
            // a catch block, and both the blocked-reason write and the retry pause need to.
            std::exception_ptr failure;
            try {
                QString remotePath;
                if (!knownRemote) {
                    // A file of exactly maxUploadBytes still passes. The exception is read as
                    // "validation" by rejectionReason, so a larger file is blocked at once instead
                    // of being retried.
                    if (QFileInfo(*file).size() > m_options.maxUploadBytes)
                        throw ValidationException(u"File too large to upload"_s);
                    remotePath = co_await m_media->uploadFile(
                        userId, row.id, lastSegment(*row.localMediaPath), *file, workspaceId);
                } else {
                    remotePath = *knownRemote;
                    // The server already holds this path, so there is nothing to push here and the
                    // local row is left as it is.
                    if (!co_await isRemoteMediaPathMissingOnServer(row.id, remotePath))
                        break;
                }
                // Written before the push, because pushLinkRow reads the row afresh and must find
                // the new path in it. Clearing synced_at keeps the row pending if that push never
                // succeeds.
                LinksCompanion uploaded;
                uploaded.remoteMediaPath = remotePath;
                uploaded.syncedAt = Value<QDateTime>::null();
                uploaded.updatedAt = m_clock.now();
                co_await m_db.tables().update(m_db, uploaded, u"id = ?"_s, sqlArgs(row.id));
                // Handles its own expected failures, so a failed push does not lead to the file
                // being uploaded a second time.
                co_await pushLinkRow(userId, row.id, workspaceId);
                break;
            } catch (...) {
                failure = std::current_exception();
            }
            const std::optional<QString> reason = rejectionReason(failure);
            if (reason) {
                AppLogger::error(u"Media upload rejected for "_s + row.id + u": "_s + *reason, kTag,
                                 {failure, {}, {}, kUploadFeature});
                LinksCompanion blocked;
                blocked.syncBlockedReason = kRejectedPrefix + *reason;
                co_await m_db.tables().update(m_db, blocked, u"id = ?"_s, sqlArgs(row.id));
                break;
            }
            if (attempt < kMaxAttempts) {
                co_await sleepFor(m_clock, m_options.retryDelay);
                continue;
            }
            // No blocked reason is written here, so the row stays an ordinary candidate for the
            // next run.
            AppLogger::error(u"Upload pending media failed after retries"_s, kTag,
                             {failure, {}, {}, kUploadFeature});
            ++result.failed;
        }
    }
    co_return result;
}

QCoro::Task<void> MediaSyncService::pushLinkRow(QString userId, QString linkId, QString workspaceId) {
    try {
        // The row is read and marked as possibly taken by the server in one step, before it goes out: a
        // lost answer or a process that dies meanwhile leaves it so marked.
        std::optional<LinkEntry> row;
        // The captured references stay valid because this coroutine's frame is suspended, not
        // gone, until the transaction ends. A row that no longer exists is neither marked nor
        // sent.
        auto readAndMark = [&row, &linkId](QueryExecutor& tx) -> QCoro::Task<void> {
            row = co_await readLinkRow(tx, linkId);
            if (!row)
                co_return;
            std::vector<LinkEntry> sending{*row};
            co_await markLinksBeingSent(tx, std::move(sending));
        };
        co_await m_db.transaction(std::move(readAndMark));
        // Another account signed in meanwhile: the row stays pending for its own user's next sync.
        if (!row || noLongerSignedIn(m_signedIn, userId))
            co_return;
        QList<OrderedJsonObject> records{LinkEntryToRemote::toRemoteMap(*row)};
        co_await m_links->upsertBatch(std::move(records), workspaceId);
        // Confirms the copy the map was built from, not a fresh read: its change counter is what
        // shows whether the row was edited during the request, and such a row must stay pending.
        std::vector<LinkEntry> sent;
        sent.push_back(*row);
        co_await markLinksConfirmed(m_db, std::move(sent), m_clock.now().toUTC());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        passProgrammingErrors(failure);
        // The row keeps synced_at empty, so the next record sync pushes it.
        AppLogger::error(u"Media uploaded but remote_media_path push failed for "_s + linkId, kTag,
                         {failure, {}, {}, kUploadFeature});
    }
}

// True means the caller should push the path again: the server does not know the link, holds a
// different path, or could not be asked. Paths are compared without surrounding spaces.
QCoro::Task<bool> MediaSyncService::isRemoteMediaPathMissingOnServer(QString linkId, QString remotePath) {
    try {
        const MobileLinkRecord record = co_await m_api->getLinkById(linkId);
        co_return record.remoteMediaPath().value_or(QString()).trimmed() != remotePath.trimmed();
    } catch (const MobileApiNotFoundException&) {
        co_return true;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        passProgrammingErrors(failure);
        AppLogger::error(u"Could not verify remote_media_path for "_s + linkId, kTag,
                         {failure, {}, {}, kUploadFeature});
    }
    // Reached only after a logged failure. Answering "missing" makes the caller go on to the push
    // instead of dropping the row for this run.
    co_return true;
}

QCoro::Task<MediaDownloadResult> MediaSyncService::downloadMissingMedia(QString userId, QString workspaceId) {
    AppLogger::log(u"Started media download for user "_s + userId + u" workspace "_s + workspaceId, kTag);
    const std::vector<LinkEntry> rows = co_await TableAccess::select<LinksTable>(
        m_db,
        u"SELECT * FROM links WHERE workspace_id = ? AND is_deleted = 0 AND (remote_media_path IS NOT NULL "
        "OR source_type IN ('document_pdf', 'document_text', 'document_markdown', 'image'))"_s,
        sqlArgs(workspaceId));
    const QString documents = m_documentsPath();
    if (documents.isEmpty()) {
        AppLogger::log(u"Skip media download — no local filesystem (web/PWA)"_s, kTag);
        co_return MediaDownloadResult{};
    }

    MediaFileResolver resolver([documents] { return documents; });
    const auto onDisk = [&documents](const QString& relative) {
        return QFileInfo(documents + u'/' + relative);
    };
    MediaDownloadResult result;
    int attempted = 0;
    for (const LinkEntry& row : rows) {
        const QString remote = row.remoteMediaPath.value_or(QString()).trimmed();
        if (remote.isEmpty()) {
            if (isFileType(row.sourceType))
                AppLogger::log(u"File row "_s + row.id + u" has no remote_media_path — cannot download"_s,
                               kTag);
            continue;
        }
        const QString folder = isDocumentType(row.sourceType) ? u"documents"_s : u"media"_s;
        // The remote path comes from a synced row, so its last segment is checked before it
        // becomes part of a local path.
        const std::optional<QString> shortName = safeFileName(lastSegment(remote));
        if (!shortName) {
            AppLogger::error(u"Refused media download for "_s + row.id + u": unsafe file name in "_s + remote,
                             kTag, {{}, u"unsafe remote media path"_s, {}, kDownloadFeature});
            ++result.failed;
            continue;
        }

        QString stored = row.localMediaPath.value_or(QString()).trimmed();
        // A relative path the resolver refuses is treated as if none were stored, so a new target
        // is derived from the remote path below.
        if (!stored.isEmpty() && !QDir::isAbsolutePath(stored) &&
            !co_await resolver.resolveAbsolutePath(stored)) {
            AppLogger::log(u"Ignoring local_media_path outside the media folders for "_s + row.id, kTag);
            stored.clear();
        }
        // A usable relative path is kept, so the file returns to where the row expects it. An
        // absolute one is not reused: a PDF with remote path "w1/l2/a.pdf" then gets
        // "documents/a.pdf".
        QString target =
            !stored.isEmpty() && !QDir::isAbsolutePath(stored) ? stored : folder + u'/' + *shortName;
        if (stored.isEmpty()) {
            // Another link's file of the same name is never overwritten.
            const std::optional<QString> longName = safeFileName(mediaStorageName(remote));
            // With "documents/a.pdf" already on disk, remote path "w1/l2/a.pdf" leads to
            // "documents/w1__l2__a.pdf". If the long name is refused, the short target stays.
            const QString longTarget = longName ? folder + u'/' + *longName : target;
            if (longTarget != target && onDisk(target).exists())
                target = longTarget;
        }

        const std::optional<QString> file = co_await resolver.resolveAbsolutePath(target);
        if (!file) {
            AppLogger::error(u"Refused media download for "_s + row.id +
                                 u": target outside the media folders"_s,
                             kTag, {{}, u"unsafe local media path"_s, {}, kDownloadFeature});
            ++result.failed;
            continue;
        }
        const QFileInfo existing(*file);
        // Any file with content counts as present; it is not compared with the server's copy.
        if (existing.exists() && existing.size() > 0) {
            // Also rewrites a stored path that differs only by surrounding spaces, since the
            // target was built from the trimmed value.
            if (row.localMediaPath != target) {
                LinksCompanion located;
                located.localMediaPath = target;
                co_await m_db.tables().update(m_db, located, u"id = ?"_s, sqlArgs(row.id));
            }
            ++result.present;
            continue;
        }
        // An empty file counts as missing and is cleared away before the download.
        if (existing.exists())
            QFile::remove(*file);

        // Counts rows, not tries, so a file fetched on its second try adds one.
        ++attempted;
        for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
            std::exception_ptr failure;
            try {
                if (!QDir().mkpath(QFileInfo(*file).absolutePath()))
                    throw StorageException(u"Cannot create the media folder"_s);
                co_await m_media->downloadFile(remote, *file);
                // Stored only once the download has returned, so a failed transfer leaves
                // local_media_path as it was.
                LinksCompanion located;
                located.localMediaPath = target;
                co_await m_db.tables().update(m_db, located, u"id = ?"_s, sqlArgs(row.id));
                ++result.downloaded;
                break;
            } catch (...) {
                failure = std::current_exception();
            }
            // Unlike the upload, no expected failure is final here: each one is retried until the
            // attempts run out.
            passProgrammingErrors(failure);
            if (attempt < kMaxAttempts) {
                co_await sleepFor(m_clock, m_options.retryDelay);
                continue;
            }
            AppLogger::error(u"Download missing media failed after retries"_s, kTag,
                             {failure, {}, {}, kDownloadFeature});
            ++result.failed;
        }
    }
    // Refused paths add to failed but not to attempted: three downloads, two exhausted rows and
    // one refused path give downloaded=3, failed=3, attempted=5.
    AppLogger::log(u"Media download audit: present="_s + QString::number(result.present) + u" downloaded="_s +
                       QString::number(result.downloaded) + u" failed="_s + QString::number(result.failed) +
                       u" attempted="_s + QString::number(attempted),
                   kTag);
    co_return result;
}

} // namespace qm
