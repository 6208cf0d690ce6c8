#pragma once

#include <QString>

#include <optional>

namespace qm {

// How a full sync treats a workspace's local rows; every run uses merge.
enum class SyncStrategy { merge, overwriteLocal };

// The value's name, e.g. "merge".
QString nameOf(SyncStrategy value);
// "SyncStrategy." followed by the value's name.
QString toString(SyncStrategy value);
// The value with exactly this name, or nothing.
std::optional<SyncStrategy> syncStrategyFromName(const QString& name);

} // namespace qm
