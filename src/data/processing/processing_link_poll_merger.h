#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace qm {

class AppDatabase;
class Clock;
class MobileApiClient;
class MobileLinkRecord;
class MobileLinkStatus;
class ProcessingLinkMergeGuard;
class TitleEditLock;
struct LinkEntry;

// After a link went through processing, asks the server a few times for its processing status, merges each
// answer into the local row and, once the server reports a final state, merges the full server record too.
// Only the processing columns are written; a locked or blank title never replaces the title, and a row with
// an unsent local edit keeps its change time and stays unsynced so that the sync still pushes the edit.
// Stays quiet during a full sync. Failed requests end the poll quietly; local database failures propagate.
class ProcessingLinkPollMerger {
public:
    struct Limits {
        int maxStatusRequests;
        // Nothing is asked once this much time has passed since the poll started.
        std::chrono::milliseconds deadline;
    };

    ProcessingLinkPollMerger(MobileApiClient& api, AppDatabase& db, Clock& clock, TitleEditLock& titleLock,
                             ProcessingLinkMergeGuard& mergeGuard);

    void setLimits(Limits limits) { m_limits = limits; }

    QCoro::Task<void> pollRemoteAiStateIfNeeded(QString linkId, QString userId);

private:
    QCoro::Task<bool> pollTick(QString userId, QString linkId);
    QCoro::Task<std::optional<MobileLinkStatus>> fetchStatus(QString linkId);
    QCoro::Task<std::optional<MobileLinkRecord>> fetchFull(QString linkId);
    QCoro::Task<void> mergeFromStatus(QString userId, MobileLinkStatus status);
    QCoro::Task<void> mergeIfEnrichmentMissing(QString linkId, QString userId);
    QCoro::Task<void> mergeRemote(QString userId, MobileLinkRecord record);
    QCoro::Task<std::optional<LinkEntry>> localRow(QString linkId, QString userId);
    std::chrono::milliseconds elapsedSince(qint64 startMs) const;

    MobileApiClient& m_api;
    AppDatabase& m_db;
    Clock& m_clock;
    TitleEditLock& m_titleLock;
    ProcessingLinkMergeGuard& m_mergeGuard;
    Limits m_limits;
};

} // namespace qm
