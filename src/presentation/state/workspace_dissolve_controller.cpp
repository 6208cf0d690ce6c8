/*
 * Drives the dissolving of one workspace through its stages and publishes each step through
 * changed(). dissolve() takes a run number and sends the first request, then goes to finish() if
 * the answer is "done" or to pollLoop(), which repeats the request until it is done, fails or runs
 * out of time. After waiting for a timer or a server answer, a run checks that the object still
 * exists and that its number is the newest before it writes state. Failures pass through fail(),
 * which keeps the function that words them, so the sentence can be made again in another language.
 */
#include "presentation/state/workspace_dissolve_controller.h"

#include "core/errors/error_text.h"
#include "core/services/connectivity_service.h"
#include "core/utils/app_logger.h"
#include "data/remote/server_progress_poll.h"
#include "domain/entities/enum_names.h"
#include "domain/repositories/workspace_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/helpers/language_follow.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"
#include "presentation/state/failure_message.h"

#include <QPointer>

namespace qm {

namespace {

const QString kTag = QStringLiteral("WorkspaceDissolve");
const QString kDone = QStringLiteral("done");

// The names stand in the order in which the enum declares its stages; keep the two in step when a
// stage is added.
constexpr detail::EnumNames<WorkspaceDissolveStage, 5> kStageNames{
    "WorkspaceDissolveStage", {"idle", "offline", "dissolving", "done", "failed"}};

} // namespace

QString nameOf(WorkspaceDissolveStage stage) {
    return kStageNames.nameOf(stage);
}

WorkspaceDissolveController::WorkspaceDissolveController(QString workspaceId, WorkspaceRepository& workspaces,
                                                         ConnectivityService& connectivity,
                                                         ActiveWorkspace& active, CurrentUser& user,
                                                         Clock& clock, QObject* parent)
    : QObject(parent), m_workspaceId(std::move(workspaceId)), m_workspaces(workspaces),
      m_connectivity(connectivity), m_active(active), m_user(user), m_clock(clock), m_wait(clock) {
    // A failure shown when the interface language changes reads in the new language.
    followLanguage(this, [this] {
        if (m_state.stage != WorkspaceDissolveStage::failed || !m_failureWording)
            return;
        // The copy keeps the failed stage, so setState() leaves the wording function in place for
        // the next change of language.
        WorkspaceDissolveState failed = m_state;
        failed.error = m_failureWording();
        setState(std::move(failed));
    });
}

WorkspaceDissolveController::~WorkspaceDissolveController() {
    dispose();
}

void WorkspaceDissolveController::dispose() {
    // The flag and the run number change before the wait is cancelled, so a loop that wakes up
    // because of it already finds its run outdated.
    m_disposed = true;
    ++m_run;
    m_wait.cancel();
}

QCoro::Task<bool> WorkspaceDissolveController::dissolve() {
    QPointer<WorkspaceDissolveController> self(this);
    ConnectivityService& connectivity = m_connectivity;
    WorkspaceRepository& workspaces = m_workspaces;
    co_await connectivity.checkConnectivity();
    // The object may have been destroyed or disposed of during the check, so self is tested before
    // any member is read.
    if (!self || m_disposed)
        co_return false;
    if (!connectivity.isOnline()) {
        WorkspaceDissolveState offline = m_state;
        offline.stage = WorkspaceDissolveStage::offline;
        offline.error.reset();
        setState(std::move(offline));
        co_return false;
    }
    const quint64 run = ++m_run;
    m_wait.cancel();
    setState(WorkspaceDissolveState{WorkspaceDissolveStage::dissolving, 0, 0, std::nullopt});
    // Measured before the first request, so the time that request takes counts towards the poll
    // deadline as well.
    const qint64 start = m_clock.elapsedMs();
    const QString workspaceId = m_workspaceId;
    try {
        const WorkspaceDissolveProgress progress = co_await workspaces.dissolveTeam(workspaceId);
        if (!self || !isCurrent(run))
            co_return false;
        // Starting from the current state keeps the stage and replaces only the counts.
        WorkspaceDissolveState counted = m_state;
        counted.done = progress.done();
        counted.total = progress.total();
        setState(std::move(counted));
        if (progress.status() == kDone)
            co_await finish(run);
        else
            co_await pollLoop(run, start);
        // Neither coroutine returns a result, so the outcome is read from the stage; self comes
        // first because the object may have gone while they ran.
        co_return self&& m_state.stage == WorkspaceDissolveStage::done;
    } catch (...) {
        // A failure of an outdated run is neither shown nor rethrown: its caller just gets false.
        if (!self || !isCurrent(run))
            co_return false;
        fail([error = std::current_exception()] { return failureMessage(error); });
        throw;
    }
}

QCoro::Task<void> WorkspaceDissolveController::pollLoop(quint64 run, qint64 start) {
    QPointer<WorkspaceDissolveController> self(this);
    WorkspaceRepository& workspaces = m_workspaces;
    Clock& clock = m_clock;
    const QString workspaceId = m_workspaceId;
    for (int attempt = 0;; ++attempt) {
        const std::chrono::milliseconds wait = ServerProgressPoll::waitBefore(attempt);
        // The coming wait is counted in, so the loop gives up before a wait that would end too
        // late. With a deadline of 600000 ms and a wait of 5000 ms, 595000 ms elapsed gives
        // exactly 600000 and allows one more request, while 596000 gives 601000 and fails at once.
        if (clock.elapsedMs() - start + wait.count() > std::chrono::milliseconds(kPollDeadline).count()) {
            AppLogger::log(QStringLiteral("Dissolve still running after the poll deadline"), kTag);
            fail([] { return L10n::instance().current().teamSettingsDissolveTimedOut(); });
            co_return;
        }
        const bool waited = co_await m_wait.wait(wait);
        if (!waited || !self || !isCurrent(run))
            co_return;
        std::optional<WorkspaceDissolveProgress> progress;
        try {
            progress.emplace(co_await workspaces.dissolveTeam(workspaceId));
        } catch (...) {
            // Handled here without rethrowing, so the catch in dissolve() is not reached and its
            // caller gets false instead of an exception.
            if (self && isCurrent(run))
                fail([error = std::current_exception()] { return failureMessage(error); });
            co_return;
        }
        if (!self || !isCurrent(run))
            co_return;
        WorkspaceDissolveState counted = m_state;
        counted.done = progress->done();
        counted.total = progress->total();
        setState(std::move(counted));
        if (progress->status() == kDone) {
            co_await finish(run);
            co_return;
        }
    }
}

QCoro::Task<void> WorkspaceDissolveController::finish(quint64 run) {
    QPointer<WorkspaceDissolveController> self(this);
    ActiveWorkspace& active = m_active;
    // The done stage is published before the switch of workspace, so dissolve() can still report
    // success when that switch fails.
    WorkspaceDissolveState dissolved = m_state;
    dissolved.stage = WorkspaceDissolveStage::done;
    setState(std::move(dissolved));
    // The team's row stays until the next sync removes it; whoever worked in it continues in their own
    // workspace now rather than in one that no longer exists on the server.
    const std::optional<QString> userId = m_user.id();
    // Either sign is enough: the id being followed or the workspace currently held as the value. A
    // user working elsewhere is not moved.
    const bool wasActive =
        active.followedId() == m_workspaceId || (active.value() && active.value()->id() == m_workspaceId);
    if (!userId || !wasActive)
        co_return;
    try {
        co_await active.switchWorkspace(*userId);
    } catch (...) {
        if (self && isCurrent(run))
            AppLogger::log(QStringLiteral("Could not leave the dissolved workspace: ") +
                               errorText(std::current_exception()),
                           kTag);
    }
}

void WorkspaceDissolveController::setState(WorkspaceDissolveState state) {
    // Leaving the failed stage drops the wording, so a later change of language cannot bring back
    // an old failure.
    if (state.stage != WorkspaceDissolveStage::failed)
        m_failureWording = nullptr;
    m_state = std::move(state);
    Q_EMIT changed();
}

void WorkspaceDissolveController::fail(std::function<QString()> word) {
    WorkspaceDissolveState failed = m_state;
    failed.stage = WorkspaceDissolveStage::failed;
    // Called before word is moved into the member below; after the move it could no longer be
    // relied on to hold the function.
    failed.error = word();
    setState(std::move(failed));
    m_failureWording = std::move(word);
}

} // namespace qm
