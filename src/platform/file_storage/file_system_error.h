#pragma once

#include "core/errors/app_exception.h"

namespace qm {

// A file of the application's own folders, or a file handed over for copying, could not be used.
class FileSystemError : public StorageException {
public:
    FileSystemError(QString message, QString path)
        : StorageException(std::move(message)), m_path(std::move(path)) {}
    QString typeName() const override { return QStringLiteral("FileSystemError"); }
    const QString& path() const noexcept { return m_path; }

private:
    QString m_path;
};

} // namespace qm
