/*
 * Plays the part of the other program that leaves a share for the host. File and lock names come
 * from the store's own functions, so both sides meet at the same paths.
 */
#include "pending_share_writer.h"

#include "host/pending_share_store.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <gtest/gtest.h>

#include <cstdio>

namespace qmtest {

QString pendingShareFile(const QString& baseDir, const QString& groupId) {
    return baseDir + QLatin1Char('/') + groupId + QLatin1Char('/') +
           qm::host::JsonPendingShareStore::defaultsFileName(groupId);
}

// Returns void because ASSERT macros need it; a failure leaves this function, but the calling test
// goes on.
void writePendingShareFile(const QString& baseDir, const QString& groupId, const QByteArray& json) {
    const QString folder = baseDir + QLatin1Char('/') + groupId;
    ASSERT_TRUE(QDir().mkpath(folder));
    // mkpath leaves an existing folder's permissions alone, so they are set each time.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QLockFile lock(folder + QLatin1Char('/') + qm::host::JsonPendingShareStore::lockFileName(groupId));
    // The running program may hold the lock for a moment while it takes an earlier handoff.
    ASSERT_TRUE(lock.tryLock(10000));
    const QString file = pendingShareFile(baseDir, groupId);
    const QString temporary = file + QStringLiteral(".writing");
    QFile output(temporary);
    ASSERT_TRUE(output.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(output.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_EQ(output.write(json), json.size());
    // Flushes buffered data, so the rename publishes a complete file.
    output.close();
    ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()), 0);
}

} // namespace qmtest
