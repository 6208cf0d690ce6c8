/*
 * Points a caption track at another language by rewriting its address, leaving the original track
 * untouched.
 */
#include "data/remote/video/youtube_caption_track.h"

#include <QUrl>
#include <QUrlQuery>

namespace qm {

YouTubeCaptionTrack YouTubeCaptionTrack::translated(const QString& language) const {
    YouTubeCaptionTrack copy = *this;
    copy.languageCode = language;
    copy.baseUrl = withQueryParameter(baseUrl, QStringLiteral("tlang"), language);
    return copy;
}

QString withQueryParameter(const QString& url, const QString& key, const QString& value) {
    QUrl parsed(url);
    QUrlQuery query(parsed);
    // Dropping old values first means a `tlang` or `fmt` already in the address is replaced, not
    // doubled.
    query.removeAllQueryItems(key);
    query.addQueryItem(key, value);
    parsed.setQuery(query);
    return parsed.toString(QUrl::FullyEncoded);
}

} // namespace qm
