/*
 * Turns the raw fields of a link into the plain maps, lists and strings that QML bindings read.
 * Most decisions are left to the functions of link_card; the code here orders those calls, filters
 * tags and packs the answers under string keys. LinkRules keeps no state, so its methods can be
 * called in any order. The fullest path is cardRow, which takes one link map and returns it with
 * the derived facts added, while the smaller calls work out parts of the same. Texts are worded
 * through wordedIn, except in cardRow, which is handed its messages.
 */
#include "presentation/widgets/link/link_rules.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "l10n/l10n_catalog.h"
#include "presentation/widgets/link/link_card_rules.h"

#include <QUrl>

namespace qm {

namespace lc = link_card;

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when IconKind grows. Until a new kind has its case, it drops out of the switch and is named
// "letter".
QString iconKindName(lc::IconKind kind) {
    switch (kind) {
    case lc::IconKind::document:
        return QStringLiteral("document");
    case lc::IconKind::image:
        return QStringLiteral("image");
    case lc::IconKind::youtube:
        return QStringLiteral("youtube");
    case lc::IconKind::tiktok:
        return QStringLiteral("tiktok");
    case lc::IconKind::favicon:
        return QStringLiteral("favicon");
    case lc::IconKind::letter:
        return QStringLiteral("letter");
    }
    return QStringLiteral("letter");
}

// These strings are what card, cardRow and contentType hand out instead of the enum, so renaming
// one changes the values of typeKind and kind. A value without a case counts as "link".
QString contentTypeName(lc::ContentType type) {
    switch (type) {
    case lc::ContentType::link:
        return QStringLiteral("link");
    case lc::ContentType::youtube:
        return QStringLiteral("youtube");
    case lc::ContentType::tiktok:
        return QStringLiteral("tiktok");
    case lc::ContentType::video:
        return QStringLiteral("video");
    case lc::ContentType::image:
        return QStringLiteral("image");
    case lc::ContentType::text:
        return QStringLiteral("text");
    case lc::ContentType::pdf:
        return QStringLiteral("pdf");
    case lc::ContentType::docText:
        return QStringLiteral("docText");
    case lc::ContentType::markdown:
        return QStringLiteral("markdown");
    }
    return QStringLiteral("link");
}

// The messages of the catalogue QML passed (L10n.catalog); the current language's for anything else.
const AppLocalizations& wordedIn(QObject* catalog) {
    // qobject_cast gives null for a null pointer as well as for an object of another class, so
    // both take the fallback below.
    if (const auto* given = qobject_cast<const L10nCatalog*>(catalog))
        return given->messages();
    return L10n::instance().current();
}

// Keeps order and duplicates. An entry that is not a map or has no name gives an empty string, so
// the result is as long as the input.
QStringList tagNames(const QVariantList& tags) {
    QStringList names;
    names.reserve(tags.size());
    for (const QVariant& tag : tags)
        names.append(tag.toMap().value(QStringLiteral("name")).toString());
    return names;
}

QString mediaSourceOf(const QString& localMediaPath, bool round) {
    if (localMediaPath.isEmpty())
        return {};
    return QStringLiteral("image://linkmedia/") + (round ? QStringLiteral("round/") : QStringLiteral("full/")) +
           QString::fromLatin1(QUrl::toPercentEncoding(localMediaPath));
}

QString faviconSourceOf(const QString& domain) {
    // Without this return an empty domain would give the bare prefix, a non-empty source that an
    // Image would try to load.
    if (domain.isEmpty())
        return {};
    return QStringLiteral("image://favicon/") + QString::fromLatin1(QUrl::toPercentEncoding(domain));
}

// Shared by icon() and cardRow, so both describe the same link in the same way.
QVariantMap iconFacts(const QString& url, const QString& title, const QString& sourceType,
                      const QString& localMediaPath, bool isPrivate) {
    lc::IconKind kind = lc::iconKind(sourceType, localMediaPath, url);
    // This has to come before the map is built, because source is chosen from kind: once the kind
    // is letter, source stays empty and no favicon address is made for a private link. The domain
    // entry is still filled.
    if (kind == lc::IconKind::favicon && isPrivate)
        kind = lc::IconKind::letter;
    // The palette colour is worked out from this one string, so links with the same domainOrTitle
    // share a colour, and letterOnSurface follows from that colour in turn.
    const QString domainOrTitle = lc::domainOrTitle(url, title);
    const QColor letterColor = lc::paletteColor(lc::paletteIndex(domainOrTitle));
    return {{QStringLiteral("kind"), iconKindName(kind)},
            {QStringLiteral("domain"), lc::extractDomain(url)},
            {QStringLiteral("letter"), lc::initialLetter(url, title)},
            {QStringLiteral("domainOrTitle"), domainOrTitle},
            {QStringLiteral("letterColor"), letterColor},
            {QStringLiteral("letterOnSurface"), lc::letterOnSurfaceColour(letterColor)},
            {QStringLiteral("documentWord"), lc::documentWord(sourceType)},
            {QStringLiteral("documentGlyph"), lc::documentGlyph(sourceType)},
            // The favicon, or the stored picture cropped to a circle.
            {QStringLiteral("source"), kind == lc::IconKind::favicon ? faviconSourceOf(lc::extractDomain(url))
                                       : kind == lc::IconKind::image ? mediaSourceOf(localMediaPath, true)
                                                                     : QString()}};
}

} // namespace

