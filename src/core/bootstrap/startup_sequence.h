#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace qm {

class Clock;
class PreferenceStore;

// The names of the start-up steps whose failure stops the application.
namespace StartupPhase {
inline const QString environment = QStringLiteral("environment load");
inline const QString proxy = QStringLiteral("proxy setup");
inline const QString backend = QStringLiteral("Supabase initialization");
inline const QString preferences = QStringLiteral("preferences load");
inline const QString database = QStringLiteral("database open");
inline const QString unexpected = QStringLiteral("start-up");
} // namespace StartupPhase

struct StartupLimits {
    std::chrono::milliseconds crashReporting{8000};
    std::chrono::milliseconds proxy{15000};
    std::chrono::milliseconds preferences{15000};
    std::chrono::milliseconds backend{30000};
    std::chrono::milliseconds device{15000};
};

// The start-up steps, each injected so the sequence can run over fakes. A missing step is skipped.
struct StartupSteps {
    std::function<void()> loadEnvironment;      // throws when neither the asset nor the define table loads
    std::function<void()> restoreDiagnosticLog; // catches its own failures
    std::function<QCoro::Task<void>()> initCrashReporting;
    std::function<bool()> crashReportingEnabled;
    std::function<QCoro::Task<void>()> installProxy; // the proxy hook, then the stored proxy settings
    std::function<QCoro::Task<std::shared_ptr<PreferenceStore>>()> openPreferences;
    std::function<QCoro::Task<void>()> initBackend;
    // Called once the preference store is open, before the later steps (which may use what it builds).
    std::function<void(std::shared_ptr<PreferenceStore>)> preferencesReady;
    std::function<QCoro::Task<void>()> openDatabase;
    std::function<void(PreferenceStore&)> bindTitleEditLock;
    std::function<QCoro::Task<void>()> ensureDevice;
    std::function<QString()> environmentName; // for the crash-reporting log line
};

struct StartupFailure {
    QString phase;
    QString errorText;
    std::exception_ptr error;
};

struct StartupOutcome {
    enum class Kind { Ready, Failed, Ignored };
    Kind kind = Kind::Ignored;
    std::shared_ptr<PreferenceStore> preferences; // Ready
    StartupFailure failure;                       // Failed
};

// The application's start-up: environment, diagnostic log, crash reporting, proxy, preference store and
// hosted backend (together), database, title lock and device identity. Each run starts from the beginning; a
// run asked for while another is going is ignored.
class StartupSequence {
public:
    StartupSequence(StartupSteps steps, Clock& clock, StartupLimits limits = {});

    QCoro::Task<StartupOutcome> run();
    bool isRunning() const { return m_running; }

    static inline const QString backendTimeoutMessage =
        QStringLiteral("Supabase.initialize exceeded 30s (network or plugin hang)");
    static inline const QString preferencesTimeoutMessage =
        QStringLiteral("Preference store load exceeded 15s");
    static inline const QString proxyTimeoutMessage = QStringLiteral("Proxy set-up exceeded 15s");
    static inline const QString preferencesUnavailableMessage =
        QStringLiteral("Preference store unavailable");

private:
    QCoro::Task<StartupOutcome> runSteps();
    QCoro::Task<std::shared_ptr<PreferenceStore>> openPreferencesKeepingError();
    QCoro::Task<void> startCrashReporting();
    QCoro::Task<void> ensureDeviceReady();
    StartupOutcome fail(const QString& phase, std::exception_ptr error);

    StartupSteps m_steps;
    Clock& m_clock;
    StartupLimits m_limits;
    bool m_running = false;
    std::exception_ptr m_preferencesError;
};

} // namespace qm
