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
//
// A copy the server holds can go; a save the server never had cannot. Before anything is removed, every
// link of the user's in the workspace that no push has confirmed (no `synced_at`, as the push reads it) and
// that is not deleted moves to the user's personal workspace as a new unsent link: a new id (the server may
// know the old one in the lost workspace), no category or tags of the lost workspace, no remote file. The
// person is told how many moved.
class WorkspaceRevokedPurge {
public:
    // The documents directory; the empty text means there is no local file system.
    using DocumentsPath = std::function<QString()>;
    // Told how many unsent links moved to the personal workspace (only when some did).
    using LinksKept = std::function<void(int count)>;

    WorkspaceRevokedPurge(AppDatabase& database, DocumentsPath documentsPath);

    void setLinksKept(LinksKept linksKept) { m_linksKept = std::move(linksKept); }

    // `userId` and `personalWorkspaceId`: whose unsent links are kept, and where they go. Returns how many
    // moved.
    QCoro::Task<int> purge(QString workspaceId, QString userId, QString personalWorkspaceId);

private:
    QCoro::Task<int> keepUnsentLinks(QString workspaceId, QString userId, QString personalWorkspaceId);

    AppDatabase& m_db;
    DocumentsPath m_documentsPath;
    LinksKept m_linksKept;
};

} // namespace qm
