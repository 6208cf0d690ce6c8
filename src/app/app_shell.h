#pragma once

#include "app/app_container.h"
#include "core/bootstrap/startup_sequence.h"
#include "core/config/environment_loader.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;
class QLocale;

namespace qm {

class Router;
struct LocaleTag;

// The application's spine as QML sees it: runs the start-up, then either owns the container of the running
// application (status Ready) or shows the failure screen (status Failed) whose Retry runs the start-up again.
// A Retry while a run is going is ignored; the failure screen stays until the new run has a result.
class AppShell : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("app/router.h")
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(QString failurePhase READ failurePhase NOTIFY statusChanged)
    Q_PROPERTY(QString failureError READ failureError NOTIFY statusChanged)
    Q_PROPERTY(qm::Router* router READ router NOTIFY statusChanged)
    Q_PROPERTY(QString appName READ appName NOTIFY statusChanged)
    Q_PROPERTY(QString environmentLabel READ environmentLabel NOTIFY statusChanged)
    Q_PROPERTY(QString failureTitle READ failureTitle NOTIFY textsChanged)
    Q_PROPERTY(QString failureBody READ failureBody NOTIFY textsChanged)
    Q_PROPERTY(QString retryLabel READ retryLabel NOTIFY textsChanged)
    Q_PROPERTY(QString fallbackErrorText READ fallbackErrorText CONSTANT)
    Q_PROPERTY(bool splashShown READ splashShown WRITE setSplashShown NOTIFY splashShownChanged)
    Q_PROPERTY(QUrl splashOverlay READ splashOverlay CONSTANT)
public:
    enum class Status { Starting, Ready, Failed };
    Q_ENUM(Status)

    // The services start-up needs from other parts of the application; an empty one is skipped.
    struct Hooks {
        Clock* clock = nullptr;
        StartupLimits limits;
        EnvironmentSources environment;
        std::function<void()> restoreDiagnosticLog;
        std::function<QCoro::Task<void>()> initCrashReporting;
        std::function<bool()> crashReportingEnabled;
        std::function<QCoro::Task<void>()> installProxy;
        std::function<QCoro::Task<std::shared_ptr<PreferenceStore>>()> openPreferences;
        std::function<QCoro::Task<void>()> initBackend;
        std::function<void(PreferenceStore&)> bindTitleEditLock;
        std::function<QCoro::Task<void>()> ensureDevice;
        // Starts the running application's long-lived services once start-up is done.
        std::function<void(AppContainer&)> startServices;
        // The container's overrides for each run (the preference store is added by start-up).
        AppContainer::Overrides container;
    };

    // What the application has today; later services are connected in app_library.cpp.
    static Hooks defaultHooks();
    // The interface locale for a device locale when the user has chosen none: the closest supported one.
    static QLocale interfaceLocaleFor(const LocaleTag& device);

    explicit AppShell(Hooks hooks, QObject* parent = nullptr);
    ~AppShell() override;

    // The process-wide shell that QML sees, made with defaultHooks() at its first use.
    static AppShell& instance();
    static AppShell* create(QQmlEngine*, QJSEngine*);
    // Makes `shell` (owned by the caller) the process-wide one, or goes back to the default with null. Only
    // before a QML engine first reads the singleton: tests run the root view over fakes this way.
    static void setInstance(AppShell* shell);

    Status status() const { return m_status; }
    bool isRunning() const { return m_sequence.isRunning(); }
    QString failurePhase() const { return m_failure.phase; }
    QString failureError() const { return m_failure.errorText; }
    Router* router() const;
    AppContainer* container() const { return m_container.get(); }
    QString appName() const;
    QString environmentLabel() const;
    QString failureTitle() const;
    QString failureBody() const;
    QString retryLabel() const;
    QString fallbackErrorText() const;
    bool splashShown() const;
    void setSplashShown(bool shown);
    QUrl splashOverlay() const;

    // Runs the start-up once, in the system's language; later calls do nothing.
    Q_INVOKABLE void start();
    // Runs the whole start-up again (ignored while a run is going).
    Q_INVOKABLE void retry();
    // One run of the start-up; its result replaces what is shown.
    QCoro::Task<void> runStartup();
    // Closes the running application's container (the database close is awaited).
    QCoro::Task<void> shutdown();

Q_SIGNALS:
    void statusChanged();
    void runningChanged();
    void splashShownChanged();
    void textsChanged();

private:
    StartupSteps makeSteps();
    void followDisplayPreferences();

    Hooks m_hooks;
    StartupSequence m_sequence;
    Status m_status = Status::Starting;
    StartupFailure m_failure;
    std::unique_ptr<AppContainer> m_container; // the running application's
    std::unique_ptr<AppContainer> m_candidate; // the run in progress
    bool m_started = false;
};

} // namespace qm
