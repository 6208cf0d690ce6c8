/*
 * Turns one saved link into text, a generated file or its stored file, and passes that to the
 * platform's share or save interface. share() is the outer shell that turns standard exceptions
 * into false, while shareOrThrow() picks the route for the mode. Exports go through
 * shareGenerated(), which writes the file and then joins the stored images and documents in
 * shareFile(). The folder in m_sharedFolder outlives the call, so the generated file is still
 * there after the share interface has returned.
 */
#include "presentation/helpers/link_outbound_share_service.h"

#include "core/utils/clock.h"
#include "core/utils/link_export_builder.h"
#include "core/utils/link_share_profile.h"
#include "core/utils/link_share_subject.h"
#include "core/utils/media_file_resolver.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/helpers/outbound_share_platform.h"
#include "presentation/helpers/system_share.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

namespace qm {

namespace {

// Gives the suffix with its dot, in lower case: "photo.JPG" gives ".jpg". A dot before the last
// slash belongs to a folder, so "/a.b/file" gives an empty string.
QString lowerSuffix(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot).toLower();
}

bool isFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

} // namespace

// The service keeps a reference to `files` and the bare pointers in `platform` without owning
// them, so they must outlive it.
LinkOutboundShareService::LinkOutboundShareService(LocalFileService& files, Platform platform)
    : m_files(files), m_platform(std::move(platform)) {}

// Defined here, where QTemporaryDir is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete the folder.
LinkOutboundShareService::~LinkOutboundShareService() = default;

QString LinkOutboundShareService::generatedFileName(const QString& linkId, qint64 epochMs,
                                                    const QString& extension) {
    // Characters outside the set are skipped and do not count towards the eight: "ab/12:cd-ef99"
    // becomes "ab12cd-e". No separator or "%" can get through, so the id cannot change the folder
    // or disturb the later arg() calls.
    QString safe;
    for (const QChar c : linkId) {
        if (safe.size() == 8)
            break;
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
            u == u'-')
            safe.append(c);
    }
    return QStringLiteral("quillmere_share_%1_%2.%3").arg(safe).arg(epochMs).arg(extension);
}

QString LinkOutboundShareService::documentMimeType(const QString& path) {
    const QString ext = lowerSuffix(path);
    if (ext == QLatin1String(".pdf"))
        return QStringLiteral("application/pdf");
    if (ext == QLatin1String(".txt"))
        return QStringLiteral("text/plain");
    if (ext == QLatin1String(".md") || ext == QLatin1String(".markdown"))
        return QStringLiteral("text/markdown");
    return QStringLiteral("application/octet-stream");
}

