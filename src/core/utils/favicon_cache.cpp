#include "core/utils/favicon_cache.h"

#include "core/utils/app_paths.h"
#include "core/utils/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace qm {

namespace {

constexpr qint64 kMaxAgeMs = 7LL * 24 * 60 * 60 * 1000;

bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

QString asciiDomain(const QString& domain) {
    if (isAscii(domain))
        return domain;
    const QByteArray ace = QUrl::toAce(domain);
    if (!ace.isEmpty())
        return QString::fromLatin1(ace);
    // Not a valid international name: still keep it apart from every other domain.
    return QStringLiteral("idn_") + QString::fromLatin1(domain.toUtf8().toHex());
}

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
    QString name = asciiDomain(domain);
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                             u == '.' || u == '_' || u == '-';
        if (!allowed)
            c = QLatin1Char('_');
    }
    return name + QLatin1Char('_') + QString::number(size) + QStringLiteral(".png");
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
