#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

// The application's own copies of shared and attached files: images under "media/", documents under
// "documents/" of the documents directory, each named by a new UUID and the source's extension. Stored
// paths are relative to the documents directory; every read, size and delete goes through the media
// resolver, so a stored path that is absolute outside those folders, holds "..", or leads out through a
// symbolic link is treated as missing. No state: every caller makes its own instance.
class LocalFileService {
public:
    using DirectoryLookup = std::function<QString()>;

    static inline const QString kMediaFolder = QStringLiteral("media");
    static inline const QString kDocumentsFolder = QStringLiteral("documents");

    // The documents directory is asked on every call (AppPaths by default).
    explicit LocalFileService(DirectoryLookup documentsDir = {});

    // Copies a regular file into the media folder; the stored relative path. FileSystemError "Source file
    // does not exist" when there is no such file, FileSystemError "Copy failed" when the copy fails (a
    // partly written copy is removed).
    QCoro::Task<QString> saveImage(QString sourcePath);
    // As saveImage, into the documents folder; the extension comes from `fileName` when it has one, else
    // from the source path. "Source document does not exist" for a missing source.
    QCoro::Task<QString> saveDocument(QString sourcePath, QString fileName);

    // The absolute path of a stored file; FileSystemError "File not found" when it is missing or refused.
    QCoro::Task<QString> getFile(QString relativePath);
    // The absolute path of a stored path (the file need not exist); none when the path is refused.
    QCoro::Task<std::optional<QString>> getDocumentPath(QString relativePath);
    // 0 when missing or refused.
    QCoro::Task<qint64> getDocumentSize(QString relativePath);
    // The size of any regular file (a handed-over source); 0 when there is none.
    QCoro::Task<qint64> getAbsoluteFileSize(QString absolutePath);
    // Silent when missing or refused.
    QCoro::Task<void> deleteFile(QString relativePath);
    QCoro::Task<void> deleteDocument(QString relativePath);

    // The part of the name from its last dot on (case kept); none for no dot or a leading dot only.
    static QString extensionOf(const QString& fileName);

private:
    QCoro::Task<QString> copyInto(QString folder, QString sourcePath, QString extension,
                                  QString missingMessage);
    QCoro::Task<std::optional<QString>> resolve(QString relativePath);
    QCoro::Task<bool> deleteStored(QString relativePath);
    QString documentsDir() const;

    DirectoryLookup m_lookup;
};

} // namespace qm
