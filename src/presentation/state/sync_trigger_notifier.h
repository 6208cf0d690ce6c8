#pragma once

#include "core/utils/clock.h"
#include "presentation/state/current_user_reader.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

namespace qm {

class SyncRepository;

// The application's two ways to ask for a differential sync: a debounced one for small local edits (a burst
// of edits gives one sync after the last of them) and an immediate one for moments when the user expects
// fresh data. Neither throws to its caller; nothing runs for the guest or a signed-out user.
class SyncTriggerNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{30'000};

    SyncTriggerNotifier(SyncRepository& repository, CurrentUserReader currentUser, Clock& clock,
                        QObject* parent = nullptr);
    // Drops a pending debounced sync.
    ~SyncTriggerNotifier() override;

    // Completes as soon as the debounce timer is set; the sync runs when it fires.
    QCoro::Task<void> triggerSync();
    // Completes when the sync has run or failed.
    QCoro::Task<void> triggerBackgroundSync();

    Q_INVOKABLE void requestSync();
    Q_INVOKABLE void requestBackgroundSync();

    bool hasPendingSync() const { return m_pending.isActive(); }

private:
    void runDebouncedSync();

    SyncRepository& m_repository;
    CurrentUserReader m_currentUser;
    Clock& m_clock;
    TimerHandle m_pending;
};

} // namespace qm
