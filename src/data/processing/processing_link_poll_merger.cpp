// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"

#include "data/processing/processing_link_poll_merger.h"

#include "core/errors/app_exception.h"
#include "core/models/mobile_link_record.h"
#include "core/models/mobile_link_status.h"
#include "core/network/mobile_api_client.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/processing/processing_link_merge_guard.h"
#include "data/processing/processing_poll_policy.h"
#include "data/processing/title_edit_lock.h"
#include "data/sync/full_sync_depth.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/remote_row_fk_sanitize.h"
#include "domain/entities/link_processing_state.h"

namespace qm {

namespace {

const QString kTag = QStringLiteral("ProcessingPoll");

// States after which polling has nothing to wait for. "none" belongs here as well, while a missing
// state does not count as terminal.
bool isTerminal(const std::optional<QString>& state) {
    return state && (*state == LinkProcessingState::completed || *state == LinkProcessingState::failed ||
                     *state == LinkProcessingState::partial || *state == LinkProcessingState::none);
}

// States in which the backend may still deliver a result, including a requested second run.
bool isPolled(const QString& state) {
    return state == LinkProcessingState::pending || state == LinkProcessingState::processing ||
           state == LinkProcessingState::pendingReprocess;
}

// A value missing from the answer leaves the column unset, so an incomplete server answer does not
// erase what the row already holds.
template <typename T> void setWhenPresent(Value<T>& column, const std::optional<T>& value) {
    if (value)
        column = *value;
}

// A server answer that would undo a finished local outcome: the server's row may still be the one pushed
// before processing ran (state "none", no enrichment). A processed row stays processed, a failed one waits
// for a real result.
bool downgradesLocalOutcome(const std::optional<QString>& local, const QString& remote) {
    // Without a local state there is no outcome to protect, so any server state is accepted.
    if (!local)
        return false;
    // One processed state may replace another; anything else from the server is refused.
    if (LinkProcessingState::processed.contains(*local))
        return !LinkProcessingState::processed.contains(remote);
    // A local failure gives way to a processed state or to another failure. A remote "pending" is
    // refused, because it would make a finished row look unfinished again.
    if (*local == LinkProcessingState::failed)
        return !LinkProcessingState::processed.contains(remote) && remote != LinkProcessingState::failed;
    return false;
}

// A local edit the server has not confirmed yet: the row changed after its last sync, or never synced.
bool hasUnsentLocalEdit(const LinkEntry& row) {
    // Equal times count as sent: synced at 10:00:00 and changed at 10:00:05 is an unsent edit,
    // changed at 10:00:00 is not.
    return !row.syncedAt || row.updatedAt > *row.syncedAt;
}

} // namespace

// The limits start with the policy's request count and deadline. The referenced objects are not
// owned and must outlive the merger and its running polls.
ProcessingLinkPollMerger::ProcessingLinkPollMerger(MobileApiClient& api, AppDatabase& db, Clock& clock,
                                                   TitleEditLock& titleLock,
                                                   ProcessingLinkMergeGuard& mergeGuard)
    : m_api(api), m_db(db), m_clock(clock), m_titleLock(titleLock),
      m_mergeGuard(mergeGuard), m_limits{ProcessingPollPolicy::kMaxStatusRequests,
                                         ProcessingPollPolicy::kDeadline} {}

std::chrono::milliseconds ProcessingLinkPollMerger::elapsedSince(qint64 startMs) const {
    return std::chrono::milliseconds(m_clock.elapsedMs() - startMs);
}

QCoro::Task<std::optional<LinkEntry>> ProcessingLinkPollMerger::localRow(QString linkId, QString userId) {
    co_return co_await m_db.linksDao().getLinkById(linkId, userId);
}

// Returns the server's title only when it may replace the local one: no edit lock, a title that is
// not blank, and a local title that is still the expected one. It also moves the expectation
// forward, so call it only when the result is going to be written.
std::optional<QString> ProcessingLinkPollMerger::titleToWrite(const QString& linkId, const QString& localTitle,
                                                              const std::optional<QString>& serverTitle) {
    if (m_titleLock.isSet(linkId) || !serverTitle || serverTitle->trimmed().isEmpty())
        return std::nullopt;
    // A title changed since processing began is the user's (or another device's): it wins.
    if (m_expectedTitle && localTitle != *m_expectedTitle)
        return std::nullopt;
    // Lets the full merge recognise the title that the status merge wrote. With "A" expected and
    // stored, a server "B" is accepted and becomes the expected title. A later "C" may then
    // replace "B", but if the user typed "X" in between, "X" differs from "B" and stays.
    m_expectedTitle = *serverTitle;
    return serverTitle;
}

// Polls the link's status until it is terminal, a limit is reached, a request fails or the poll is
// cancelled. A row that is already terminal gets at most one full fetch to fill gaps.
QCoro::Task<void> ProcessingLinkPollMerger::pollRemoteAiStateIfNeeded(QString linkId, QString userId,
                                                                      std::optional<QString> titleAtStart) {
    // Does not start while a full sync is running, nor after a cancel.
    if (fullSyncDepth() > 0 || cancelled())
        co_return;
    const std::optional<LinkEntry> start = co_await localRow(linkId, userId);
    if (!start)
        co_return;
    // Falls back to the title stored now when the caller does not know the one from the start of
    // processing. In that case edits made before this point cannot be told apart.
    m_expectedTitle = titleAtStart ? titleAtStart : std::optional<QString>(start->title);
    const std::optional<QString> state = start->aiProcessingState;
    if (isTerminal(state)) {
        co_await mergeIfEnrichmentMissing(linkId, userId);
        co_return;
    }
    if (!isPolled(*state))
        co_return;

    const qint64 startMs = m_clock.elapsedMs();
    for (int request = 1;; ++request) {
        // Checked before each request, so a request already under way when the deadline passes is
        // still finished and merged.
        if (elapsedSince(startMs) >= m_limits.deadline) {
            AppLogger::log(QStringLiteral("Processing poll: deadline reached for ") + linkId, kTag);
            co_return;
        }
        // The request count is tested after the tick, so with a limit of n the nth request still
        // runs and no pointless wait follows it.
        if (!co_await pollTick(userId, linkId) || request >= m_limits.maxStatusRequests)
            co_return;
        // The delay depends on the time since polling began, not on the number of requests, so
        // slow answers also move the schedule on.
        co_await sleepFor(m_clock, ProcessingPollPolicy::delayBeforeNextPollSince(elapsedSince(startMs)));
        // A cancel may have come during the wait; checking here avoids another database read and
        // request.
        if (cancelled()) {
            AppLogger::log(QStringLiteral("Processing poll: cancelled for ") + linkId, kTag);
            co_return;
        }
        // Something else, such as a sync, may have finished the row during the wait, which makes
        // another request needless.
        if (isTerminal(co_await m_db.linksDao().getProcessingState(linkId, userId)))
            co_return;
    }
}

// One status request and its merge. True means that the state is still open and another tick makes
// sense; a failed request, a cancel or a terminal state gives false.
QCoro::Task<bool> ProcessingLinkPollMerger::pollTick(QString userId, QString linkId) {
    const std::optional<MobileLinkStatus> status = co_await fetchStatus(linkId);
    // An answer that arrives after a cancel is not merged: the user changed or the database is closing.
    if (!status)
        co_return false;
    if (cancelled()) {
        AppLogger::log(QStringLiteral("Processing poll: cancelled for ") + linkId, kTag);
        co_return false;
    }
    // The light status is merged before the full record is fetched, so the row already shows the
    // final state if the second request fails.
    co_await mergeFromStatus(userId, *status);
    if (!isTerminal(status->aiProcessingState()))
        co_return true;
    // The full record carries columns the status merge does not set, such as the summary, the
    // hashes and the model used.
    const std::optional<MobileLinkRecord> record = co_await fetchFull(linkId);
    if (record && !cancelled())
        co_await mergeRemote(userId, *record);
    co_return false;
}

// An AppException is logged and becomes an empty result, which pollTick takes as the end of the
// poll rather than a reason to retry.
QCoro::Task<std::optional<MobileLinkStatus>> ProcessingLinkPollMerger::fetchStatus(QString linkId) {
    try {
        co_return co_await m_api.getLinkStatus(linkId);
    } catch (const AppException&) {
        AppLogger::error(QStringLiteral("Processing poll: GET link status failed for ") + linkId, kTag,
                         {std::current_exception(), {}, {}, {}});
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<MobileLinkRecord>> ProcessingLinkPollMerger::fetchFull(QString linkId) {
    try {
        co_return co_await m_api.getLinkById(linkId);
    } catch (const AppException&) {
        AppLogger::error(QStringLiteral("Processing poll: GET link failed for ") + linkId, kTag,
                         {std::current_exception(), {}, {}, {}});
    }
    co_return std::nullopt;
}

// Writes the fields of a status answer into the local row. The row is read afresh, because it may
// have changed or gone since the poll began, and its revision guards the write at the end.
QCoro::Task<void> ProcessingLinkPollMerger::mergeFromStatus(QString userId, MobileLinkStatus status) {
    const std::optional<LinkEntry> local = co_await localRow(status.id(), userId);
    if (!local)
        co_return;
    // Checked before anything is written, so a refused answer leaves title, category and tags
    // alone too, not just the state.
    if (downgradesLocalOutcome(local->aiProcessingState, status.aiProcessingState())) {
        AppLogger::log(QStringLiteral("Processing poll: kept local state=") + local->aiProcessingState +
                           QStringLiteral(" over status state=") + status.aiProcessingState() +
                           QStringLiteral(" for ") + status.id(),
                       kTag);
        co_return;
    }
    LinksCompanion row;
    if (const std::optional<QString> title = titleToWrite(status.id(), local->title, status.suggestedTitle()))
        row.title = *title;
    // Once the user has edited the content, the suggested description is dropped while the other
    // fields are still merged.
    if (!local->contentEdited)
        setWhenPresent(row.description, status.suggestedDescription());
    row.categoryId = Value<QString>::fromOptional(
        co_await knownCategoryIdOrExisting(m_db, status.categoryId(), local->categoryId));
    setWhenPresent(row.contentLanguage, status.contentLanguage());
    row.aiProcessingState = status.aiProcessingState();
    setWhenPresent(row.aiProcessedAt, status.aiProcessedAt());
    // An empty list leaves the stored tags text as it is instead of clearing it.
    if (!status.suggestedTagNames().isEmpty())
        row.aiTags = status.suggestedTagNames().join(u',');
    // An old error no longer applies once the link is processed. For other states the stored error
    // stays.
    if (LinkProcessingState::processed.contains(status.aiProcessingState()))
        row.aiProcessingError = Value<QString>::null();
    // Marking a row with an unsent edit as synced would lose that edit: the sync would never push it.
    // The row keeps its change time, which a server clock ahead of this device may have set after now.
    if (!hasUnsentLocalEdit(*local))
        row.syncedAt = syncConfirmedAt(m_clock.now().toUTC(), local->updatedAt);
    // The revision comes from the row read at the top, so an edit made during the awaits above is
    // detected instead of overwritten. A row without a revision is passed as 0.
    co_await writeLinkMergeIfUnchanged(m_db, std::move(row), status.id(), local->localRev.value_or(0));
    AppLogger::log(QStringLiteral("Processing poll merged status state=") + status.aiProcessingState() +
                       QStringLiteral(" for ") + status.id(),
                   kTag);
}

// Covers a row that is locally finished but lacks its language or category, for instance because
// only the status was merged earlier. Failed and unprocessed rows are left out.
QCoro::Task<void> ProcessingLinkPollMerger::mergeIfEnrichmentMissing(QString linkId, QString userId) {
    const std::optional<LinkEntry> local = co_await localRow(linkId, userId);
    if (!local || local->aiProcessingState == LinkProcessingState::failed ||
        local->aiProcessingState == LinkProcessingState::none)
        co_return;
    const bool languageMissing = !local->contentLanguage || local->contentLanguage->isEmpty();
    // Either gap is enough for a fetch: a row with language "en" but no category is fetched, one
    // with both is not.
    if (!languageMissing && local->categoryId)
        co_return;
    const std::optional<MobileLinkRecord> record = co_await fetchFull(linkId);
    // The server may still be working on the link although the local row is finished; such a
    // record is not merged.
    if (record && isTerminal(record->aiProcessingState()) && !cancelled())
        co_await mergeRemote(userId, *record);
}

// Merges a full server record under the same protection as the status merge, then tells the merge
// guard whether the next sync may skip this server row. Callers check for a cancel before calling
// it.
QCoro::Task<void> ProcessingLinkPollMerger::mergeRemote(QString userId, MobileLinkRecord record) {
    const std::optional<LinkEntry> local = co_await localRow(record.id(), userId);
    if (!local)
        co_return;
    if (downgradesLocalOutcome(local->aiProcessingState, record.aiProcessingState())) {
        AppLogger::log(QStringLiteral("Processing poll: kept local state=") + local->aiProcessingState +
                           QStringLiteral(" over remote state=") + record.aiProcessingState() +
                           QStringLiteral(" for ") + record.id(),
                       kTag);
        co_return;
    }
    // Kept in a variable because it is needed twice: for the row, and below to find out whether
    // the server's category was dropped.
    const std::optional<QString> category =
        co_await knownCategoryIdOrExisting(m_db, record.categoryId(), local->categoryId);
    LinksCompanion row;
    if (const std::optional<QString> title = titleToWrite(record.id(), local->title, record.title()))
        row.title = *title;
    // What the user wrote is never replaced by processing.
    if (!local->contentEdited)
        setWhenPresent(row.description, record.description());
    setWhenPresent(row.contentSummary, record.contentSummary());
    row.categoryId = Value<QString>::fromOptional(category);
    row.aiProcessingState = record.aiProcessingState();
    setWhenPresent(row.aiProcessedAt, record.aiProcessedAt());
    if (!record.aiTags().isEmpty())
        row.aiTags = record.aiTags().join(u',');
    if (LinkProcessingState::processed.contains(record.aiProcessingState()))
        row.aiProcessingError = Value<QString>::null();
    setWhenPresent(row.contentHash, record.contentHash());
    setWhenPresent(row.contentLanguage, record.contentLanguage());
    setWhenPresent(row.contentFormat, record.contentFormat());
    setWhenPresent(row.contentAccess, record.contentAccess());
    setWhenPresent(row.aiModelUsed, record.aiModelUsed());
    setWhenPresent(row.bodyHash, record.bodyHash());
    // The favourite flag and the source type are the user's and travel with the sync; a row with an unsent
    // local edit keeps its change time and stays unsynced, so the sync still pushes the edit.
    const bool unsentLocalEdit = hasUnsentLocalEdit(*local);
    if (!unsentLocalEdit) {
        // Takes over the server's change time, so the local row carries the same version as the
        // record. With an unsent edit this would hide that the row is newer than its last sync.
        row.updatedAt = record.updatedAt();
        row.syncedAt = syncConfirmedAt(m_clock.now().toUTC(), record.updatedAt());
    }
    // False means the row was not written as intended, for example because it was edited after it
    // was read.
    const bool confirmed =
        co_await writeLinkMergeIfUnchanged(m_db, std::move(row), record.id(), local->localRev.value_or(0));
    // The next differential sync may skip this server row only when the row now matches it outside the
    // processing columns too.
    const bool otherColumnsDiffer = !confirmed || local->isFavorite != record.isFavorite() ||
                                    local->sourceType != record.sourceType();
    // Any remaining difference is passed as if the category had been dropped, which makes the
    // guard forget the link. If the local row is a favourite and the server's is not, no time is
    // remembered and the next sync handles the row normally. This has to follow the write, since
    // its result is part of the decision.
    m_mergeGuard.registerTerminalFullMerge(record.id(), record.updatedAt(),
                                           otherColumnsDiffer ||
                                               remoteCategoryWasDropped(category, record.categoryId()));
    AppLogger::log(QStringLiteral("Processing poll merged remote state=") + record.aiProcessingState() +
                       QStringLiteral(" for ") + record.id(),
                   kTag);
}

} // namespace qm
