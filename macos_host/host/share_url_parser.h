#pragma once

#include "host/media_item.h"

#include <QList>
#include <QStringView>

namespace qm::host {

// Reads share URLs, whose text begins with "ShareMedia-" and the bundle identifier, from their exact text:
// the query is split and decoded here, strictly, instead of by a URL class that repairs bad escapes.
class ShareUrlParser {
public:
    // A share URL comes from outside: it yields at most this many items, the first ones in query order.
    static constexpr qsizetype kMaxItems = 100;
    // A longer value (counted after both decodings, in UTF-16 code units) is not usable: cut, an address
    // would point elsewhere and a text would lose its end without anyone knowing.
    static constexpr qsizetype kMaxValueLength = 65536;

    // Whether `urlText` is a share URL of the bundle. The scheme part is compared without letter case,
    // since URL schemes are case-insensitive and some senders lower-case them. No identifier, no share URL.
    static bool hasMatchingSchemePrefix(QStringView urlText, QStringView bundleIdentifier);

    // The items of a share URL's query: one per usable "url" or "text" value, in query order; each "url"
    // item carries the last usable "message". Every value is decoded twice (the query's own escapes, then
    // the sender's); a value that fails either decoding, or is empty or longer than kMaxValueLength after it,
    // is skipped.
    static QList<MediaItem> mediaFromShareHandoffUrl(QStringView urlText);
};

} // namespace qm::host
