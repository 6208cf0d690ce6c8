/*
 * Works out from a link's fields how it may be shared, in what order the choices are listed, and
 * what a downloaded copy is called. A link is first classed as document, image or plain link; the
 * class, together with the presence of a URL, a title and a local path, selects the modes. The
 * resulting set is then sorted by a fixed rank. No state is kept between calls, and a local file
 * counts as present once its path is non-empty, without a look at the disk.
 */
#include "core/utils/link_share_profile.h"

#include "core/constants/app_constants.h"
#include "core/utils/link_share_messages.h"
#include "core/utils/link_share_subject.h"
#include "core/utils/unicode_text.h"

#include <algorithm>

namespace qm {

namespace {

bool hasUrl(const LinkShareSubject& link) {
    return link.url && !link.url->isEmpty();
}
bool hasLocalFile(const LinkShareSubject& link) {
    return link.localMediaPath && !link.localMediaPath->isEmpty();
}

// The rank differs from the declaration order: downloadLocalFile is declared last but ranks 4,
// ahead of both exports. Ranks must stay distinct, because orderedShareModes sorts the content of
// a hash set, and equal ranks would leave the order to chance.
int displayOrder(LinkShareOutboundMode mode) {
    switch (mode) {
    case LinkShareOutboundMode::linkWithTitle:
        return 1;
    case LinkShareOutboundMode::shareLocalImageWithCaption:
        return 2;
    case LinkShareOutboundMode::shareLocalDocumentFile:
        return 3;
    case LinkShareOutboundMode::downloadLocalFile:
        return 4;
    case LinkShareOutboundMode::exportMarkdown:
        return 5;
    case LinkShareOutboundMode::exportHtml:
        return 6;
    }
    return 7;
}

QString fileExtension(const std::optional<QString>& localPath) {
    const QString fallback = QStringLiteral("bin");
    if (!localPath || localPath->isEmpty())
        return fallback;
    QString name = *localPath;
    // Backslashes become slashes so that a Windows path yields its last segment too. Without a
    // slash, lastIndexOf gives -1 and the whole name is kept.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.sliced(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Rejects a name without a dot (-1), a dot file such as .profile (0) and a trailing dot, so
    // the extension below is never empty.
    if (dot <= 0 || dot == name.size() - 1)
        return fallback;
    const QString extension = name.sliced(dot + 1).toLower();
    // photo.JPG gives jpg, while notes.tar~1 falls back to bin.
    const bool plain = extension.size() <= 8 && std::all_of(extension.begin(), extension.end(), [](QChar c) {
                           return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                  (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
                       });
    return plain ? extension : fallback;
}

} // namespace

QString toString(LinkShareOutboundMode mode) {
    // Indexed by the enumerator's value, so the names must follow the declaration order in the
    // header.
    static const char* const names[] = {
        "linkWithTitle", "shareLocalImageWithCaption", "shareLocalDocumentFile", "exportMarkdown",
        "exportHtml",    "downloadLocalFile"};
    return QStringLiteral("LinkShareOutboundMode.") + QLatin1String(names[int(mode)]);
}

QString toString(LinkDetailVisualKind kind) {
    static const char* const names[] = {"link", "image", "document"};
    return QStringLiteral("LinkDetailVisualKind.") + QLatin1String(names[int(kind)]);
}

LinkShareExportSectionTitles linkShareExportSectionTitles(const LinkShareMessages& messages) {
    // The values are matched to the struct's fields by position; all are QString, so a swap would
    // still compile.
    return {messages.linkShareExportHeadingUrl(), messages.linkShareExportHeadingSummary(),
            messages.linkShareExportHeadingContent(), messages.linkShareExportHeadingExtractedUrls()};
}

// The document test comes first, so a document type stays a document without a URL. Any other type
// with a local file and no URL counts as an image, whatever its sourceType says.
LinkDetailVisualKind classifyLinkVisual(const LinkShareSubject& link) {
    if (AppConstants::isDocumentType(link.sourceType))
        return LinkDetailVisualKind::document;
    if (link.sourceType == QLatin1String("image") || (hasLocalFile(link) && !hasUrl(link)))
        return LinkDetailVisualKind::image;
    return LinkDetailVisualKind::link;
}

QSet<LinkShareOutboundMode> availableShareModes(const LinkShareSubject& link) {
    QSet<LinkShareOutboundMode> modes{LinkShareOutboundMode::exportMarkdown,
                                      LinkShareOutboundMode::exportHtml};
    switch (classifyLinkVisual(link)) {
    case LinkDetailVisualKind::document:
    case LinkDetailVisualKind::image: {
        const bool document = classifyLinkVisual(link) == LinkDetailVisualKind::document;
        if (hasLocalFile(link)) {
            modes << (document ? LinkShareOutboundMode::shareLocalDocumentFile
                               : LinkShareOutboundMode::shareLocalImageWithCaption)
                  << LinkShareOutboundMode::downloadLocalFile;
        }
        // A title alone is not enough here, unlike for a plain link below.
        if (hasUrl(link))
            modes << LinkShareOutboundMode::linkWithTitle;
        break;
    }
    case LinkDetailVisualKind::link:
        if (hasUrl(link) || !unicodeTrimmed(link.title).isEmpty())
            modes << LinkShareOutboundMode::linkWithTitle;
        if (hasLocalFile(link))
            modes << LinkShareOutboundMode::downloadLocalFile;
        break;
    }
    return modes;
}

QList<LinkShareOutboundMode> orderedShareModes(const LinkShareSubject& link) {
    const QSet<LinkShareOutboundMode> available = availableShareModes(link);
    QList<LinkShareOutboundMode> ordered(available.cbegin(), available.cend());
    std::sort(ordered.begin(), ordered.end(), [](LinkShareOutboundMode a, LinkShareOutboundMode b) {
        return displayOrder(a) < displayOrder(b);
    });
    return ordered;
}

QString suggestedDownloadFileName(const std::optional<QString>& localPath, const QString& title) {
    QString name = unicodeTrimmed(title);
    if (name.isEmpty())
        name = QStringLiteral("quillmere-file");
    for (QChar& c : name) {
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    // The limit applies before the dot and extension are added, so the result can reach 80 + 1 + 8
    // = 89.
    if (name.size() > 80)
        name.truncate(80);
    return name + QLatin1Char('.') + fileExtension(localPath);
}

} // namespace qm
