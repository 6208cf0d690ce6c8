#pragma once

#include "core/utils/ordered_json_object.h"

#include <QString>

#include <optional>

namespace qm {

// A row of the server's answer that this device cannot use is the server's data fault, not ours: the sync
// skips it, logs it with its id, and takes the rest of the page. These say why a pulled row is unusable
// (nothing when it is usable).
std::optional<QString> unusableLinkRow(const OrderedJsonObject& row);
std::optional<QString> unusableTagRow(const OrderedJsonObject& row);
// The row's "id" as the log shows it, whatever its type.
QString rowIdForLog(const OrderedJsonObject& row);

} // namespace qm
