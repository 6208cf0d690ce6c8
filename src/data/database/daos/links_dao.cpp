/*
 * Builds SQL for links and their extracted URLs, and runs it as coroutines or as watched queries.
 * Conditions are put together from text fragments while their values are appended to an argument
 * list, so both must grow in the same order. One-off statements go through m_executor, which is
 * either the database or a caller's open transaction, while watches go to m_db. Writes of several
 * steps hand a body to transaction(), and that body works only on the executor it receives. A NULL
 * synced_at marks a row that still waits for the server, so edits and deletions clear it and the
 * sync methods test it.
 */
#include "data/database/daos/links_dao.h"

#include "core/constants/app_constants.h"
#include "core/errors/programming_error.h"
#include "core/utils/clock.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/sql_text.h"
#include "data/database/daos/tags_dao.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/link_search_index.h"
#include "data/database/tables/link_tags_table.h"

#include <QUuid>

namespace qm {

namespace {

// Ends in WHERE, so a condition must always follow.
const QString kSelectLinks = QStringLiteral("SELECT * FROM links WHERE ");
const QString kNewestFirst = QStringLiteral(" ORDER BY created_at DESC");
// Holds one placeholder: the user id must be bound at the place where this fragment stands in the
// statement.
const QString kOwnLive = QStringLiteral("user_id = ? AND is_deleted = 0");

// "(?, ?)" over the values, which are appended to `args`.
QString boundList(const QStringList& values, SqlArgs& args) {
    // The values go to the end of `args`, so call this only when `args` already holds the values
    // of all earlier placeholders and none of the later ones.
    for (const QString& value : values)
        args.push_back(value);
    return QLatin1Char('(') + sqltext::placeholders(values.size()) + QLatin1Char(')');
}

// "failed" belongs here although some failed links must not be retried; getPendingProcessingIds
// drops those after reading the rows.
const QStringList kToProcessStates{QStringLiteral("pending"), QStringLiteral("pending_reprocess"),
                                   QStringLiteral("failed")};
// Unlike the list above, this one holds links already in "processing" and leaves out failed ones.
const QStringList kAwaitingStates{QStringLiteral("pending"), QStringLiteral("processing")};

// The workspace's live rows; with includeLegacyPersonal also the user's rows without a workspace or whose
// workspace is the user id. Then the private-only and file-only filters.
QString listCondition(const LinkListFilter& filter, SqlArgs& args) {
    // Text and arguments grow together. For workspace W and user U with includeLegacyPersonal, the
    // values are W, U, U, then U for the held-link test, then the file types if onlyFiles is set.
    QString condition;
    if (filter.includeLegacyPersonal) {
        // The outer parentheses are needed: AND binds tighter than OR, so without them the
        // deletion and privacy tests would apply to the second alternative only.
        condition = QStringLiteral(
            "(workspace_id = ? OR ((workspace_id IS NULL OR workspace_id = ?) AND user_id = ?))");
        args.push_back(filter.workspaceId);
        args.push_back(filter.userId);
        args.push_back(filter.userId);
    } else {
        // The owner is not tested here, so the rows of all members of the workspace match.
        condition = QStringLiteral("workspace_id = ?");
        args.push_back(filter.workspaceId);
    }
    condition += QStringLiteral(" AND is_deleted = 0 AND ") + HeldLinks::notHeldForAnother();
    // Fills the placeholder inside the held-link condition, so it must come before the file types
    // are appended.
    args.push_back(filter.userId);
    if (filter.onlyPrivate)
        condition += QStringLiteral(" AND is_private = 1");
    if (filter.onlyFiles)
        condition +=
            QStringLiteral(" AND source_type IN ") + boundList(AppConstants::fileCaptureTypes(), args);
    return condition;
}

// A missing error allows a retry. The prefix is compared in lower case, so "NoRetry:x" counts as
// well as kRetryLimitError does.
bool isNeverRetry(const SqlValue& error) {
    return !isNull(error) && readText(error).toLower().startsWith(QLatin1String("noretry:"));
}

// An update that carries a new update time is an edit made here: the row waits for the server again (the
// stored confirmation a caller read with the row is not written back), and the schema's change tracking
// counts it.
void markLocalEdit(LinksCompanion& link) {
    // Without a new update time, synced_at stays as the caller gave it, so a write that is no
    // local edit does not put the row back in line for the server.
    if (link.updatedAt.isPresent())
        link.syncedAt = Value<QDateTime>::null();
}

} // namespace

// The database serves both as the owner of the tables and as the executor, so statements of this
// object run outside any caller's transaction.
LinksDao::LinksDao(AppDatabase& database, const Clock& clock) : LinksDao(database, database, clock) {}

// --- watched lists ---------------------------------------------------------------------------------

std::unique_ptr<LinksDao::RowsWatch> LinksDao::watchList(QString condition, SqlArgs args) {
    // The condition must have exactly as many placeholders as `args` has values, because nothing
    // is added to the list here.
    return TableAccess::watch<LinksTable>(m_db, kSelectLinks + condition + kNewestFirst, std::move(args));
}

std::unique_ptr<LinksDao::RowsWatch> LinksDao::watchAllLinks(QString userId) {
    return watchList(kOwnLive, sqlArgs(userId));
}

std::unique_ptr<LinksDao::RowsWatch> LinksDao::watchAllLinksInWorkspace(LinkListFilter filter) {
    SqlArgs args;
    QString condition = listCondition(filter, args);
    return watchList(std::move(condition), std::move(args));
}

std::unique_ptr<LinksDao::RowsWatch> LinksDao::watchFavoriteLinksInWorkspace(LinkListFilter filter) {
    SqlArgs args;
    // The favorite test has no placeholder, so it can stand before the filter's condition without
    // shifting its arguments.
    QString condition = QStringLiteral("is_favorite = 1 AND ") + listCondition(filter, args);
    return watchList(std::move(condition), std::move(args));
}

std::unique_ptr<LinksDao::RowsWatch> LinksDao::watchLinksByCategoryInWorkspace(QString categoryId,
                                                                               LinkListFilter filter) {
    // The category's placeholder comes first in the text, so its value has to be in the list
    // before listCondition appends the filter's values.
    SqlArgs args = sqlArgs(categoryId);
    QString condition = QStringLiteral("category_id = ? AND ") + listCondition(filter, args);
    return watchList(std::move(condition), std::move(args));
}

std::unique_ptr<LinksDao::RowsWatch> LinksDao::searchLinksInWorkspace(QString query, LinkListFilter filter) {
    SqlArgs args;
    QString condition = listCondition(filter, args) + QStringLiteral(" AND ");
    // Every match is listed, so the trigram index finds them where it can.
    const LinkSearchIndex search(query);
    // Both forms take `args` after the filter's values are in it, matching their place at the end
    // of the condition.
    condition += search.indexable() ? search.indexedCondition(args) : search.scannedCondition(args);
    return watchList(std::move(condition), std::move(args));
}

QCoro::Task<qint64> LinksDao::countLinksInWorkspace(LinkListFilter filter) {
    LinkListFilter scopeOnly = filter;
    // listCondition would apply these two flags, so they are cleared on a copy: a workspace with
    // 10 links, 3 of them files, counts 10 even when the filter asks for files only.
    scopeOnly.onlyFiles = false;
    scopeOnly.onlyPrivate = false;
    SqlArgs args;
    const QString condition = listCondition(scopeOnly, args);
    const SqlResult result = co_await m_executor.select(
        QStringLiteral("SELECT COUNT(id) FROM links WHERE ") + condition, std::move(args));
    co_return isNull(result.scalar()) ? 0 : readInteger(result.scalar());
}

// --- single rows -----------------------------------------------------------------------------------

QCoro::Task<std::optional<LinkEntry>> LinksDao::getLinkRowById(QString id) {
    co_return co_await TableAccess::selectSingle<LinksTable>(
        m_executor, kSelectLinks + QStringLiteral("id = ?"), sqlArgs(id));
}

// The user id is bound twice, for the ownership test and for the held-link test. Another user's
// personal row, with no workspace or with that user's id as workspace, matches neither alternative
// and gives nullopt.
QCoro::Task<std::optional<LinkEntry>> LinksDao::getLinkById(QString id, QString userId) {
    // The id is the key, so "own row, else another member's team link" is one condition.
    co_return co_await TableAccess::selectSingle<LinksTable>(
        m_executor,
        kSelectLinks +
            QStringLiteral("id = ? AND is_deleted = 0 AND "
                           "(user_id = ? OR (workspace_id IS NOT NULL AND workspace_id <> user_id)) AND ") +
            HeldLinks::notHeldForAnother(),
        sqlArgs(id, userId, userId));
}

QCoro::Task<std::optional<LinkEntry>> LinksDao::findByContentHash(QString contentHash, QString userId,
                                                                  std::optional<QString> workspaceId) {
    // The second value is the workspace id or the user id, and must be chosen by the same test as
    // the column in the next line. With a workspace given, userId plays no part.
    SqlArgs args = sqlArgs(contentHash, workspaceId ? *workspaceId : userId);
    const QString owner = workspaceId ? QStringLiteral("workspace_id = ?") : QStringLiteral("user_id = ?");
    // Several rows may share a hash, so LIMIT 1 keeps the first; ordering by id as well makes the
    // choice the same each time when creation times are equal.
    const Rows rows = co_await TableAccess::select<LinksTable>(
        m_executor,
        kSelectLinks + QStringLiteral("content_hash = ? AND is_deleted = 0 AND ") + owner +
            QStringLiteral(" ORDER BY created_at ASC, id ASC LIMIT 1"),
        std::move(args));
    if (rows.empty())
        co_return std::nullopt;
    co_return rows.front();
}

QCoro::Task<qint64> LinksDao::insertLink(LinksCompanion row) {
    co_return co_await m_db.tables().insert(m_executor, row);
}

// Static, with everything it needs passed in, so that a transaction body can call it without a
// LinksDao that may be gone by then. It returns false only when an update finds no row.
QCoro::Task<bool> LinksDao::writeRow(TableAccess& access, QueryExecutor& executor, WriteMode mode,
                                     LinksCompanion row) {
    switch (mode) {
    case WriteMode::Insert:
        co_await access.insert(executor, row);
        co_return true;
    case WriteMode::Upsert:
        co_await access.upsert(executor, row);
        co_return true;
    case WriteMode::Update:
    case WriteMode::UpdateChanged:
        break;
    }
    // Update demands a complete enough row, while UpdateChanged passes false here so that a few
    // changed columns are accepted. The check runs before any SQL, so a rejected row changes
    // nothing.
    auto failures = LinksTable::validateIntegrity(row, mode == WriteMode::Update);
    if (!failures.empty())
        throw InvalidDataError(QStringLiteral("update of links"), std::move(failures));
    if (!row.id.isPresent())
        throw ProgrammingError("A link update needs the row's id");
    // The key is taken from the row before the id is removed from the columns to be written.
    const SqlArgs key = sqlArgs(row.id.value());
    // The id only selects the row and is not written: a row with id and title becomes an update of
    // the title alone, where the id matches.
    LinksCompanion columns = row;
    columns.id = Value<QString>::absent();
    const qint64 changed = co_await access.update(executor, columns, QStringLiteral("id = ?"), key);
    // SQLite counts a matched row as changed even if its values stay the same, so zero means that
    // no row has this id.
    co_return changed > 0;
}

// Does not go through markLocalEdit: synced_at is written just as the row carries it, even with a
// new update time. A caller storing a local edit this way has to clear it itself.
QCoro::Task<bool> LinksDao::updateLink(LinksCompanion row) {
    co_return co_await writeRow(m_db.tables(), m_executor, WriteMode::Update, std::move(row));
}

// As with updateLink, synced_at is taken as given, which lets a caller store a row together with
// its confirmation.
QCoro::Task<qint64> LinksDao::upsertLink(LinksCompanion row) {
    co_return co_await m_db.tables().upsert(m_executor, row);
}

// A second call matches no row, because the first one set is_deleted, so the first deletion time
// stays and the version rises once, say from 4 to 5. Clearing synced_at makes the tombstone wait
// for the server.
QCoro::Task<qint64> LinksDao::softDeleteLink(QString id, QString userId, QDateTime deletedAt) {
    co_return co_await m_executor.execute(
        QStringLiteral("UPDATE links SET is_deleted = 1, deleted_at = ?, updated_at = ?, synced_at = NULL, "
                       "version = version + 1 WHERE id = ? AND is_deleted = 0 AND (user_id = ? OR "
                       "(workspace_id IS NOT NULL AND workspace_id <> user_id)) AND ") +
            HeldLinks::notHeldForAnother(),
        sqlArgs(deletedAt, deletedAt, id, userId, userId));
}

// Writes the link first, then its tags, then its URLs. Only an insert or upsert gets a generated
// id; an update without one is left as it is, and writeRow throws before anything is written.
QCoro::Task<bool> LinksDao::writeLinkWithRelations(WriteMode mode, LinkWithRelations write) {
    // The relations need the link's id before the row is written.
    if (!write.link.id.isPresent() && mode != WriteMode::Update && mode != WriteMode::UpdateChanged)
        write.link.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The body runs after this object may be gone (see on()): it holds the long-lived parts only.
    AppDatabase* database = &m_db;
    const Clock* clock = &m_clock;
    // The body captures by value and by pointer to long-lived parts, never `this`. All its writes
    // must use `tx`, since a write through the database would not be undone with the others.
    auto body = [database, clock, mode, write](QueryExecutor& tx) -> QCoro::Task<bool> {
        // Captured values are const inside the lambda, so the edit mark is put on a copy.
        LinksCompanion link = write.link;
        // Inserts and upserts keep the synced_at they were given; only updates are treated as
        // possible local edits.
        if (mode == WriteMode::Update || mode == WriteMode::UpdateChanged)
            markLocalEdit(link);
        const bool written = co_await writeRow(database->tables(), tx, mode, link);
        // Stopping here keeps tags and URLs from being stored for a link that does not exist.
        if (!written)
            co_return false;
        const QString linkId = write.link.id.value();
        // Tests whether a list was given, not whether it has entries: an empty list still replaces
        // the stored tags, while nullopt leaves them alone.
        if (write.tagIds) {
            TagsDao tags = database->tagsDao().on(tx);
            co_await tags.setTagsForLink(linkId, *write.tagIds);
        }
        if (write.extractedUrls) {
            std::vector<ExtractedUrlsCompanion> urls = *write.extractedUrls;
            // Overwrites whatever link id the caller set, which also covers an id generated above
            // that the caller could not know.
            for (auto& url : urls)
                url.linkId = linkId;
            // Bound to `tx`, so that the deletion and the inserts of the URLs become part of this
            // transaction.
            LinksDao inTransaction(*database, tx, *clock);
            co_await inTransaction.replaceExtractedUrls(linkId, std::move(urls));
        }
        co_return true;
    };
    co_return co_await m_executor.transaction(std::move(body));
}

// --- extracted URLs --------------------------------------------------------------------------------

QCoro::Task<std::vector<ExtractedUrl>> LinksDao::getExtractedUrlsForLink(QString linkId) {
    co_return co_await TableAccess::select<ExtractedUrlsTable>(
        m_executor, QStringLiteral("SELECT * FROM extracted_urls WHERE link_id = ?"), sqlArgs(linkId));
}

QCoro::Task<QHash<QString, std::vector<ExtractedUrl>>> LinksDao::extractedUrlsByLinkIds(QStringList linkIds) {
    // Taken before the first suspension: later rounds of the loop must not read the member, since
    // the object may have been a temporary that is gone by then.
    QueryExecutor& db = m_executor;
    QHash<QString, std::vector<ExtractedUrl>> byLink;
    // An id listed twice would otherwise fetch its rows twice when the copies fall into different chunks.
    linkIds.removeDuplicates();
    const QStringList& ids = linkIds;
    // SQLite limits the number of bound values in a statement, so 950 ids are read in chunks of
    // 400, 400 and 150. An empty list runs no statement and gives an empty result.
    for (qsizetype start = 0; start < ids.size(); start += kIdChunkSize) {
        SqlArgs args;
        const QString sql = QStringLiteral("SELECT * FROM extracted_urls WHERE link_id IN ") +
                            boundList(ids.mid(start, kIdChunkSize), args);
        const std::vector<ExtractedUrl> rows =
            co_await TableAccess::select<ExtractedUrlsTable>(db, sql, args);
        // An entry is created only when a row turns up for it, so callers must expect ids that are
        // missing from the result.
        for (const ExtractedUrl& row : rows)
            byLink[row.linkId].push_back(row);
    }
    co_return byLink;
}

// Deletes by linkId but inserts the rows as they are, so each row must already carry the same link
// id. A mismatch would add rows to another link without removing its old ones.
QCoro::Task<void> LinksDao::replaceExtractedUrls(QString linkId, std::vector<ExtractedUrlsCompanion> rows) {
    // The body captures this pointer instead of `this`, for it may run after a temporary LinksDao
    // is gone.
    TableAccess* access = &m_db.tables();
    auto body = [access, linkId, rows](QueryExecutor& tx) -> QCoro::Task<void> {
        // The old rows go first; deleting after the insert would remove the new rows too.
        co_await tx.execute(QStringLiteral("DELETE FROM extracted_urls WHERE link_id = ?"), sqlArgs(linkId));
        co_await access->insertAll(tx, rows);
    };
    co_await m_executor.transaction(std::move(body));
}

// --- processing ------------------------------------------------------------------------------------

QCoro::Task<QStringList> LinksDao::selectIds(QString sql, SqlArgs args) {
    // The id must be the first column of the statement, as only column 0 is read. The order of the
    // rows is kept.
    const SqlResult result = co_await m_executor.select(std::move(sql), std::move(args));
    QStringList ids;
    ids.reserve(qsizetype(result.rowCount()));
    for (size_t i = 0; i < result.rowCount(); ++i)
        ids << readText(result.at(i, 0));
    co_return ids;
}

QCoro::Task<QStringList> LinksDao::getPendingProcessingIds(QString userId) {
    // kOwnLive stands before the state list in the statement, so the user id has to be bound
    // first.
    SqlArgs args = sqlArgs(userId);
    const QString states = boundList(kToProcessStates, args);
    // State and error are read along with the id because the never-retry test is made here in
    // code, not in SQL.
    const SqlResult result = co_await m_executor.select(
        QStringLiteral("SELECT id, ai_processing_state, ai_processing_error FROM links WHERE ") + kOwnLive +
            QStringLiteral(" AND ai_processing_state IN ") + states +
            QStringLiteral(" ORDER BY created_at ASC"),
        std::move(args));
    QStringList ids;
    for (size_t i = 0; i < result.rowCount(); ++i) {
        // The error counts only for failed links: one that was put back to "pending" is listed
        // even if an old "noretry:" error is still stored.
        if (readText(result.at(i, 1)) == QLatin1String("failed") && isNeverRetry(result.at(i, 2)))
            continue;
        ids << readText(result.at(i, 0));
    }
    co_return ids;
}

// Leaves out "pending_reprocess" and "failed", so it is not a subset test for
// getPendingProcessingIds, which in turn leaves out "processing".
QCoro::Task<QStringList> LinksDao::getAwaitingAiProcessingIds(QString userId) {
    SqlArgs args = sqlArgs(userId);
    const QString states = boundList(kAwaitingStates, args);
    co_return co_await selectIds(QStringLiteral("SELECT id FROM links WHERE ") + kOwnLive +
                                     QStringLiteral(" AND ai_processing_state IN ") + states +
                                     QStringLiteral(" ORDER BY created_at ASC"),
                                 std::move(args));
}

// Links that must never be retried are listed too, since the error is not looked at.
QCoro::Task<QStringList> LinksDao::getFailedProcessingIds(QString userId) {
    co_return co_await selectIds(
        QStringLiteral("SELECT id FROM links WHERE ") + kOwnLive +
            QStringLiteral(" AND ai_processing_state = 'failed' ORDER BY updated_at DESC"),
        sqlArgs(userId));
}

QCoro::Task<std::optional<QString>> LinksDao::getProcessingState(QString linkId, QString userId) {
    const SqlResult result = co_await m_executor.select(
        QStringLiteral("SELECT ai_processing_state FROM links WHERE id = ? AND ") + kOwnLive,
        sqlArgs(linkId, userId));
    // No row means that the link does not exist, is deleted or belongs to another user; the caller
    // cannot tell which.
    if (result.isEmpty())
        co_return std::nullopt;
    co_return readText(result.at(0, 0));
}

QCoro::Task<qint64> LinksDao::resetStaleProcessingEntries(QString userId) {
    // With the time at 12:00:00 the cutoff is 11:50:00. A link last changed at 11:49:59 is reset,
    // while one changed exactly at the cutoff stays, as the comparison is strict.
    const QDateTime cutoff = m_clock.now().addSecs(-kStaleProcessingSeconds);
    // The statement leaves updated_at, version and synced_at alone, because a retry is not an edit
    // by the user.
    co_return co_await m_executor.execute(
        QStringLiteral(
            "UPDATE links SET ai_processing_state = 'pending', ai_processing_error = NULL WHERE ") +
            kOwnLive + QStringLiteral(" AND ai_processing_state = 'processing' AND updated_at < ?"),
        sqlArgs(userId, cutoff));
}

// The stored error starts with "noretry:", which is what makes getPendingProcessingIds skip the
// link from now on.
QCoro::Task<qint64> LinksDao::markProcessingPermanentlyFailed(QString linkId, QString userId) {
    co_return co_await m_executor.execute(
        QStringLiteral("UPDATE links SET ai_processing_state = 'failed', ai_processing_error = ? "
                       "WHERE id = ? AND user_id = ?"),
        sqlArgs(kRetryLimitError, linkId, userId));
}

// --- statistics ------------------------------------------------------------------------------------

QCoro::Task<qint64> LinksDao::countWhere(QString condition, SqlArgs args) {
    // The condition is glued on after kOwnLive, so it must be empty or start with " AND ", and the
    // user id must be the first value in `args`.
    const SqlResult result = co_await m_executor.select(
        QStringLiteral("SELECT COUNT(id) FROM links WHERE ") + kOwnLive + condition, std::move(args));
    co_return isNull(result.scalar()) ? 0 : readInteger(result.scalar());
}

QCoro::Task<qint64> LinksDao::getTotalEntryCount(QString userId) {
    co_return co_await countWhere(QString(), sqlArgs(userId));
}

QCoro::Task<qint64> LinksDao::getPrivateNotProcessedEntryCount(QString userId) {
    co_return co_await countWhere(QStringLiteral(" AND is_private = 1 AND ai_processing_state = 'none'"),
                                  sqlArgs(userId));
}

// A partial result counts as processed. Links in "processing" or "pending_reprocess" fall into
// none of the counts by state, so those counts need not add up to the total.
QCoro::Task<qint64> LinksDao::getProcessedEntryCount(QString userId) {
    co_return co_await countWhere(QStringLiteral(" AND ai_processing_state IN ('completed', 'partial')"),
                                  sqlArgs(userId));
}

// Narrower than getPendingProcessingIds, which also lists links to reprocess and failed ones.
QCoro::Task<qint64> LinksDao::getPendingEntryCount(QString userId) {
    co_return co_await countWhere(QStringLiteral(" AND ai_processing_state = 'pending'"), sqlArgs(userId));
}

QCoro::Task<qint64> LinksDao::getFailedEntryCount(QString userId) {
    co_return co_await countWhere(QStringLiteral(" AND ai_processing_state = 'failed'"), sqlArgs(userId));
}

QCoro::Task<qint64> LinksDao::getFileEntryCount(QString userId) {
    // The user id goes in first because countWhere puts kOwnLive before the list of types.
    SqlArgs args = sqlArgs(userId);
    const QString kinds = boundList(AppConstants::fileCaptureTypes(), args);
    co_return co_await countWhere(QStringLiteral(" AND source_type IN ") + kinds, std::move(args));
}

// --- link health -----------------------------------------------------------------------------------

QCoro::Task<LinksDao::Rows> LinksDao::getLinksNeedingHealthCheck(QString userId) {
    // Read once, so both cutoffs refer to the same moment.
    const QDateTime now = m_clock.now();
    // A status of 400 or more uses this shorter wait: a link that gave 404 four days ago is due,
    // while one that gave 200 four days ago is not.
    const QDateTime failedBefore = now.addDays(-kFailedRecheckDays);
    // Also applies to a checked link without a status code, which the query groups with those
    // below 400; it is due again after seven days, not three.
    const QDateTime healthyBefore = now.addDays(-kHealthyRecheckDays);
    // NULLs sort first in ascending order: never-checked links lead.
    co_return co_await TableAccess::select<LinksTable>(
        m_executor,
        kSelectLinks + kOwnLive +
            QStringLiteral(
                " AND url IS NOT NULL AND LENGTH(url) > 0 AND ("
                "last_health_check_at IS NULL"
                " OR (http_status_code IS NOT NULL AND http_status_code >= 400 AND last_health_check_at < ?)"
                " OR ((http_status_code IS NULL OR http_status_code < 400) AND last_health_check_at < ?))"
                " ORDER BY last_health_check_at ASC LIMIT ") +
            QString::number(kHealthCheckBatch),
        sqlArgs(userId, failedBefore, healthyBefore));
}

// Sets neither updated_at nor synced_at, so the statement itself does not turn a check into an
// edit waiting for the server. The new check time moves the link to the back of the next
// selection.
QCoro::Task<qint64> LinksDao::updateHealthCheck(QString linkId, QString userId, QDateTime checkedAt,
                                                std::optional<int> statusCode) {
    co_return co_await m_executor.execute(
        QStringLiteral("UPDATE links SET last_health_check_at = ?, http_status_code = ? WHERE id = ? AND ") +
            kOwnLive,
        sqlArgs(checkedAt, statusCode, linkId, userId));
}

// --- sync bookkeeping ------------------------------------------------------------------------------

QCoro::Task<void> LinksDao::applyUrlBlockedFromSync(QString userId, QString reason,
                                                    QList<QVariantMap> blocked) {
    QStringList urls;
    for (const QVariantMap& entry : blocked) {
        const QVariant url = entry.value(QStringLiteral("url"));
        // The type is tested first because QVariant would turn a number such as 42 into the text
        // "42".
        if (url.typeId() == QMetaType::QString && !url.toString().isEmpty())
            urls << url.toString();
    }
    // With no usable entry, no transaction is opened.
    if (urls.isEmpty())
        co_return;
    // Each URL may match several rows of the user, and all of them get the reason. A URL listed
    // twice just writes the same value again.
    auto body = [urls, userId, reason](QueryExecutor& tx) -> QCoro::Task<void> {
        for (const QString& url : urls) {
            co_await tx.execute(
                QStringLiteral("UPDATE links SET sync_blocked_reason = ? WHERE user_id = ? AND url = ?"),
                sqlArgs(reason, userId, url));
        }
    };
    co_await m_executor.transaction(std::move(body));
}

QCoro::Task<std::optional<LinkEntry>> LinksDao::markRelabelBeingSent(QString linkId, std::optional<qint64> relabelRev) {
    // The body fills this through a reference, which is valid because this coroutine stays
    // suspended until the transaction has ended.
    std::optional<LinkEntry> read;
    auto body = [linkId, relabelRev, &read](QueryExecutor& tx) -> QCoro::Task<void> {
        // Read inside the transaction that also sets the mark, so no other write can come between
        // the decision and the mark.
        read = co_await TableAccess::selectSingle<LinksTable>(tx, QStringLiteral("SELECT * FROM links WHERE id = ?"),
                                                              sqlArgs(linkId));
        // A missing row or one already confirmed gets no mark, and is returned just as it was
        // read.
        if (!read || read->syncedAt)
            co_return;
        // Decided on the row being marked: a change that landed after the relabel's write raised its counter.
        const bool relabelOnly = relabelRev && read->localRev.value_or(0) == *relabelRev;
        // With relabelRev 7, a row still at change counter 7 keeps its version, while one at 8 has
        // another edit and goes from, say, version 4 to 5. Without a relabelRev the version always
        // rises.
        if (!relabelOnly) {
            co_await tx.execute(
                QStringLiteral("UPDATE links SET version = version + 1 WHERE id = ? AND synced_at IS NULL"),
                sqlArgs(linkId));
            co_return;
        }
        const qint64 localRev = read->localRev.value_or(0);
        // Comparing NULL with <> gives NULL, which would skip a row never marked before, so -1
        // stands in for it. A row already marked with this counter is not written again.
        co_await tx.execute(QStringLiteral("UPDATE links SET sent_rev = ? WHERE id = ? AND synced_at IS NULL AND "
                                           "IFNULL(sent_rev, -1) <> ?"),
                            sqlArgs(localRev, linkId, localRev));
    };
    co_await m_executor.transaction(std::move(body));
    // Still holds the values from before the mark: after a rise from version 4 to 5 the caller
    // sees 4.
    co_return read;
}

// The counter guards against confirming too much: if localRev is 7 and an edit has raised the row
// to 8, nothing matches and the row keeps waiting. NULL counts as 0, as it does in
// markRelabelBeingSent. A match also clears the blocked reason.
QCoro::Task<void> LinksDao::settleServerRelabel(QString linkId, qint64 localRev, QDateTime confirmedAt) {
    co_await m_executor.execute(QStringLiteral("UPDATE links SET synced_at = ?, sync_blocked_reason = NULL "
                                               "WHERE id = ? AND synced_at IS NULL AND IFNULL(local_rev, 0) = ?"),
                                sqlArgs(confirmedAt, linkId, localRev));
}

QCoro::Task<QSet<QString>> LinksDao::getLinkIdsForWorkspace(QString workspaceId) {
    // There is no test of the owner, so the rows of all members are included.
    const QStringList ids = co_await selectIds(QStringLiteral("SELECT id FROM links WHERE workspace_id = ?"),
                                               sqlArgs(workspaceId));
    co_return QSet<QString>(ids.begin(), ids.end());
}

} // namespace qm
