/*
 * Downloads an update package, checks it against its published SHA-256 and hands it to the
 * platform's installer. downloadAndInstall() drives the work: it reuses a file already on disk
 * when the digest matches, or else has downloadResumable() stream the body through a sink into a
 * partial file, which is renamed once it looks like a package. The hash is taken after the rename,
 * and the permission checks follow it. A broken transfer leaves the partial file behind, and its
 * size is the offset the next attempt resumes from.
 */
#include "presentation/state/sideload_apk_installer.h"

#include "core/errors/programming_error.h"
#include "core/network/http_failure.h"
#include "core/network/http_pipeline.h"
#include "core/services/install_source.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_paths.h"
#include "core/utils/sha256.h"
#include "presentation/state/sideload_apk_exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

#include <memory>

namespace qm {

namespace {

const QString kTag = QStringLiteral("SideloadApk");

// The default argument is evaluated at the call, so inside a catch block it picks up the exception
// being handled without naming it.
void logError(const QString& message, std::exception_ptr error = std::current_exception()) {
    AppLogger::ErrorOptions options;
    options.error = std::move(error);
    AppLogger::error(message, kTag, options);
}

// The published digest as 32 bytes; none for anything but 64 hex digits.
std::optional<QByteArray> parseDigest(const std::optional<QString>& hex) {
    static const QRegularExpression kHex(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{64}")));
    if (!hex || !kHex.match(hex->trimmed()).hasMatch())
        return std::nullopt;
    // fromHex() skips characters that are not hex digits, so it is the pattern check above that
    // guarantees 32 bytes.
    return QByteArray::fromHex(hex->trimmed().toLatin1());
}

// None when the file cannot be opened or read. Compared with a parsed digest, none is unequal, so
// an unreadable file counts as a mismatch.
std::optional<QByteArray> sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Sha256 hash;
    while (!file.atEnd()) {
        // Reading at most 1 << 20 = 1048576 bytes at a time keeps a large package out of memory.
        const QByteArray chunk = file.read(1 << 20);
        // A failed read may leave atEnd() false, and without this exit the loop could spin on
        // empty chunks.
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return std::nullopt;
        hash.addData(chunk);
    }
    return hash.result();
}

void replaceFile(const QString& from, const QString& to) {
    // QFile::rename() does not overwrite, so an existing target has to go first. If the rename
    // then fails, the bytes are still under the old name.
    if (QFile::exists(to) && !QFile::remove(to))
        throw StorageException(QStringLiteral("Could not replace ") + to);
    if (!QFile::rename(from, to))
        throw StorageException(QStringLiteral("Could not move the downloaded package to ") + to);
}

// Where the answer body goes: the partial file, opened once the status says whether the server resumed.
// A failure (the size cap, a write, the progress callback) is kept and makes the write fail, which stops
// the transfer; the caller raises the kept failure.
class PackageSink final : public QIODevice {
public:
    PackageSink(QString partialPath, qint64 offset, qint64 maxBytes, SideloadApkInstaller::Progress progress)
        : m_file(std::move(partialPath)), m_offset(offset), m_maxBytes(maxBytes),
          m_progress(std::move(progress)) {
        open(QIODevice::WriteOnly);
    }

    bool isSequential() const override { return true; }

    void begin(int status, const QList<std::pair<QByteArray, QByteArray>>& headers) {
        // An answer outside 200 to 299 leaves the file closed: the partial download stays
        // untouched, and writeData() refuses the error's body.
        if (status < 200 || status > 299 || m_error)
            return;
        m_file.close();
        m_began = true;
        // With 4000 bytes on disk, a 206 appends and counting starts at 4000. A 200 means the
        // server sends the whole package again, so the file is truncated and counting starts at 0.
        const bool append =
            SideloadApkInstaller::resumeMode(status, m_offset, false) == ApkResumeMode::append;
        m_received = append ? m_offset : 0;
        const bool opened = append ? m_file.open(QIODevice::WriteOnly | QIODevice::Append)
                                   : m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (!opened)
            m_error = std::make_exception_ptr(StorageException(QStringLiteral("Could not open ") +
                                                               m_file.fileName() + QStringLiteral(": ") +
                                                               m_file.errorString()));
        // Must come after m_received is set: for a full answer that value is added to
        // Content-Length, and it is 0 there.
        m_total = SideloadApkInstaller::totalBytes(status, headers, m_received);
    }

