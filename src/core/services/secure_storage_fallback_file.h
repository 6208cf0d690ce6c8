#pragma once

#include "core/services/secure_storage_service.h"

#include <QMap>

namespace qm {

// The secure store where no keychain service answers (a headless session): a JSON object of keys and
// values in a file that only the user can read (mode 0600), inside the private application data folder.
// The whole file is read for every call, so several instances over one file always agree. An unreadable or
// corrupt file reads as empty (logged, without its content); a write replaces the file atomically.
class SecureStorageFallbackFile final : public SecureStorageService {
public:
    explicit SecureStorageFallbackFile(QString filePath);

    // "<support folder>/secure_storage.json".
    static QString defaultPath();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    // The keys the file holds (none for a missing or unreadable file).
    QCoro::Task<QStringList> keys();

    const QString& filePath() const { return m_filePath; }

private:
    enum class LoadFor { read, change };
    // The stored values; empty for a missing or corrupt file (logged). A file that exists but cannot be read
    // reads as empty too (logged), but throws its error text before a change would replace it.
    QMap<QString, QString> load(LoadFor purpose) const;
    // Throws the error text when the file cannot be written.
    void store(const QMap<QString, QString>& values) const;

    QString m_filePath;
};

} // namespace qm
