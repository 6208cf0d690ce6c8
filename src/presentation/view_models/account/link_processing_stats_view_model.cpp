/*
 * Turns the settings facts and the state of the processing queue into figures and worded texts for
 * display. The view model stores no figure of its own: a getter reads its source at the moment of
 * the call. Changes of the facts, of the queue's progress and of the language all end in the one
 * changed signal, after which bindings read the properties afresh.
 */
#include "presentation/view_models/account/link_processing_stats_view_model.h"

#include "core/errors/error_text.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/providers/processing_queue_notifier.h"
#include "presentation/state/settings.h"
#include "presentation/helpers/user_error_text.h"
#include "presentation/helpers/language_follow.h"

namespace qm {

namespace {
const AppLocalizations& catalog() {
    return L10n::instance().current();
}
} // namespace

LinkProcessingStatsViewModel::LinkProcessingStatsViewModel(Prompter& prompter, PlatformActions& platform,
                                                           std::unique_ptr<Settings> facts,
                                                           ProcessingQueueNotifier* queue, QObject* parent)
    : ViewModel(prompter, platform, parent), m_facts(std::move(facts)), m_queue(queue) {
    connect(m_facts.get(), &Settings::changed, this, &LinkProcessingStatsViewModel::changed);
    if (m_queue)
        connect(m_queue, &ProcessingQueueNotifier::progressChanged, this, &LinkProcessingStatsViewModel::changed);
    rewordOnLanguageChange(this, &LinkProcessingStatsViewModel::changed);
}

// dispose() runs while the facts are still whole; the unique_ptr member frees them after this
// body. The queue is borrowed, so it is left alone.
LinkProcessingStatsViewModel::~LinkProcessingStatsViewModel() {
    m_facts->dispose();
}

// With data held, a reload does not count as loading, so figures already on show need not give way
// to a waiting state.
bool LinkProcessingStatsViewModel::loading() const {
    return m_facts->status() == Settings::Status::loading && !m_facts->data();
}

bool LinkProcessingStatsViewModel::failed() const {
    return m_facts->status() == Settings::Status::error;
}

QString LinkProcessingStatsViewModel::errorText() const {
    return failed() ? catalog().settingsErrorLoadingStats(userErrorText(m_facts->error())) : QString();
}

int LinkProcessingStatsViewModel::total() const {
    return m_facts->linksTotal();
}
int LinkProcessingStatsViewModel::privateNotProcessed() const {
    return m_facts->linksPrivateUnprocessed();
}
int LinkProcessingStatsViewModel::processed() const {
    return m_facts->linksProcessed();
}
int LinkProcessingStatsViewModel::pending() const {
    return m_facts->linksPending();
}
int LinkProcessingStatsViewModel::failedCount() const {
    return m_facts->linksFailed();
}

QString LinkProcessingStatsViewModel::progressText() const {
    return catalog().settingsProcessingProgress(processed(), total());
}

// A null queue reads as not processing, and queueLabel() then gives the idle wording.
bool LinkProcessingStatsViewModel::queueProcessing() const {
    return m_queue && m_queue->isProcessing();
}

QString LinkProcessingStatsViewModel::queueLabel() const {
    return queueProcessing() ? catalog().processingStateProcessing() : catalog().settingsProcessingIdle();
}

} // namespace qm
