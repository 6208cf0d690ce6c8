/*
 * Filters saved links and turns them into an export document. The build walks the input in order
 * and drops private links unless they were asked for, then links without a URL, then links whose
 * dates the file cannot hold; the rest become records. Only the last group is counted, so a
 * private link left out on purpose does not show up as skipped, even with a bad date.
 */
#include "data/export/links_export_builder.h"

#include "data/export/links_export_codec.h"
#include "domain/entities/link_entity.h"

namespace qm {

namespace {

// Whether the time has an ISO text the file can hold: a UTC year of 0-9999 (Qt's -1 is the ISO year 0).
bool isWritable(const QDateTime& time) {
    // The year is read after the conversion because UTC is what gets written: 9999-12-31 23:30 at
    // UTC-1 is already in year 10000 and is refused.
    const int year = time.toUTC().date().year();
    return time.isValid() && (year == -1 || (year >= 1 && year <= 9999));
}

// Gives "absent" a single form, so a record never holds an empty hash or workspace id.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

LinksExportDocument LinksExportBuilder::build(const Input& input) {
    QList<LinksExportLinkRecord> records;
    int skipped = 0;
    for (const LinkEntity& link : input.links) {
        if (link.isPrivate() && !input.includePrivate)
            continue;
        const QString url = link.url().value_or(QString()).trimmed();
        if (url.isEmpty())
            continue;
        // One unwritable date must not cost the user the whole export: that link is left out and counted.
        if (!isWritable(link.createdAt()) || !isWritable(link.updatedAt())) {
            ++skipped;
            continue;
        }
        records.push_back(LinksExportLinkRecord({.url = url,
                                                 .title = link.title(),
                                                 .isPrivate = link.isPrivate(),
                                                 .isFavorite = link.isFavorite(),
                                                 .createdAt = link.createdAt().toUTC(),
                                                 .updatedAt = link.updatedAt().toUTC(),
                                                 .contentHash = nonEmpty(link.contentHash()),
                                                 .workspaceId = nonEmpty(link.workspaceId())}));
    }
    // The skipped count travels only in this object; the codec writes no member for it.
    return LinksExportDocument({.schemaVersion = QString::fromLatin1(LinksExportCodec::kSchemaVersion),
                                .exportedAt = input.exportedAt.toUTC(),
                                .username = input.username,
                                .userId = input.userId,
                                .appType = input.appType,
                                .applicationVersion = input.appVersion,
                                .workspaces = input.workspaces,
                                .links = std::move(records),
                                .skippedLinks = skipped});
}

} // namespace qm
