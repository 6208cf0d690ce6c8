// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/links_dao.h"
#include "data/mappers/link_mapper.h"

#include "data/processing/processing_link_store.h"

#include "core/errors/app_exception.h"
#include "core/errors/rethrow_wrapped.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/image_optimiser.h"
#include "core/utils/media_file_resolver.h"
#include "data/sync/remote_row_fk_sanitize.h"

#include <QFileInfo>

namespace qm {

namespace {

const QString kUpdateFailed = QStringLiteral("Failed to update link");

// A failing step becomes the store's DatabaseException; programming errors pass unchanged.
template <typename T> QCoro::Task<T> wrapped(QCoro::Task<T> task, QString message) {
    // QCoro starts a task when it is called and holds its exception until the await, so awaiting
    // inside this try catches whatever the database coroutine threw.
    try {
        co_return co_await std::move(task);
    } catch (...) {
        rethrowWrapped<DatabaseException>(std::move(message));
    }
}

bool hasPresentColumn(const LinksCompanion& columns) {
    for (const auto& value : columns.toColumns()) {
        if (value)
            return true;
    }
    return false;
}

} // namespace

ProcessingLinkStore::ProcessingLinkStore(AppDatabase& database, const Clock& clock)
    : m_db(database), m_clock(clock), m_media(std::make_unique<MediaFileResolver>()) {}

// Defined here because the header only forward-declares MediaFileResolver, and destroying the
// unique_ptr needs the complete type.
ProcessingLinkStore::~ProcessingLinkStore() = default;

QCoro::Task<std::optional<LinkEntity>> ProcessingLinkStore::getLink(QString linkId, QString ownerId) {
    LinksDao& links = m_db.linksDao();
    // The lambda captures nothing and takes the ids as parameters, which live in the coroutine's
    // frame. Both reads sit in one task, so a failure of either carries the same message.
    auto read = [](LinksDao& dao, QString id, QString owner) -> QCoro::Task<std::optional<LinkEntity>> {
        const std::optional<LinkEntry> row = co_await dao.getLinkById(id, owner);
        if (!row)
            co_return std::nullopt;
        LinkMapper::Extras extras;
        for (const ExtractedUrl& url : co_await dao.getExtractedUrlsForLink(id))
            extras.extractedUrls.append(LinkMapper::toEntity(url));
        co_return LinkMapper::toEntity(*row, std::move(extras));
    };
    co_return co_await wrapped(read(links, std::move(linkId), std::move(ownerId)),
                               QStringLiteral("Failed to get link by id"));
}

QCoro::Task<std::optional<QString>> ProcessingLinkStore::mediaPathFor(LinkEntity link) {
    // The reference stays valid across the awaits below because `link` was passed by value and
    // lives in this coroutine's frame.
    const std::optional<QString>& stored = link.localMediaPath();
    if (!stored || stored->isEmpty())
        co_return std::nullopt;
    // The resolver refuses paths that lead outside the application's folders: a synced row can never make
    // processing upload another file of the user's.
    const std::optional<QString> path = co_await m_media->resolveAbsolutePath(*stored);
    if (!path || !QFileInfo(*path).isFile())
        co_return std::nullopt;
    if (link.sourceType() == u"image")
        co_return co_await ImageOptimizer::optimizeForOcr(*path);
    co_return path;
}

QCoro::Task<bool> ProcessingLinkStore::writeFields(QString linkId, LinkFieldChanges changes) {
    AppDatabase* db = &m_db;
    auto body = [db, linkId, changes](QueryExecutor& tx) mutable -> QCoro::Task<bool> {
        // The title and the edit flag are read in the transaction that also writes, so the guards
        // judge the row that the update then changes. A missing or deleted row ends with false
        // before the extracted URLs are touched.
        const SqlResult current = co_await tx.select(
            QStringLiteral("SELECT title, content_edited FROM links WHERE id = ? AND is_deleted = 0"),
            sqlArgs(linkId));
        if (current.isEmpty())
            co_return false;
        // If processing began with the title "a.com" and the row now holds "Recipe", the texts
        // differ and the title is dropped, while the other columns are still written.
        if (changes.titleUnlessChangedFrom && changes.columns.title.isPresent() &&
            sqlValueText(current.at(0, 0)) != *changes.titleUnlessChangedFrom)
            changes.columns.title = Value<QString>::absent();
        if (changes.descriptionUnlessUserText && changes.columns.description.isPresent() &&
            sqlValueText(current.at(0, 1)) == u"1")
            changes.columns.description = Value<QString>::absent();
        changes.columns.id = Value<QString>::absent();
        // The guards may have removed the last column, and an UPDATE without assignments is not
        // valid SQL. The result is still true then: it tells that a live row was found, not that
        // its columns changed.
        if (hasPresentColumn(changes.columns))
            co_await db->tables().update(tx, changes.columns, QStringLiteral("id = ?"), sqlArgs(linkId));
        // No list leaves the stored URLs alone; an empty list still calls the replacement, with no
        // rows to put in their place.
        if (changes.extractedUrls) {
            std::vector<ExtractedUrlsCompanion> rows;
            for (const ExtractedUrlEntity& url : *changes.extractedUrls)
                rows.push_back(LinkMapper::toCompanion(linkId, url));
            // The DAO is bound to this transaction so that the URLs and the columns are committed
            // or rolled back together.
            LinksDao links = db->linksDao().on(tx);
            co_await links.replaceExtractedUrls(linkId, std::move(rows));
        }
        co_return true;
    };
    co_return co_await wrapped(m_db.transaction(std::move(body)), kUpdateFailed);
}

// Sets no guards, so false means that the row is missing or deleted; a storage failure throws
// instead.
QCoro::Task<bool> ProcessingLinkStore::setProcessingState(QString linkId, QString state,
                                                          std::optional<QString> error) {
    LinkFieldChanges changes;
    changes.columns.aiProcessingState = std::move(state);
    // A missing error must still be a present column: an absent one would be left out of the
    // update and keep the message of an earlier failure.
    changes.columns.aiProcessingError = Value<QString>::fromOptional(std::move(error));
    changes.columns.updatedAt = m_clock.now();
    co_return co_await writeFields(std::move(linkId), std::move(changes));
}

QCoro::Task<std::optional<QString>> ProcessingLinkStore::getProcessingState(QString linkId, QString ownerId) {
    co_return co_await wrapped(m_db.linksDao().getProcessingState(std::move(linkId), std::move(ownerId)),
                               QStringLiteral("Failed to get processing state"));
}

QCoro::Task<QStringList> ProcessingLinkStore::getPendingProcessingIds(QString ownerId) {
    co_return co_await wrapped(m_db.linksDao().getPendingProcessingIds(std::move(ownerId)),
                               QStringLiteral("Failed to get pending processing IDs"));
}

QCoro::Task<int> ProcessingLinkStore::resetStaleProcessingEntries(QString ownerId) {
    const qint64 count = co_await wrapped(m_db.linksDao().resetStaleProcessingEntries(std::move(ownerId)),
                                          QStringLiteral("Failed to reset stale processing entries"));
    co_return int(count);
}

QCoro::Task<void> ProcessingLinkStore::markProcessingPermanentlyFailed(QString linkId, QString ownerId) {
    co_await wrapped(m_db.linksDao().markProcessingPermanentlyFailed(std::move(linkId), std::move(ownerId)),
                     QStringLiteral("Failed to mark processing permanently failed"));
}

// Uses the message of writeFields, so a failed category lookup reads like a failed update of the
// link.
QCoro::Task<std::optional<QString>>
ProcessingLinkStore::knownCategoryOrExisting(std::optional<QString> serverCategoryId,
                                             std::optional<QString> localCategoryId) {
    co_return co_await wrapped(
        knownCategoryIdOrExisting(m_db, std::move(serverCategoryId), std::move(localCategoryId)),
        kUpdateFailed);
}

} // namespace qm
