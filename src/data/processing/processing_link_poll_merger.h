#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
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
    // Asked before every request; true ends the poll quietly (the user signed out, the application closes).
    void setCancelled(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

    // `titleAtStart` is the title when processing began; without it the title when the poll begins. A
    // server title replaces only that title: one the user changed meanwhile stays, like a locked one.
    QCoro::Task<void> pollRemoteAiStateIfNeeded(QString linkId, QString userId,
                                                std::optional<QString> titleAtStart = std::nullopt);

private:
    QCoro::Task<bool> pollTick(QString userId, QString linkId);
    bool cancelled() const { return m_cancelled && m_cancelled(); }
    // The server's title when it may replace the local one, which then becomes the expected title.
    std::optional<QString> titleToWrite(const QString& linkId, const QString& localTitle,
                                        const std::optional<QString>& serverTitle);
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
    std::function<bool()> m_cancelled;
    // The title the poll may replace; none: any title (a merge outside a poll).
    std::optional<QString> m_expectedTitle;
};

} // namespace qm
