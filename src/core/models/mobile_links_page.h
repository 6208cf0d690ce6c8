#pragma once

#include "core/models/mobile_link_record.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// A page of links, with the per-locale texts the server attached to them.
class MobileLinksPage {
public:
    // "data" must be an array of objects (or null or absent), "meta" an object (or null or absent) whose
    // "count" is an integer, "max_updated_at" a string and "next_cursor" a string when present: anything
    // else throws MalformedDataException. Links whose "id" or "user_id" reads empty are dropped.
    static MobileLinksPage fromJson(const QJsonObject& json);

    const QList<MobileLinkRecord>& data() const { return m_data; }
    const std::optional<bool>& hasMore() const { return m_hasMore; }
    const std::optional<QString>& nextCursor() const { return m_nextCursor; }
    const std::optional<QDateTime>& serverTime() const { return m_serverTime; }
    // Objects with "link_id", "locale", "body_hash", "title", "content_summary", "description",
    // "source_language".
    const QList<QJsonObject>& linkLocaleTexts() const { return m_linkLocaleTexts; }
    // Links whose locale texts the server cleared.
    const QStringList& clearedLinkLocaleTextIds() const { return m_clearedLinkLocaleTextIds; }

private:
    MobileLinksPage() = default;

    QList<MobileLinkRecord> m_data;
    std::optional<bool> m_hasMore;
    std::optional<QString> m_nextCursor;
    std::optional<QDateTime> m_serverTime;
    QList<QJsonObject> m_linkLocaleTexts;
    QStringList m_clearedLinkLocaleTextIds;
};

} // namespace qm
