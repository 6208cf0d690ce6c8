/*
 * Turns connectivity changes and the state of the processing queue into one application mode, and
 * starts or pauses the queue along the way. Two paths can bring the mode online: the check that
 * init() awaits and the connectivity signal. Both set m_hasBeenOnline, which tells a first arrival
 * from a later return. A return passes through syncing and ends online once the queue reports
 * idle. Mode changes go through setMode(), and m_disposed stops both the slots and the coroutines
 * that are still waiting.
 */
#include "core/services/app_mode_service.h"

#include "core/errors/error_text.h"
#include "core/services/connectivity_service.h"
#include "core/services/processing_queue_control.h"
#include "core/utils/app_logger.h"

#include <QPointer>

namespace qm {

namespace {
const QString kTag = QStringLiteral("AppModeService");
} // namespace

QString toString(AppMode mode) {
    switch (mode) {
    case AppMode::offline:
        return QStringLiteral("AppMode.offline");
    case AppMode::online:
        return QStringLiteral("AppMode.online");
    case AppMode::syncing:
        return QStringLiteral("AppMode.syncing");
    }
    // Reached only for a value outside the three enumerators; the result is then a null string.
    return {};
}

AppModeService::AppModeService(ConnectivityService& connectivity, CatchUp catchUp,
                               std::shared_ptr<ProcessingQueueControl> queue, QObject* parent)
    : QObject(parent), m_connectivity(connectivity), m_catchUp(std::move(catchUp)),
      m_queue(std::move(queue)) {
    if (!m_queue)
        m_queue = std::make_shared<IdleProcessingQueue>();
    m_connectivityConnection = connect(&m_connectivity, &ConnectivityService::stateChanged, this,
                                       &AppModeService::onConnectivityChanged);
    m_queueConnection = connect(m_queue.get(), &ProcessingQueueControl::queueStateChanged, this,
                                &AppModeService::onQueueStateChanged);
    // Both connections are made before listening starts, because the first check may change the
    // state and the signal is not repeated for late subscribers.
    m_connectivity.startListening();
    QCoro::Task<void> started = init();
}

AppModeService::~AppModeService() {
    dispose();
}

void AppModeService::dispose() {
    // Disconnecting stops the slots, but not a coroutine that is already suspended; init() and
    // recoverAndProcess() test this flag when they resume.
    m_disposed = true;
    disconnect(m_connectivityConnection);
    disconnect(m_queueConnection);
}

QCoro::Task<void> AppModeService::init() {
    QPointer<AppModeService> self(this);
    const AppConnectivityState state = co_await m_connectivity.checkConnectivity();
    // The service may have been deleted during the wait, so the pointer is tested before any
    // member is read.
    if (!self || m_disposed)
        co_return;
    if (state == AppConnectivityState::online) {
        setMode(AppMode::online);
        m_hasBeenOnline = true;
        co_await recoverAndProcess();
    } else {
        setMode(AppMode::offline);
    }
}

QCoro::Task<void> AppModeService::recoverAndProcess() {
    QPointer<AppModeService> self(this);
    // The local shared pointer keeps the queue alive through the wait even if the service is
    // destroyed.
    const std::shared_ptr<ProcessingQueueControl> queue = m_queue;
    try {
        co_await queue->recoverStaleEntries();
    } catch (...) {
        // A failed recovery is logged and goes no further, so it does not keep the queue from
        // starting.
        AppLogger::error(QStringLiteral("Stale entry recovery failed"), kTag,
                         {std::current_exception(), {}, {}, {}});
    }
    if (!self || m_disposed)
        co_return;
    m_queue->startProcessing();
    runCatchUp();
}

void AppModeService::runCatchUp() {
    if (!m_catchUp)
        return;
    try {
        m_catchUp();
    } catch (...) {
        AppLogger::error(QStringLiteral("Catch-up failed"), kTag, {std::current_exception(), {}, {}, {}});
    }
}

void AppModeService::onConnectivityChanged(AppConnectivityState state) {
    if (m_disposed)
        return;
    if (state == AppConnectivityState::offline) {
        // The mode leaves syncing before the queue is paused, so an idle report caused by the
        // pause cannot be taken for a finished catch-up.
        setMode(AppMode::offline);
        m_queue->pauseProcessing();
        return;
    }
    // Offline after an earlier online phase leads to syncing; a first arrival goes straight to
    // online. If the mode is already online or syncing, it stays as it is.
    if (m_mode == AppMode::offline && m_hasBeenOnline) {
        // Syncing is set before the queue starts: a queue with nothing to do may report idle at
        // once, and onQueueStateChanged() accepts that report only in this mode.
        setMode(AppMode::syncing);
        m_queue->startProcessing();
        runCatchUp();
    } else if (!m_hasBeenOnline) {
        setMode(AppMode::online);
    }
    m_hasBeenOnline = true;
}

void AppModeService::onQueueStateChanged(QueueState state) {
    if (!m_disposed && m_mode == AppMode::syncing && state == QueueState::idle)
        setMode(AppMode::online);
}

void AppModeService::setMode(AppMode mode) {
    if (mode == m_mode)
        return;
    AppLogger::log(QStringLiteral("Mode transition: ") + toString(m_mode) + QStringLiteral(" \u2192 ") +
                       toString(mode),
                   kTag);
    // Stored before the signal, so a slot that calls currentMode() sees the new mode.
    m_mode = mode;
    Q_EMIT modeChanged(mode);
}

} // namespace qm
