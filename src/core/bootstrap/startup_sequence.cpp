/*
 * Runs the injected start-up steps in a fixed order and reduces them to one outcome: ready with
 * the open preference store, failed with a phase and error, or ignored. A failing environment,
 * proxy, backend, preferences or database step ends the run, while crash reporting and device
 * failures are logged and passed over. Steps with a limit go through withTimeout, which gives up
 * the wait but not the work. The sequence must outlive its run, because the coroutines use its
 * members.
 */
#include "core/bootstrap/startup_sequence.h"

#include "core/bootstrap/with_timeout.h"
#include "core/errors/error_text.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"

namespace qm {

namespace {
const QString kMain = QStringLiteral("Main");

// Runs a step inside a coroutine, so a step that throws before returning its task fails the task instead.
template <typename T> QCoro::Task<T> callStep(std::function<QCoro::Task<T>()> step) {
    // The function is a by-value parameter, so its copy lives in this coroutine's frame and keeps
    // a lambda's captures alive until the step has finished.
    co_return co_await step();
}

QCoro::Task<void> callStep(std::function<QCoro::Task<void>()> step) {
    co_await step();
}

// Sits in run()'s coroutine frame, so the flag is cleared on every way out, including a failure.
struct RunningFlag {
    explicit RunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }
    bool& m_flag;
};
} // namespace

StartupSequence::StartupSequence(StartupSteps steps, Clock& clock, StartupLimits limits)
    : m_steps(std::move(steps)), m_clock(clock), m_limits(limits) {}

QCoro::Task<StartupOutcome> StartupSequence::run() {
    // Tested before the RunningFlag is made; otherwise the ignored call's destructor would clear
    // the flag of the run still going. The default outcome has the kind Ignored.
    if (m_running) {
        AppLogger::log(QStringLiteral("Start-up already running; retry ignored"), kMain);
        co_return StartupOutcome{};
    }
    RunningFlag running(m_running);
    try {
        // Awaited inside the try, so an exception thrown after a suspension is caught here too.
        co_return co_await runSteps();
    } catch (...) {
        // Nothing a step throws should get here; when something does, show it rather than an empty window.
        AppLogger::error(QStringLiteral("Unhandled async error outside the widget tree"),
                         QStringLiteral("Zone"), {std::current_exception(), {}, {}, QStringLiteral("app")});
        co_return fail(StartupPhase::unexpected, std::current_exception());
    }
}

StartupOutcome StartupSequence::fail(const QString& phase, std::exception_ptr error) {
    AppLogger::error(QStringLiteral("Startup aborted during ") + phase, kMain, {error, {}, {}, {}});
    StartupOutcome outcome;
    outcome.kind = StartupOutcome::Kind::Failed;
    outcome.failure = StartupFailure{phase, errorText(error), error};
    return outcome;
}

