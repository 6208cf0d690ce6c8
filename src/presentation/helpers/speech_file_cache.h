#pragma once

#include "core/network/cancel_token.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

class Clock;
class LinkEntity;

// What one cloud reading is: a link's text in one language, from the original or the translation, in one
// version of the text.
struct SpeechKey {
    QString linkId;
    QString locale;
    QString source;
    QString fingerprint;

    // A digest of all four values, written so that no two different keys share it (each value is
    // length-prefixed before hashing): the in-flight key and the file name.
    QString digest() const;
    friend bool operator==(const SpeechKey&, const SpeechKey&) = default;
};

// How the speech file cache fetches and how much it keeps.
struct SpeechFileCacheOptions {
    // Downloads `url` into `path` (created or truncated); cancellable by the token. Throws on failure.
    using Download = std::function<QCoro::Task<void>(QUrl url, QString path, CancelToken token)>;

    // The application support folder; AppPaths::supportDir() when empty.
    std::function<QString()> supportDir;
    // Replaces the HTTP download (tests).
    Download download;
    // Addresses the default download accepts; https with a host when empty.
    std::function<bool(const QUrl&)> addressAllowed;
    std::chrono::milliseconds connectTimeout{20'000};
    std::chrono::milliseconds receiveTimeout{120'000};
    // One file at most; the whole folder is kept under the cache limit.
    qint64 maxFileBytes = 50LL * 1024 * 1024;
    qint64 maxCacheBytes = 500LL * 1000 * 1000;
    Clock* clock = nullptr;
};

// The audio files of cloud readings, kept in the support folder under "cloud-tts", one folder per link. A
// file is fetched once per key, even when several readers ask at the same time: the first caller's download
// is shared, and cancelling the key cancels it for everyone. A download is written to "<file>.part" and
// moved into place only when complete; a failure leaves no file behind, and partial files that a crash left
// are removed when the next download starts. Only https signed addresses are
// fetched, one file is capped, and the whole folder is kept under a size limit by removing the oldest files.
class SpeechFileCache {
public:
    static constexpr qint64 kMaxFileBytes = 50LL * 1024 * 1024;
    static constexpr qint64 kMaxCacheBytes = 500LL * 1000 * 1000;
    // A file this small or smaller is a failed answer, not audio.
    static constexpr qint64 kMinReadyBytes = 32;

    using Download = SpeechFileCacheOptions::Download;
    using Options = SpeechFileCacheOptions;

    explicit SpeechFileCache(Options options = {});
    ~SpeechFileCache();
    SpeechFileCache(const SpeechFileCache&) = delete;
    SpeechFileCache& operator=(const SpeechFileCache&) = delete;

    // The process-wide cache of the application.
    static SpeechFileCache& shared();

    // The link's body hash when it has one, else the hash of the script, so the audio follows the text.
    static QString fingerprint(const LinkEntity& link, const QString& script);

    // Where the file of the key lives (it need not exist).
    QString filePath(const SpeechKey& key) const;
    // The file of the key when it is there and larger than kMinReadyBytes.
    std::optional<QString> readyFile(const SpeechKey& key) const;
    // The file of the key, fetched through a signed address from `requestSignedUrl` when it is not ready.
    // A second caller for a key in flight waits for the same download (its callback unused). A caller leaves
    // by cancelling its own token; the shared download is cancelled when the last caller has left. The
    // signed-address request is given the download's own token.
    QCoro::Task<QString> fetch(CancelToken token, SpeechKey key,
                               std::function<QCoro::Task<QString>(CancelToken download)> requestSignedUrl);
    QCoro::Task<QString> fetch(CancelToken token, SpeechKey key,
                               std::function<QCoro::Task<QString>()> requestSignedUrl);
    // Cancels the download in flight for the key, if any, for every caller waiting on it.
    void cancel(const SpeechKey& key);
    // Cancels every download in flight and completes once each has ended (its partial file removed), so
    // that nothing is written into the folder afterwards (the account's files are being removed).
    QCoro::Task<void> cancelAllAndWait();
    bool isInFlight(const SpeechKey& key) const;
    // Removes the key's file (one the player could not decode), unless it is being downloaded.
    void discard(const SpeechKey& key);

private:
    struct Pending;
    QCoro::Task<void> run(std::shared_ptr<Pending> pending, CancelToken token, SpeechKey key,
                          std::function<QCoro::Task<QString>(CancelToken)> requestSignedUrl);
    // Removes ".part" files that no download in flight writes (left by a crash or a killed process).
    void sweepPartials() const;
    QCoro::Task<void> defaultDownload(QUrl url, QString path, CancelToken token);
    void prune(const QString& keep) const;
    QString rootDir() const;

    Options m_options;
    QHash<QString, std::shared_ptr<Pending>> m_inFlight;
    QHash<QString, CancelToken> m_tokens;
    std::shared_ptr<bool> m_alive;
};

} // namespace qm
