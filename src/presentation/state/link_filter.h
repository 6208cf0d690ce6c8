#pragma once

#include "domain/entities/value_getter.h"
#include "presentation/providers/link_sort_types.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

class LinkEntity;

// The content classes the list can be narrowed to.
enum class ContentType { link, video, image, text };

// The class of a link: documents are text; the "video" source type and links to the video sites are
// video; images and media captures without a URL are images; other links with a URL are links; the rest
// is text.
ContentType classifyContentType(const LinkEntity& link);
ContentType classifyContentType(const QString& sourceType, const std::optional<QString>& url,
                                const std::optional<QString>& localMediaPath);
// Lower-cased URL substrings that make a link a video.
const QStringList& videoSiteDomains();

// "ContentType.video", "LinkSortField.title", "SortDirection.ascending".
QString toString(ContentType type);
QString toString(LinkSortField field);
QString toString(SortDirection direction);

// What the home list is narrowed to.
struct LinkFilter {
    std::optional<QString> categoryId;
    bool favoritesOnly = false;
    std::optional<ContentType> contentType;
    QStringList tagIds; // a link passes with at least one of them

    struct CopyWith {
        ValueGetter<QString> categoryId;
        std::optional<bool> favoritesOnly;
        ValueGetter<ContentType> contentType;
        std::optional<QStringList> tagIds;
    };
    LinkFilter copyWith(const CopyWith& changes) const;

    bool hasActiveFilters() const;
    // Tag ids, plus one each for a category, favourites and a content class.
    int activeFilterCount() const;
    // Free-form text for log lines.
    QString describe() const;

    friend bool operator==(const LinkFilter&, const LinkFilter&) = default;
};

// The order of the home list; newest first by default.
struct LinkSort {
    SortDirection direction = SortDirection::descending;
    LinkSortField field = LinkSortField::createdAt;

    friend bool operator==(const LinkSort&, const LinkSort&) = default;
};

} // namespace qm
