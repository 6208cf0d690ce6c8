/*
 * Checks a storage path and percent-encodes it segment by segment, so "a b/c.jpg" becomes
 * "a%20b/c.jpg".
 */
#include "core/network/media_storage_path.h"

#include "core/errors/app_exception.h"

#include <QStringList>
#include <QUrl>

namespace qm::media_storage_path {

QString encodedForUrl(const QString& storagePath) {
    const auto refuse = [] { throw ValidationException(QStringLiteral("Invalid storage path")); };
    if (storagePath.isEmpty() || storagePath.contains(u'?') || storagePath.contains(u'#'))
        refuse();
    QStringList encoded;
    for (const QString& segment : storagePath.split(u'/')) {
        // A leading, trailing or doubled slash produces an empty segment, so "/a" and "a//b" are
        // refused as well.
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            refuse();
        encoded.push_back(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    }
    return encoded.join(u'/');
}

} // namespace qm::media_storage_path
