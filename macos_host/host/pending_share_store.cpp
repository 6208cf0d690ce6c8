#include "host/pending_share_store.h"

#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace qm::host {

namespace {
const QString kPendingShareKey = QStringLiteral("QuillmerePendingShare");

// Owned by the user, of the expected kind, and closed to everybody else. lstat: a link is never followed.
bool isPrivate(const QString& path, mode_t kind) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return (info.st_mode & S_IFMT) == kind && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::optional<QString> textValue(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}
} // namespace

SettingsPendingShareStore::SettingsPendingShareStore(QString baseDir, std::chrono::milliseconds lockTimeout)
    : m_baseDir(std::move(baseDir)), m_lockTimeout(lockTimeout) {
    if (m_baseDir.isEmpty())
        m_baseDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString SettingsPendingShareStore::folderFor(const QString& groupId) const {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    if (!plainName.match(groupId).hasMatch() || m_baseDir.isEmpty())
        return {};
    return m_baseDir + QLatin1Char('/') + groupId;
}

QString SettingsPendingShareStore::settingsFileName(const QString& groupId) {
    return groupId + QStringLiteral(".conf");
}

QString SettingsPendingShareStore::lockFileName(const QString& groupId) {
    return groupId + QStringLiteral(".pending.lock");
}

std::optional<PendingShare> SettingsPendingShareStore::take(const QString& groupId) {
    const QString folder = folderFor(groupId);
    if (folder.isEmpty() || !isPrivate(folder, S_IFDIR))
        return std::nullopt;
    const QString file = folder + QLatin1Char('/') + settingsFileName(groupId);
    if (!isPrivate(file, S_IFREG))
        return std::nullopt;

    QLockFile lock(folder + QLatin1Char('/') + lockFileName(groupId));
    if (!lock.tryLock(static_cast<int>(m_lockTimeout.count())))
        return std::nullopt; // busy: the next activation looks again

    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError || !settings.childGroups().contains(kPendingShareKey))
        return std::nullopt;
    settings.beginGroup(kPendingShareKey);
    PendingShare share{
        textValue(settings, QStringLiteral("type")), textValue(settings, QStringLiteral("path")),
        textValue(settings, QStringLiteral("url")), textValue(settings, QStringLiteral("message"))};
    settings.endGroup();

    // Removed before anybody looks at it: a handoff that cannot be removed is not used, or it would come
    // back on the next activation.
    settings.remove(kPendingShareKey);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return std::nullopt;
    if (settings.allKeys().isEmpty())
        QFile::remove(file);
    return share;
}

} // namespace qm::host
