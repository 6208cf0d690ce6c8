#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace qm {

class Clock;

// Favicons as the favicon service returned them, one file per domain and pixel size, fresh for a
// week, in a private per-user cache folder. Every failure is swallowed: the caller fetches again.

// The cached bytes, or null when there are none or they are older than 7 days (stale files stay).
QCoro::Task<std::optional<QByteArray>> faviconCacheRead(QString domain, int size, Clock* clock = nullptr);
// Replaces the cached bytes (flushed to disk); empty bytes write nothing.
QCoro::Task<void> faviconCacheWrite(QString domain, int size, QByteArray bytes);

// "<hex SHA-256 of the domain, a line break and the size>.png": one file per exact domain and size, and
// nothing of the domain's text in the path.
QString faviconCacheFileName(const QString& domain, int size);

// The folder of the cache (created when missing); throws StorageException when that fails.
QString faviconCacheDir();

} // namespace qm
