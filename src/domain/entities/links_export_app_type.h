#pragma once

#include <QString>

#include <optional>

namespace qm {

// Which kind of client wrote a links export document; this application writes mobile.
enum class LinksExportAppType { mobile, web, extension };

// The value's name, e.g. "mobile".
QString nameOf(LinksExportAppType value);
// "LinksExportAppType." followed by the value's name.
QString toString(LinksExportAppType value);
// The value with exactly this name, or nothing.
std::optional<LinksExportAppType> linksExportAppTypeFromName(const QString& name);
// The value named by the export file's "app_type"; throws ArgumentError (name "app_type",
// "Unsupported app_type") for any other text.
LinksExportAppType linksExportAppTypeFromWire(const QString& text);

} // namespace qm