// Gives a subset of the facts in cardRow, from separate arguments and with the same link_card
// calls. A fact changed here has to change there too, or the two forms of a card disagree.
// isPrivate affects only the accessible label.
QVariantMap LinkRules::card(QObject* catalog, const QString& title, const QString& url,
                            const QString& sourceType, const QString& localMediaPath,
                            const QString& remoteMediaPath, bool isPrivate, const QString& categoryName,
                            const QVariantList& tags, const QString& originalFileName) const {
    const AppLocalizations& texts = wordedIn(catalog);
    // Health tags are kept in this list, so hasInvalidLinkTag and compactMetaText get the tags
    // unfiltered.
    const QStringList names = tagNames(tags);
    const bool fileCapture = lc::isFileCapture(sourceType);
    const lc::ContentType type = lc::resolveContentType(sourceType, url, localMediaPath);
    return {
        {QStringLiteral("invalid"), lc::hasInvalidLinkTag(names)},
        {QStringLiteral("fileCapture"), fileCapture},
        {QStringLiteral("document"), lc::isDocumentType(sourceType)},
        {QStringLiteral("fileName"), lc::fileRowFilename(localMediaPath, remoteMediaPath, title, originalFileName)},
        {QStringLiteral("domain"), lc::extractDomain(url)},
        {QStringLiteral("meta"),
         lc::compactMetaText(sourceType, url, localMediaPath, remoteMediaPath, title, categoryName, names,
                             originalFileName)},
        {QStringLiteral("typeKind"), contentTypeName(type)},
        {QStringLiteral("typeLabel"), lc::contentTypeLabel(type, texts)},
        {QStringLiteral("typeGlyph"), lc::contentTypeGlyph(type)},
        {QStringLiteral("accessibleLabel"), lc::cardAccessibleLabel(title, isPrivate, sourceType, texts)},
    };
}

// Only finds the messages. The work is in cardRow, which is static so that WindowedLinkModel can
// call it without a LinkRules object.
QVariantMap LinkRules::row(QObject* catalog, const QVariantMap& link) const {
    return cardRow(wordedIn(catalog), link);
}

