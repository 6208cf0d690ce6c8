/*
 * Turns a stored media path into a file path if it leads into the media or documents folder, and
 * decodes local images at a requested size. Both public resolve calls go through resolveNow, which
 * looks up the documents directory, resolves the candidate and that directory in the same way, and
 * compares the results as text. A refused path and an expected failure both give an empty result
 * after a log entry; other exceptions reach the caller.
 */
#include "core/utils/media_file_resolver.h"

#include "core/errors/error_text.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace qm {

namespace {

const QString kTag = QStringLiteral("MediaFileResolver");

// Compares whole segments: a..b passes, a/../b does not. It must see the path as stored, because
// cleanPath in realPath folds such segments away.
bool hasParentSegment(const QString& path) {
    const QStringList segments =
        QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return segments.contains(QStringLiteral(".."));
}

// The path with symbolic links resolved as far as it exists; the missing rest is appended as written.
// A dangling link is followed to where it points; a link loop gives the empty text (never inside).
QString realPath(const QString& path, int depth = 0) {
    constexpr int kMaxLinkDepth = 16;
    QString existing = QDir::cleanPath(path);
    QString rest;
    // Moves missing segments from the end into rest: for /d/media/x/y.jpg with only /d/media
    // present, rest grows to /x/y.jpg. isSymLink is asked as well because exists() follows links
    // and is false for a dangling one.
    while (!QFileInfo(existing).exists() && !QFileInfo(existing).isSymLink()) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest = existing.sliced(slash) + rest;
        existing.truncate(slash);
    }
    const QFileInfo info(existing);
    if (info.isSymLink() && !info.exists()) {
        // Links that form a loop also count as not existing, so this limit is what ends the
        // recursion.
        if (depth >= kMaxLinkDepth)
            return {};
        return realPath(info.symLinkTarget() + rest, depth + 1);
    }
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + rest;
}

// The added slash keeps /d/media2/x from matching the root /d/media. The root itself does not
// match either.
bool isInside(const QString& path, const QString& root) {
    return path.startsWith(root + QLatin1Char('/'));
}

} // namespace

QImage MediaImageSource::load() const {
    QImageReader reader(url.toLocalFile());
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty() && (sourceSize.width() > 0 || sourceSize.height() > 0)) {
        QSize scaled = sourceSize;
        // The missing side follows the ratio: a 4000 x 3000 image at height 300 gets width 4000 *
        // 300 / 3000 = 400. The 64-bit product avoids overflow, and qMax keeps a very narrow image
        // from rounding to 0.
        if (scaled.width() <= 0)
            scaled.setWidth(qMax(1, int(qint64(full.width()) * scaled.height() / full.height())));
        if (scaled.height() <= 0)
            scaled.setHeight(qMax(1, int(qint64(full.height()) * scaled.width() / full.width())));
        reader.setScaledSize(scaled);
    }
    return reader.read();
}

QCoro::Task<bool> ResolvedMedia::exists() const {
    co_return QFileInfo(m_filePath).isFile();
}

// Without cacheWidth the width is 0, which load() derives from the height. With both given, load()
// uses them as they are, even if the ratio changes.
MediaImageSource ResolvedMedia::imageProvider(int height, std::optional<int> cacheWidth) const {
    return {QUrl::fromLocalFile(m_filePath), QSize(cacheWidth.value_or(0), height)};
}

MediaFileResolver::MediaFileResolver(DirectoryLookup documentsDir)
    : m_lookup(documentsDir ? std::move(documentsDir) : DirectoryLookup(&AppPaths::documentsDir)) {}

std::optional<ResolvedMedia> MediaFileResolver::resolveNow(const QString& storedPath) {
    try {
        // A lookup that throws leaves the member empty, so the next call tries again.
        if (!m_documentsDir)
            m_documentsDir = m_lookup();
        const QString candidate = storedPath.startsWith(QLatin1Char('/'))
                                      ? storedPath
                                      : *m_documentsDir + QLatin1Char('/') + storedPath;
        const QString resolved = realPath(candidate);
        const QString documents = realPath(*m_documentsDir);
        // The folder names are appended after the documents directory is resolved, so a media
        // folder that is itself a link to somewhere else has its files refused.
        const bool allowed =
            !hasParentSegment(storedPath) && (isInside(resolved, documents + QStringLiteral("/media")) ||
                                              isInside(resolved, documents + QStringLiteral("/documents")));
        if (!allowed) {
            AppLogger::log(QStringLiteral("Refused media path outside the media folders: ") + storedPath,
                           kTag);
            return std::nullopt;
        }
        return ResolvedMedia(resolved);
    } catch (...) {
        const auto error = std::current_exception();
        if (!isExpectedFailure(error))
            throw;
        AppLogger::error(QStringLiteral("Media path resolve failed"), kTag,
                         {error, {}, {}, QStringLiteral("media_download")});
        return std::nullopt;
    }
}

QCoro::Task<std::optional<ResolvedMedia>> MediaFileResolver::resolve(QString storedPath) {
    co_return resolveNow(storedPath);
}

QCoro::Task<std::optional<QString>> MediaFileResolver::resolveAbsolutePath(QString storedPath) {
    const auto media = resolveNow(storedPath);
    if (!media)
        co_return std::nullopt;
    co_return media->filePath();
}

} // namespace qm
