#pragma once

#include <QCoroTask>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QImage;

namespace qm {

// An image source that decodes a local file at a reduced size: one side given, the other follows
// the image's aspect ratio (a zero side in sourceSize, as Qt Quick's Image reads it).
struct MediaImageSource {
    QUrl url;
    QSize sourceSize;
    QImage load() const;
};

// A local file named by a link's stored media path.
class ResolvedMedia {
public:
    explicit ResolvedMedia(QString filePath) : m_filePath(std::move(filePath)) {}

    const QString& filePath() const { return m_filePath; }
    QCoro::Task<bool> exists() const;
    MediaImageSource imageProvider(int height, std::optional<int> cacheWidth = std::nullopt) const;

private:
    QString m_filePath;
};

// Resolves stored media paths to files in the application's "media" and "documents" folders.
// A path that is absolute is taken as it is, any other under the documents directory; either way
// a path with a ".." segment, or one that leads (also through symbolic links) outside those two
// folders, is refused, so a stored or synced path can never make the application read, share or
// delete another file.
class MediaFileResolver {
public:
    using DirectoryLookup = std::function<QString()>;
    // The documents directory is looked up on first use and kept.
    explicit MediaFileResolver(DirectoryLookup documentsDir = {});

    // Null when the path is refused or the directory lookup fails (logged). The file need not exist.
    QCoro::Task<std::optional<ResolvedMedia>> resolve(QString storedPath);
    QCoro::Task<std::optional<QString>> resolveAbsolutePath(QString storedPath);

private:
    std::optional<ResolvedMedia> resolveNow(const QString& storedPath);

    DirectoryLookup m_lookup;
    std::optional<QString> m_documentsDir;
};

} // namespace qm
