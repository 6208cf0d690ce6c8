#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace qm {

class ConnectivityService;
class ProcessingQueueControl;
enum class AppConnectivityState;
enum class QueueState;

enum class AppMode { offline, online, syncing };
// "AppMode.offline", "AppMode.online", "AppMode.syncing"
QString toString(AppMode mode);

// One application mode from connectivity and the processing queue: offline; online; syncing while the
// queue catches up after a return of connectivity. Starts the queue when the application comes online,
// pauses it when connectivity goes, and runs the catch-up callback after each return.
//
// The constructor subscribes to both sources and starts one connectivity check; the first time the
// application is online the stale entries are reset first (once, whichever of the check and the state
// change arrives first). modeChanged() publishes later changes only.
class AppModeService final : public QObject {
    Q_OBJECT
public:
    // Runs the catch-up after connectivity returned; it returns at once (failures are its own to handle).
    using CatchUp = std::function<void()>;

    // `queue` null: the idle queue; `catchUp` may be empty.
    AppModeService(ConnectivityService& connectivity, CatchUp catchUp,
                   std::shared_ptr<ProcessingQueueControl> queue, QObject* parent = nullptr);
    ~AppModeService() override;

    AppMode currentMode() const { return m_mode; }
    // Cancels both subscriptions; no change is published afterwards.
    void dispose();

Q_SIGNALS:
    void modeChanged(qm::AppMode mode);

private:
    QCoro::Task<void> init();
    QCoro::Task<void> recoverAndProcess();
    void onConnectivityChanged(AppConnectivityState state);
    void onQueueStateChanged(QueueState state);
    void runCatchUp();
    void setMode(AppMode mode);

    ConnectivityService& m_connectivity;
    CatchUp m_catchUp;
    std::shared_ptr<ProcessingQueueControl> m_queue;
    AppMode m_mode = AppMode::offline;
    bool m_hasBeenOnline = false;
    bool m_disposed = false;
    QMetaObject::Connection m_connectivityConnection;
    QMetaObject::Connection m_queueConnection;
};

} // namespace qm

Q_DECLARE_METATYPE(qm::AppMode)
