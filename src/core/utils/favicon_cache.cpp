#include "core/utils/favicon_cache.h"

#include "core/utils/app_paths.h"
#include "core/utils/clock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qm {

namespace {

constexpr qint64 kMaxAgeMs = 7LL * 24 * 60 * 60 * 1000;

QString cachePath(const QString& domain, int size) {
    return faviconCacheDir() + QLatin1Char('/') + faviconCacheFileName(domain, size);
}

} // namespace

QString faviconCacheDir() {
    const QString dir = AppPaths::cacheDir() + QStringLiteral("/qm_favicons");
    AppPaths::ensurePrivateDir(dir);
    return dir;
}

QString faviconCacheFileName(const QString& domain, int size) {
    // A hash of the exact domain and size: no two domains share a file, and no domain text (a "..", a
    // slash, a long name) ever reaches the file system.
    const QByteArray key = domain.toUtf8() + '\n' + QByteArray::number(size);
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".png");
}

QCoro::Task<std::optional<QByteArray>> faviconCacheRead(QString domain, int size, Clock* clock) {
    try {
        QFile file(cachePath(domain, size));
        const QFileInfo info(file);
        if (!info.isFile())
            co_return std::nullopt;
        const QDateTime now = (clock ? *clock : Clock::system()).now();
        if (info.lastModified().msecsTo(now) > kMaxAgeMs)
            co_return std::nullopt;
        if (!file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        co_return file.readAll();
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> faviconCacheWrite(QString domain, int size, QByteArray bytes) {
    if (bytes.isEmpty())
        co_return;
    try {
        QSaveFile file(cachePath(domain, size));
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            file.commit(); // commit syncs to disk before replacing the old file
    } catch (...) {
        // A failed write leaves the cache as it was.
    }
}

} // namespace qm
