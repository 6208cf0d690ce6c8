#include "data/sync/media_file_deletion.h"

#include "core/utils/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

bool hasParentSegment(const QString& path) {
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')).contains(u".."_s);
}

bool isInside(const QString& path, const QString& root) {
    return !root.isEmpty() && path.startsWith(root + QLatin1Char('/'));
}

struct StoredFile {
    QString path;         // the entry itself, its last part not followed; empty when its folder is gone
    bool outside = false; // the path leads out of the media and documents folders
};

// The entry the stored path names, checked without following a symbolic link at its end: the folder that
// holds it (its own links resolved) must lie in the media or documents folder.
StoredFile storedFile(const QString& documents, const QString& stored) {
    if (hasParentSegment(stored))
        return {{}, true};
    const QString candidate =
        QDir::cleanPath(stored.startsWith(QLatin1Char('/')) ? stored : documents + QLatin1Char('/') + stored);
    const QFileInfo info(candidate);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString root = QFileInfo(documents).canonicalFilePath();
    if (folder.isEmpty() || root.isEmpty())
        return {};
    const QString media = root + u"/media"_s;
    const QString files = root + u"/documents"_s;
    const bool inside = folder == media || folder == files || isInside(folder, media) || isInside(folder, files);
    if (!inside)
        return {{}, true};
    return {folder + QLatin1Char('/') + info.fileName(), false};
}

} // namespace

QCoro::Task<int> deleteStoredMediaFiles(QString documents, QStringList storedPaths, QString logTag) {
    int deleted = 0;
    for (const QString& stored : storedPaths) {
        if (stored.isEmpty())
            continue;
        // A synced row may name any path; only the application's own folders are touched.
        const StoredFile file = storedFile(documents, stored);
        if (file.outside) {
            AppLogger::log(u"Left media file outside the app folders: "_s + stored, logTag);
            continue;
        }
        if (file.path.isEmpty())
            continue;
        // A symbolic link is removed itself: its target may be a file that another link still names, or
        // one outside the application's folders.
        const QFileInfo info(file.path);
        if (!info.isSymLink() && !info.isFile())
            continue;
        QFile target(file.path);
        if (target.remove())
            ++deleted;
        else
            AppLogger::log(u"Failed to delete media file "_s + file.path + u": "_s + target.errorString(), logTag);
    }
    co_return deleted;
}

} // namespace qm
