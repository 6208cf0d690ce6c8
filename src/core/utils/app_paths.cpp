/*
 * Resolves the application's folders through QStandardPaths and creates them on each request, so a
 * folder deleted while the program runs comes back at the next call. The cache folder and the
 * temporary folder inside it are also restricted to their owner; the data folders are only
 * created. Failures surface as StorageException.
 */
#include "core/utils/app_paths.h"

#include "core/errors/app_exception.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

namespace qm {

namespace {
QString appDataRoot() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty())
        throw StorageException(QStringLiteral("No application data location"));
    return path;
}

// mkpath also succeeds when the folder already exists, so repeated calls are harmless.
QString ensured(const QString& path) {
    if (!QDir().mkpath(path))
        throw StorageException(QStringLiteral("Failed to create folder ") + path);
    return path;
}
} // namespace

QString AppPaths::documentsDir() { return ensured(appDataRoot()); }

QString AppPaths::supportDir() { return ensured(appDataRoot()); }

QString AppPaths::cacheDir() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    ensurePrivateDir(path);
    return path;
}

QString AppPaths::temporaryDir() {
    // Under the per-user cache location rather than a shared /tmp, so names cannot be predicted or hijacked.
    const QString path = cacheDir() + QStringLiteral("/tmp");
    ensurePrivateDir(path);
    return path;
}

void AppPaths::ensurePrivateDir(const QString& path) {
    ensured(path);
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // For a folder the user owns, Qt reports the rights twice, as Owner and as User flags, so mode
    // 0700 compares equal only to both sets together. A folder at 0755 differs and is tightened.
    if (QFile::permissions(path) != (owner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser) &&
        !QFile::setPermissions(path, owner))
        throw StorageException(QStringLiteral("Failed to protect folder ") + path);
}

} // namespace qm
