/*
 * Decides whether a media file may be used by running checks from cheap to costly, the first
 * failure giving the answer.
 */
#include "presentation/view_models/link_detail/media_file_check.h"

#include "presentation/base/platform_actions.h"

#include <QFileInfo>
#include <QImageReader>

namespace qm {

MediaFileCheck inspectMediaFile(const QString& path, const QStringList& roots, MediaKind kind) {
    // Whole path segments are compared: "a/../b" is refused before the disk is touched, while
    // "a..b" passes.
    if (path.isEmpty() || path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return MediaFileCheck::outside;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return MediaFileCheck::missing;
    if (!PlatformActions::isInsideRoots(path, roots))
        return MediaFileCheck::outside;
    if (info.size() <= 0)
        return MediaFileCheck::empty;
    if (kind == MediaKind::image) {
        // Asks for the format and dimensions without decoding the pixels.
        QImageReader reader(path);
        if (!reader.canRead() || !reader.size().isValid())
            return MediaFileCheck::undecodable;
    }
    return MediaFileCheck::ok;
}

} // namespace qm
