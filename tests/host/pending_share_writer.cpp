#include "pending_share_writer.h"

#include "host/pending_share_store.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace qmtest {

QString pendingShareFile(const QString& baseDir, const QString& groupId) {
    return baseDir + QLatin1Char('/') + groupId + QLatin1Char('/') +
           qm::host::SettingsPendingShareStore::settingsFileName(groupId);
}

void writePendingShare(const QString& baseDir, const QString& groupId, const Entries& share,
                       const Entries& others) {
    const QString folder = baseDir + QLatin1Char('/') + groupId;
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QLockFile lock(folder + QLatin1Char('/') + qm::host::SettingsPendingShareStore::lockFileName(groupId));
    ASSERT_TRUE(lock.tryLock(0));
    const QString file = pendingShareFile(baseDir, groupId);
    {
        QSettings settings(file, QSettings::IniFormat);
        for (const auto& [key, value] : others)
            settings.setValue(key, value);
        for (const auto& [key, value] : share)
            settings.setValue(QStringLiteral("QuillmerePendingShare/") + key, value);
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace qmtest