    void finish() { m_file.close(); }
    bool began() const { return m_began; }
    qint64 received() const { return m_received; }
    const std::exception_ptr& error() const { return m_error; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (m_error || !m_file.isOpen())
            return -1;
        // Resumed bytes count towards the cap. With a cap of 100 and 90 received, a block of 20 is
        // refused whole, while a block of 10 still fits.
        if (m_received + length > m_maxBytes) {
            m_error = std::make_exception_ptr(
                SideloadApkInvalidException(QStringLiteral("package larger than %1 bytes").arg(m_maxBytes)));
            return -1;
        }
        if (m_file.write(data, length) != length) {
            m_error = std::make_exception_ptr(StorageException(QStringLiteral("Could not write ") +
                                                               m_file.fileName() + QStringLiteral(": ") +
                                                               m_file.errorString()));
            return -1;
        }
        m_received += length;
        try {
            if (m_progress) {
                // With 5000 of 10000 bytes received the callback gets 0.5. An unknown or zero
                // total gives none, which also avoids a division by zero.
                if (m_total && *m_total > 0)
                    m_progress(double(m_received) / double(*m_total));
                else
                    m_progress(std::nullopt);
            }
        } catch (...) {
            // The block is already written and counted here, so the partial file keeps it even
            // though the write is reported as failed.
            m_error = std::current_exception();
            return -1;
        }
        return length;
    }

private:
    QFile m_file;
    qint64 m_offset;
    qint64 m_maxBytes;
    SideloadApkInstaller::Progress m_progress;
    bool m_began = false;
    // Size of the package so far, resumed bytes included, not just what this transfer brought.
    qint64 m_received = 0;
    std::optional<qint64> m_total;
    std::exception_ptr m_error;
};

} // namespace

// The lambdas look up the InstallSource instance when they are called, not when the Platform is
// built.
SideloadApkInstaller::Platform SideloadApkInstaller::Platform::fromInstallSource() {
    Platform platform;
    platform.declaresInstallPermission = [] {
        return InstallSource::instance().hasSideloadManifestPermission();
    };
    platform.canRequestPackageInstalls = [] { return InstallSource::instance().canRequestPackageInstalls(); };
    platform.openInstallSettings = [] { InstallSource::instance().openInstallSettings(); };
    platform.installPackage = [](const QString& path) { InstallSource::instance().installPackage(path); };
    return platform;
}

SideloadApkInstaller::SideloadApkInstaller(Options options) : m_options(std::move(options)) {}

QString SideloadApkInstaller::defaultUpdatesDirectory() {
    const QString path = AppPaths::supportDir() + QStringLiteral("/updates");
    AppPaths::ensurePrivateDir(path);
    return path;
}

// Version "2.3.1" gives a name ending in "2.3.1.apk"; a missing version, or one such as "2.3" or
// "2.3.1-beta", falls back to "latest".
QString SideloadApkInstaller::targetPath(const QString& folder, const std::optional<QString>& version) {
    // ASCII digits only and nothing after them, not even a line break: the version becomes part of a file
    // name.
    static const QRegularExpression kVersion(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+\\.[0-9]+\\.[0-9]+")));
    const QString name = version && kVersion.match(*version).hasMatch() ? *version : QStringLiteral("latest");
    return folder + QStringLiteral("/quillmere-update-") + name + QStringLiteral(".apk");
}

// A cheap test of size and of the two letters that open a ZIP archive. A truncated package can
// pass it, so the digest still has to decide.
bool SideloadApkInstaller::isCompleteApk(const QString& path) {
    QFile file(path);
    if (file.size() < kMinPackageBytes || !file.open(QIODevice::ReadOnly))
        return false;
    return file.read(2) == QByteArrayLiteral("PK");
}

// A 206 with offset 0 is fresh because there is nothing to append to. A 416 counts as complete
// only if the caller says the partial file is whole; PackageSink passes false, since it handles
// successful answers only.
ApkResumeMode SideloadApkInstaller::resumeMode(int status, qint64 offset, bool partialComplete) {
    if (status == 416 && partialComplete)
        return ApkResumeMode::alreadyComplete;
    if (status == 206 && offset > 0)
        return ApkResumeMode::append;
    return ApkResumeMode::fresh;
}

std::optional<qint64>
SideloadApkInstaller::totalBytes(int status, const QList<std::pair<QByteArray, QByteArray>>& headers,
                                 qint64 offset) {
    const auto header = [&](QByteArrayView name) -> std::optional<QByteArray> {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return std::nullopt;
    };
    bool ok = false;
    if (status == 206) {
        static const QRegularExpression kTotal(QStringLiteral("/(\\d+)\\s*$"));
        const std::optional<QByteArray> range = header("content-range");
        if (!range)
            return std::nullopt;
        const QRegularExpressionMatch match = kTotal.match(QString::fromLatin1(*range));
        if (!match.hasMatch())
            return std::nullopt;
        const qint64 total = match.captured(1).toLongLong(&ok);
        return ok ? std::optional<qint64>(total) : std::nullopt;
    }
    const std::optional<QByteArray> length = header("content-length");
    if (!length)
        return std::nullopt;
    // Text that is not a number, or is too large for 64 bits, clears ok and gives none instead of
    // a wrong total.
    const qint64 bytes = length->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(bytes + offset) : std::nullopt;
}

// Parameters are taken by value so that they live in the coroutine's frame; references to the
// caller's temporaries could dangle after the co_await.
QCoro::Task<void> SideloadApkInstaller::downloadAndInstall(QString packageUrl, std::optional<QString> version,
                                                           std::optional<QString> expectedSha256,
                                                           Progress progress) {
    // Nothing is installed that cannot be checked against the digest the release was published with.
    const std::optional<QByteArray> digest = parseDigest(expectedSha256);
    if (!digest) {
        AppLogger::error(QStringLiteral("APK install blocked: no checksum to verify the package"), kTag);
        throw SideloadApkInvalidException(QStringLiteral("no checksum to verify the package"));
    }
    const QString folder =
        m_options.updatesDirectory.isEmpty() ? defaultUpdatesDirectory() : m_options.updatesDirectory;
    // defaultUpdatesDirectory() has already done this for its own path, so only a configured
    // folder needs it.
    if (!m_options.updatesDirectory.isEmpty())
        AppPaths::ensurePrivateDir(folder);
    const QString target = targetPath(folder, version);
    const QString partial = target + QStringLiteral(".partial");

    try {
        // The cheap test runs first, so a missing or tiny file is not hashed.
        if (isCompleteApk(target) && sha256Of(target) == digest) {
            AppLogger::log(QStringLiteral("Reusing downloaded APK ") + target, kTag);
        } else {
            co_await downloadResumable(packageUrl, partial, target, progress);
            AppLogger::log(QStringLiteral("APK download complete %1 (%2 bytes)")
                               .arg(target)
                               .arg(QFileInfo(target).size()),
                           kTag);
            // Hashing the finished file from disk covers resumed bytes as well as new ones. The
            // partial file is gone by now, so removing the target makes the next attempt download
            // from the start.
            if (sha256Of(target) != digest) {
                QFile::remove(target);
                throw SideloadApkInvalidException(
                    QStringLiteral("downloaded file does not match its checksum"));
            }
        }
        // Reached only with a target that matched its digest; a failure before this leaves other
        // files, partial ones included, in place.
        deleteOtherDownloads(folder, target);
    } catch (const ProgrammingError&) {
        throw;
    } catch (...) {
        logError(QStringLiteral("APK download failed"));
        throw;
    }

    const Platform& platform = m_options.platform;
    if (!platform.declaresInstallPermission || !platform.declaresInstallPermission()) {
        AppLogger::error(QStringLiteral("APK install blocked: REQUEST_INSTALL_PACKAGES missing"), kTag);
        throw SideloadApkInvalidException(QStringLiteral("missing install permission"));
    }
    // Asked after the download on purpose of order: once the user has allowed installs, a second
    // call finds the verified target and reuses it instead of downloading again. An unset callback
    // counts as not allowed.
    if (!platform.canRequestPackageInstalls || !platform.canRequestPackageInstalls()) {
        AppLogger::log(QStringLiteral("Opening unknown-sources settings"), kTag);
        if (platform.openInstallSettings)
            platform.openInstallSettings();
        throw SideloadNeedsPermissionException();
    }
    try {
        if (platform.installPackage)
            platform.installPackage(target);
        AppLogger::log(QStringLiteral("APK install session started"), kTag);
    } catch (...) {
        logError(QStringLiteral("Could not start APK installation"));
        throw;
    }
}

QCoro::Task<void> SideloadApkInstaller::downloadResumable(QString url, QString partialPath,
                                                          QString targetPath, Progress progress) {
    const QFileInfo partialInfo(partialPath);
    // Whatever an earlier attempt left is taken as the start of this package; a wrong beginning
    // shows up later as a digest mismatch.
    const qint64 offset = partialInfo.exists() ? partialInfo.size() : 0;

    HttpClientOptions http;
    http.connectTimeout = m_options.connectTimeout;
    http.receiveTimeout = m_options.receiveTimeout;
    http.maxBodyBytes = m_options.maxPackageBytes;
    http.clock = m_options.clock;
    HttpPipeline client(http, m_options.network);

    HttpRequest request(QByteArrayLiteral("GET"), url);
    request.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    request.setHeader(QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache"));
    // 4000 bytes on disk ask for "bytes=4000-", everything from the 4001st byte on. Without the
    // header the server is asked for the whole package.
    if (offset > 0)
        request.setHeader(QByteArrayLiteral("Range"), "bytes=" + QByteArray::number(offset) + '-');
    // Resume offsets and Content-Length count bytes as they are sent, so the body is stored
    // undecoded.
    request.decodeBody = false;
    // Shared by the request, the head callback and this function, which still reads its counters
    // and error after the transfer.
    const auto sink = std::make_shared<PackageSink>(partialPath, offset, m_options.maxPackageBytes, progress);
    request.bodySink = sink;
    request.onResponseHead = [sink](int status, const QList<std::pair<QByteArray, QByteArray>>& headers) {
        sink->begin(status, headers);
    };

    std::optional<HttpResponse> answer;
    // Kept rather than thrown at once, so that the sink is closed on success and failure alike
    // before anything is decided.
    std::exception_ptr failure;
    try {
        answer.emplace(co_await client.send(request));
    } catch (const HttpFailure& error) {
        // The server has no bytes after the offset: the partial file may already be the whole package.
        if (error.hasResponse() && error.response()->statusCode == 416)
            answer.emplace(*error.response());
        else if (error.hasResponse() && error.response()->isSuccess()) // announced more than the cap
            failure = std::make_exception_ptr(SideloadApkInvalidException(
                QStringLiteral("package larger than %1 bytes").arg(m_options.maxPackageBytes)));
        else
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Closing flushes buffered bytes; the size check, the signature check and the rename below
    // need the complete file.
    sink->finish();

    if (failure) {
        // The sink's own error names the real cause, such as the cap or a failed write, where the
        // client may only know that its write was refused.
        const std::exception_ptr cause = sink->error() ? sink->error() : failure;
        if (sink->began())
            logError(
                QStringLiteral("APK download interrupted at %1 bytes — partial kept").arg(sink->received()),
                cause);
        std::rethrow_exception(cause);
    }
    // A 416 arrives here with the partial file untouched. If 10000 bytes were already the whole
    // package, asking from 10000 on gets a 416, and the file goes on to the digest check.
    if (!isCompleteApk(partialPath)) {
        // Measured before the removal, after which the file's size would read as 0. For a 416 the
        // message gives the size of the answer's body instead.
        const qint64 length = answer->statusCode == 416 ? answer->bodySize : QFileInfo(partialPath).size();
        // Resuming can never mend such a file: the next attempt starts from nothing.
        QFile::remove(partialPath);
        throw SideloadApkInvalidException(
            QStringLiteral("downloaded file is not an APK (%1 bytes)").arg(length));
    }
    // Renaming only now keeps half-finished downloads off the target path, where the next call
    // looks for a package to reuse.
    replaceFile(partialPath, targetPath);
    if (progress)
        progress(1.0);
}

// Removes every other file directly in the folder, whatever its name, so the folder must hold
// nothing but updates. Subfolders are left alone.
void SideloadApkInstaller::deleteOtherDownloads(const QString& folder, const QString& keep) const {
    // Entries are compared by absolute path, so a relative folder still recognises the file to
    // keep.
    const QString kept = QFileInfo(keep).absoluteFilePath();
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.absoluteFilePath() == kept)
            continue;
        // A file that cannot be deleted is logged and passed over, so a leftover does not stop the
        // installation.
        if (!QFile::remove(entry.absoluteFilePath()))
            AppLogger::error(QStringLiteral("Could not delete old update file ") + entry.absoluteFilePath(),
                             kTag);
    }
}

} // namespace qm
