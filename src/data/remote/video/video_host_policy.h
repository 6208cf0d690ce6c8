#pragma once

#include <QString>
#include <QStringList>

class QUrl;

namespace qm {

// Which addresses named inside a video site's own answers (caption and subtitle files) may be fetched: one
// scheme and the site's domains (a domain admits its sub-domains). Anything else a page points at is ignored,
// so a page cannot steer the application at another host or at the local network.
struct VideoHostPolicy {
    QString scheme = QStringLiteral("https");
    QStringList domains;

    bool allows(const QUrl& url) const;

    static VideoHostPolicy youTube();
    static VideoHostPolicy tikTok();
};

} // namespace qm
