/*
 * Reads, appends to and rewrites the diagnostic log file. loadLines() comes first because it sets
 * m_filePath, without which the other member writes do nothing. writeFile() is static and uses
 * only its arguments, so a worker thread can run it without sharing this object.
 */
#include "core/diagnostics/dev_diag_disk.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qm {

namespace {
constexpr qint64 kRetentionSeconds = 30LL * 24 * 60 * 60;

QByteArray joinLines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    return bytes;
}
} // namespace

DevDiagDisk::DevDiagDisk(QString supportDir) : m_supportDir(std::move(supportDir)) {}

QStringList DevDiagDisk::loadLines(const QDateTime& now) {
    const QString support = m_supportDir.isEmpty() ? AppPaths::supportDir() : m_supportDir;
    const QString folder = support + QStringLiteral("/dev_diag");
    if (!QDir().mkpath(folder))
        throw StorageException(QStringLiteral("Failed to create the diagnostic log folder"));
    // Set before reading, so isReady() is true even when the read below fails.
    m_filePath = folder + QStringLiteral("/dev_diag.jsonl");

    const QDateTime cutoff = now.addSecs(-kRetentionSeconds);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : files) {
        // The log file lies in this folder too, so it is deleted as a whole when nothing was
        // written to it for 30 days. The age of single entries is not looked at here.
        if (info.lastModified() < cutoff)
            QFile::remove(info.absoluteFilePath()); // a failed deletion is left for the next start
    }

    QFile file(m_filePath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw StorageException(QStringLiteral("Failed to read the diagnostic log"));
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The newline after the last entry makes split() return one empty string too many: "a\nb\n"
    // gives a, b and an empty string.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

void DevDiagDisk::appendLines(const QStringList& lines) {
    if (!isReady() || lines.isEmpty())
        return;
    QFile file(m_filePath);
    const QByteArray bytes = joinLines(lines);
    // write() may only fill a buffer, so flush() is part of the test; a full disk may show up only
    // there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw StorageException(QStringLiteral("Failed to append to the diagnostic log"));
}

void DevDiagDisk::replace(const QStringList& lines) {
    if (isReady())
        writeFile(m_filePath, lines);
}

void DevDiagDisk::writeFile(const QString& path, const QStringList& lines) {
    // QSaveFile writes to a temporary file and puts it in place at commit(). When a step fails,
    // the old log stays as it was.
    QSaveFile file(path);
    const QByteArray bytes = joinLines(lines);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StorageException(QStringLiteral("Failed to rewrite the diagnostic log"));
}

} // namespace qm
