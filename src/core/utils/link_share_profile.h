#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace qm {

struct LinkShareSubject;
class LinkShareMessages;

// The forms in which a link can leave the application (declaration order; see orderedShareModes
// for the display order).
enum class LinkShareOutboundMode {
    linkWithTitle,
    shareLocalImageWithCaption,
    shareLocalDocumentFile,
    exportMarkdown,
    exportHtml,
    downloadLocalFile,
};

enum class LinkDetailVisualKind { link, image, document };

// "LinkShareOutboundMode.exportHtml" and the like.
QString toString(LinkShareOutboundMode mode);
QString toString(LinkDetailVisualKind kind);

// The localized section headings of the exported documents.
struct LinkShareExportSectionTitles {
    QString url;
    QString summary;
    QString content;
    QString extractedUrls;
};

LinkShareExportSectionTitles linkShareExportSectionTitles(const LinkShareMessages& messages);

LinkDetailVisualKind classifyLinkVisual(const LinkShareSubject& link);
QSet<LinkShareOutboundMode> availableShareModes(const LinkShareSubject& link);
QList<LinkShareOutboundMode> orderedShareModes(const LinkShareSubject& link);

// The sanitised title (at most 80 characters), "." and the local file's extension ("bin" when it has
// no plain one).
QString suggestedDownloadFileName(const std::optional<QString>& localPath, const QString& title);

} // namespace qm
