#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace qmtest {

using Entries = QList<QPair<QString, QString>>;

// Writes what the share extension leaves for the host: the group's private folder (0700) and settings file
// (0600) with `share` under "QuillmerePendingShare" and `others` beside it, under the store's lock.
void writePendingShare(const QString& baseDir, const QString& groupId, const Entries& share,
                       const Entries& others = {});
QString pendingShareFile(const QString& baseDir, const QString& groupId);

} // namespace qmtest
