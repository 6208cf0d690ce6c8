/*
 * Brings links whose AI processing is unfinished or failed on this device up to the server's
 * state. reconcile collects their ids, asks for each one's status and fetches the full record when
 * that state is worth taking; mergeRemote then merges the record into the local row. The write is
 * tied to the revision that was read, and the merge guard learns whether the next sync must still
 * look at the row. The object may be destroyed during any wait, so the coroutines hold a shared
 * flag and test it after waiting, before they touch members again.
 */
#include "data/sync/processing_state_reconciler.h"

#include "core/errors/app_exception.h"
#include "core/errors/mobile_api_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_link_record.h"
#include "core/models/mobile_link_status.h"
#include "core/network/mobile_api_client.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"
#include "data/processing/processing_link_merge_guard.h"
#include "data/processing/title_edit_lock.h"
#include "data/sync/ai_processing_authority.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/remote_row_fk_sanitize.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"ProcessingReconcile"_s;

// The server's value wins when it has one, so a field missing from the record does not erase the
// local value. With neither, the column is set to null.
template <typename T> Value<T> recordOr(const std::optional<T>& remote, const std::optional<T>& local) {
    return Value<T>::fromOptional(remote ? remote : local);
}

// Failures of one link that the sweep counts and goes past; anything else is a fault of the program.
bool isCountedFailure(const std::exception_ptr& error) {
    // A stored exception can be told apart by type when it is thrown again, so that is done here
    // and goes no further.
    try {
        std::rethrow_exception(error);
    } catch (const AppException&) {
        return true;
    } catch (const QuillmereApiException&) {
        return true;
    } catch (const MobileApiException&) {
        return true;
    } catch (const DatabaseError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// healed, still_pending and errors add up to all waiting links, which is more than checked when
// the sweep limit left some out.
QJsonObject ProcessingReconcileStats::toEventData() const {
    return QJsonObject{{u"checked"_s, checked},
                       {u"healed"_s, healed},
                       {u"still_pending"_s, stillPending},
                       {u"errors"_s, errors}};
}

// Uses the shared title lock and merge guard; the other constructor takes them from the caller.
// Both are held by reference and must outlive the object.
ProcessingStateReconciler::ProcessingStateReconciler(MobileApiClient& api, AppDatabase& db,
                                                     EventSink logEvent, int maxLinksPerSweep)
    : ProcessingStateReconciler(api, db, std::move(logEvent), TitleEditLock::shared(),
                                ProcessingLinkMergeGuard::shared(), maxLinksPerSweep) {}

ProcessingStateReconciler::ProcessingStateReconciler(MobileApiClient& api, AppDatabase& db,
                                                     EventSink logEvent, TitleEditLock& titleLock,
                                                     ProcessingLinkMergeGuard& mergeGuard,
                                                     int maxLinksPerSweep)
    : m_api(api), m_db(db), m_logEvent(std::move(logEvent)), m_titleLock(titleLock), m_mergeGuard(mergeGuard),
      m_maxLinksPerSweep(maxLinksPerSweep) {}

// Running coroutines own a copy of the pointer, so the flag stays readable after the object is
// gone. It is a plain bool, so destruction and the resuming of those coroutines belong on one
// thread.
ProcessingStateReconciler::~ProcessingStateReconciler() {
    *m_alive = false;
}

QCoro::Task<ProcessingReconcileStats> ProcessingStateReconciler::reconcile(QString deviceId, QString userId) {
    // Started detached (the catch-up after a return of connectivity): its owner may close while it waits
    // for the database or the server, and then no member may be touched any more.
    const std::shared_ptr<bool> alive = m_alive;
    // The early returns below hand back these counts as they stand and send no event; checked and
    // stillPending are filled in after the loop.
    ProcessingReconcileStats stats;
    const QStringList awaiting = co_await m_db.linksDao().getAwaitingAiProcessingIds(userId);
    if (!*alive)
        co_return stats;
    const QStringList failed = co_await m_db.linksDao().getFailedProcessingIds(userId);
    if (!*alive)
        co_return stats;
    // Awaiting links come first, so the limit cuts failed ones before them. With 30 awaiting, 40
    // failed and a limit of 50, the sweep takes all 30 and the first 20 failed; the other 20 count
    // as still pending.
    const QStringList all = awaiting + failed;
    if (all.isEmpty())
        co_return stats;

    const QStringList taken = all.mid(0, m_maxLinksPerSweep);
    const QSet<QString> failedIds(failed.begin(), failed.end());
    int stillPending = 0;
    for (const QString& id : taken) {
        std::exception_ptr failure;
        try {
            const MobileLinkStatus status = co_await m_api.getLinkStatus(id);
            if (!*alive)
                co_return stats;
            const QString state = status.aiProcessingState().trimmed().toLower();
            // An awaiting link is ready at any terminal state. One that already failed here needs
            // a successful state, because another ending would not improve the local row.
            const bool ready = failedIds.contains(id)
                                   ? AiProcessingAuthority::isSuccessfulAiProcessingState(state)
                                   : AiProcessingAuthority::isTerminalAiProcessingState(state);
            if (!ready) {
                ++stillPending;
                continue;
            }
            MobileLinkRecord record = co_await m_api.getLinkById(id);
            if (!*alive)
                co_return stats;
            const bool healed = co_await mergeRemote(userId, std::move(record));
            if (!*alive)
                co_return stats;
            // A false result means the row is gone or belongs to another user, which is counted as
            // pending and not as an error.
            if (healed)
                ++stats.healed;
            else
                ++stillPending;
        } catch (...) {
            // The exception is kept and dealt with after the flag is tested: a request that broke
            // off because the owner closed ends the run quietly and is not counted.
            failure = std::current_exception();
        }
        if (!*alive) {
            AppLogger::log(u"Processing reconcile ended by shutdown"_s, kTag);
            co_return stats;
        }
        // An exception of another kind leaves the sweep at once, so the remaining links are not
        // asked for and no event is sent.
        if (failure) {
            if (!isCountedFailure(failure))
                std::rethrow_exception(failure);
            AppLogger::error(u"Processing reconcile failed for "_s + id, kTag,
                             AppLogger::ErrorOptions{.error = failure, .feature = u"processing"_s});
            ++stats.errors;
        }
    }
    stats.checked = int(taken.size());
    // Links beyond the limit are added to the reported number here, but not to the local counter.
    // The severity below looks at the local one, so a sweep that healed all it took reports "info"
    // even when others were left out.
    stats.stillPending = stillPending + int(all.size() - taken.size());

    const QString severity = (stats.errors > 0 || stillPending > 0) ? u"warning"_s : u"info"_s;
    if (m_logEvent)
        m_logEvent(deviceId, u"client_processing_reconcile"_s, userId, stats.toEventData(), severity);
    AppLogger::log(
        u"Processing reconcile: checked=%1 healed=%2 still_pending=%3 errors=%4"_s.arg(stats.checked)
            .arg(stats.healed)
            .arg(stats.stillPending)
            .arg(stats.errors),
        kTag);
    co_return stats;
}

// True means the link needs no more work from this sweep, not that a row was written: it is also
// returned when the local state had already moved on and when the guarded write did not go
// through.
QCoro::Task<bool> ProcessingStateReconciler::mergeRemote(QString userId, MobileLinkRecord record) {
    const std::shared_ptr<bool> alive = m_alive;
    // The row is read again because it may have been changed, deleted or given to another user
    // since the ids were collected.
    const std::optional<LinkEntry> local = co_await m_db.linksDao().getLinkRowById(record.id());
    if (!*alive || !local || local->userId != userId)
        co_return false;
    const std::optional<QString> localState = local->aiProcessingState;
    // If something else has finished the link meanwhile, its newer local state is left untouched.
    if (!AiProcessingAuthority::isNonTerminalAiProcessingState(localState) &&
        !AiProcessingAuthority::shouldHealFailedLocalFromRemote(localState, record.aiProcessingState()))
        co_return true;

    // The local title stays while its edit lock is set, and also when the server's title is absent
    // or blank.
    const bool keepTitle =
        m_titleLock.isSet(record.id()) || !record.title() || record.title()->trimmed().isEmpty();
    // The server's category is checked against the local database with the current one as
    // fallback, so the result can differ from the record. The guard call at the end takes that
    // into account.
    const std::optional<QString> category =
        co_await knownCategoryIdOrExisting(m_db, record.categoryId(), local->categoryId);
    if (!*alive)
        co_return false;
    const QString recordState = record.aiProcessingState();

    // Columns not set here, such as the favourite mark and the source type, are not part of this
    // merge; differences in them are reported to the guard instead.
    LinksCompanion row;
    row.title = keepTitle ? local->title : *record.title();
    // What the user wrote is never replaced by processing.
    row.description = local->contentEdited ? Value<QString>::fromOptional(local->description)
                                           : recordOr(record.description(), local->description);
    row.contentSummary = recordOr(record.contentSummary(), local->contentSummary);
    row.categoryId = Value<QString>::fromOptional(category);
    row.aiProcessingState = recordState;
    row.aiProcessedAt = recordOr(record.aiProcessedAt(), local->aiProcessedAt);
    // An empty tag list keeps the local tags. Otherwise the tags are joined with commas, so "work"
    // and "travel" become "work,travel".
    row.aiTags = record.aiTags().isEmpty() ? Value<QString>::fromOptional(local->aiTags)
                                           : Value<QString>(record.aiTags().join(u','));
    // With any other state the stored error text is left as it is.
    if (recordState == u"completed"_s || recordState == u"partial"_s)
        row.aiProcessingError = Value<QString>::null();
    row.contentHash = recordOr(record.contentHash(), local->contentHash);
    row.contentLanguage = recordOr(record.contentLanguage(), local->contentLanguage);

    // An unsent local edit keeps its change time and stays unsynced, so the sync still pushes it; only a
    // row that matched the server takes the server's time and counts as synced.
    const bool unsentLocalEdit = !local->syncedAt || local->updatedAt > *local->syncedAt;
    // A row synced at 10:00 and changed at 10:05 skips this block, as does one that was never
    // synced. Equal times count as matching the server.
    if (!unsentLocalEdit) {
        row.updatedAt = record.updatedAt();
        row.syncedAt = syncConfirmedAt(m_db.clock().now().toUTC(), record.updatedAt());
    }
    // The revision read with the row, or 0 when it has none, goes along with the write, so an edit
    // made during the waits is noticed and not overwritten.
    const bool confirmed =
        co_await writeLinkMergeIfUnchanged(m_db, std::move(row), record.id(), local->localRev.value_or(0));
    if (!*alive)
        co_return false;

    // The next differential sync may skip this server row only when the row now says what the server says
    // outside the processing columns too; otherwise it must apply (or settle) the row as usual.
    const bool otherColumnsDiffer = !confirmed || local->isFavorite != record.isFavorite() ||
                                    local->sourceType != record.sourceType();
    // Registered even when the write did not go through, but then with the flag set, so the next
    // sync does not skip the server row. A favourite mark that differs, or a server category that
    // could not be taken, sets it too.
    m_mergeGuard.registerTerminalFullMerge(record.id(), record.updatedAt(),
                                           otherColumnsDiffer ||
                                               remoteCategoryWasDropped(category, record.categoryId()));
    co_return true;
}

} // namespace qm
