#pragma once

#include "presentation/state/settings_data.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <optional>

namespace qm {

class Clock;
class ConnectivityService;
class CurrentUser;
class LinkRepository;
enum class AppMode;

// The settings screen's facts about the installation (SettingsData): computed when the screen first reads
// them and again after every change of user, dropped with the object when the screen is left. The backend
// version arrives after the rest, and only while the application is online.
class Settings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings facts belong to the application state")
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool failed READ isFailed NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
    Q_PROPERTY(QString environmentName READ environmentName NOTIFY changed)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY changed)
    Q_PROPERTY(QString apiBaseAddress READ apiBaseAddress NOTIFY changed)
    Q_PROPERTY(QString backendVersion READ backendVersion NOTIFY changed)
    Q_PROPERTY(int linksTotal READ linksTotal NOTIFY changed)
    Q_PROPERTY(int linksPrivateUnprocessed READ linksPrivateUnprocessed NOTIFY changed)
    Q_PROPERTY(int linksProcessed READ linksProcessed NOTIFY changed)
    Q_PROPERTY(int linksPending READ linksPending NOTIFY changed)
    Q_PROPERTY(int linksFailed READ linksFailed NOTIFY changed)
public:
    enum class Status { loading, data, error };

    // What the installation is: its version and the loaded environment.
    struct Installation {
        QString packageVersion; // "2.3.1"
        QString buildNumber;    // "45"
        QString environmentName;
        // None when the environment has no (or an empty) "API_BASE_URL".
        std::optional<QString> apiBaseUrl;

        // The running application's version with `buildNumber`; "APP_ENV" of the loaded environment or the
        // build's flavour, and its "API_BASE_URL".
        static Installation current(QString buildNumber);
    };

    // The version the backend reports at its health address under `apiBaseUrl`; none when it does not say.
    using BackendVersionFetch = std::function<QCoro::Task<std::optional<QString>>(QString apiBaseUrl)>;
    // Asks BackendVersionService with its own limits measured on `clock` (null: the system clock).
    static BackendVersionFetch backendVersionFetch(Clock* clock);

    struct Collaborators {
        LinkRepository& links;
        ConnectivityService& connectivity;
        // The application mode at the moment of the call.
        std::function<AppMode()> appMode;
        CurrentUser& user;
        Installation installation;
        BackendVersionFetch fetchBackendVersion;
    };

    explicit Settings(Collaborators collaborators, QObject* parent = nullptr);
    ~Settings() override;

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Status::loading; }
    bool isFailed() const { return m_status == Status::error; }
    const std::optional<SettingsData>& data() const { return m_data; }
    const std::exception_ptr& error() const { return m_error; }

    // Computes the value; completes when it is set, failed, or overtaken by a newer build or dispose().
    QCoro::Task<void> build();
    // Asks for the backend version again while the value is online data with a configured address.
    QCoro::Task<void> refreshBackendVersion();
    Q_INVOKABLE void requestBackendVersionRefresh() { refreshBackendVersion(); }
    // The screen is gone: nothing running writes anything any more.
    void dispose();

    QString versionText() const { return m_data ? m_data->versionText : QString(); }
    QString environmentName() const { return m_data ? m_data->environmentName : QString(); }
    bool isConnected() const { return m_data && m_data->isConnected; }
    QString apiBaseAddress() const { return m_data ? m_data->apiBaseAddress : QString(); }
    QString backendVersion() const { return m_data ? m_data->backendVersion.value_or(QString()) : QString(); }
    int linksTotal() const { return m_data ? m_data->linksTotal : 0; }
    int linksPrivateUnprocessed() const { return m_data ? m_data->linksPrivateUnprocessed : 0; }
    int linksProcessed() const { return m_data ? m_data->linksProcessed : 0; }
    int linksPending() const { return m_data ? m_data->linksPending : 0; }
    int linksFailed() const { return m_data ? m_data->linksFailed : 0; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> fetchBackendVersion(quint64 epoch, QString apiBaseUrl);
    bool isCurrent(quint64 epoch) const { return !m_disposed && epoch == m_epoch; }

    Collaborators m;
    Status m_status = Status::loading;
    std::optional<SettingsData> m_data;
    std::exception_ptr m_error;
    // Bumped by every build and by dispose(): what an older build started writes nothing.
    quint64 m_epoch = 0;
    bool m_disposed = false;
};

} // namespace qm
