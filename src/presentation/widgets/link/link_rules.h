#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qm {

class AppLocalizations;

// The link card's rules for QML (see link_card_rules.h): one call per card for what depends only on the
// link, and small calls for what depends on the width or the clock. A call that words texts takes the
// catalogue to word them in (`L10n.catalog`) as its first argument: the binding that passes it is evaluated
// again when the interface language changes.
class LinkRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit LinkRules(QObject* parent = nullptr) : QObject(parent) {}

    // What a card shows of a link, from its row: { invalid, fileCapture, document, fileName, domain, meta,
    // typeKind, typeLabel, typeGlyph, accessibleLabel }. `tags` is the row's list of {id, name, linkCount}.
    Q_INVOKABLE QVariantMap card(QObject* catalog, const QString& title, const QString& url,
                                 const QString& sourceType, const QString& localMediaPath,
                                 const QString& remoteMediaPath, bool isPrivate, const QString& categoryName,
                                 const QVariantList& tags, const QString& originalFileName = QString()) const;
    // Everything a card shows of one link, worked out once for its row: the link's values as given ({title,
    // url, sourceType, localMediaPath, remoteMediaPath, originalFileName, isPrivate, createdAt,
    // processingState, processingError, tags, syncBlockedReason, categoryId, categoryName, saverInitials};
    // absent ones count as empty) and what the card makes of them: the card() facts; `icon` (icon());
    // `tagNames` (the shown tags' names, for the single-line row) and `tagLabels` (the wrapping form's labels
    // with counts); `processingShown`; `syncBlocked` and `syncBlockedText`; `bannerSource` (the detailed
    // layout's picture). A list gives it for every row (WindowedLinkModel's `card` role), so that a row's
    // bindings depend on one value and are evaluated once when the row is shown or changes.
    Q_INVOKABLE QVariantMap row(QObject* catalog, const QVariantMap& link) const;
    static QVariantMap cardRow(const AppLocalizations& texts, const QVariantMap& link);
    // The round icon of a link: { kind ("document", "image", "youtube", "tiktok", "favicon", "letter"),
    // domain, letter, domainOrTitle, letterColor, letterOnSurface, documentWord, documentGlyph, source (the
    // Image.source of the favicon or of the stored picture cropped to a circle, else empty) }. A private
    // link never gets "favicon": its domain is not sent to the favicon service.
    Q_INVOKABLE QVariantMap icon(const QString& url, const QString& title, const QString& sourceType,
                                 const QString& localMediaPath, bool isPrivate) const;
    // The age of a link created at `createdAt` at the moment `now` (the list's clock), or at this moment
    // when `now` is not a valid time.
    Q_INVOKABLE QString age(QObject* catalog, const QDateTime& createdAt, const QDateTime& now = QDateTime()) const;
    // The single-line category-and-tags row: { labels (the tag labels, cut), shown, overflow }, where shown
    // counts the category badge first when there is one.
    Q_INVOKABLE QVariantMap fitTags(const QString& categoryName, const QVariantList& tags, double width) const;
    // The same row from a card row's shown tag names (row()'s `tagNames`), with what it shows in order:
    // { items: [{category, label, highlighted, accessibleName}], overflow }.
    Q_INVOKABLE QVariantMap tagRow(QObject* catalog, const QString& categoryName, const QStringList& tagNames,
                                   double width) const;
    Q_INVOKABLE QString tagLabel(const QString& name, int linkCount, bool detailed) const;
    // The tags a card shows: every tag but the health check's own marker.
    Q_INVOKABLE QVariantList userTags(const QVariantList& tags) const;
    // The processing badge: { shown, state, label, reason, semanticLabel, tooltip }.
    Q_INVOKABLE QVariantMap processingBadge(QObject* catalog, const QString& state, const QString& errorText,
                                            bool labelLayout, bool consentGranted, bool offline) const;
    // The type badge alone: { kind, label, glyph }.
    Q_INVOKABLE QVariantMap contentType(QObject* catalog, const QString& sourceType, const QString& url,
                                        const QString& localMediaPath) const;
    Q_INVOKABLE QString initials(const QString& name) const;
    Q_INVOKABLE int faviconPixelSize(double size, double devicePixelRatio) const;
    Q_INVOKABLE QString documentWord(const QString& sourceType) const;
    Q_INVOKABLE QString documentGlyph(const QString& sourceType) const;
    // The address of a link's stored picture for Image.source (the "linkmedia" image provider), cropped to
    // a circle when `round`, or empty.
    Q_INVOKABLE QString mediaSource(const QString& localMediaPath, bool round = false) const;
    // The address of a domain's favicon for Image.source (the "favicon" image provider), or empty.
    Q_INVOKABLE QString faviconSource(const QString& domain) const;
};

} // namespace qm
