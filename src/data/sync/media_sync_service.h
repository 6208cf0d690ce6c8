#pragma once

#include "data/sync/signed_in_check.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

class AppDatabase;
class Clock;
class MobileApiClient;
class MobileLinkRemoteSource;
class MobileMediaRemoteSource;

struct MediaUploadResult {
    int failed = 0; // links whose upload still failed after every attempt
};

struct MediaDownloadResult {
    int downloaded = 0; // files fetched in this run
    int failed = 0;     // files still missing after every attempt
    int present = 0;    // files that were already on the device
};

struct MediaSyncServiceOptions {
    std::chrono::milliseconds retryDelay{1000};
    // Larger files are refused before any request (recorded as a rejected upload).
    qint64 maxUploadBytes = 200LL * 1024 * 1024;
    // Null: the system clock.
    Clock* clock = nullptr;
};

// Moves the files of saved items between the device and the server's media storage, one workspace at a
// time: uploads local files that the server lacks and downloads the files that the device lacks.
//
// Files live in the "media" and "documents" folders of the documents directory. Files travel between disk
// and network in pieces, never whole in memory. Every local path, stored or made from a server path, must
// stay inside those two folders: a stored path outside them is treated as missing, and a server path whose
// file name is empty, ".", ".." or holds a separator is not downloaded. Failures inside a transfer are
// retried, recorded as the link's blocked reason (rejected uploads) or counted; the selection query and
// the documents-path lookup fail to the caller.
class MediaSyncService {
public:
    using DocumentsPath = std::function<QString()>;

    using Options = MediaSyncServiceOptions;
    static constexpr int kMaxAttempts = 3;

    // `documentsPath` gives the documents directory; the empty text means there is no local file system.
    MediaSyncService(std::shared_ptr<MobileMediaRemoteSource> media,
                     std::shared_ptr<MobileLinkRemoteSource> links, std::shared_ptr<MobileApiClient> api,
                     AppDatabase& database, DocumentsPath documentsPath, Options options = {});
    ~MediaSyncService();

    // Asked right before each upload and push: a run whose user is no longer signed in sends nothing more.
    void setSignedInCheck(SignedInCheck check) { m_signedIn = std::move(check); }

    QCoro::Task<MediaUploadResult> uploadPendingMedia(QString userId, QString workspaceId);
    QCoro::Task<MediaDownloadResult> downloadMissingMedia(QString userId, QString workspaceId);

    // The collision-free local file name of a remote path: its meaningful segments joined with "__"
    // ("file" when none is left).
    static QString mediaStorageName(const QString& remotePath);
    // The file name a server path ends in, or none when that name could address anything but one file in
    // the folder ("", ".", "..", a separator or a NUL).
    static std::optional<QString> safeFileName(const QString& name);

private:
    QCoro::Task<bool> isRemoteMediaPathMissingOnServer(QString linkId, QString remotePath);
    QCoro::Task<void> pushLinkRow(QString userId, QString linkId, QString workspaceId);

    std::shared_ptr<MobileMediaRemoteSource> m_media;
    std::shared_ptr<MobileLinkRemoteSource> m_links;
    std::shared_ptr<MobileApiClient> m_api;
    AppDatabase& m_db;
    DocumentsPath m_documentsPath;
    Options m_options;
    SignedInCheck m_signedIn;
    Clock& m_clock;
};

} // namespace qm
