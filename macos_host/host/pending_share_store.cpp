#include "host/pending_share_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace qm::host {

namespace {
const QString kPendingShareKey = QStringLiteral("QuillmerePendingShare");
constexpr auto kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;

// Owned by the user, of the expected kind, and closed to everybody else. lstat: a link is never followed.
bool isPrivate(const QString& path, mode_t kind) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return (info.st_mode & S_IFMT) == kind && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::optional<QString> textValue(const QJsonObject& share, const QString& key) {
    const QJsonValue value = share.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QJsonObject> readDefaults(const QString& file) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly) || input.size() > JsonPendingShareStore::kMaxFileSize)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The rest of the group's defaults, as a whole new file put in place by a rename.
bool writeDefaults(const QString& file, const QJsonObject& defaults) {
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly) || !output.setPermissions(kPrivateFile))
        return false;
    output.write(QJsonDocument(defaults).toJson(QJsonDocument::Compact));
    return output.commit();
}
} // namespace

JsonPendingShareStore::JsonPendingShareStore(QString baseDir, std::chrono::milliseconds lockTimeout)
    : m_baseDir(std::move(baseDir)), m_lockTimeout(lockTimeout) {
    if (m_baseDir.isEmpty())
        m_baseDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString JsonPendingShareStore::folderFor(const QString& groupId) const {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    if (!plainName.match(groupId).hasMatch() || m_baseDir.isEmpty())
        return {};
    return m_baseDir + QLatin1Char('/') + groupId;
}

QString JsonPendingShareStore::defaultsFileName(const QString& groupId) {
    return groupId + QStringLiteral(".json");
}

QString JsonPendingShareStore::lockFileName(const QString& groupId) {
    return groupId + QStringLiteral(".pending.lock");
}

std::optional<PendingShare> JsonPendingShareStore::take(const QString& groupId) {
    const QString folder = folderFor(groupId);
    if (folder.isEmpty() || !isPrivate(folder, S_IFDIR))
        return std::nullopt;
    const QString file = folder + QLatin1Char('/') + defaultsFileName(groupId);

    QLockFile lock(folder + QLatin1Char('/') + lockFileName(groupId));
    if (!lock.tryLock(static_cast<int>(m_lockTimeout.count())))
        return std::nullopt; // busy: the next activation looks again
    // Checked under the lock: a writer renames a new file into place while it holds it.
    if (!isPrivate(file, S_IFREG))
        return std::nullopt;

    std::optional<QJsonObject> defaults = readDefaults(file);
    if (!defaults || !defaults->value(kPendingShareKey).isObject())
        return std::nullopt;
    const QJsonObject pending = defaults->value(kPendingShareKey).toObject();
    PendingShare share{textValue(pending, QStringLiteral("type")), textValue(pending, QStringLiteral("path")),
                       textValue(pending, QStringLiteral("url")),
                       textValue(pending, QStringLiteral("message"))};

    // Removed before anybody looks at it: a handoff that cannot be removed is not used, or it would come
    // back on the next activation.
    defaults->remove(kPendingShareKey);
    const bool removed = defaults->isEmpty() ? QFile::remove(file) : writeDefaults(file, *defaults);
    if (!removed)
        return std::nullopt;
    return share;
}

} // namespace qm::host
