#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace qm::host {

// The one share that the share extension leaves for the host in the application group's shared defaults,
// under "QuillmerePendingShare". A value that was absent or not a text is nullopt.
struct PendingShare {
    std::optional<QString> type;
    std::optional<QString> path;
    std::optional<QString> url;
    std::optional<QString> message;
};

// Reads and removes the pending share in one step, so that each handoff is taken exactly once.
class PendingShareStore {
public:
    virtual ~PendingShareStore() = default;
    // Nothing when the group's defaults cannot be opened or hold no pending share.
    virtual std::optional<PendingShare> take(const QString& groupId) = 0;
};

// The portable form of the group's shared defaults: a JSON file "<group>.json" in a folder named after the
// group under the user's configuration folder, holding one object of the group's defaults; the pending share
// is the object under "QuillmerePendingShare". JSON keeps every text exactly (";", ",", "\\", quotes, line
// breaks), which a settings (INI) file does not. The folder must be the user's own with mode 0700, the file
// the user's own with mode 0600; anything else is not read. Readers and writers hold the lock file
// "<group>.pending.lock" in that folder while they read, write or remove the pending share, and every writer
// writes a whole new file under a temporary name and renames it over the old one, so a reader never sees half
// a file.
class JsonPendingShareStore final : public PendingShareStore {
public:
    static constexpr std::chrono::milliseconds kLockTimeout{1000};
    // Far above any share the extension leaves; a larger file is not read.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    // `baseDir` defaults to the user's configuration folder.
    explicit JsonPendingShareStore(QString baseDir = {},
                                   std::chrono::milliseconds lockTimeout = kLockTimeout);

    std::optional<PendingShare> take(const QString& groupId) override;

    // Where the group's shared defaults live; empty when `groupId` is not a plain folder name.
    QString folderFor(const QString& groupId) const;
    static QString defaultsFileName(const QString& groupId);
    static QString lockFileName(const QString& groupId);

private:
    QString m_baseDir;
    std::chrono::milliseconds m_lockTimeout;
};

} // namespace qm::host
