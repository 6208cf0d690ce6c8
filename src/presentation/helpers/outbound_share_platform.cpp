/*
 * Puts shared files and any text on the clipboard, and writes downloads into a folder under a name
 * not yet taken there. Neither coroutine awaits anything, so the work is done when the call
 * returns. A refused clipboard comes back as a result value, while a failed save is thrown and
 * reaches the caller when it awaits the task.
 */
#include "presentation/helpers/outbound_share_platform.h"

#include "platform/file_storage/file_system_error.h"
#include "presentation/helpers/system_share.h"
#include "presentation/base/program_clipboard.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace qm {

QCoro::Task<ShareSheetResult> DesktopOutboundSharePlatform::shareFiles(QList<SharedFile> files,
                                                                       QString text) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const SharedFile& file : files)
        urls << QUrl::fromLocalFile(file.path);
    data->setUrls(urls);
    if (!text.isEmpty())
        data->setText(text);
    if (!ProgramClipboard::setMimeData(data))
        co_return ShareSheetResult::unavailable;
    co_return ShareSheetResult::success;
}

namespace {

QString freeTarget(const QDir& dir, const QString& name) {
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = dir.filePath(name);
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
    return candidate;
}

} // namespace

QCoro::Task<void> DesktopOutboundSharePlatform::saveFile(QByteArray bytes, QString suggestedName) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        throw FileSystemError(QStringLiteral("Downloads folder not available"), folder);
    // The suggested name is already a plain file name; keep only its last component all the same.
    const QString target = freeTarget(dir, QFileInfo(suggestedName).fileName());
    QSaveFile file(target);
    // QSaveFile writes to a temporary file until commit, so a failed open or short write leaves no
    // partial file at the target; the order of the tests keeps commit from running after either.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileSystemError(QStringLiteral("Download could not be written"), target);
    co_return;
}

} // namespace qm
