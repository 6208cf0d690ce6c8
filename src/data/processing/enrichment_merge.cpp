/*
 * Works out what an answer changes in a stored link, using only the arguments and leaving the
 * writing to the caller. buildFinalDescription cuts body and transcript out of the current text
 * with the section expressions. Its result and that of suggestedTitle fit the optional parameters
 * of changesFor, where none means the column is left alone.
 */
#include "data/processing/enrichment_merge.h"

#include "core/network/processing_response.h"
#include "core/utils/content_type_detector.h"

#include <QRegularExpression>
#include <QSet>

namespace qm::EnrichmentMerge {

namespace {

const QSet<QString>& youtubeHosts() {
    static const QSet<QString> hosts{QStringLiteral("youtube.com"), QStringLiteral("www.youtube.com"),
                                     QStringLiteral("youtu.be")};
    return hosts;
}

// The dot also matches line breaks, so the lazy capture runs over several lines, up to a blank
// line before "Stats:" or else to the end.
const QRegularExpression& transcriptSection() {
    static const QRegularExpression expression(QStringLiteral("Transcript:\\n(.*?)(?=\\n\\nStats:|$)"),
                                               QRegularExpression::DotMatchesEverythingOption);
    return expression;
}

// A blank line followed by one word and a colon or line break also ends the body: "Intro", a blank
// line and "Links: more" give "Intro".
const QRegularExpression& descriptionSection() {
    static const QRegularExpression expression(
        QStringLiteral("Description:\\n(.*?)(?=\\n\\n\\w+[:\\n]|\\n\\nTranscript:|\\n\\nStats:|$)"),
        QRegularExpression::DotMatchesEverythingOption);
    return expression;
}

// None means the heading is absent. A heading with nothing under it gives an empty string, which
// the caller tests separately.
std::optional<QString> section(const QRegularExpression& expression, const QString& text) {
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).trimmed();
}

const QString kTranscriptSeparator = QStringLiteral("\n\n----- Transcription -----\n\n");
constexpr qsizetype kLongBody = 200;
constexpr qsizetype kTranscriptProbe = 100;

} // namespace

LinkFieldChanges changesFor(const ProcessingResponse& response, const std::optional<QString>& categoryId,
                            const std::optional<QString>& description, const QDateTime& time,
                            const std::optional<QString>& title) {
    LinkFieldChanges changes;
    LinksCompanion& c = changes.columns;
    if (title)
        c.title = *title;
    if (response.resolvedUrl && !response.resolvedUrl->isEmpty())
        c.url = *response.resolvedUrl;
    if (description)
        c.description = *description;
    if (response.contentSummary)
        c.contentSummary = *response.contentSummary;
    if (response.contentFormat)
        c.contentFormat = *response.contentFormat;
    if (response.contentAccess)
        c.contentAccess = *response.contentAccess;
    if (categoryId)
        c.categoryId = *categoryId;
    if (response.contentLanguage)
        c.contentLanguage = *response.contentLanguage;
    // Tags "a" and "b" are stored as "a,b". A list that is present but empty writes an empty
    // string over earlier tags.
    if (response.suggestedTagNames)
        c.aiTags = response.suggestedTagNames->join(u',');
    c.aiModelUsed = Value<QString>::fromOptional(response.aiModelUsed);
    c.aiProcessedAt = time;
    c.updatedAt = time;
    changes.extractedUrls = response.extractedUrls;
    return changes;
}

std::optional<QString> suggestedTitle(const std::optional<QString>& suggestion, bool titleLocked) {
    if (titleLocked || !suggestion || suggestion->trimmed().isEmpty())
        return std::nullopt;
    // Only the blank test trims; the suggestion keeps its outer spaces.
    return suggestion;
}

std::optional<QString> buildFinalDescription(const std::optional<QString>& currentDescription,
                                             const std::optional<QString>& newDescription,
                                             const std::optional<QString>& url) {
    if (!isVideoUrl(url))
        return newDescription;
    std::optional<QString> body = newDescription;
    if ((!body || body->isEmpty()) && currentDescription)
        body = section(descriptionSection(), *currentDescription);
    const std::optional<QString> transcript =
        currentDescription ? section(transcriptSection(), *currentDescription) : std::nullopt;
    // Returning the argument keeps an absent description absent, so changesFor leaves the stored
    // text with its transcript untouched.
    if (!body || body->isEmpty())
        return newDescription;
    if (!transcript || transcript->isEmpty())
        return body;
    // Keeps a transcript from being added twice. A body of 201 characters that contains the
    // transcript's first 100 is returned as it is; one of 200 is not tested and gets it appended.
    if (body->size() > kLongBody && body->contains(transcript->left(kTranscriptProbe)))
        return body;
    return *body + kTranscriptSeparator + *transcript;
}

bool isTikTokHost(const QString& host) {
    return host == u"tiktok.com" || host.endsWith(QStringLiteral(".tiktok.com"));
}

bool isVideoUrl(const std::optional<QString>& url) {
    if (!url || url->isEmpty())
        return false;
    const std::optional<QString> host = ContentTypeDetector::authorityHost(*url);
    if (!host)
        return false;
    return youtubeHosts().contains(*host) || isTikTokHost(*host);
}

} // namespace qm::EnrichmentMerge
