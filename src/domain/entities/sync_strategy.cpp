/*
 * Converts sync strategies to and from their names through a single table.
 */
#include "domain/entities/sync_strategy.h"

#include "domain/entities/enum_names.h"

namespace qm {

namespace {

// Entry order must match the enum: overwriteLocal is 1 and picks the second name.
constexpr detail::EnumNames<SyncStrategy, 2> kNames{"SyncStrategy", {"merge", "overwriteLocal"}};

} // namespace

QString nameOf(SyncStrategy value) {
    return kNames.nameOf(value);
}
QString toString(SyncStrategy value) {
    return kNames.toString(value);
}
std::optional<SyncStrategy> syncStrategyFromName(const QString& name) {
    return kNames.fromName(name);
}

} // namespace qm
