#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace qm {

class AppDatabase;

// Removes everything local of a workspace the user lost access to: the media files of its links first,
// then, in one transaction, its links with their tag links, extracted URLs and translated texts, its
// categories, its tags with their tag links, its sync bookkeeping of every device and user, its members
// and the workspace row itself.
//
// Only files inside the application's "media" and "documents" folders are deleted; a stored path that leads
// elsewhere is left alone and logged. A file that cannot be deleted is logged and skipped; a failure of the
// table deletions rolls them all back and reaches the caller.
class WorkspaceRevokedPurge {
public:
    // The documents directory; the empty text means there is no local file system.
    using DocumentsPath = std::function<QString()>;

    WorkspaceRevokedPurge(AppDatabase& database, DocumentsPath documentsPath);

    QCoro::Task<void> purge(QString workspaceId);

private:
    AppDatabase& m_db;
    DocumentsPath m_documentsPath;
};

} // namespace qm
