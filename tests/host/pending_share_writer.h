#pragma once

#include <QByteArray>
#include <QString>

namespace qmtest {

// Writes what the share extension leaves for the host, as another program would: the group's private folder
// (0700) and, under the store's lock, `json` byte for byte into a temporary file (0600) renamed over the
// group's defaults file.
void writePendingShareFile(const QString& baseDir, const QString& groupId, const QByteArray& json);
QString pendingShareFile(const QString& baseDir, const QString& groupId);

} // namespace qmtest
