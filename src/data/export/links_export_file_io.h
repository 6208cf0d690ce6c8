#pragma once

#include "domain/entities/links_export_document.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

namespace qm {

// Reads and writes links export files.
class LinksExportFileIo {
public:
    virtual ~LinksExportFileIo();

    // Writes the document's file to `path`, replacing a file there only once the new one is complete.
    // LinksExportCodecException when the text exceeds the size limit (nothing is written); FileSystemError
    // when the file cannot be written.
    virtual QCoro::Task<void> writeFile(QString path, LinksExportDocument document) = 0;
    // The document of the file at `path`. LinksExportCodecException for a file above the size limit (refused
    // before it is read), a file that is not UTF-8 text, or any problem of its content; FileSystemError when
    // it cannot be read.
    virtual QCoro::Task<LinksExportDocument> readFile(QString path) = 0;
};

class LinksExportFileIoBase : public LinksExportFileIo {
public:
    // "quillmere-links-export-YYYYMMDDTHHMMSSZ.json" of the time in UTC.
    static QString standardFileName(const QDateTime& time);
};

// The local file system; reading and writing run on a worker thread.
class LinksExportFileIoNative final : public LinksExportFileIoBase {
public:
    QCoro::Task<void> writeFile(QString path, LinksExportDocument document) override;
    QCoro::Task<LinksExportDocument> readFile(QString path) override;
};

} // namespace qm
