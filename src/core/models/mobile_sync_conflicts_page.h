#pragma once

#include "core/models/mobile_sync_conflict.h"

#include <QList>

class QJsonObject;

namespace qm {

// The server's conflicts, under "data".
class MobileSyncConflictsPage {
public:
    // "data" must be an array of objects (or null or absent) and "meta" an object whose "count" is an
    // integer (or null or absent): anything else, or a conflict its reader refuses, throws MalformedDataException.
    static MobileSyncConflictsPage fromJson(const QJsonObject& json);

    const QList<MobileSyncConflict>& data() const { return m_data; }

private:
    explicit MobileSyncConflictsPage(QList<MobileSyncConflict> data) : m_data(std::move(data)) {}

    QList<MobileSyncConflict> m_data;
};

} // namespace qm
