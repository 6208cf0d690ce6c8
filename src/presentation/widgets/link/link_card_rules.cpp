/*
 * Turns the raw fields of a link (source type, URL, media paths, title, tags, processing state)
 * into what its card shows. A few small classifiers, brandOf, extractDomain, isDocumentType and
 * isFileCapture, feed the larger choices: content type, icon, meta line, initial letter. Those
 * choices are ordered chains of tests, so moving a test changes the result for links that match
 * more than one. Worded results come from the AppLocalizations passed in, and nothing is kept
 * between calls except constant tables. Two results are meant to be handed on: the labels of
 * singleLineTagLabels go to fitSingleLine, and the reason from pendingReason goes to the badge
 * texts.
 */
#include "presentation/widgets/link/link_card_rules.h"

#include "core/utils/contrast.h"
#include "core/utils/attachment_name.h"
#include "l10n/app_localizations.h"
#include "presentation/helpers/avatar_initials.h"

#include <QRegularExpression>
#include <QUrl>

#include <array>
#include <cmath>
#include <limits>

#include <algorithm>

namespace qm::link_card {

namespace {

// Site substrings of the brands, tested against the whole lower-cased URL.
constexpr std::array kYoutubeMarks{"youtube.com", "youtu.be"};
constexpr std::array kTiktokMarks{"tiktok.com", "vm.tiktok"};
constexpr const char* kVimeoMark = "vimeo.com";

// The comparison is case-sensitive, so the caller lower-cases the URL first and the marks must be
// written in lower case. A mark counts wherever it stands, in the path or query as well as in the
// host.
bool containsAny(const QString& lowerUrl, const auto& marks) {
    for (const char* mark : marks) {
        if (lowerUrl.contains(QLatin1String(mark)))
            return true;
    }
    return false;
}

// Upper-casing can lengthen the text ("ß" becomes "SS"), so the result is not always a single
// character.
QString upperFirst(const QString& text) {
    if (text.isEmpty())
        return {};
    // A surrogate pair stays whole.
    const int length = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(length).toUpper();
}

QString hostOf(const QString& url) {
    if (url.trimmed().isEmpty())
        return {};
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    if (!parsed.isValid())
        return {};
    return parsed.host();
}

} // namespace

// The units form a ladder from small to large, each step relying on the ones above having
// returned. 10 days gives 1 week, 29 days 4 weeks, 30 days 1 month, 364 days 12 months and 365
// days 1 year. Months and years are flat 30 and 365 days, not calendar units.
RelativeAge relativeAge(const QDateTime& createdAt, const QDateTime& now) {
    const qint64 seconds = createdAt.msecsTo(now) / 1000;
    // A negative difference lands here too, as does an invalid date, for which msecsTo returns 0.
    if (seconds < 60)
        return {AgeUnit::now, 0};
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return {AgeUnit::minutes, minutes};
    const qint64 hours = seconds / 3600;
    if (hours < 24)
        return {AgeUnit::hours, hours};
    const qint64 days = seconds / 86400;
    if (days < 7)
        return {AgeUnit::days, days};
    if (days < 30)
        return {AgeUnit::weeks, days / 7};
    // Tested before the months fallback, which would otherwise take 365 days as 12 months.
    if (days >= 365)
        return {AgeUnit::years, days / 365};
    return {AgeUnit::months, days / 30};
}

QString relativeAgeText(const QDateTime& createdAt, const QDateTime& now, const AppLocalizations& texts) {
    const RelativeAge age = relativeAge(createdAt, now);
    // The catalogue takes an int, so the 64-bit count is capped first instead of being cut to its
    // low bits.
    const int count = int(qMin<qint64>(age.count, std::numeric_limits<int>::max()));
    switch (age.unit) {
    case AgeUnit::now:
        return texts.relativeTimeNow();
    case AgeUnit::minutes:
        return texts.relativeTimeMinutes(count);
    case AgeUnit::hours:
        return texts.relativeTimeHours(count);
    case AgeUnit::days:
        return texts.relativeTimeDays(count);
    case AgeUnit::weeks:
        return texts.relativeTimeWeeks(count);
    case AgeUnit::months:
        return texts.relativeTimeMonths(count);
    case AgeUnit::years:
        return texts.relativeTimeYears(count);
    }
    return {};
}

bool isHealthTag(const QString& tagName) {
    return tagName.trimmed().toLower() == QLatin1String("invalid-link");
}

bool hasInvalidLinkTag(const QStringList& tagNames) {
    return std::any_of(tagNames.begin(), tagNames.end(), isHealthTag);
}

// Exact, case-sensitive match. The same three strings are tested again in resolveContentType,
// documentWord and documentGlyph, so a further document type has to be added in each of them.
bool isDocumentType(const QString& sourceType) {
    return sourceType == QLatin1String("document_pdf") || sourceType == QLatin1String("document_text") ||
           sourceType == QLatin1String("document_markdown");
}

// Decides whether compactMetaText shows a file name or a domain, and whether cardAccessibleLabel
// may add the privacy note.
bool isFileCapture(const QString& sourceType) {
    return isDocumentType(sourceType) || sourceType == QLatin1String("image");
}

QString fileRowFilename(const QString& localMediaPath, const QString& remoteMediaPath, const QString& title,
                        const QString& originalName) {
    if (!originalName.trimmed().isEmpty())
        return originalName.trimmed();
    for (const QString* path : {&localMediaPath, &remoteMediaPath}) {
        if (path->isEmpty())
            continue;
        QString normalised = *path;
        // Lets one split handle both separators: "C:\media\b.pdf" ends in "b.pdf" just as
        // "media/b.pdf" does.
        normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Splitting yields at least one piece, so constLast has an element to return. It is empty
        // when the path ends in a slash.
        const QString last = normalised.split(QLatin1Char('/')).constLast();
        if (!last.isEmpty())
            return attachmentDisplayName(std::nullopt, last, title);
        // The first present path decides; an empty last piece falls back to the title.
        return title;
    }
    return title;
}

QString extractDomain(const QString& url) {
    QString host = hostOf(url);
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    return host;
}

QString compactMetaText(const QString& sourceType, const QString& url, const QString& localMediaPath,
                        const QString& remoteMediaPath, const QString& title, const QString& categoryName,
                        const QStringList& tagNames, const QString& originalName) {
    QStringList parts;
    // A file capture without a name does not fall back to its URL's domain; the line then starts
    // with the category.
    if (isFileCapture(sourceType)) {
        const QString name = fileRowFilename(localMediaPath, remoteMediaPath, title, originalName);
        if (!name.isEmpty())
            parts.append(name);
    } else if (const QString domain = extractDomain(url); !domain.isEmpty()) {
        parts.append(domain);
    }
    if (!categoryName.isEmpty())
        parts.append(categoryName);
    // Stops at the first tag that is not the health marker, so a marker in front does not use up
    // the single tag place.
    for (const QString& tag : tagNames) {
        if (!isHealthTag(tag)) {
            parts.append(tag);
            break;
        }
    }
    return parts.join(QStringLiteral(" · "));
}

// A name of 10 characters stays whole, and one of 11 becomes 9 plus the ellipsis, again 10. The
// short form ignores linkCount.
QString tagLabel(const QString& name, int linkCount, bool detailed) {
    if (detailed)
        return linkCount > 0 ? name + QStringLiteral(" (") + QString::number(linkCount) + QLatin1Char(')') : name;
    if (name.size() > 10)
        return name.left(9) + QStringLiteral("…");
    return name;
}

// Fills the row greedily from the left. With category "Work" and tags "news" and "art" the widths
// are 36.8, 39.2 and 30.6. At a width of 100 the category needs 36.8 + 36.4 = 73.2 and fits, the
// first tag would need 80 + 36.4 = 116.4 and stops the loop: 1 shown, 2 overflow. At 120 all three
// fit.
TagFit fitSingleLine(const QString& categoryName, const QStringList& tagLabels, double availableWidth) {
    QList<double> widths;
    if (!categoryName.isEmpty())
        widths.append(kCategoryCharWidth * categoryName.size() + kBadgePadding);
    for (int i = 0; i < tagLabels.size(); ++i) {
        // The first tag is the highlighted one and is estimated wider, whether or not a category
        // stands before it.
        const double perChar = i == 0 ? kHighlightedCharWidth : kNormalCharWidth;
        widths.append(perChar * tagLabels.at(i).size() + kBadgePadding);
    }
    const int total = int(widths.size());
    double sum = 0;
    int fitting = 0;
    for (int i = 0; i < total; ++i) {
        const double gap = i == 0 ? 0 : kBadgeGap;
        // While candidates remain after this one, room is kept for the "+N" badge; the last
        // candidate needs none.
        const double reserve = i + 1 < total ? kOverflowReserve : 0;
        if (sum + gap + widths.at(i) + reserve > availableWidth)
            break;
        sum += gap + widths.at(i);
        ++fitting;
    }
    // A row too narrow for its first badge still shows that badge instead of a bare "+N". With no
    // candidates the result stays 0 and 0.
    if (fitting == 0 && total > 0)
        fitting = 1;
    return {fitting, total - fitting};
}

// Uses the same width estimates as fitSingleLine, and the two must change together. A lone tag
// "programming" measures 6.8 × 11 + 12 = 86.8: at 90 it stays whole, at 86 it becomes
// "programmi…".
QStringList singleLineTagLabels(const QString& categoryName, const QStringList& tagNames, double availableWidth) {
    // A row with room shows whole names: cutting is only for rows that would otherwise lose badges.
    double whole = categoryName.isEmpty() ? 0 : kCategoryCharWidth * categoryName.size() + kBadgePadding;
    for (int i = 0; i < tagNames.size(); ++i) {
        const double perChar = i == 0 ? kHighlightedCharWidth : kNormalCharWidth;
        // The gap is added only after a badge already counted, so a row without a category does
        // not start with one.
        whole += (whole > 0 ? kBadgeGap : 0) + perChar * tagNames.at(i).size() + kBadgePadding;
    }
    // No room for "+N" is reserved here, because whole names are returned only when nothing is
    // left out.
    if (whole <= availableWidth)
        return tagNames;
    QStringList cut;
    cut.reserve(tagNames.size());
    for (const QString& name : tagNames)
        cut.append(tagLabel(name, 0, false));
    return cut;
}

// YouTube is tested first, so a URL that carries marks of both brands counts as YouTube.
Brand brandOf(const QString& url) {
    const QString lower = url.toLower();
    if (containsAny(lower, kYoutubeMarks))
        return Brand::youtube;
    if (containsAny(lower, kTiktokMarks))
        return Brand::tiktok;
    return Brand::none;
}

// A document type wins over the URL, and a brand in the URL wins over the source types "video" and
// "image". An image capture with a YouTube URL therefore resolves to youtube.
ContentType resolveContentType(const QString& sourceType, const QString& url, const QString& localMediaPath) {
    if (sourceType == QLatin1String("document_pdf"))
        return ContentType::pdf;
    if (sourceType == QLatin1String("document_text"))
        return ContentType::docText;
    if (sourceType == QLatin1String("document_markdown"))
        return ContentType::markdown;
    if (!url.isEmpty()) {
        switch (brandOf(url)) {
        case Brand::youtube:
            return ContentType::youtube;
        case Brand::tiktok:
            return ContentType::tiktok;
        case Brand::none:
            break;
        }
    }
    // Vimeo is no Brand of its own: it makes the type video here, while iconKind treats such a URL
    // like any other site.
    if (sourceType == QLatin1String("video") || (!url.isEmpty() && url.toLower().contains(QLatin1String(kVimeoMark))))
        return ContentType::video;
    // Local media without a URL counts as an image whatever its extension; with a URL beside it,
    // the entry goes on to be a link.
    if (sourceType == QLatin1String("image") || (!localMediaPath.isEmpty() && url.isEmpty()))
        return ContentType::image;
    if (!url.isEmpty() || !localMediaPath.isEmpty())
        return ContentType::link;
    return ContentType::text;
}

QString contentTypeLabel(ContentType type, const AppLocalizations& texts) {
    switch (type) {
    case ContentType::link:
        return texts.typeLabelLink();
    case ContentType::youtube:
        return texts.typeLabelYoutube();
    case ContentType::tiktok:
        return texts.typeLabelTiktok();
    case ContentType::video:
        return texts.typeLabelVideo();
    case ContentType::image:
        return texts.typeLabelPicture();
    // Plain text and text documents share one label; their glyphs tell them apart.
    case ContentType::text:
    case ContentType::docText:
        return texts.filterContentText();
    case ContentType::pdf:
        return texts.typeLabelPdf();
    case ContentType::markdown:
        return texts.typeLabelMarkdown();
    }
    return {};
}

QString contentTypeGlyph(ContentType type) {
    switch (type) {
    case ContentType::link:
        return QStringLiteral("link");
    case ContentType::youtube:
    case ContentType::video:
        return QStringLiteral("smart_display");
    case ContentType::tiktok:
        return QStringLiteral("music_note");
    case ContentType::image:
        return QStringLiteral("image");
    case ContentType::text:
        return QStringLiteral("notes");
    case ContentType::pdf:
        return QStringLiteral("picture_as_pdf");
    case ContentType::docText:
        return QStringLiteral("description");
    case ContentType::markdown:
        return QStringLiteral("code");
    }
    return {};
}

// Judges by the ending of the path alone, in any letter case, and does not open the file:
// "IMG_1.HEIC" passes.
bool isStoredImagePath(const QString& localMediaPath) {
    static const QStringList extensions{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                        QStringLiteral(".gif"),  QStringLiteral(".webp"), QStringLiteral(".bmp"),
                                        QStringLiteral(".heic"), QStringLiteral(".heif")};
    if (localMediaPath.isEmpty())
        return false;
    const QString lower = localMediaPath.toLower();
    for (const QString& extension : extensions) {
        if (lower.endsWith(extension))
            return true;
    }
    return false;
}

// Unlike resolveContentType, this looks at the stored file's extension and not at the source type
// "image". An image capture without such a path goes on to the brand, favicon and letter tests.
IconKind iconKind(const QString& sourceType, const QString& localMediaPath, const QString& url) {
    if (isDocumentType(sourceType))
        return IconKind::document;
    if (isStoredImagePath(localMediaPath))
        return IconKind::image;
    switch (brandOf(url)) {
    case Brand::youtube:
        return IconKind::youtube;
    case Brand::tiktok:
        return IconKind::tiktok;
    case Brand::none:
        break;
    }
    // A favicon needs a host to ask for, so a URL without one ends at the letter circle.
    if (!extractDomain(url).isEmpty())
        return IconKind::favicon;
    return IconKind::letter;
}

QString documentWord(const QString& sourceType) {
    if (sourceType == QLatin1String("document_pdf"))
        return QStringLiteral("PDF");
    if (sourceType == QLatin1String("document_text"))
        return QStringLiteral("Text");
    if (sourceType == QLatin1String("document_markdown"))
        return QStringLiteral("Markdown");
    // Reached by each source type that is not one of the three documents, "image" included.
    return QStringLiteral("File");
}

QString documentGlyph(const QString& sourceType) {
    if (sourceType == QLatin1String("document_pdf"))
        return QStringLiteral("picture_as_pdf");
    if (sourceType == QLatin1String("document_text"))
        return QStringLiteral("text_snippet");
    if (sourceType == QLatin1String("document_markdown"))
        return QStringLiteral("code");
    return QStringLiteral("insert_drive_file");
}

QString initialLetter(const QString& url, const QString& title) {
    const QString domain = extractDomain(url);
    if (!domain.isEmpty())
        return upperFirst(domain);
    if (!title.isEmpty())
        return upperFirst(title);
    return QStringLiteral("?");
}

// Prefers the domain over the title just as initialLetter does, so the letter and a colour hashed
// from this text rest on the same source. Links of one domain hash alike.
QString domainOrTitle(const QString& url, const QString& title) {
    const QString domain = extractDomain(url);
    return domain.isEmpty() ? title : domain;
}

// For "ab" the hash is 97 × 31 + 98 = 3105, which gives index 5; an empty text gives 0. Changing
// the arithmetic would change the colours that existing texts map to.
int paletteIndex(const QString& text) {
    // Unsigned arithmetic wraps like 64-bit two's complement without undefined behaviour.
    quint64 h = 0;
    for (const QChar c : text)
        h = h * 31u + c.unicode();
    qint64 value = qint64(h);
    // The smallest 64-bit value has no positive counterpart, and negating it would overflow, so it
    // stays negative.
    if (value != std::numeric_limits<qint64>::min())
        value = value < 0 ? -value : value;
    int index = int(value % 10);
    // Only that smallest value gets here below zero: its remainder is -8, which becomes 2.
    if (index < 0)
        index += 10;
    return index;
}

QColor paletteColor(int index) {
    static constexpr std::array<QRgb, 10> kPalette{0xFF5C6BC0, 0xFF26A69A, 0xFFEF5350, 0xFFAB47BC, 0xFF42A5F5,
                                                   0xFFFF7043, 0xFF66BB6A, 0xFFEC407A, 0xFF8D6E63, 0xFF78909C};
    // An index outside 0 to 9 takes the nearest end colour, and the clamp comes before the
    // unsigned cast so that a negative index cannot turn into a huge one.
    return QColor::fromRgba(kPalette.at(size_t(qBound(0, index, 9))));
}

bool letterOnSurfaceColour(const QColor& background) {
    // The darker of the two letter colours wherever it stands out more: the palette's mid-tones (pink, teal,
    // orange) read better with dark letters than with white ones.
    return contrastRatio(kDarkLetter, background) >= contrastRatio(kLightLetter, background);
}

QString avatarInitialsFromName(const QString& name) {
    return initialsOfName(name, 2);
}

QString memberInitialsName(const std::optional<QString>& displayName, const std::optional<QString>& email) {
    if (displayName && !displayName->trimmed().isEmpty())
        return displayName->trimmed();
    if (!email)
        return {};
    QString local = email->trimmed().section(QLatin1Char('@'), 0, 0);
    static const QRegularExpression separators(QStringLiteral("[._+\\-]+"));
    local.replace(separators, QStringLiteral(" "));
    // Separators at either end have become blanks by now, so a local part like "_jane" needs this
    // second trim.
    return local.trimmed();
}

// 20 at ratio 2 gives 40, 18 at 1.25 gives 22 (from 22.5), and 8 at 1 is raised to 16.
int faviconPixelSize(double size, double devicePixelRatio) {
    return int(qBound(16.0, size * devicePixelRatio, 256.0));
}

bool isProcessingBadgeShown(const QString& state) {
    static const QStringList shown{QStringLiteral("pending"), QStringLiteral("pending_reprocess"),
                                   QStringLiteral("processing"), QStringLiteral("failed"),
                                   QStringLiteral("partial")};
    return shown.contains(state);
}

// Other states pass through unchanged, including ones that isProcessingBadgeShown rejects.
QString badgeState(const QString& state) {
    return state == QLatin1String("pending_reprocess") ? QStringLiteral("processing") : state;
}

// Missing consent is reported before being offline when both hold. "pending_reprocess" has no
// reason, since the match is on "pending" exactly.
PendingReason pendingReason(const QString& state, bool consentGranted, bool offline) {
    if (state != QLatin1String("pending"))
        return PendingReason::none;
    if (!consentGranted)
        return PendingReason::needsConsent;
    if (offline)
        return PendingReason::offline;
    return PendingReason::none;
}

// An empty text stands for "no reason"; processingSemanticLabel relies on that to leave out its
// second sentence.
QString pendingReasonText(PendingReason reason, const AppLocalizations& texts) {
    switch (reason) {
    case PendingReason::needsConsent:
        return texts.processingPendingNeedsConsent();
    case PendingReason::offline:
        return texts.processingPendingOffline();
    case PendingReason::none:
        break;
    }
    return {};
}

QString processingStateLabel(const QString& state, const AppLocalizations& texts) {
    if (state == QLatin1String("processing") || state == QLatin1String("pending_reprocess"))
        return texts.processingStateProcessing();
    if (state == QLatin1String("failed"))
        return texts.processingStateFailed();
    if (state == QLatin1String("partial"))
        return texts.processingStatePartial();
    // The fallback covers "pending" and also any state not named above.
    return texts.processingStatePending();
}

// A partial result has one fixed text, whatever the layout or reason. Otherwise the state label,
// or the dot's text when there is no label layout, comes first and the reason follows after ". ".
QString processingSemanticLabel(const QString& state, bool labelLayout, PendingReason reason,
                                const AppLocalizations& texts) {
    if (state == QLatin1String("partial"))
        return texts.processingStatePartialTooltip();
    QString label = labelLayout ? processingStateLabel(state, texts) : texts.processingStateDot();
    const QString reasonText = pendingReasonText(reason, texts);
    if (!reasonText.isEmpty())
        label += QStringLiteral(". ") + reasonText;
    return label;
}

QString processingTooltip(const QString& state, const QString& errorText, PendingReason reason,
                          const AppLocalizations& texts) {
    if (state == QLatin1String("partial"))
        return texts.processingStatePartialTooltip();
    // The error text only decides whether the tooltip appears; its wording is not shown here. A
    // failed state without one falls through to the reason, which pendingReason gives as none, so
    // the tooltip is empty.
    if (state == QLatin1String("failed") && !errorText.isEmpty())
        return texts.processingErrorBadgeTooltip();
    return pendingReasonText(reason, texts);
}

QString cardAccessibleLabel(const QString& title, bool isPrivate, const QString& sourceType,
                            const AppLocalizations& texts) {
    // Both conditions are needed: a private link that is not a file capture is read out by its
    // title alone.
    if (isPrivate && isFileCapture(sourceType))
        return title + QStringLiteral(". ") + texts.privateNotSentToAi();
    return title;
}

} // namespace qm::link_card
