#include "data/sync/media_file_deletion.h"

#include "core/utils/app_logger.h"
#include "core/utils/media_file_resolver.h"

#include <QFile>
#include <QFileInfo>

namespace qm {

using namespace Qt::Literals::StringLiterals;

QCoro::Task<int> deleteStoredMediaFiles(QString documents, QStringList storedPaths, QString logTag) {
    MediaFileResolver resolver([documents] { return documents; });
    int deleted = 0;
    for (const QString& stored : storedPaths) {
        if (stored.isEmpty())
            continue;
        // A synced row may name any path; only the application's own folders are touched.
        const std::optional<QString> file = co_await resolver.resolveAbsolutePath(stored);
        if (!file) {
            AppLogger::log(u"Left media file outside the app folders: "_s + stored, logTag);
            continue;
        }
        if (!QFileInfo::exists(*file))
            continue;
        QFile target(*file);
        if (target.remove())
            ++deleted;
        else
            AppLogger::log(u"Failed to delete media file "_s + *file + u": "_s + target.errorString(),
                           logTag);
    }
    co_return deleted;
}

} // namespace qm
