#pragma once

#include "domain/entities/sync_status_entity.h"
#include "presentation/base/view_model.h"

#include <QJsonObject>

#include <memory>

namespace qm {

class Clock;
class ConnectivityState;
class CurrentUser;
class SyncStatusState;
template <typename T> class Watch;

// The profile's storage bar and sync status card: how much server storage the account uses, how many files
// the library holds, the state of synchronisation and the full-sync button. The storage figure is fetched
// again when the device comes back online and when a sync run ends.
class SyncStorageViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made with the profile")
    Q_PROPERTY(double usedBytes READ usedBytes NOTIFY storageChanged)
    Q_PROPERTY(double maxBytes READ maxBytes NOTIFY storageChanged)
    Q_PROPERTY(int fileCount READ fileCount NOTIFY storageChanged)
    Q_PROPERTY(QString usageText READ usageText NOTIFY storageChanged)
    // Offline: the figures are the last known ones, or not known at all; empty online.
    Q_PROPERTY(QString storageNote READ storageNote NOTIFY storageChanged)
    // The open sync conflicts and the line that leads to their screen (empty without any).
    Q_PROPERTY(int conflictCount READ conflictCount NOTIFY conflictsChanged)
    Q_PROPERTY(QString conflictText READ conflictText NOTIFY conflictsChanged)
    Q_PROPERTY(QString fileCountText READ fileCountText NOTIFY storageChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY storageChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY storageChanged)
    // "error", "tertiary" or "primary": the bar's colour role.
    Q_PROPERTY(QString barLevel READ barLevel NOTIFY storageChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY statusChanged)
    Q_PROPERTY(bool online READ online NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(bool syncButtonEnabled READ online NOTIFY statusChanged)
    Q_PROPERTY(QString phaseText READ phaseText NOTIFY statusChanged)
    // The run's progress 0…1, or -1 without one.
    Q_PROPERTY(double progress READ progress NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(QString failedPhasesText READ failedPhasesText NOTIFY statusChanged)
    Q_PROPERTY(QString historyText READ historyText NOTIFY statusChanged)
    Q_PROPERTY(QString fullSyncText READ fullSyncText NOTIFY statusChanged)
public:
    static constexpr qint64 kDefaultLimit = 104857600;

    struct Services {
        SyncStatusState* syncStatus = nullptr;
        ConnectivityState* connectivity = nullptr;
        CurrentUser* currentUser = nullptr;
        // GET "/profile/storage-usage" (cached by the source for 60 seconds).
        std::function<QCoro::Task<QJsonObject>()> storageUsage;
        // The number of the user's files (documents and images).
        std::function<QCoro::Task<int>(QString userId)> fileCount;
        // A sync run with a full sync; nothing for a guest.
        std::function<void()> triggerFullSync;
        Clock* clock = nullptr; // for the relative times
        // The name of one of the user's workspaces (empty when it is not known here).
        std::function<QString(const QString& workspaceId)> workspaceName;
        // The number of open sync conflicts, and the way to their screen.
        std::function<QCoro::Task<int>()> openConflictCount;
        std::function<void()> openConflicts;
    };

    SyncStorageViewModel(Prompter& prompter, PlatformActions& platform, Services services, QObject* parent = nullptr);
    ~SyncStorageViewModel() override;

    double usedBytes() const { return double(m_used); }
    double maxBytes() const { return double(m_max); }
    int fileCount() const { return m_fileCount; }
    QString usageText() const;
    QString storageNote() const;
    int conflictCount() const { return m_conflicts; }
    QString conflictText() const;
    QString fileCountText() const;
    double fraction() const { return fractionOf(m_used, m_max); }
    QString percentText() const;
    QString barLevel() const { return barLevelOf(fraction()); }

    bool syncing() const { return m_status.isSyncing(); }
    bool online() const;
    QString statusText() const;
    QString phaseText() const;
    double progress() const;
    QString errorText() const;
    QString failedPhasesText() const;
    QString historyText() const;
    QString fullSyncText() const;
    const SyncStatusEntity& status() const { return m_status; }

    // "12.3 KB", "1.0 MB", "1.00 GB" with the interface language's decimal sign ("1,00 GB" in German).
    static QString formatBytes(qint64 bytes);
    static double fractionOf(qint64 used, qint64 max);
    static QString barLevelOf(double fraction);
    // An integer as it is, another number rounded; anything else nothing.
    static std::optional<qint64> coerceStorageInt(const QJsonValue& value);
    // The label of a failed phase in the interface language: a part of the data, or a workspace's name.
    QString phaseLabel(const QString& phase) const;
    const Clock& clock() const;
    // The section heading: the long form from 480 pixels on.
    Q_INVOKABLE QString sectionTitle(double width) const;

    Q_INVOKABLE void startFullSync();
    Q_INVOKABLE void openConflicts();
    // Fetches the storage figure and the file count again (tests and a reopened profile).
    QCoro::Task<void> refresh();

Q_SIGNALS:
    void storageChanged();
    void statusChanged();
    void conflictsChanged();

private:
    void followStatus();
    void onStatus();
    void onConnectivity();
    void refetch();
    QCoro::Task<void> fetchStorage(quint64 epoch);
    QCoro::Task<void> fetchFileCount();
    QCoro::Task<void> fetchConflicts();

    Services m_services;
    std::shared_ptr<Watch<SyncStatusEntity>> m_watch;
    QMetaObject::Connection m_watchConnection;
    SyncStatusEntity m_status;
    bool m_wasOnline = false;
    qint64 m_used = 0;
    qint64 m_max = kDefaultLimit;
    int m_fileCount = 0;
    // The figures came from the server (else they are the defaults).
    bool m_storageKnown = false;
    int m_conflicts = 0;
    std::optional<QCoro::Task<void>> m_conflictTask;
    quint64 m_epoch = 0;
    std::optional<QCoro::Task<void>> m_storageTask;
    std::optional<QCoro::Task<void>> m_countTask;
};

} // namespace qm
