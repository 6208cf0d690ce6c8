/*
 * Sorts links into content classes and holds the filter value that narrows the home list.
 * Classification is a chain of tests where the first match decides, so their order is part of the
 * rule. The filter is changed by copying, and its two summaries, whether it is active and how many
 * parts are set, must cover the same fields. The text forms serve describe() and other log lines.
 */
#include "presentation/state/link_filter.h"

#include "core/constants/app_constants.h"
#include "domain/entities/link_entity.h"

namespace qm {

namespace {

// Treats a missing text and an empty one alike.
bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

} // namespace

const QStringList& videoSiteDomains() {
    static const QStringList domains{QStringLiteral("youtube.com"), QStringLiteral("youtu.be"),
                                     QStringLiteral("vimeo.com")};
    return domains;
}

ContentType classifyContentType(const LinkEntity& link) {
    return classifyContentType(link.sourceType(), link.url(), link.localMediaPath());
}

ContentType classifyContentType(const QString& sourceType, const std::optional<QString>& url,
                                const std::optional<QString>& localMediaPath) {
    // Tested before the URL, so a document from a video site is still text.
    if (AppConstants::documentTypes().contains(sourceType))
        return ContentType::text;
    if (sourceType == QLatin1String("video"))
        return ContentType::video;
    if (hasText(url)) {
        const QString lowered = url->toLower();
        for (const QString& domain : videoSiteDomains()) {
            if (lowered.contains(domain))
                return ContentType::video;
        }
    }
    if (sourceType == QLatin1String("image"))
        return ContentType::image;
    if (!hasText(url) && hasText(localMediaPath))
        return ContentType::image;
    if (hasText(url))
        return ContentType::link;
    return ContentType::text;
}

QString toString(ContentType type) {
    switch (type) {
    case ContentType::link:
        return QStringLiteral("ContentType.link");
    case ContentType::video:
        return QStringLiteral("ContentType.video");
    case ContentType::image:
        return QStringLiteral("ContentType.image");
    case ContentType::text:
        // Leaves the switch for the final return, which gives the function a result on every path.
        break;
    }
    return QStringLiteral("ContentType.text");
}

QString toString(LinkSortField field) {
    switch (field) {
    case LinkSortField::createdAt:
        return QStringLiteral("LinkSortField.createdAt");
    case LinkSortField::updatedAt:
        return QStringLiteral("LinkSortField.updatedAt");
    case LinkSortField::title:
        break;
    }
    return QStringLiteral("LinkSortField.title");
}

QString toString(SortDirection direction) {
    return direction == SortDirection::ascending ? QStringLiteral("SortDirection.ascending")
                                                 : QStringLiteral("SortDirection.descending");
}

// A field left out keeps its value. The category and content class use getters because they also
// need a way to be cleared; for the tags, an empty list does that.
LinkFilter LinkFilter::copyWith(const CopyWith& changes) const {
    LinkFilter copy = *this;
    detail::replaceIfGiven(copy.categoryId, changes.categoryId);
    detail::replaceIfGiven(copy.favoritesOnly, changes.favoritesOnly);
    detail::replaceIfGiven(copy.contentType, changes.contentType);
    detail::replaceIfGiven(copy.tagIds, changes.tagIds);
    return copy;
}

bool LinkFilter::hasActiveFilters() const {
    return categoryId || contentType || favoritesOnly || !tagIds.isEmpty();
}

// Two tags plus favourites give 3. A field added to the filter has to be counted here and tested
// in hasActiveFilters(), or the two disagree.
int LinkFilter::activeFilterCount() const {
    return int(tagIds.size()) + (categoryId ? 1 : 0) + (favoritesOnly ? 1 : 0) + (contentType ? 1 : 0);
}

QString LinkFilter::describe() const {
    // One arg() call fills all four places in a single pass, so an id that contains "%2" is
    // printed as it is.
    return QStringLiteral("LinkFilter(categoryId: %1, favoritesOnly: %2, contentType: %3, tagIds: [%4])")
        .arg(categoryId.value_or(QStringLiteral("null")),
             favoritesOnly ? QStringLiteral("true") : QStringLiteral("false"),
             contentType ? toString(*contentType) : QStringLiteral("null"),
             tagIds.join(QStringLiteral(", ")));
}

} // namespace qm
