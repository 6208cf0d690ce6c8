#pragma once

#include <QCoroTask>
#include <QDateTime>

#include <optional>
#include <vector>

namespace qm {

class QueryExecutor;
struct LinkEntry;

// The time a row that the server has just given or accepted counts as confirmed: the sync's own time, or
// the row's update time when that is later (a server clock ahead of this device), so that the row does not
// look changed afterwards and is not sent back on every run. Local edits clear the confirmation, so a
// device clock behind the server's cannot hide a later edit.
QDateTime syncConfirmedAt(const QDateTime& now, const std::optional<QDateTime>& updatedAt);

// Stamps the links the server accepted (and clears their sync-blocked reason), each only while the row
// still is the one that was sent (same version and update time): an edit made while the push was on its
// way stays pending.
QCoro::Task<void> markLinksConfirmed(QueryExecutor& db, std::vector<LinkEntry> sent, QDateTime now);

} // namespace qm
