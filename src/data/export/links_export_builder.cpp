#include "data/export/links_export_builder.h"

#include "data/export/links_export_codec.h"
#include "domain/entities/link_entity.h"

namespace qm {

namespace {

std::optional<QString> nonEmpty(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

LinksExportDocument LinksExportBuilder::build(const Input& input) {
    QList<LinksExportLinkRecord> records;
    for (const LinkEntity& link : input.links) {
        if (link.isPrivate() && !input.includePrivate)
            continue;
        const QString url = link.url().value_or(QString()).trimmed();
        if (url.isEmpty())
            continue;
        records.push_back(LinksExportLinkRecord({.url = url,
                                                 .title = link.title(),
                                                 .isPrivate = link.isPrivate(),
                                                 .isFavorite = link.isFavorite(),
                                                 .createdAt = link.createdAt().toUTC(),
                                                 .updatedAt = link.updatedAt().toUTC(),
                                                 .contentHash = nonEmpty(link.contentHash()),
                                                 .workspaceId = nonEmpty(link.workspaceId())}));
    }
    return LinksExportDocument({.schemaVersion = QString::fromLatin1(LinksExportCodec::kSchemaVersion),
                                .exportedAt = input.exportedAt.toUTC(),
                                .username = input.username,
                                .userId = input.userId,
                                .appType = input.appType,
                                .applicationVersion = input.appVersion,
                                .workspaces = input.workspaces,
                                .links = std::move(records)});
}

} // namespace qm
