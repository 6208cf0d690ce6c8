#pragma once

#include "core/utils/ordered_json_object.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>

namespace qm {

// What a remote source hands the sync engine for one read: the rows in server order and the server's
// time of the read.
template <typename Row> struct RemoteSyncPage {
    QList<Row> records;
    // The latest server time the answer pages reported; null when none did.
    std::optional<QDateTime> serverTime;
    // Links only: per-locale texts, and ids of links whose locale texts the server cleared.
    QList<OrderedJsonObject> linkLocaleTexts;
    QStringList clearedLinkLocaleTextIds;
};

} // namespace qm
