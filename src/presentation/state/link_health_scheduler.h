#pragma once

#include "core/utils/clock.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <vector>

namespace qm {

class CurrentUser;
class LinkHealthService;
class SyncStatusState;

// Runs link health batches while the user's links are not synced with the server (nobody signed in, the
// guest, or a signed-in user whose sync status has no last sync yet, is still loading or failed to load):
// the first batch a while after the checks become allowed, then one every period. The policy is read again
// on every change of the user or the sync status. Its value is the number of links its batches examined.
class LinkHealthScheduler : public QObject {
    Q_OBJECT
    Q_PROPERTY(int examinedCount READ examinedCount NOTIFY examinedCountChanged)
public:
    static constexpr std::chrono::milliseconds kFirstRunDelay{15'000};
    static constexpr std::chrono::milliseconds kPeriod{4LL * 60 * 60 * 1000};

    struct Options {
        std::chrono::milliseconds firstRunDelay = kFirstRunDelay;
        std::chrono::milliseconds period = kPeriod;
    };

    // Evaluates the policy at once; `service`, `user` and `syncStatus` must outlive the scheduler.
    LinkHealthScheduler(LinkHealthService& service, CurrentUser& user, SyncStatusState& syncStatus,
                        Clock& clock, Options options, QObject* parent = nullptr);
    LinkHealthScheduler(LinkHealthService& service, CurrentUser& user, SyncStatusState& syncStatus,
                        Clock& clock, QObject* parent = nullptr);
    // Cancels the periodic timer and any pending first run.
    ~LinkHealthScheduler() override;

    int examinedCount() const { return m_examined; }
    // The periodic timer runs.
    bool isArmed() const { return m_periodic.isActive(); }
    bool shouldRunLocalLinkHealth() const;

Q_SIGNALS:
    void examinedCountChanged();

private:
    void syncTimerToPolicy();
    void schedulePeriodic();
    QCoro::Task<void> runQuietly();

    LinkHealthService& m_service;
    CurrentUser& m_user;
    SyncStatusState& m_syncStatus;
    Clock& m_clock;
    Options m_options;
    int m_examined = 0;
    TimerHandle m_periodic;
    // A first run is never called off: it checks the policy itself when it falls due.
    std::vector<TimerHandle> m_firstRuns;
};

} // namespace qm