QCoro::Task<StartupOutcome> StartupSequence::runSteps() {
    // A retry must not report the error an earlier run left behind.
    m_preferencesError = nullptr;
    AppLogger::log(QStringLiteral("App starting\u2026"), kMain);

    if (m_steps.loadEnvironment) {
        try {
            m_steps.loadEnvironment();
        } catch (...) {
            co_return fail(StartupPhase::environment, std::current_exception());
        }
    }

    // Not wrapped in a try: an exception from here would reach run() and be reported under the
    // unexpected phase.
    if (m_steps.restoreDiagnosticLog)
        m_steps.restoreDiagnosticLog();

    co_await startCrashReporting();

    if (m_steps.installProxy) {
        try {
            co_await withTimeout(m_clock, m_limits.proxy, callStep(m_steps.installProxy),
                                 proxyTimeoutMessage);
        } catch (...) {
            co_return fail(StartupPhase::proxy, std::current_exception());
        }
    }

    // The preference store and the hosted backend start together; the backend's result is awaited first.
    QCoro::Task<std::shared_ptr<PreferenceStore>> preferences = openPreferencesKeepingError();
    // The preferences task has already started, as QCoro tasks do when called, so the two limits
    // overlap: with the defaults of 15 and 30 seconds the pair takes about 30 at most, not 45. The
    // error is carried out of the handler in this variable because co_await is not allowed inside
    // a catch block.
    std::exception_ptr backendError;
    if (m_steps.initBackend) {
        try {
            co_await withTimeout(m_clock, m_limits.backend, callStep(m_steps.initBackend),
                                 backendTimeoutMessage);
            AppLogger::log(QStringLiteral("Supabase initialized from .env.develop"), kMain);
        } catch (...) {
            backendError = std::current_exception();
        }
    }
    if (backendError) {
        // The store's result is dropped, but its task is still awaited: it writes
        // m_preferencesError, and must not do so after this run has ended and a retry has begun.
        // If both failed, the backend's error is the one reported.
        co_await std::move(preferences);
        co_return fail(StartupPhase::backend, backendError);
    }

    std::shared_ptr<PreferenceStore> store = co_await std::move(preferences);
    // A null store means a missing step, a step that failed or timed out, or one that returned
    // null. Only the failure leaves a stored exception; the others get the general message.
    if (!store) {
        std::exception_ptr error = m_preferencesError;
        if (!error)
            error = std::make_exception_ptr(std::runtime_error(preferencesUnavailableMessage.toStdString()));
        co_return fail(StartupPhase::preferences, error);
    }
    AppLogger::log(QStringLiteral("Preference store loaded"), kMain);
    if (m_steps.preferencesReady)
        m_steps.preferencesReady(store);

    // Opened without a time limit, unlike the proxy, backend and preferences steps.
    if (m_steps.openDatabase) {
        try {
            co_await callStep(m_steps.openDatabase);
        } catch (...) {
            co_return fail(StartupPhase::database, std::current_exception());
        }
    }

    if (m_steps.bindTitleEditLock)
        m_steps.bindTitleEditLock(*store);
    co_await ensureDeviceReady();

    StartupOutcome outcome;
    outcome.kind = StartupOutcome::Kind::Ready;
    outcome.preferences = std::move(store);
    co_return outcome;
}

// Turns a failure into a null store and keeps the exception aside, so the caller can await the
// backend first and then decide which error to report.
QCoro::Task<std::shared_ptr<PreferenceStore>> StartupSequence::openPreferencesKeepingError() {
    if (!m_steps.openPreferences)
        co_return std::shared_ptr<PreferenceStore>{};
    try {
        co_return co_await withTimeout(m_clock, m_limits.preferences, callStep(m_steps.openPreferences),
                                       preferencesTimeoutMessage);
    } catch (...) {
        m_preferencesError = std::current_exception();
        co_return std::shared_ptr<PreferenceStore>{};
    }
}

QCoro::Task<void> StartupSequence::startCrashReporting() {
    if (m_steps.initCrashReporting) {
        try {
            co_await withTimeout(m_clock, m_limits.crashReporting, callStep(m_steps.initCrashReporting),
                                 QStringLiteral("Crash reporting start exceeded 8s"));
        } catch (...) {
            AppLogger::error(
                QStringLiteral("Sentry init failed or timed out \u2014 continuing without Sentry"), kMain,
                {std::current_exception(), {}, {}, QStringLiteral("sentry")});
        }
    }
    // Asked after the start attempt, whether it succeeded or not. A missing query counts as off.
    const bool enabled = m_steps.crashReportingEnabled && m_steps.crashReportingEnabled();
    if (!enabled) {
        AppLogger::log(QStringLiteral("Sentry off"), kMain);
    } else {
        const QString env = m_steps.environmentName ? m_steps.environmentName() : QString();
        AppLogger::log(QStringLiteral("Sentry capturing (env=") + env + QLatin1Char(')'), kMain);
    }
}

// A failure or timeout is only logged, so the run still ends as Ready.
QCoro::Task<void> StartupSequence::ensureDeviceReady() {
    if (!m_steps.ensureDevice)
        co_return;
    try {
        co_await withTimeout(m_clock, m_limits.device, callStep(m_steps.ensureDevice),
                             QStringLiteral("Device bootstrap exceeded 15s"));
    } catch (...) {
        AppLogger::error(
            QStringLiteral("Device bootstrap failed \u2014 continuing without a provisioned device id"),
            kMain, {std::current_exception(), {}, {}, {}});
    }
}

} // namespace qm
