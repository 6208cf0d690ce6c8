#pragma once

#include "core/utils/ordered_json_object.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>

class QJsonObject;

namespace qm {

// Ids of rows deleted on the server after the requested time.
struct MobileSyncDeltaDeleted {
    QStringList links;
    QStringList categories;
    QStringList tags;
};

// Which lists the server cut short.
struct MobileSyncDeltaTruncated {
    bool links = false;
    bool categories = false;
    bool tags = false;
    bool linkUserState = false;
    bool deletedLinks = false;
    bool deletedCategories = false;
    bool deletedTags = false;

    bool any() const {
        return links || categories || tags || linkUserState || deletedLinks || deletedCategories ||
               deletedTags;
    }
};

// Every change of one workspace after a time, in one answer of GET "/sync/delta".
class MobileSyncDeltaPage {
public:
    // Lists take their object elements and drop every other element; id lists take the text form of each
    // element and drop empty ones; a "deleted" or "truncated" that is not an object reads as empty / all
    // false. A truncation flag that is present and neither null nor a JSON boolean throws
    // MalformedDataException: a page that may be cut short without saying so cannot be applied.
    static MobileSyncDeltaPage fromJson(const QJsonObject& json);

    const QList<OrderedJsonObject>& links() const { return m_links; }
    const QList<OrderedJsonObject>& categories() const { return m_categories; }
    const QList<OrderedJsonObject>& tags() const { return m_tags; }
    const QList<OrderedJsonObject>& linkUserState() const { return m_linkUserState; }
    const MobileSyncDeltaDeleted& deleted() const { return m_deleted; }
    const MobileSyncDeltaTruncated& truncated() const { return m_truncated; }
    const std::optional<QDateTime>& serverTime() const { return m_serverTime; }
    const QList<OrderedJsonObject>& linkLocaleTexts() const { return m_linkLocaleTexts; }
    const QStringList& clearedLinkLocaleTextIds() const { return m_clearedLinkLocaleTextIds; }

private:
    MobileSyncDeltaPage() = default;

    QList<OrderedJsonObject> m_links;
    QList<OrderedJsonObject> m_categories;
    QList<OrderedJsonObject> m_tags;
    QList<OrderedJsonObject> m_linkUserState;
    MobileSyncDeltaDeleted m_deleted;
    MobileSyncDeltaTruncated m_truncated;
    std::optional<QDateTime> m_serverTime;
    QList<OrderedJsonObject> m_linkLocaleTexts;
    QStringList m_clearedLinkLocaleTextIds;
};

} // namespace qm
