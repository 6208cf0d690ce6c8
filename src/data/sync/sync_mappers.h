#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/database/tables/devices_table.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/tags_table.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qm {

class Clock;
class JsonInput;
class MobileLinkRecord;

// Between the three shapes of a synced row: the JSON map of the mobile API, the wire record and the local
// row / partial row. These decide which columns a sync may overwrite: a pull never names the local file
// path, the sync-blocked reason, the processing error or the read state, and always stamps synced_at; a
// push never sends the processing state, its time and model, the body hash or the edited flag, which the
// server owns. Every value from a map goes through the tolerant readers, so no map makes them fail.
// `clock` gives synced_at.

// Pulled link maps (sync pages and the sync delta) to links partial rows.
class SyncLinkMapper {
public:
    static LinksCompanion toLinksCompanion(const OrderedJsonObject& map, const Clock& clock);
};

// The record that the server returns after a copy or move, to a links partial row.
class MobileLinkRecordToCompanion {
public:
    static LinksCompanion toLinksCompanion(const MobileLinkRecord& record, const Clock& clock);
};

// A local link row to the map that a push sends.
class LinkEntryToRemote {
public:
    // The read state goes with links of the user's own workspace (`personalWorkspaceId` when known).
    static OrderedJsonObject toRemoteMap(const LinkEntry& row, const QString& personalWorkspaceId = {});
};

// A local link row to the link user-state map that carries its read state (team links).
class LinkEntryReadStateToRemote {
public:
    static OrderedJsonObject toLinkUserStateRemoteMap(const LinkEntry& row);
};

// A pulled link user-state map to a partial row naming only id, is_read and read_at.
class LinkUserStateMapper {
public:
    static LinksCompanion toReadStateCompanion(const OrderedJsonObject& map);
};

// A local tag row to the map that a push sends.
class TagToRemote {
public:
    static OrderedJsonObject toRemoteMap(const Tag& tag);
};

// A pulled tag map to a tags partial row with every column present.
class SyncTagMapper {
public:
    static TagsCompanion toTagsCompanion(const OrderedJsonObject& map);
};

// A local device row to the map that a push sends.
class DeviceEntryToRemote {
public:
    static OrderedJsonObject toRemoteMap(const DeviceEntry& device);
};

// A pulled device map to a devices partial row. An explicit null clears a name, platform, alias or
// last-seen time; a missing key leaves it alone; a null or missing user id is never written.
class SyncDeviceMapper {
public:
    static DevicesCompanion toDevicesCompanion(const OrderedJsonObject& map);
};

// The personal read state of a pulled link map, added to its partial row: unchanged for team links and
// for maps without "is_read"; otherwise is_read and read_at are both present (a missing time clears).
// `personalWorkspaceId`, when known, counts as the user's own workspace as the user id does.
LinksCompanion mergePersonalReadStateFromLinkJson(const LinksCompanion& row, const OrderedJsonObject& map,
                                                  const QString& userId,
                                                  const QString& personalWorkspaceId = {});

// The trimmed title when it has text, else the URL's host, else "Untitled".
QString syncLinkTitleFallback(const JsonInput& title, const JsonInput& url);

// The latest readable "updated_at" of the maps; null when none has one.
std::optional<QDateTime> maxRemoteUpdatedAtFromMaps(const QList<OrderedJsonObject>& rows);

} // namespace qm
