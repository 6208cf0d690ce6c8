#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qm {

// A URL that the backend extracted from a link's content.
struct LinkShareExtractedUrl {
    QString url;
    std::optional<QString> description;
};

// What sharing and exporting read of a link: the matching fields of the link entity.
struct LinkShareSubject {
    QString id;
    QString title;
    std::optional<QString> url;
    QString sourceType;
    std::optional<QString> localMediaPath;
    std::optional<QString> contentSummary;
    std::optional<QString> description; // the full text the backend extracted
    std::optional<QString> rawInfo;
    QList<LinkShareExtractedUrl> extractedUrls;
};

} // namespace qm