QString LinkOutboundShareService::imageMimeType(const QString& path) {
    const QString ext = lowerSuffix(path);
    if (ext == QLatin1String(".png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String(".gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String(".webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String(".heic"))
        return QStringLiteral("image/heic");
    // An unknown or missing suffix still counts as some kind of image.
    return QStringLiteral("image/*");
}

QCoro::Task<bool> LinkOutboundShareService::share(LinkShareSubject link, LinkShareOutboundMode mode,
                                                  LinkShareExportSectionTitles titles) {
    try {
        const bool shared = co_await shareOrThrow(std::move(link), mode, std::move(titles));
        co_return shared;
    } catch (const std::exception&) {
        // The caller shows the notice; a failed share is not an error of the application.
        co_return false;
    }
}

QCoro::Task<bool> LinkOutboundShareService::shareOrThrow(LinkShareSubject link, LinkShareOutboundMode mode,
                                                         LinkShareExportSectionTitles titles) {
    // Holds `link` by reference, which stays valid across the waits because the parameter lives in
    // this coroutine's frame.
    const auto localPath = [&link]() -> QString { return link.localMediaPath.value_or(QString()); };
    switch (mode) {
    case LinkShareOutboundMode::linkWithTitle: {
        const QString text = buildLinkWithTitlePlainText(link);
        if (text.isEmpty() || !m_platform.textShare)
            co_return false;
        const ShareSheetResult result = co_await m_platform.textShare->shareText(text, QString(), QRectF());
        // Every result except `unavailable` counts as shared, so only that one leads to the
        // failure notice.
        co_return result != ShareSheetResult::unavailable;
    }
    case LinkShareOutboundMode::exportMarkdown:
    case LinkShareOutboundMode::exportHtml: {
        const bool markdown = mode == LinkShareOutboundMode::exportMarkdown;
        QString content = markdown ? buildMarkdownExport(link, titles) : buildHtmlExport(link, titles);
        if (content.isEmpty())
            co_return false;
        const QString extension = markdown ? QStringLiteral("md") : QStringLiteral("html");
        const QString mimeType = markdown ? QStringLiteral("text/markdown") : QStringLiteral("text/html");
        const bool shared = co_await shareGenerated(link.id, std::move(content), extension, mimeType);
        co_return shared;
    }
    case LinkShareOutboundMode::shareLocalImageWithCaption: {
        if (localPath().isEmpty() || !m_platform.media)
            co_return false;
        const std::optional<QString> path = co_await m_platform.media->resolveAbsolutePath(localPath());
        // The resolved path is checked again, since a folder or a file that is gone cannot be
        // shared.
        if (!path || !isFile(*path))
            co_return false;
        const bool shared = co_await shareFile(*path, imageMimeType(*path), link.title.trimmed());
        co_return shared;
    }
    case LinkShareOutboundMode::shareLocalDocumentFile: {
        if (localPath().isEmpty())
            co_return false;
        const QString path = co_await m_files.getFile(localPath()); // throws when missing or refused
        const bool shared = co_await shareFile(path, documentMimeType(path), QString());
        co_return shared;
    }
    case LinkShareOutboundMode::downloadLocalFile: {
        if (localPath().isEmpty() || !m_platform.files)
            co_return false;
        // The media resolver is asked first. Without one, or when its answer is not an existing
        // file, the file service decides, and an exception from it becomes false in share().
        std::optional<QString> path;
        if (m_platform.media)
            path = co_await m_platform.media->resolveAbsolutePath(localPath());
        if (!path || !isFile(*path))
            path = co_await m_files.getFile(localPath());
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            co_return false;
        // The whole file is held in memory, because saveFile() takes bytes and not a path.
        QByteArray bytes = file.readAll();
        file.close();
        const QString name = suggestedDownloadFileName(link.localMediaPath, link.title);
        co_await m_platform.files->saveFile(std::move(bytes), name);
        // saveFile() returns no result, so true means only that it completed without throwing.
        co_return true;
    }
    }
    co_return false;
}

QCoro::Task<bool> LinkOutboundShareService::shareGenerated(QString linkId, QString content, QString extension,
                                                           QString mimeType) {
    if (!m_platform.files)
        co_return false;
    // The clock and the temporary folder can be replaced through Platform; the system's own are
    // used when they are not set.
    const QString base = m_platform.tempDir ? m_platform.tempDir() : QDir::tempPath();
    // A folder of the user's alone (QTemporaryDir makes it 0700), not the temporary directory everyone
    // shares; the earlier share's folder goes now.
    m_sharedFolder.reset();
    auto folder = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("quillmere_share_XXXXXX")));
    if (!folder->isValid())
        co_return false;
    Clock& clock = m_platform.clock ? *m_platform.clock : Clock::system();
    const QString path =
        folder->filePath(generatedFileName(linkId, clock.now().toMSecsSinceEpoch(), extension));
    // Stored before the file is written, so the folder has an owner whatever happens next: after a
    // failed write it is removed by the next generated share or with the service. `path` is worked
    // out above because `folder` is empty from here on.
    m_sharedFolder = std::move(folder);
    QSaveFile file(path);
    const QByteArray bytes = content.toUtf8();
    // QSaveFile puts the file under its final name only at commit(), so a short or failed write
    // leaves no partial file there. The commit also has to precede shareFile(), which passes on
    // just the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        co_return false;
    const bool shared = co_await shareFile(path, mimeType, QString());
    co_return shared;
}

// Last step for generated files, images and documents alike. `text` is the caption, filled only
// for images and empty for the others.
QCoro::Task<bool> LinkOutboundShareService::shareFile(QString path, QString mimeType, QString text) {
    if (!m_platform.files)
        co_return false;
    QList<SharedFile> files{SharedFile{path, mimeType}};
    const ShareSheetResult result = co_await m_platform.files->shareFiles(std::move(files), std::move(text));
    co_return result != ShareSheetResult::unavailable;
}

QCoro::Task<void> returnToSharingApp() {
    // A desktop application is not stacked over the program that shared into it: that program stays
    // open in its own window, so there is nothing to pop.
    co_return;
}

} // namespace qm
