/*
 * Derives a comparison key from the first content that is not blank, so two shares of one URL
 * match whatever their titles.
 */
#include "presentation/providers/pending_add_link_prefill.h"

namespace qm {

QString PendingAddLinkPrefill::identityKey() const {
    const QString trimmedUrl = url.value_or(QString()).trimmed();
    if (!trimmedUrl.isEmpty())
        return QStringLiteral("url:") + trimmedUrl.toLower();
    const QString media = attachmentPath.value_or(QString()).trimmed();
    if (!media.isEmpty())
        return QStringLiteral("media:") + media;
    const QString t = title.value_or(QString()).trimmed();
    const QString body = text.value_or(QString()).trimmed();
    // A title "a" alone gives "text:a|" and a text "a" alone "text:|a".
    if (!t.isEmpty() || !body.isEmpty())
        return QStringLiteral("text:") + t + QLatin1Char('|') + body;
    return QStringLiteral("manual:empty");
}

} // namespace qm
