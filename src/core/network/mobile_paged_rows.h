#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace qm {

// Every row of a paged read of the mobile API, in the order the pages brought them.
template <typename Record> struct MobilePagedRows {
    QList<Record> data;
    // The latest "server_time" of the pages; null when no page had one.
    std::optional<QDateTime> serverTime;
    // Links only: the per-locale texts and the ids of links whose texts the server cleared, of all pages.
    QList<QJsonObject> linkLocaleTexts;
    QStringList clearedLinkLocaleTextIds;
};

} // namespace qm
