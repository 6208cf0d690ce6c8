#pragma once

#include "core/utils/ordered_json_object.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace qm {

// Wire records of the account-link ticket, profile and storage endpoints.

struct MobileMergeTicketCreated {
    QString ticketId;
    QDateTime expiresAt;

    static MobileMergeTicketCreated fromJson(const QJsonObject& json);
};

// "merged", "failed", "expired" and "cancelled" are final; any other status means the merge still runs.
struct MobileMergeExecuteResult {
    QString status;
    std::optional<QString> phase;
    qint64 done = 0;
    qint64 total = 0;
    std::optional<QString> errorMessage;

    bool isFinal() const { return isFinalStatus(status); }
    static bool isFinalStatus(const QString& status);
    static MobileMergeExecuteResult fromJson(const QJsonObject& json);
};

struct MobileProfileRecord {
    QString id;
    QString userId;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    qint64 storageUsedBytes = 0;
    qint64 storageLimitBytes = 0;
    QDateTime createdAt;
    QDateTime updatedAt;

    static MobileProfileRecord fromJson(const QJsonObject& json);
    // The eight keys in wire order; absent texts as null.
    OrderedJsonObject toJson() const;
};

struct MobileStorageUsage {
    qint64 storageUsedBytes = 0;
    qint64 storageLimitBytes = 0;
    qint64 storageAvailableBytes = 0;

    static MobileStorageUsage fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

} // namespace qm
