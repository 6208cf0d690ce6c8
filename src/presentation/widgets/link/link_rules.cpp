#include "presentation/widgets/link/link_rules.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "l10n/l10n_catalog.h"
#include "presentation/widgets/link/link_card_rules.h"

#include <QUrl>

namespace qm {

namespace lc = link_card;

namespace {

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
    if (const auto* given = qobject_cast<const L10nCatalog*>(catalog))
        return given->messages();
    return L10n::instance().current();
}

QStringList tagNames(const QVariantList& tags) {
    QStringList names;
    names.reserve(tags.size());
    for (const QVariant& tag : tags)
        names.append(tag.toMap().value(QStringLiteral("name")).toString());
    return names;
}

} // namespace

QVariantMap LinkRules::card(QObject* catalog, const QString& title, const QString& url,
                            const QString& sourceType, const QString& localMediaPath,
                            const QString& remoteMediaPath, bool isPrivate, const QString& categoryName,
                            const QVariantList& tags, const QString& originalFileName) const {
    const AppLocalizations& texts = wordedIn(catalog);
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

QVariantMap LinkRules::icon(const QString& url, const QString& title, const QString& sourceType,
                            const QString& localMediaPath, bool isPrivate) const {
    lc::IconKind kind = lc::iconKind(sourceType, localMediaPath, url);
    if (kind == lc::IconKind::favicon && isPrivate)
        kind = lc::IconKind::letter;
    const QString domainOrTitle = lc::domainOrTitle(url, title);
    const QColor letterColor = lc::paletteColor(lc::paletteIndex(domainOrTitle));
    return {{QStringLiteral("kind"), iconKindName(kind)},
            {QStringLiteral("domain"), lc::extractDomain(url)},
            {QStringLiteral("letter"), lc::initialLetter(url, title)},
            {QStringLiteral("domainOrTitle"), domainOrTitle},
            {QStringLiteral("letterColor"), letterColor},
            {QStringLiteral("letterOnSurface"), lc::letterOnSurfaceColour(letterColor)},
            {QStringLiteral("documentWord"), lc::documentWord(sourceType)},
            {QStringLiteral("documentGlyph"), lc::documentGlyph(sourceType)}};
}

QString LinkRules::age(QObject* catalog, const QDateTime& createdAt, const QDateTime& now) const {
    if (!createdAt.isValid())
        return {};
    return lc::relativeAgeText(createdAt, now.isValid() ? now : QDateTime::currentDateTimeUtc(), wordedIn(catalog));
}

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

QVariantMap LinkRules::contentType(QObject* catalog, const QString& sourceType, const QString& url,
                                   const QString& localMediaPath) const {
    const lc::ContentType type = lc::resolveContentType(sourceType, url, localMediaPath);
    return {{QStringLiteral("kind"), contentTypeName(type)},
            {QStringLiteral("label"), lc::contentTypeLabel(type, wordedIn(catalog))},
            {QStringLiteral("glyph"), lc::contentTypeGlyph(type)}};
}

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

QString LinkRules::mediaSource(const QString& localMediaPath, bool round) const {
    if (localMediaPath.isEmpty())
        return {};
    return QStringLiteral("image://linkmedia/") + (round ? QStringLiteral("round/") : QStringLiteral("full/")) +
           QString::fromLatin1(QUrl::toPercentEncoding(localMediaPath));
}

QString LinkRules::faviconSource(const QString& domain) const {
    if (domain.isEmpty())
        return {};
    return QStringLiteral("image://favicon/") + QString::fromLatin1(QUrl::toPercentEncoding(domain));
}

} // namespace qm
