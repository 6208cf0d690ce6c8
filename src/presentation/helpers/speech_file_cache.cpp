/*
 * Keeps speech audio on disk and downloads a missing file once per key. fetch() looks up the key's
 * digest among the running downloads and either joins the record it finds or registers a new one
 * and starts run(). That coroutine takes a ready file if there is one; otherwise it asks for an
 * address, downloads to a partial file, checks and renames it, then trims the folder. The path or
 * the exception goes into the shared record, from which each resumed caller reads it. Nothing here
 * takes a lock, so calls and resumptions must stay on one thread.
 */
#include "presentation/helpers/speech_file_cache.h"

#include "core/errors/app_exception.h"
#include "core/errors/http_client_exception.h"
#include "core/network/http_pipeline.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_paths.h"
#include "domain/entities/link_entity.h"
#include "presentation/view_models/link_detail/article_reader_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <coroutine>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace qm {

namespace {

const QString kTag = u"SpeechFileCache"_s;

// Only letters, digits, "_" and "-" reach a file name.
QString token(const QString& value) {
    static const QRegularExpression unsafe(u"[^A-Za-z0-9_-]"_s);
    QString cleaned = value;
    cleaned.remove(unsafe);
    return cleaned;
}

[[noreturn]] void throwCancelled() {
    throw HttpClientException(HttpClientException::Kind::cancel, u"The speech download was cancelled"_s);
}

} // namespace

// One download in flight, awaited by every caller of its key: each waiting caller is resumed once the
// download has ended, in the order they asked.
struct SpeechFileCache::Pending {
    bool done = false;
    // The download's own token, cancelled when its last caller has left (or the key is cancelled).
    CancelToken download;
    int callers = 0;
    QString path;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish() {
        // Set before anyone is resumed, so that a coroutine awaiting this record again passes
        // straight through instead of joining a list that nobody will resume.
        done = true;
        // Moved to a local first: a resumed coroutine runs right inside the loop and could
        // otherwise change the vector being walked.
        const std::vector<std::coroutine_handle<>> waiting = std::move(waiters);
        waiters.clear();
        for (std::coroutine_handle<> handle : waiting)
            handle.resume();
    }

