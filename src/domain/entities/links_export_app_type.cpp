/*
 * Converts app types to and from their names through one table, so both directions agree.
 */
#include "domain/entities/links_export_app_type.h"

#include "domain/argument_error.h"
#include "domain/entities/enum_names.h"

namespace qm {

namespace {

// Names are indexed by enumerator value, so their order must follow the enum: web is 1 and picks
// the second entry.
constexpr detail::EnumNames<LinksExportAppType, 3> kNames{"LinksExportAppType",
                                                          {"mobile", "web", "extension"}};

} // namespace

QString nameOf(LinksExportAppType value) {
    return kNames.nameOf(value);
}
QString toString(LinksExportAppType value) {
    return kNames.toString(value);
}
std::optional<LinksExportAppType> linksExportAppTypeFromName(const QString& name) {
    return kNames.fromName(name);
}

LinksExportAppType linksExportAppTypeFromWire(const QString& text) {
    if (const auto value = kNames.fromName(text))
        return *value;
    // Matching is case-sensitive, so "Web" ends here too, and the error carries the rejected text.
    throw ArgumentError(QStringLiteral("app_type"), QStringLiteral("Unsupported app_type"), text);
}

} // namespace qm
