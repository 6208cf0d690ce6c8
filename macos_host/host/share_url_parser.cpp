/*
 * Recognises share URLs by their prefix and turns their query into media items. The query is first
 * cut into raw name and value views, and each part is decoded only afterwards, so an escaped "&"
 * or "=" inside a value cannot split it. A part that fails to decode is skipped without affecting
 * the others.
 */
#include "host/share_url_parser.h"

#include "host/strict_text.h"

#include <QString>

#include <optional>

namespace qm::host {

namespace {
const QString kShareSchemePrefix = QStringLiteral("ShareMedia-");

struct QueryItem {
    QStringView name;
    std::optional<QStringView> value; // absent when the item has no "="
};

// The returned views point into the caller's text, which must outlive them.
QList<QueryItem> queryItems(QStringView urlText) {
    // The fragment ends the URL first: a "?" inside it starts no query.
    if (const qsizetype hash = urlText.indexOf(u'#'); hash >= 0)
        urlText = urlText.left(hash);
    const qsizetype question = urlText.indexOf(u'?');
    if (question < 0)
        return {};
    const QStringView query = urlText.mid(question + 1);
    QList<QueryItem> items;
    if (query.isEmpty())
        return items;
    for (const QStringView part : query.tokenize(u'&')) {
        // Only the first "=" separates: "text=a=b" gives the name "text" and the value "a=b".
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0)
            items.append({part, std::nullopt});
        else
            items.append({part.left(equals), part.mid(equals + 1)});
    }
    return items;
}

// A value as the application library should see it: decoded as a query value, then once more.
std::optional<QString> usableValue(const QueryItem& item) {
    if (!item.value)
        return std::nullopt;
    const std::optional<QString> once = percentDecodeStrictly(*item.value);
    if (!once)
        return std::nullopt;
    // "100%2525" becomes "100%25", then "100%". A value escaped only once, "100%25", is "100%"
    // after the first pass and fails the second, so it is skipped.
    std::optional<QString> twice = percentDecodeStrictly(*once);
    if (!twice || twice->isEmpty() || twice->size() > ShareUrlParser::kMaxValueLength)
        return std::nullopt;
    return twice;
}

std::optional<QString> decodedName(const QueryItem& item) {
    return percentDecodeStrictly(item.name);
}
} // namespace

bool ShareUrlParser::hasMatchingSchemePrefix(QStringView urlText, QStringView bundleIdentifier) {
    // With an empty identifier the bare scheme prefix would match the share URLs of every bundle.
    if (bundleIdentifier.isEmpty())
        return false;
    const QString prefix = kShareSchemePrefix + bundleIdentifier.toString();
    if (urlText.size() < prefix.size())
        return false;
    // Schemes ignore ASCII case only: Unicode folding would also take, say, "ſ" for "s".
    const auto asciiLower = [](QChar c) {
        return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
    };
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (asciiLower(urlText[i]) != asciiLower(prefix[i]))
            return false;
    return true;
}

QList<MediaItem> ShareUrlParser::mediaFromShareHandoffUrl(QStringView urlText) {
    const QList<QueryItem> items = queryItems(urlText);
    // Messages are collected in a pass of their own because one may follow the address it belongs
    // to: "message=a&url=u&message=b" gives u the message "b". An unusable later message leaves
    // the earlier one in place.
    std::optional<QString> message;
    for (const QueryItem& item : items) {
        if (decodedName(item) != QStringLiteral("message"))
            continue;
        if (std::optional<QString> value = usableValue(item))
            message = std::move(value);
    }
    QList<MediaItem> media;
    for (const QueryItem& item : items) {
        // Counts finished items, so skipped parts do not use up the limit.
        if (media.size() == kMaxItems)
            break;
        const std::optional<QString> name = decodedName(item);
        // A name that failed to decode is nullopt, which differs from both strings and is skipped
        // here too.
        if (name != QStringLiteral("url") && name != QStringLiteral("text"))
            continue;
        std::optional<QString> value = usableValue(item);
        if (!value)
            continue;
        media.append(*name == QStringLiteral("url") ? MediaItem::url(std::move(*value), message)
                                                    : MediaItem::text(std::move(*value)));
    }
    return media;
}

} // namespace qm::host