    struct Awaiter {
        Pending& pending;
        bool await_ready() const noexcept { return pending.done; }
        void await_suspend(std::coroutine_handle<> handle) { pending.waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
};


QString SpeechKey::digest() const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString* part : {&linkId, &locale, &source, &fingerprint}) {
        const QByteArray bytes = part->toUtf8();
        // The length counts UTF-8 bytes. Link "ab" with locale "c" feeds "2:ab1:c", while "a" with
        // "bc" feeds "1:a2:bc"; without the lengths both would feed "abc".
        hash.addData(QByteArray::number(bytes.size()) + ':');
        hash.addData(bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

SpeechFileCache::SpeechFileCache(Options options)
    : m_options(std::move(options)), m_alive(std::make_shared<bool>(true)) {}

SpeechFileCache::~SpeechFileCache() = default;

SpeechFileCache& SpeechFileCache::shared() {
    static SpeechFileCache cache;
    return cache;
}

QString SpeechFileCache::fingerprint(const LinkEntity& link, const QString& script) {
    const QString bodyHash = link.bodyHash().value_or(QString()).trimmed();
    return bodyHash.isEmpty() ? article_reader::scriptHash(script) : bodyHash;
}

QString SpeechFileCache::rootDir() const {
    const QString support = m_options.supportDir ? m_options.supportDir() : AppPaths::supportDir();
    return support + u"/cloud-tts"_s;
}

QString SpeechFileCache::filePath(const SpeechKey& key) const {
    QString folder = token(key.linkId);
    // An id of "../ab" becomes the folder "ab"; one with no permitted character at all, such as
    // "!!", would leave an empty name and gets "x".
    if (folder.isEmpty())
        folder = u"x"_s;
    // The name is the digest of the whole key: keys that clean up to the same letters stay apart.
    return rootDir() + u'/' + folder + u'/' + key.digest() + u".mp3"_s;
}

std::optional<QString> SpeechFileCache::readyFile(const SpeechKey& key) const {
    const QFileInfo info(filePath(key));
    if (info.isFile() && info.size() > kMinReadyBytes)
        return info.absoluteFilePath();
    return std::nullopt;
}

bool SpeechFileCache::isInFlight(const SpeechKey& key) const {
    return m_inFlight.contains(key.digest());
}

void SpeechFileCache::cancel(const SpeechKey& key) {
    const auto it = m_tokens.constFind(key.digest());
    if (it != m_tokens.constEnd()) {
        // Copied out of the map because run() erases the entry when the download ends, which may
        // happen while cancel() is still working.
        CancelToken token = *it;
        token.cancel(u"Speech download cancelled"_s);
    }
}

QCoro::Task<void> SpeechFileCache::cancelAllAndWait() {
    // Both maps are copied before anything is cancelled, since each ending download removes its
    // own entries. The copied pointers also keep the records alive for the waits below, which pass
    // straight through a finished record and do not rethrow its error.
    const QList<std::shared_ptr<Pending>> running = m_inFlight.values();
    const QList<CancelToken> tokens = m_tokens.values();
    for (CancelToken token : tokens)
        token.cancel(u"Speech cache emptied"_s);
    for (const std::shared_ptr<Pending>& pending : running)
        co_await Pending::Awaiter{*pending};
}

void SpeechFileCache::discard(const SpeechKey& key) {
    if (isInFlight(key))
        return;
    QFile::remove(filePath(key));
}

QCoro::Task<QString> SpeechFileCache::fetch(CancelToken token, SpeechKey key,
                                            std::function<QCoro::Task<QString>()> requestSignedUrl) {
    // The adapter drops the download's token, so this kind of callback learns nothing of a
    // cancellation; run() tests the token once the callback has returned.
    std::function<QCoro::Task<QString>(CancelToken)> request = [requestSignedUrl](CancelToken) {
        return requestSignedUrl();
    };
    const QString path = co_await fetch(std::move(token), std::move(key), std::move(request));
    co_return path;
}

QCoro::Task<QString> SpeechFileCache::fetch(CancelToken token, SpeechKey key,
                                            std::function<QCoro::Task<QString>(CancelToken)> requestSignedUrl) {
    const QString digest = key.digest();
    std::shared_ptr<Pending> pending = m_inFlight.value(digest);
    if (!pending) {
        pending = std::make_shared<Pending>();
        // Registered before run() starts, because a QCoro task runs at once up to its first
        // suspension. With a ready file it finishes and removes its entries within that call, and
        // a later insert would leave a finished record in the map.
        m_inFlight.insert(digest, pending);
        m_tokens.insert(digest, pending->download);
        sweepPartials();
        (void)run(pending, pending->download, key, std::move(requestSignedUrl));
    }
    // Already done when run() found a ready file; there is then nothing to wait for.
    if (!pending->done) {
        ++pending->callers;
        // This caller leaving lets the download go on for the others; the last one to leave ends it.
        CancelToken::Registration leaving(token, [pending] {
            // With two callers the first to leave lowers the count to 1 and the download goes on;
            // the second brings it to 0 and cancels it.
            if (!pending->done && --pending->callers == 0)
                pending->download.cancel(u"Every reader left"_s);
        });
        // A caller's own token only lowers the count: the caller stays suspended until the
        // download ends and then gets its outcome.
        co_await Pending::Awaiter{*pending};
    }
    // The local pointer keeps the record readable after run() has dropped it from the map.
    if (pending->error)
        std::rethrow_exception(pending->error);
    // A copy: every waiter gets the path (returning the member itself would let the first one move it out).
    const QString path = pending->path;
    co_return path;
}

void SpeechFileCache::sweepPartials() const {
    QDirIterator it(rootDir(), {u"*.part"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // "<digest>.mp3.part": kept while its download runs.
        const QString digest = info.fileName().section(u'.', 0, 0);
        // A hex digest holds no dot, so the part before the first dot is exactly the map's key.
        if (m_inFlight.contains(digest))
            continue;
        if (QFile::remove(info.absoluteFilePath()))
            AppLogger::log(u"Removed a partial speech file left behind: "_s + info.fileName(), kTag);
    }
}

// Key, token and record are taken by value because this coroutine can outlive the fetch() call
// that started it.
QCoro::Task<void> SpeechFileCache::run(std::shared_ptr<Pending> pending, CancelToken token, SpeechKey key,
                                       std::function<QCoro::Task<QString>(CancelToken)> requestSignedUrl) {
    // Expires with the cache. After each wait it has to be tested before any member is touched, as
    // the object may be gone by then.
    const std::weak_ptr<bool> alive = m_alive;
    const QString digest = key.digest();
    // Names the partial file only while there is one to clean up: empty before the download and
    // again after the rename, so the handler below deletes nothing else.
    QString part;
    try {
        if (const std::optional<QString> ready = readyFile(key)) {
            pending->path = *ready;
        } else {
            const QString signedUrl = co_await requestSignedUrl(token);
            if (alive.expired())
                throwCancelled();
            if (token.isCancelled())
                throwCancelled();
            const QString target = filePath(key);
            if (!QDir().mkpath(QFileInfo(target).absolutePath()))
                throw StorageException(u"Cannot create the speech cache folder"_s);
            part = target + u".part"_s;
            QFile::remove(part);
            const QUrl url(signedUrl.trimmed(), QUrl::StrictMode);
            if (m_options.download)
                co_await m_options.download(url, part, token);
            else
                co_await defaultDownload(url, part, token);
            // A download that returns normally after its token was cancelled still counts as
            // cancelled.
            if (alive.expired() || token.isCancelled())
                throwCancelled();
            // The same limit as in readyFile(), so a file that is moved into place is also found
            // ready next time. A missing file has size 0 and fails here too.
            if (QFileInfo(part).size() <= kMinReadyBytes)
                throw NetworkException(u"The speech file is empty"_s);
            // QFile::rename() does not overwrite, and a file too small to count as ready may still
            // hold the name.
            QFile::remove(target);
            if (!QFile::rename(part, target))
                throw StorageException(u"Cannot move the speech file into place"_s);
            part.clear();
            pending->path = QFileInfo(target).absoluteFilePath();
            prune(pending->path);
        }
    } catch (...) {
        if (!part.isEmpty())
            QFile::remove(part);
        // fetch() discards this coroutine's task, so the record is the only way for the error to
        // reach the callers.
        pending->error = std::current_exception();
    }
    // Removed before finish(), so that a resumed caller asking for the same key again starts a new
    // download instead of finding the ended one.
    if (!alive.expired() && m_inFlight.value(digest) == pending) {
        m_inFlight.remove(digest);
        m_tokens.remove(digest);
    }
    pending->finish();
}

QCoro::Task<void> SpeechFileCache::defaultDownload(QUrl url, QString path, CancelToken token) {
    const bool allowed = m_options.addressAllowed
                             ? m_options.addressAllowed(url)
                             : (url.isValid() && url.scheme() == u"https" && !url.host().isEmpty());
    if (!allowed)
        throw ValidationException(u"The speech address is not an https address"_s);
    HttpClientOptions options;
    options.connectTimeout = m_options.connectTimeout;
    options.receiveTimeout = m_options.receiveTimeout;
    options.maxBodyBytes = m_options.maxFileBytes;
    options.clock = m_options.clock;
    // A fresh client: none of the application API's headers or interceptors go to the storage host.
    auto client = std::make_shared<HttpPipeline>(options);
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StorageException(u"Cannot write the speech file: "_s + file->errorString());
    HttpRequest request("GET", url.toString(QUrl::FullyEncoded));
    request.decodeBody = false;
    request.bodySink = file;
    request.cancelToken = token;
    try {
        (void)co_await client->send(std::move(request));
    } catch (...) {
        // Closed before the exception travels on, because run() then deletes the partial file and
        // some platforms refuse to delete an open one.
        file->close();
        throw;
    }
    file->close();
    // Checked after closing, since buffered bytes are written out by close() and a full disk may
    // show only then.
    if (file->error() != QFileDevice::NoError)
        throw StorageException(u"Cannot write the speech file: "_s + file->errorString());
}

void SpeechFileCache::prune(const QString& keep) const {
    struct Entry {
        QString path;
        qint64 size;
        QDateTime modified;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    QDirIterator it(rootDir(), {u"*.mp3"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries.push_back({info.absoluteFilePath(), info.size(), info.lastModified()});
        total += info.size();
    }
    if (total <= m_options.maxCacheBytes)
        return;
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    // Oldest first: with a limit of 500 MB and files of 300, 150 and 100 MB, the total of 550
    // drops to 250 after one removal and the loop stops.
    for (const Entry& entry : entries) {
        if (total <= m_options.maxCacheBytes)
            break;
        if (entry.path == keep)
            continue;
        // A file that cannot be removed stays in the total, so the next oldest is tried in its
        // place.
        if (QFile::remove(entry.path))
            total -= entry.size;
    }
    AppLogger::log(u"Speech cache trimmed to "_s + QString::number(total) + u" bytes"_s, kTag);
}

} // namespace qm

