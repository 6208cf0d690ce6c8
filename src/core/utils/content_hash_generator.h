#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace qm {

// Content hashes for duplicate detection: SHA-256 of a URL's canonical form, or of a file's bytes.
// Other clients of the same backend compute the same hashes, so the canonical form is a contract:
// change nothing here without changing it everywhere.
class ContentHashGenerator {
public:
    ContentHashGenerator() = delete;

    // The canonical form of a URL, or null when the text is no absolute URL with a host.
    static std::optional<QString> normalizeUrlForHash(const QString& text);
    // SHA-256 of the canonical form's UTF-8 bytes as 64 lower-case hex digits; null without one.
    static std::optional<QString> hashUrl(const QString& text);
    // SHA-256 of the file's bytes, streamed on a worker thread; null when it cannot be read.
    static QCoro::Task<std::optional<QString>> hashFile(QString path);
    // The same digest computed on the calling thread.
    static std::optional<QString> hashFileBlocking(const QString& path);
};

// The hash of a capture: the URL's when the trimmed URL is not empty, else the file's, else null.
QCoro::Task<std::optional<QString>> resolveCaptureContentHash(std::optional<QString> localPath,
                                                              std::optional<QString> url);

// The trimmed computed hash when not empty, else the trimmed previous one when not empty, else null.
std::optional<QString> contentHashToStore(const std::optional<QString>& computed,
                                          const std::optional<QString>& previous);

// The trimmed stored hash when not empty, else the hash of the trimmed URL when not empty, else null.
std::optional<QString> contentHashForMoveCheck(const std::optional<QString>& storedHash,
                                               const std::optional<QString>& url);

} // namespace qm
