#pragma once

#include <QString>

namespace qm {

struct LinkShareSubject;
struct LinkShareExportSectionTitles;

// A standalone HTML page of the link: title, URL, summary, full text and related links.
// Only http and https URLs become links; any other URL is written as escaped text.
QString buildHtmlExport(const LinkShareSubject& link, const LinkShareExportSectionTitles& titles);
// The same content as Markdown, unescaped.
QString buildMarkdownExport(const LinkShareSubject& link, const LinkShareExportSectionTitles& titles);
// Title and URL, each on its own line, either or both possibly absent.
QString buildLinkWithTitlePlainText(const LinkShareSubject& link);
// The plain-text form of an HTML fragment: breaks and block ends become line breaks, tags blanks.
QString stripHtmlToPlainText(const QString& html);

} // namespace qm
