/*
 * Gates a new entry on consent first and on the application mode second, then starts a detached
 * coroutine that reads the title, runs the processing and hands that title to the poll. The caller
 * has its answer as soon as the detached run first suspends, so the answer says nothing about how
 * processing ends. That run works on copies of the callbacks and on a pointer to the processing
 * service, not on this object.
 */
#include "data/processing/entry_creation_service.h"

#include "core/services/app_mode_service.h"
#include "core/utils/app_logger.h"
#include "data/processing/content_processing_service.h"

namespace qm {

namespace {
const QString kTag = QStringLiteral("EntryCreation");
} // namespace

// The processing service is held by reference and must outlive this object as well as any
// background run still in progress.
EntryCreationService::EntryCreationService(ModeReader currentMode, ContentProcessingService& processing,
                                           ConsentTest consentGranted, PollStep poll, TitleReader readTitle)
    : m_currentMode(std::move(currentMode)), m_processing(processing),
      m_consentGranted(std::move(consentGranted)), m_poll(std::move(poll)), m_readTitle(std::move(readTitle)) {}

QCoro::Task<bool> EntryCreationService::onEntryCreated(QString entryId) {
    const AppMode mode = m_currentMode();
    AppLogger::log(QStringLiteral("onEntryCreated(") + entryId + QStringLiteral(") — currentMode=") +
                       toString(mode) + QStringLiteral(", hasProcessor=true"),
                   kTag);
    // An empty consent test counts as a refusal, so a missing binding cannot start processing.
    if (!m_consentGranted || !m_consentGranted()) {
        AppLogger::log(QStringLiteral("AI consent not granted: entry ") + entryId +
                           QStringLiteral(" stays unprocessed"),
                       kTag);
        co_return false;
    }
    // Only the offline mode stops here; any other mode goes on to processing.
    if (mode == AppMode::offline) {
        AppLogger::log(QStringLiteral("Offline: entry ") + entryId +
                           QStringLiteral(" saved with pending state, skipping API"),
                       kTag);
        co_return false;
    }
    AppLogger::log(QStringLiteral("Online: triggering async processing for ") + entryId, kTag);
    // The returned task is dropped on purpose: a QCoro task starts at once and keeps running
    // without its handle. The arguments are taken by value because they must survive this call.
    processEntryAsync(&m_processing, m_poll, m_readTitle, entryId);
    co_return true;
}

QCoro::Task<void> EntryCreationService::processEntryAsync(ContentProcessingService* processing, PollStep poll,
                                                          TitleReader readTitle, QString entryId) {
    try {
        // The poll must not replace a title that the user types while processing runs.
        std::optional<QString> titleAtStart;
        // Read before processing starts, since processing may itself change the stored title.
        // Without a poll nobody needs the value, so the read is skipped.
        if (poll && readTitle)
            titleAtStart = co_await readTitle(entryId);
        // An exception here goes straight to the handler below, so the poll does not run after
        // processing that threw.
        co_await processing->processEntry(entryId);
        if (poll)
            co_await poll(entryId, std::move(titleAtStart));
    } catch (...) {
        // Nobody awaits this run: whatever it throws ends here, in the log.
        AppLogger::error(QStringLiteral("Failed to process entry ") + entryId, kTag,
                         {std::current_exception(), {}, {}, {}});
    }
}

} // namespace qm
