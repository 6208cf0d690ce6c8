/*
 * Decides by scheme, user info and host whether an address may be fetched, and builds the policies
 * for the two video sites.
 */
#include "data/remote/video/video_host_policy.h"

#include <QUrl>

namespace qm {

bool VideoHostPolicy::allows(const QUrl& url) const {
    if (!url.isValid() || url.scheme().compare(scheme, Qt::CaseInsensitive) != 0 || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    for (const QString& domain : domains) {
        if (host == domain || host.endsWith(u'.' + domain))
            return true;
    }
    return false;
}

VideoHostPolicy VideoHostPolicy::youTube() {
    return {QStringLiteral("https"), {QStringLiteral("youtube.com")}};
}

VideoHostPolicy VideoHostPolicy::tikTok() {
    // Subtitle files are served from the site's own content-delivery domains.
    return {
        QStringLiteral("https"),
        {QStringLiteral("tiktok.com"), QStringLiteral("tiktokcdn.com"), QStringLiteral("tiktokcdn-us.com")}};
}

} // namespace qm
