// The AI action of edit mode: processing a stored link again on request.

#include "presentation/view_models/link_editor/link_editor_view_model.h"

#include "core/errors/app_exception.h"
#include "core/utils/clock.h"
#include "core/utils/app_logger.h"
#include "domain/repositories/link_repository.h"
#include "presentation/base/prompter.h"
#include "presentation/view_models/link_editor/link_editor_shared.h"

namespace qm {

using namespace link_editor_shared;

void LinkEditorViewModel::processWithAi() {
    // A second run cannot start while one is in progress, and a link that is not stored yet has
    // nothing to process.
    if (m_processing || !m_link)
        return;
    runAction(kTag, [this] { return runProcessWithAi(); }, {});
}

QCoro::Task<void> LinkEditorViewModel::runProcessWithAi() {
    // The consent question meant for actions started by hand comes first, then the general one.
    // With neither bound, the run goes ahead as if consent had been given.
    const auto consent = m_deps.ensureAiConsentForAction ? m_deps.ensureAiConsentForAction : m_deps.ensureAiConsent;
    const bool consented = consent ? co_await shown(consent()) : true;
    if (!consented)
        co_return;
    // Set only after consent, so a refusal leaves the form as it was.
    m_processing = true;
    Q_EMIT formChanged();
    try {
        const QDateTime now = (m_deps.clock ? m_deps.clock->now() : QDateTime::currentDateTimeUtc()).toUTC();
        // The row as it is now: a rename or a favourite that arrived since the form opened stays.
        const QString linkId = m_link->id();
        const QString ownerId = m_link->userId();
        const std::optional<LinkEntity> current = co_await shown(m_deps.links->getLinkById(linkId, ownerId));
        if (!current)
            throw DatabaseException(QStringLiteral("Link not found"));
        LinkEntity::CopyWith changes;
        changes.aiProcessingState = QStringLiteral("pending");
        // An empty optional handed over through valueGetter clears the old error, whereas a field
        // left out of changes keeps its value.
        changes.aiProcessingError = valueGetter<QString>(std::nullopt);
        changes.updatedAt = now;
        const LinkEntity updated = current->copyWith(changes);
        // The pending state is stored before the queue is asked, and m_link follows only after the
        // write, so a failed write leaves the form on its earlier copy.
        co_await shown(m_deps.links->updateLink(updated));
        m_link = updated;
        if (m_deps.invalidateLink)
            m_deps.invalidateLink(updated.id());
        const bool runs = co_await askQueueToReprocess(updated.id());
        prompter().showSnackBar(wordedNotice(
            [runs] { return runs ? texts().editorProcessAiStarted() : texts().editorProcessingNotRunning(); },
            !runs));
    } catch (const ViewGone&) {
        // Has to come before the catch-all: once the view is gone, neither its members nor its
        // prompter may be used.
        throw;
    } catch (...) {
        AppLogger::error(QStringLiteral("Process with AI failed"), kTag, {std::current_exception(), {}, {}, {}});
        prompter().showSnackBar(wordedNotice([] { return texts().editorProcessAiFailed(); }, true));
    }
    // Reached after success and after a reported failure alike, so the action can be started
    // again.
    m_processing = false;
    Q_EMIT formChanged();
}

} // namespace qm