// Reads the fields it needs, sorts the tags into a shown and a full list, then copies the link and
// writes the results over the copy. Values it does not write, such as createdAt, reach the row
// unchanged.
QVariantMap LinkRules::cardRow(const AppLocalizations& texts, const QVariantMap& link) {
    // A missing key gives an invalid QVariant, whose toString is empty, so absent and empty texts
    // are alike from here on.
    const auto text = [&link](const char* key) { return link.value(QLatin1String(key)).toString(); };
    const QString title = text("title");
    const QString url = text("url");
    const QString sourceType = text("sourceType");
    const QString localMediaPath = text("localMediaPath");
    const QString remoteMediaPath = text("remoteMediaPath");
    const QString originalFileName = text("originalFileName");
    const QString categoryName = text("categoryName");
    const QString processingState = text("processingState");
    const bool isPrivate = link.value(QStringLiteral("isPrivate")).toBool();
    const QVariantList tags = link.value(QStringLiteral("tags")).toList();
    // Absent (undefined or null) when the link syncs; a text, possibly empty, when it is blocked.
    const QVariant blocked = link.value(QStringLiteral("syncBlockedReason"));
    // For example, no reason gives syncBlocked false and an empty text, an empty reason gives true
    // and the policy wording, and the reason "Too large" gives true and "Too large" itself.
    const bool syncBlocked = blocked.isValid() && !blocked.isNull();

    // Both lists are filled in one pass that skips the same tags, so an index means the same tag
    // in tagNames and in tagLabels.
    QStringList shownNames;
    QStringList detailedLabels;
    shownNames.reserve(tags.size());
    detailedLabels.reserve(tags.size());
    for (const QVariant& tag : tags) {
        const QVariantMap entry = tag.toMap();
        const QString name = entry.value(QStringLiteral("name")).toString();
        if (lc::isHealthTag(name))
            continue;
        shownNames.append(name);
        // A tag without a linkCount is labelled as having 0, since toInt on a missing value gives
        // 0.
        detailedLabels.append(lc::tagLabel(name, entry.value(QStringLiteral("linkCount")).toInt(), true));
    }
    // The invalid flag and the meta text are made from every name, not from shownNames: a health
    // tag left out of the badges must still reach hasInvalidLinkTag.
    const QStringList allNames = tagNames(tags);

    const lc::ContentType type = lc::resolveContentType(sourceType, url, localMediaPath);
    const QVariantMap icon = iconFacts(url, title, sourceType, localMediaPath, isPrivate);

    QVariantMap row = link;
    // Writes the texts back, so that a key missing from the link holds an empty string in the row
    // and a binding reads text instead of undefined.
    for (const char* key : {"title", "url", "sourceType", "localMediaPath", "remoteMediaPath", "originalFileName",
                            "categoryId", "categoryName", "saverInitials", "processingState", "processingError"})
        row.insert(QLatin1String(key), text(key));
    // Stored again after conversion for the same reason: a missing isPrivate becomes false and
    // missing tags become an empty list.
    row.insert(QStringLiteral("isPrivate"), isPrivate);
    row.insert(QStringLiteral("tags"), tags);
    row.insert(QStringLiteral("invalid"), lc::hasInvalidLinkTag(allNames));
    row.insert(QStringLiteral("fileCapture"), lc::isFileCapture(sourceType));
    row.insert(QStringLiteral("document"), lc::isDocumentType(sourceType));
    row.insert(QStringLiteral("fileName"),
               lc::fileRowFilename(localMediaPath, remoteMediaPath, title, originalFileName));
    row.insert(QStringLiteral("domain"), lc::extractDomain(url));
    row.insert(QStringLiteral("meta"), lc::compactMetaText(sourceType, url, localMediaPath, remoteMediaPath, title,
                                                           categoryName, allNames, originalFileName));
    row.insert(QStringLiteral("typeKind"), contentTypeName(type));
    row.insert(QStringLiteral("typeLabel"), lc::contentTypeLabel(type, texts));
    row.insert(QStringLiteral("typeGlyph"), lc::contentTypeGlyph(type));
    row.insert(QStringLiteral("accessibleLabel"), lc::cardAccessibleLabel(title, isPrivate, sourceType, texts));
    row.insert(QStringLiteral("icon"), icon);
    row.insert(QStringLiteral("tagNames"), shownNames);
    row.insert(QStringLiteral("tagLabels"), detailedLabels);
    row.insert(QStringLiteral("processingShown"), lc::isProcessingBadgeShown(processingState));
    row.insert(QStringLiteral("syncBlocked"), syncBlocked);
    row.insert(QStringLiteral("syncBlockedText"),
               !syncBlocked ? QString()
               : blocked.toString().isEmpty() ? texts.linkSyncBlockedPolicy()
                                              : blocked.toString());
    // Asks for the uncropped form, while the icon uses the round form of the same path. It is
    // empty when the link has no stored picture.
    row.insert(QStringLiteral("bannerSource"), mediaSourceOf(localMediaPath, false));
    return row;
}

QVariantMap LinkRules::icon(const QString& url, const QString& title, const QString& sourceType,
                            const QString& localMediaPath, bool isPrivate) const {
    return iconFacts(url, title, sourceType, localMediaPath, isPrivate);
}

// An unknown creation time gives an empty text. The fallback for now covers a list without a
// clock: WindowedLinkModel::now() is then an invalid QDateTime, and the age is measured against
// the current UTC time.
QString LinkRules::age(QObject* catalog, const QDateTime& createdAt, const QDateTime& now) const {
    if (!createdAt.isValid())
        return {};
    return lc::relativeAgeText(createdAt, now.isValid() ? now : QDateTime::currentDateTimeUtc(), wordedIn(catalog));
}

// Health tags are dropped first, so they neither take up width nor count in overflow. The labels
// are cut before fitSingleLine counts them, and both calls need the same category and width, or
// the count would not belong to the labels returned.
QVariantMap LinkRules::fitTags(const QString& categoryName, const QVariantList& tags, double width) const {
    QStringList names;
    names.reserve(tags.size());
    for (const QVariant& tag : userTags(tags))
        names.append(tag.toMap().value(QStringLiteral("name")).toString());
    const QStringList labels = lc::singleLineTagLabels(categoryName, names, width);
    const lc::TagFit fit = lc::fitSingleLine(categoryName, labels, width);
    return {{QStringLiteral("labels"), labels},
            {QStringLiteral("shown"), fit.shown},
            {QStringLiteral("overflow"), fit.overflow}};
}

