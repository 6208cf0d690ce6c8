#pragma once

#include "data/database/tables/extracted_urls_table.h"
#include "data/database/tables/links_table.h"
#include "domain/entities/extracted_url_entity.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/tag_entity.h"

#include <QList>
#include <QString>

#include <optional>

namespace qm {

// Converts between stored link rows and the domain's links. Values are copied one to one: nothing is
// trimmed, converted or checked here.
class LinkMapper {
public:
    // What a link carries that its row does not: read from other tables (or made by list reads) and
    // handed in alongside the row.
    struct Extras {
        QList<TagEntity> tags;
        QList<ExtractedUrlEntity> extractedUrls;
        std::optional<QString> displayTitle;
        std::optional<QString> displaySummary;
    };

    // The deletion state, the edit counter, the edited flag and the creating device stay in the row:
    // an entity of a soft-deleted row looks like any other.
    static LinkEntity toEntity(const LinkEntry& row, Extras extras = {});

    // Every column the entity carries is present (an absent optional clears the stored value); the
    // deletion state, edit counter, edited flag and creating device are left absent, so an insert gives
    // them their defaults and an update leaves them as stored.
    static LinksCompanion toCompanion(const LinkEntity& link);

    static ExtractedUrlEntity toEntity(const ExtractedUrl& row);
    // A new row for `linkId`; its id and creation time are made when it is inserted.
    static ExtractedUrlsCompanion toCompanion(const QString& linkId, const ExtractedUrlEntity& url);
};

} // namespace qm
