/*
 * Stores copies of files under the documents directory and finds, measures and deletes them again.
 * saveImage and saveDocument differ in folder and extension and share copyInto, which checks the
 * source, creates the folder and copies on a worker. Work on stored paths passes through resolve()
 * first, and a path it refuses is handled like a missing file; getAbsoluteFileSize takes its path
 * as given.
 */
#include "platform/file_storage/local_file_service.h"

#include "core/utils/app_logger.h"
#include "core/utils/app_paths.h"
#include "core/utils/media_file_resolver.h"
#include "core/utils/worker_call.h"
#include "platform/file_storage/file_system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace qm {

namespace {

const QString kLogTag = QStringLiteral("LocalFileService");

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString fileNameOf(const QString& path) {
    // split() gives at least one part even for empty text, so constLast() has an element; a path
    // ending in a slash gives an empty name.
    return path.split(QLatin1Char('/')).constLast();
}

// Runs off the UI thread: plain file work on paths only. A partial copy is removed.
bool copyFile(const QString& source, const QString& destination) {
    if (QFile::copy(source, destination))
        return true;
    // QFile::copy also fails when the destination exists, and this would then remove that file, so
    // callers must pass an unused name, as copyInto does with its UUID.
    QFile::remove(destination);
    return false;
}

} // namespace

LocalFileService::LocalFileService(DirectoryLookup documentsDir) : m_lookup(std::move(documentsDir)) {}

QString LocalFileService::documentsDir() const {
    return m_lookup ? m_lookup() : AppPaths::documentsDir();
}

QString LocalFileService::extensionOf(const QString& fileName) {
    const QString name = fileNameOf(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "photo.JPG" has its dot at 5 and gives ".JPG", "a.tar.gz" gives ".gz", and ".profile" has
    // its dot at 0 and gives nothing.
    if (dot <= 0)
        return {};
    return name.mid(dot);
}

// The parameters are taken by value because the coroutine suspends during the copy, when a
// caller's temporaries may be gone.
QCoro::Task<QString> LocalFileService::copyInto(QString folder, QString sourcePath, QString extension,
                                                QString missingMessage) {
    const QFileInfo source(sourcePath);
    if (!source.exists() || !source.isFile()) {
        AppLogger::error(missingMessage + QStringLiteral(": ") + quoted(sourcePath), kLogTag);
        throw FileSystemError(missingMessage, sourcePath);
    }
    const QString directory = documentsDir() + QLatin1Char('/') + folder;
    // mkpath also succeeds when the folder already exists, so this holds for later copies too.
    if (!QDir().mkpath(directory))
        throw FileSystemError(QStringLiteral("Could not create folder"), directory);
    // A new name per call keeps two sources with the same file name apart; saving one file twice
    // gives two copies.
    const QString storedName = QUuid::createUuid().toString(QUuid::WithoutBraces) + extension;
    const QString destination = directory + QLatin1Char('/') + storedName;
    AppLogger::log(
        (folder == kMediaFolder ? QStringLiteral("Copying → ") : QStringLiteral("Copying document → ")) +
            quoted(destination),
        kLogTag);
    const bool copied = co_await runOnWorker(&copyFile, sourcePath, destination);
    if (!copied)
        throw FileSystemError(QStringLiteral("Copy failed"), sourcePath);
    if (folder == kMediaFolder) {
        const QFileInfo stored(destination);
        AppLogger::log(QStringLiteral("Copy done: exists=") +
                           (stored.exists() ? QStringLiteral("true") : QStringLiteral("false")) +
                           QStringLiteral(", size=") + QString::number(stored.exists() ? stored.size() : -1) +
                           QStringLiteral(" bytes"),
                       kLogTag);
    }
    // The result leaves out the documents directory, which is looked up again when the path is
    // resolved.
    co_return folder + QLatin1Char('/') + storedName;
}

QCoro::Task<QString> LocalFileService::saveImage(QString sourcePath) {
    AppLogger::log(QStringLiteral("saveImage called: source=") + quoted(sourcePath), kLogTag);
    co_return co_await copyInto(kMediaFolder, sourcePath, extensionOf(sourcePath),
                                QStringLiteral("Source file does not exist"));
}

QCoro::Task<QString> LocalFileService::saveDocument(QString sourcePath, QString fileName) {
    AppLogger::log(QStringLiteral("saveDocument called: source=") + quoted(sourcePath) +
                       QStringLiteral(", filename=") + quoted(fileName),
                   kLogTag);
    QString extension = extensionOf(fileName);
    // A fileName of "report" with the source "/tmp/scan.pdf" is stored with ".pdf".
    if (extension.isEmpty())
        extension = extensionOf(sourcePath);
    co_return co_await copyInto(kDocumentsFolder, sourcePath, extension,
                                QStringLiteral("Source document does not exist"));
}

QCoro::Task<std::optional<QString>> LocalFileService::resolve(QString relativePath) {
    // The lambda holds this, so the service must stay alive until the task has finished.
    MediaFileResolver resolver([this] { return documentsDir(); });
    co_return co_await resolver.resolveAbsolutePath(relativePath);
}

QCoro::Task<QString> LocalFileService::getFile(QString relativePath) {
    const auto path = co_await resolve(relativePath);
    // A directory fails here too. The error names the resolved path, or the given one when there
    // is none.
    if (!path || !QFileInfo(*path).isFile())
        throw FileSystemError(QStringLiteral("File not found"), path.value_or(relativePath));
    co_return *path;
}

QCoro::Task<std::optional<QString>> LocalFileService::getDocumentPath(QString relativePath) {
    co_return co_await resolve(relativePath);
}

QCoro::Task<qint64> LocalFileService::getDocumentSize(QString relativePath) {
    const auto path = co_await resolve(relativePath);
    if (!path)
        co_return 0;
    co_return co_await getAbsoluteFileSize(*path);
}

QCoro::Task<qint64> LocalFileService::getAbsoluteFileSize(QString absolutePath) {
    const QFileInfo info(absolutePath);
    // A directory counts as 0, and so does an empty file, so 0 alone does not prove that the file
    // is missing.
    co_return info.isFile() ? info.size() : 0;
}

QCoro::Task<bool> LocalFileService::deleteStored(QString relativePath) {
    const auto path = co_await resolve(relativePath);
    // Nothing to delete is an answer, not an error, so deleting twice is harmless; only a file
    // that exists and cannot be removed throws.
    if (!path || !QFileInfo(*path).isFile())
        co_return false;
    // An object is used instead of the static remove because it keeps the error text for the
    // exception.
    QFile file(*path);
    if (!file.remove())
        throw FileSystemError(QStringLiteral("Delete failed: ") + file.errorString(), *path);
    co_return true;
}

QCoro::Task<void> LocalFileService::deleteFile(QString relativePath) {
    co_await deleteStored(relativePath);
}

QCoro::Task<void> LocalFileService::deleteDocument(QString relativePath) {
    const bool deleted = co_await deleteStored(relativePath);
    if (deleted)
        AppLogger::log(QStringLiteral("Deleted document: ") + relativePath, kLogTag);
}

} // namespace qm
