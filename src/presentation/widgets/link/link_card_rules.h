#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

class AppLocalizations;

// The rules behind a link row, its icon and its badges: what the card shows for a link, independent of how
// it is drawn. Every function is pure, texts worded in the catalogue given; the QML side reaches them through
// LinkRules.
namespace link_card {

// How a link's age is written: "now", or a count of one unit.
enum class AgeUnit { now, minutes, hours, days, weeks, months, years };
struct RelativeAge {
    AgeUnit unit = AgeUnit::now;
    qint64 count = 0;
    bool operator==(const RelativeAge&) const = default;
};
// The age of something created at `createdAt`, seen at `now`, in whole units truncated toward zero; a
// future time counts as "now".
RelativeAge relativeAge(const QDateTime& createdAt, const QDateTime& now);
// The age as the catalogue of the current interface language writes it ("now", "5m", "3d").
QString relativeAgeText(const QDateTime& createdAt, const QDateTime& now, const AppLocalizations& texts);

// True when one of the tags, trimmed and lower-cased, is "invalid-link" (set by the link-health check).
bool hasInvalidLinkTag(const QStringList& tagNames);
// Whether the tag is the health check's own "invalid-link" marker, which no list shows as a user tag.
bool isHealthTag(const QString& tagName);
// "document_pdf", "document_text", "document_markdown", "image".
bool isFileCapture(const QString& sourceType);
bool isDocumentType(const QString& sourceType);
// The name the file had where it came from; else the last piece of the local path, else of the remote path
// (backslashes read as slashes), a generated stored name read as the title with its extension; else the title.
QString fileRowFilename(const QString& localMediaPath, const QString& remoteMediaPath, const QString& title,
                        const QString& originalName = QString());
// The URL's host without a leading "www.", or the empty text when there is none.
QString extractDomain(const QString& url);
// The compact meta line: file name (file capture) or domain, category name, first tag, joined by " · ".
QString compactMetaText(const QString& sourceType, const QString& url, const QString& localMediaPath,
                        const QString& remoteMediaPath, const QString& title, const QString& categoryName,
                        const QStringList& tagNames, const QString& originalName = QString());

// A tag's label: cut to 9 characters and "…" when longer than 10 (single-line forms); in the detailed form
// whole, with " (count)" when the count is above 0.
QString tagLabel(const QString& name, int linkCount, bool detailed);

// The single-line category-and-tags row, filled by estimated widths.
struct TagFit {
    int shown = 0;    // leading candidates shown (the category badge counts as one)
    int overflow = 0; // candidates left out, shown as "+N"
    bool operator==(const TagFit&) const = default;
};
inline constexpr double kCategoryCharWidth = 6.2;
inline constexpr double kHighlightedCharWidth = 6.8;
inline constexpr double kNormalCharWidth = 6.2;
inline constexpr double kBadgePadding = 12;
inline constexpr double kBadgeGap = 4;
inline constexpr double kOverflowReserve = 36.4;
// `tagLabels` are already cut (tagLabel with detailed false).
TagFit fitSingleLine(const QString& categoryName, const QStringList& tagLabels, double availableWidth);
// The labels of the single-line row: the whole names when the category and every tag fit the width with
// them, else each cut by tagLabel.
QStringList singleLineTagLabels(const QString& categoryName, const QStringList& tagNames, double availableWidth);

// What a link is, as its type badge says.
enum class ContentType { link, youtube, tiktok, video, image, text, pdf, docText, markdown };
ContentType resolveContentType(const QString& sourceType, const QString& url, const QString& localMediaPath);
QString contentTypeLabel(ContentType type, const AppLocalizations& texts);
// The icon-font glyph of a type (youtube and tiktok are drawn marks instead).
QString contentTypeGlyph(ContentType type);

// Brand marks recognised by substrings of the lower-cased URL.
enum class Brand { none, youtube, tiktok };
Brand brandOf(const QString& url);

// The round icon of a link, first match wins.
enum class IconKind { document, image, youtube, tiktok, favicon, letter };
IconKind iconKind(const QString& sourceType, const QString& localMediaPath, const QString& url);
bool isStoredImagePath(const QString& localMediaPath);
// The fixed word and glyph of the document icon and the document banner.
QString documentWord(const QString& sourceType);
QString documentGlyph(const QString& sourceType);

// The letter circle: the upper-cased first character of the domain, else of the title, else "?".
QString initialLetter(const QString& url, const QString& title);
// The domain when the URL has one, else the title (the letter circle's accessible label and hash input).
QString domainOrTitle(const QString& url, const QString& title);
// Index into the ten-colour palette: h = h × 31 + c over UTF-16 units, wrapping in 64 bits.
int paletteIndex(const QString& text);
QColor paletteColor(int index);
// The two colours a letter tile's letter takes in both themes: one of them always stands out from a tile.
inline const QColor kDarkLetter = QColor::fromRgb(0x00, 0x00, 0x00);
inline const QColor kLightLetter = QColor::fromRgb(0xFF, 0xFF, 0xFF);
// True when a letter on `background` is drawn in the dark letter colour, the one of the two with the higher
// contrast against it.
bool letterOnSurfaceColour(const QColor& background);

// Initials of a display name: "?" for a blank name; one word gives its first two characters, two or more
// the first characters of the first two; upper-cased. A Thai word counts from its first consonant, past the
// vowels written before it.
QString avatarInitialsFromName(const QString& name);
// The name a team member's initials are made from: the display name when it is not blank, else the local
// part of the e-mail address with its dots, dashes, underscores and plus signs read as blanks
// ("jane.doe@example.org" gives "jane doe"); empty when the member has neither.
QString memberInitialsName(const std::optional<QString>& displayName, const std::optional<QString>& email);

// The favicon request's pixel size: size × device pixel ratio, clamped to 16..256, truncated.
int faviconPixelSize(double size, double devicePixelRatio);

// The processing badge.
enum class PendingReason { none, needsConsent, offline };
// Shown only for "pending", "pending_reprocess", "processing", "failed", "partial".
bool isProcessingBadgeShown(const QString& state);
// "pending_reprocess" is drawn as "processing".
QString badgeState(const QString& state);
PendingReason pendingReason(const QString& state, bool consentGranted, bool offline);
QString pendingReasonText(PendingReason reason, const AppLocalizations& texts);
QString processingStateLabel(const QString& state, const AppLocalizations& texts);
QString processingSemanticLabel(const QString& state, bool labelLayout, PendingReason reason,
                                const AppLocalizations& texts);
QString processingTooltip(const QString& state, const QString& errorText, PendingReason reason,
                          const AppLocalizations& texts);

// The accessible label of the whole card.
QString cardAccessibleLabel(const QString& title, bool isPrivate, const QString& sourceType,
                            const AppLocalizations& texts);

} // namespace link_card
} // namespace qm
