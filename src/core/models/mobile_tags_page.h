#pragma once

#include "core/models/mobile_tag_record.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonObject;

namespace qm {

// A page of tags; unlike links, no tag is dropped for empty ids.
class MobileTagsPage {
public:
    // The type rules of MobileLinksPage; anything else throws MalformedDataException.
    static MobileTagsPage fromJson(const QJsonObject& json);

    const QList<MobileTagRecord>& data() const { return m_data; }
    const std::optional<bool>& hasMore() const { return m_hasMore; }
    const std::optional<QString>& nextCursor() const { return m_nextCursor; }
    const std::optional<QDateTime>& serverTime() const { return m_serverTime; }

private:
    MobileTagsPage() = default;

    QList<MobileTagRecord> m_data;
    std::optional<bool> m_hasMore;
    std::optional<QString> m_nextCursor;
    std::optional<QDateTime> m_serverTime;
};

} // namespace qm
