#include "data/export/links_export_file_io.h"

#include "core/utils/worker_call.h"
#include "data/export/links_export_codec.h"
#include "data/export/links_export_codec_exception.h"
#include "platform/file_storage/file_system_error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace qm {

namespace {

struct FileOutcome {
    enum class Status { ok, tooLarge, failed };
    Status status = Status::ok;
    QByteArray bytes;
    QString error;
};

// The size is checked before anything is read, and the read stops one byte past the limit, so a huge or
// growing file never lands in memory whole.
FileOutcome readLimited(const QString& path) {
    FileOutcome outcome;
    const QFileInfo info(path);
    if (info.exists() && info.size() > LinksExportCodec::kMaxBytes) {
        outcome.status = FileOutcome::Status::tooLarge;
        return outcome;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.status = FileOutcome::Status::failed;
        outcome.error = file.errorString();
        return outcome;
    }
    outcome.bytes = file.read(LinksExportCodec::kMaxBytes + 1);
    if (outcome.bytes.size() > LinksExportCodec::kMaxBytes)
        outcome.status = FileOutcome::Status::tooLarge;
    else if (file.error() != QFileDevice::NoError) {
        outcome.status = FileOutcome::Status::failed;
        outcome.error = file.errorString();
    }
    return outcome;
}

// Written beside the target and renamed over it when complete, so a failed export leaves any earlier file
// as it was and never half a file.
FileOutcome writeAtomically(const QString& path, const QByteArray& bytes) {
    FileOutcome outcome;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        outcome.status = FileOutcome::Status::failed;
        outcome.error = file.errorString();
    }
    return outcome;
}

} // namespace

LinksExportFileIo::~LinksExportFileIo() = default;

QString LinksExportFileIoBase::standardFileName(const QDateTime& time) {
    return QStringLiteral("quillmere-links-export-") +
           time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) + QStringLiteral(".json");
}

QCoro::Task<void> LinksExportFileIoNative::writeFile(QString path, LinksExportDocument document) {
    const QByteArray bytes = LinksExportCodec::encodeJson(document);
    if (bytes.size() > LinksExportCodec::kMaxBytes)
        throw LinksExportCodecException(LinksExportCodec::sizeLimitMessage());
    const FileOutcome outcome = co_await runOnWorker(&writeAtomically, path, bytes);
    if (outcome.status != FileOutcome::Status::ok)
        throw FileSystemError(QStringLiteral("Could not write the export file: ") + outcome.error, path);
}

QCoro::Task<LinksExportDocument> LinksExportFileIoNative::readFile(QString path) {
    const FileOutcome outcome = co_await runOnWorker(&readLimited, path);
    if (outcome.status == FileOutcome::Status::tooLarge)
        throw LinksExportCodecException(LinksExportCodec::sizeLimitMessage());
    if (outcome.status == FileOutcome::Status::failed)
        throw FileSystemError(QStringLiteral("Could not read the export file: ") + outcome.error, path);

    QByteArray bytes = outcome.bytes;
    // Editors on some systems start UTF-8 files with a byte order mark; it is no part of the JSON text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw LinksExportCodecException(QStringLiteral("Export file is not UTF-8 text"));
    co_return LinksExportCodec::decodeJsonString(text);
}

} // namespace qm
