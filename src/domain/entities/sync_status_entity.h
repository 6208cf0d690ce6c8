#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// What the sync engine publishes to the screens. No value equality.
class SyncStatusEntity {
public:
    // The kinds of sync that the bookkeeping row records as having last completed.
    static inline const QString kKindNone = QStringLiteral("none");
    static inline const QString kKindDifferential = QStringLiteral("differential");
    static inline const QString kKindFull = QStringLiteral("full");

    struct Fields {
        bool isSyncing = false;
        std::optional<QDateTime> lastSyncAt;
        std::optional<QDateTime> lastFullSyncAt;
        std::optional<QString> lastSyncKind;
        std::optional<QString> currentPhase;
        std::optional<double> progress; // 0 to 1
        std::optional<QString> errorMessage;
        std::optional<QStringList> syncFailedPhases; // "workspace:<id>" for a workspace that failed whole
    };

    // An update of the status. Running flag, times, kind, error and failed phases are kept unless given
    // (the two clear flags drop the last two); phase and progress are always the update's own.
    struct Update {
        std::optional<bool> isSyncing;
        std::optional<QDateTime> lastSyncAt;
        std::optional<QDateTime> lastFullSyncAt;
        std::optional<QString> lastSyncKind;
        std::optional<QString> currentPhase;
        std::optional<double> progress;
        std::optional<QString> errorMessage;
        std::optional<QStringList> syncFailedPhases;
        bool clearErrorMessage = false;
        bool clearSyncFailedPhases = false;
    };

    // The status before any run or hydration: not syncing, nothing known.
    SyncStatusEntity() = default;
    explicit SyncStatusEntity(Fields fields) : m(std::move(fields)) {}

    SyncStatusEntity copyWith(const Update& update) const;

    bool isSyncing() const { return m.isSyncing; }
    const std::optional<QDateTime>& lastSyncAt() const { return m.lastSyncAt; }
    const std::optional<QDateTime>& lastFullSyncAt() const { return m.lastFullSyncAt; }
    const std::optional<QString>& lastSyncKind() const { return m.lastSyncKind; }
    const std::optional<QString>& currentPhase() const { return m.currentPhase; }
    const std::optional<double>& progress() const { return m.progress; }
    const std::optional<QString>& errorMessage() const { return m.errorMessage; }
    const std::optional<QStringList>& syncFailedPhases() const { return m.syncFailedPhases; }
    const Fields& fields() const { return m; }

private:
    Fields m;
};

} // namespace qm
