/*
 * Renders one link as an HTML document, as Markdown or as one or two lines of plain text. The two
 * document builders walk the same sections in the same order (address, summary, content, extracted
 * addresses) and leave out those with nothing to show. Both take their content from bodyFromLink,
 * which picks a source text, strips its markup and then caps its length. The HTML builder escapes
 * text only when inserting it, after the cap, so that the cut cannot fall inside an entity.
 */
#include "core/utils/link_export_builder.h"

#include "core/utils/link_share_profile.h"
#include "core/utils/link_share_subject.h"
#include "core/utils/unicode_text.h"
#include "core/utils/web_url_policy.h"

#include <QRegularExpression>
#include <QStringList>

namespace qm {

namespace {

// Counts UTF-16 units of the stripped text; escaping for HTML may make the output longer.
constexpr qsizetype kMaxBodyChars = 120000;
const QString kBodyCutMarker = QStringLiteral("\n\n[\u2026]");
const QString kDash = QStringLiteral(" \u2014 ");

QRegularExpression caseInsensitive(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

QString capBody(QString body) {
    if (body.size() <= kMaxBodyChars)
        return body;
    // The marker takes 5 characters, so 119,995 of the body are kept and the result is exactly
    // 120,000 long.
    return body.first(kMaxBodyChars - kBodyCutMarker.size()) + kBodyCutMarker;
}

// A description that is not blank wins over rawInfo, and the choice is made on the text before its
// markup is stripped. The cap comes last, so that tags do not use up the allowance.
QString bodyFromLink(const LinkShareSubject& link) {
    QString source;
    if (link.description && !unicodeTrimmed(*link.description).isEmpty())
        source = *link.description;
    else if (link.rawInfo)
        source = *link.rawInfo;
    if (source.isEmpty())
        return {};
    return capBody(stripHtmlToPlainText(source));
}

QString escapeHtml(const QString& text) {
    QString out = text;
    // The ampersand has to go first; done later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

// The result also goes into a double-quoted href, where a bare quote would end the attribute.
QString escapeUrl(const QString& url) {
    return escapeHtml(url).replace(QLatin1Char('"'), QStringLiteral("&quot;"));
}

// A link for web URLs; other schemes (javascript:, data:, file:) stay inert text.
QString htmlUrl(const QString& url) {
    // Both outcomes show the escaped text, while the scheme check gets the address as it was
    // given.
    const QString escaped = escapeUrl(url);
    if (!isSafeWebUrl(url))
        return escaped;
    return QStringLiteral("<a href=\"") + escaped + QStringLiteral("\">") + escaped + QStringLiteral("</a>");
}

QString heading(const QString& text) {
    return QStringLiteral("<h2>") + escapeHtml(text) + QStringLiteral("</h2>");
}

bool hasText(const std::optional<QString>& text) {
    return text && !unicodeTrimmed(*text).isEmpty();
}

} // namespace

// The order of the steps matters. Tags that end a line become line breaks before the general
// pattern removes the remaining tags. Entities are decoded after that, so "&lt;b&gt;" survives as
// the visible text "<b>". Blanks are collapsed last because removed tags and "&nbsp;" leave extra
// spaces behind.
QString stripHtmlToPlainText(const QString& html) {
    if (html.isEmpty())
        return html;
    static const QRegularExpression lineBreaks[] = {
        caseInsensitive(QStringLiteral("<br\\s*/?>")),
        caseInsensitive(QStringLiteral("</p\\s*>")),
        caseInsensitive(QStringLiteral("</div\\s*>")),
        caseInsensitive(QStringLiteral("</li\\s*>")),
    };
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // \x0B rather than \v: in these expressions \v would also match line breaks.
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\f\\x0B]+"));
    // Leaves at most one empty line between paragraphs: four breaks in a row become two.
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    // Entities outside this list stay in the text as they are written.
    static const std::pair<QString, QString> kEntities[] = {
        {QStringLiteral("&nbsp;"), QStringLiteral(" ")},  {QStringLiteral("&amp;"), QStringLiteral("&")},
        {QStringLiteral("&lt;"), QStringLiteral("<")},    {QStringLiteral("&gt;"), QStringLiteral(">")},
        {QStringLiteral("&quot;"), QStringLiteral("\"")}, {QStringLiteral("&#39;"), QStringLiteral("'")},
        {QStringLiteral("&apos;"), QStringLiteral("'")},
    };
    QString text = html;
    for (const auto& lineBreak : lineBreaks)
        text.replace(lineBreak, QStringLiteral("\n"));
    // A space rather than nothing, so that "one</td><td>two" becomes "one two" and not "onetwo".
    text.replace(tag, QStringLiteral(" "));
    for (const auto& [entity, replacement] : kEntities)
        text.replace(entity, replacement);
    text.replace(blanks, QStringLiteral(" "));
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    return unicodeTrimmed(text);
}

QString buildHtmlExport(const LinkShareSubject& link, const LinkShareExportSectionTitles& titles) {
    const QString trimmedTitle = unicodeTrimmed(link.title);
    // Falls back to the address, and to the fixed name only when no address is set. It is escaped
    // once here because it goes into both the title and the h1 element.
    const QString documentTitle =
        escapeHtml(!trimmedTitle.isEmpty() ? trimmedTitle : link.url.value_or(QStringLiteral("Quillmere")));

    QString sections;
    // Appends straight to sections, so the order of the calls below is the order in the document.
    const auto line = [&sections](const QString& text) { sections += text + QLatin1Char('\n'); };
    if (link.url && !link.url->isEmpty()) {
        line(heading(titles.url));
        line(QStringLiteral("<p>") + htmlUrl(*link.url) + QStringLiteral("</p>"));
    }
    // hasText also proves that the optional is set, which the dereference below needs.
    if (hasText(link.contentSummary)) {
        line(heading(titles.summary));
        line(QStringLiteral("<p>") + escapeHtml(unicodeTrimmed(*link.contentSummary)) +
             QStringLiteral("</p>"));
    }
    const QString body = bodyFromLink(link);
    if (!body.isEmpty()) {
        line(heading(titles.content));
        // The body carries its structure in line breaks, which pre keeps, while pre-wrap lets long
        // lines wrap. HTML parsers drop the line break directly after the opening tag, so no empty
        // first line appears.
        line(QStringLiteral("<pre style=\"white-space:pre-wrap;font-family:system-ui,sans-serif\">"));
        line(escapeHtml(body));
        line(QStringLiteral("</pre>"));
    }
    if (!link.extractedUrls.isEmpty()) {
        line(heading(titles.extractedUrls) + QStringLiteral("<ul>"));
        for (const auto& extracted : link.extractedUrls) {
            const QString description = unicodeTrimmed(extracted.description);
            line(QStringLiteral("<li>") + htmlUrl(extracted.url) +
                 (description.isEmpty() ? QString() : kDash + escapeHtml(description)) +
                 QStringLiteral("</li>"));
        }
        line(QStringLiteral("</ul>"));
    }

    // sections ends with a line break of its own; trimming it avoids an empty line before the
    // closing body tag.
    return QStringList{
        QStringLiteral("<!DOCTYPE html>"),
        QStringLiteral("<html lang=\"en\">"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta charset=\"utf-8\"/>"),
        QStringLiteral("<title>") + documentTitle + QStringLiteral("</title>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body>"),
        QStringLiteral("<h1>") + documentTitle + QStringLiteral("</h1>"),
        unicodeTrimmed(sections),
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    }
        .join(QLatin1Char('\n'));
}

QString buildMarkdownExport(const LinkShareSubject& link, const LinkShareExportSectionTitles& titles) {
    const QString trimmedTitle = unicodeTrimmed(link.title);
    QStringList lines{QStringLiteral("# ") +
                      (!trimmedTitle.isEmpty() ? trimmedTitle : link.url.value_or(QString()))};
    // The empty string puts a blank line before each heading, separating it from the section
    // above.
    const auto section = [&lines](const QString& title, const QString& content) {
        lines << QString() << title << content;
    };
    if (link.url && !link.url->isEmpty())
        section(QStringLiteral("## ") + titles.url, *link.url);
    if (hasText(link.contentSummary))
        section(QStringLiteral("## ") + titles.summary, unicodeTrimmed(*link.contentSummary));
    const QString body = bodyFromLink(link);
    if (!body.isEmpty())
        section(QStringLiteral("## ") + titles.content, body);
    if (!link.extractedUrls.isEmpty()) {
        lines << QString() << titles.extractedUrls;
        for (const auto& extracted : link.extractedUrls) {
            // The dash is added only with a description, so an entry without one is the bare
            // address.
            const QString description = unicodeTrimmed(extracted.description);
            lines << QStringLiteral("- ") + extracted.url +
                         (description.isEmpty() ? QString() : kDash + description);
        }
    }
    return unicodeTrimmed(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

QString buildLinkWithTitlePlainText(const LinkShareSubject& link) {
    const QString title = unicodeTrimmed(link.title);
    const QString url = unicodeTrimmed(link.url);
    // With one part blank the other stands alone, without a line break; with both blank the result
    // is empty.
    if (title.isEmpty() || url.isEmpty())
        return title.isEmpty() ? url : title;
    return title + QLatin1Char('\n') + url;
}

} // namespace qm