// Does not filter: it expects names without health tags, as cardRow puts them in tagNames.
// Otherwise it measures just as fitTags does, then turns the counts into a list of badges ready to
// draw.
QVariantMap LinkRules::tagRow(QObject* catalog, const QString& categoryName, const QStringList& tagNames,
                               double width) const {
    const AppLocalizations& texts = wordedIn(catalog);
    const QStringList labels = lc::singleLineTagLabels(categoryName, tagNames, width);
    const lc::TagFit fit = lc::fitSingleLine(categoryName, labels, width);
    QVariantList items;
    // Counts the places still free, the category's included. With category "Work", labels a, b and
    // c and shown 3, the items are Work, a and b; c gets no badge, and overflow is passed on as
    // fitSingleLine gave it.
    int left = fit.shown;
    const auto item = [&texts](bool category, const QString& label, bool highlighted) {
        return QVariantMap{{QStringLiteral("category"), category},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("highlighted"), highlighted},
                           {QStringLiteral("accessibleName"),
                            category ? texts.categoryBadgeSemanticLabel(label) : texts.tagBadgeSemanticLabel(label)}};
    };
    if (!categoryName.isEmpty() && left > 0) {
        items.append(item(true, categoryName, false));
        --left;
    }
    // The highlight follows the label index, so it marks the first tag even when a category badge
    // stands before it. Testing both limits keeps at() in range should shown exceed the number of
    // labels.
    for (int i = 0; i < labels.size() && left > 0; ++i, --left)
        items.append(item(false, labels.at(i), i == 0));
    return {{QStringLiteral("items"), items}, {QStringLiteral("overflow"), fit.overflow}};
}

// Returns whole entries in their order, so the caller still has each tag's id and linkCount.
QVariantList LinkRules::userTags(const QVariantList& tags) const {
    QVariantList shown;
    shown.reserve(tags.size());
    for (const QVariant& tag : tags) {
        if (!lc::isHealthTag(tag.toMap().value(QStringLiteral("name")).toString()))
            shown.append(tag);
    }
    return shown;
}

QString LinkRules::tagLabel(const QString& name, int linkCount, bool detailed) const {
    return lc::tagLabel(name, linkCount, detailed);
}

// A hidden badge gives a map with shown alone; the other keys are then undefined in QML, so a
// binding should test shown first. For a visible one, badgeState translates the state once and the
// label, reason and tooltip are all made from that result, which keeps them in agreement.
QVariantMap LinkRules::processingBadge(QObject* catalog, const QString& state, const QString& errorText,
                                       bool labelLayout, bool consentGranted, bool offline) const {
    if (!lc::isProcessingBadgeShown(state))
        return {{QStringLiteral("shown"), false}};
    const AppLocalizations& texts = wordedIn(catalog);
    const QString shownState = lc::badgeState(state);
    const lc::PendingReason reason = lc::pendingReason(shownState, consentGranted, offline);
    return {{QStringLiteral("shown"), true},
            {QStringLiteral("state"), shownState},
            {QStringLiteral("label"), lc::processingStateLabel(shownState, texts)},
            {QStringLiteral("reason"), lc::pendingReasonText(reason, texts)},
            {QStringLiteral("semanticLabel"),
             lc::processingSemanticLabel(shownState, labelLayout, reason, texts)},
            {QStringLiteral("tooltip"), lc::processingTooltip(shownState, errorText, reason, texts)}};
}

// Resolves the type with the same call as card and cardRow, so a badge on its own matches the one
// on the card for the same three values.
QVariantMap LinkRules::contentType(QObject* catalog, const QString& sourceType, const QString& url,
                                   const QString& localMediaPath) const {
    const lc::ContentType type = lc::resolveContentType(sourceType, url, localMediaPath);
    return {{QStringLiteral("kind"), contentTypeName(type)},
            {QStringLiteral("label"), lc::contentTypeLabel(type, wordedIn(catalog))},
            {QStringLiteral("glyph"), lc::contentTypeGlyph(type)}};
}

// WindowedLinkModel makes its saver initials with the same function, so one name gives the same
// initials in both places.
QString LinkRules::initials(const QString& name) const {
    return lc::avatarInitialsFromName(name);
}

int LinkRules::faviconPixelSize(double size, double devicePixelRatio) const {
    return lc::faviconPixelSize(size, devicePixelRatio);
}

QString LinkRules::documentWord(const QString& sourceType) const {
    return lc::documentWord(sourceType);
}

QString LinkRules::documentGlyph(const QString& sourceType) const {
    return lc::documentGlyph(sourceType);
}

// Opens the file-local builder to QML. Since cardRow uses it too, an address from here equals the
// card's for the same path and shape.
QString LinkRules::mediaSource(const QString& localMediaPath, bool round) const {
    return mediaSourceOf(localMediaPath, round);
}

QString LinkRules::faviconSource(const QString& domain) const {
    return faviconSourceOf(domain);
}

} // namespace qm
