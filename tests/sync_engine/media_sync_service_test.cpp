/*
 * Runs single upload and download passes of a media sync service against a fake API and checks
 * where each outcome shows: the run's counters, the columns of the links table, the files under
 * the documents folder and the requests the server counted. A test first puts files and rows in
 * place, then chooses how the server answers or what it already holds, and then builds the service
 * and drives one pass to its end. The last test needs no fixture and calls the static name helpers
 * directly.
 */
#include "sync_engine_fixture.h"

#include "data/remote/media_remote_source.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/sync/media_sync_service.h"

#include <QFileInfo>
#include <QJsonObject>

namespace qmtest {
namespace {

using qm::LinksCompanion;
using qm::MediaSyncService;
using qm::Value;

class MediaSyncServiceTest : public SyncEngineFixture {
protected:
    // Each call builds a new service and drops the one before, so a reference kept from an earlier
    // call is dead. The two caps act in different places: the upload cap goes to the service
    // itself, the download cap to the remote source that fetches the bytes. The upload default is
    // 209,715,200 bytes.
    MediaSyncService&
    service(qint64 maxUploadBytes = 200LL * 1024 * 1024,
            qint64 maxDownloadBytes = qm::MobileMediaRemoteSource::defaultMaxDownloadBytes) {
        qm::MobileMediaRemoteSource::Options mediaOptions;
        mediaOptions.allowApiOriginAddresses = true;
        mediaOptions.maxDownloadBytes = maxDownloadBytes;
        MediaSyncService::Options options;
        options.clock = &waits;
        options.maxUploadBytes = maxUploadBytes;
        m_service = std::make_unique<MediaSyncService>(
            std::make_shared<qm::MobileMediaRemoteSource>(client, mediaOptions),
            std::make_shared<qm::MobileLinkRemoteSourceImpl>(client), client, *db,
            [this] { return documents; }, options);
        return *m_service;
    }

    // Unless synced is set, the row starts with no synced_at, which lets a test tell from that
    // column whether a pass pushed the row.
    void addMediaLink(const QString& id, std::optional<QString> local, std::optional<QString> remote = {},
                      const QString& sourceType = QStringLiteral("image"), bool synced = false) {
        LinksCompanion row;
        row.id = id;
        row.workspaceId = personal;
        row.sourceType = sourceType;
        row.localMediaPath = Value<QString>::fromOptional(local);
        row.remoteMediaPath = Value<QString>::fromOptional(remote);
        if (synced)
            row.syncedAt = clock.now();
        addLink(row);
    }

    // The column name is spliced into the statement because SQL placeholders bind only values; the
    // id is bound. A null column comes back as the text NULL, which is what the tests compare
    // with.
    QString column(const QString& column, const QString& id) {
        return value(QStringLiteral("SELECT %1 FROM links WHERE id = ?").arg(column), qm::sqlArgs(id));
    }

    // Owned here because service() hands out a plain reference that must outlive the driven pass.
    // As a member of the derived class it is destroyed before the base fixture's database and
    // clock, which it was given by reference and by pointer.
    std::unique_ptr<MediaSyncService> m_service;
};

TEST_F(MediaSyncServiceTest, UploadStoresTheFileAndPushesTheRowWithItsRemotePath) {
    addMediaLink("l1", writeDocument("media/photo.jpg", QByteArray(300 * 1024, 'p')));
    const auto result = drive(service().uploadPendingMedia(kUser, personal));

    EXPECT_EQ(result.failed, 0);
    // Workspace id, link id and file name make up the remote path, so two links with files of the
    // same name do not collide on the server.
    const QString remote = personal + "/l1/photo.jpg";
    EXPECT_EQ(column("remote_media_path", "l1"), remote);
    EXPECT_NE(column("synced_at", "l1"), "NULL");
    EXPECT_EQ(api.state().media.value(remote).bytes, QByteArray(300 * 1024, 'p'));
    EXPECT_EQ(api.link("l1").value("remote_media_path").toString(), remote);
}

TEST_F(MediaSyncServiceTest, UploadSkipsMissingFilesAndPathsOutsideTheMediaFolders) {
    // The file really exists, so the row with the absolute path to it cannot be skipped merely
    // because nothing is there.
    QFile outside(tempRoot() + "/secret.txt");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("secret");
    outside.close();
    addMediaLink("missing", "media/none.jpg");
    addMediaLink("escape", "../secret.txt");
    addMediaLink("absolute", tempRoot() + "/secret.txt");
    // Already synced and with a remote path, so this row has nothing left to send even though its
    // file is present.
    addMediaLink("done", writeDocument("media/done.jpg", "x"), personal + "/done/done.jpg", "image", true);

    EXPECT_EQ(drive(service().uploadPendingMedia(kUser, personal)).failed, 0);
    EXPECT_EQ(api.callCount(key("POST", "/media/upload")), 0);
    EXPECT_EQ(column("remote_media_path", "escape"), "NULL");
}

TEST_F(MediaSyncServiceTest, RejectedUploadsRecordTheReasonAndAreNotRetried) {
    struct Case {
        FakeApiBackend::UploadMode mode;
        QString reason;
    };
    // The recorded reason is the error code of the answer; where the answer has none, the HTTP
    // status stands in, hence 413 in the first case.
    const Case cases[] = {
        {FakeApiBackend::UploadMode::TooLargeWithoutCode, "413"},
        {FakeApiBackend::UploadMode::TooLarge, "payload_too_large"},
        {FakeApiBackend::UploadMode::Unprocessable, "unsupported_media_type"},
        {FakeApiBackend::UploadMode::WrongOwnerPath, "validation"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        const QString id = QStringLiteral("r%1").arg(++n);
        addMediaLink(id, writeDocument("media/" + id + ".jpg", "bytes"));
        api.setUploadMode(c.mode);
        // The server's count runs on through all the cases, so only the difference belongs to this
        // one: in the fourth round it goes from 3 to 4.
        const int before = api.callCount(key("POST", "/media/upload"));
        EXPECT_EQ(drive(service().uploadPendingMedia(kUser, personal)).failed, 0);
        // A refusal ends the attempts for the file within the pass and is not counted as failed,
        // unlike a server error.
        EXPECT_EQ(api.callCount(key("POST", "/media/upload")) - before, 1);
        EXPECT_EQ(column("sync_blocked_reason", id), "media_upload_rejected: " + c.reason);
        // Later runs try again: the selection ignores the reason.
        exec("DELETE FROM links WHERE id = ?", qm::sqlArgs(id));
    }
}

TEST_F(MediaSyncServiceTest, AFileOverTheUploadCapIsRefusedBeforeAnyRequest) {
    addMediaLink("big", writeDocument("media/big.bin", QByteArray(2048, 'b')));
    // The file has 2048 bytes against a cap of 1024. It is recorded on the row like a refusal by
    // the server, and likewise not counted as failed.
    EXPECT_EQ(drive(service(1024).uploadPendingMedia(kUser, personal)).failed, 0);
    EXPECT_EQ(api.callCount(key("POST", "/media/upload")), 0);
    EXPECT_EQ(column("sync_blocked_reason", "big"), "media_upload_rejected: validation");
}

TEST_F(MediaSyncServiceTest, AServerErrorIsTriedThreeTimesThenCountedOnce) {
    addMediaLink("l1", writeDocument("media/a.jpg", "a"));
    api.setUploadMode(FakeApiBackend::UploadMode::ServerError);
    // The counter counts links, not attempts: three requests for one file make one failure. No
    // blocked reason is written either, as the server never refused the file itself.
    EXPECT_EQ(drive(service().uploadPendingMedia(kUser, personal)).failed, 1);
    EXPECT_EQ(api.callCount(key("POST", "/media/upload")), 3);
    EXPECT_EQ(column("remote_media_path", "l1"), "NULL");
    EXPECT_EQ(column("sync_blocked_reason", "l1"), "NULL");
}

TEST_F(MediaSyncServiceTest, AnEarlierUploadIsCheckedAgainstTheServerRecord) {
    const QString remote = personal + "/l1/a.jpg";
    // The spaces around the path are deliberate: the comparison has to ignore them, or l1 would
    // look different from the server's record and be pushed again.
    api.seedLink(QJsonObject{{"id", "l1"},
                             {"user_id", kUser},
                             {"workspace_id", personal},
                             {"title", "A"},
                             {"remote_media_path", " " + remote + " "}});
    addMediaLink("l1", writeDocument("media/a.jpg", "a"), remote);
    addMediaLink("l2", writeDocument("media/b.jpg", "b"), personal + "/l2/b.jpg");

    EXPECT_EQ(drive(service().uploadPendingMedia(kUser, personal)).failed, 0);
    // Both rows already carry a remote path, so only the row may need sending; the bytes are not
    // uploaded a second time.
    EXPECT_EQ(api.callCount(key("POST", "/media/upload")), 0);
    // l1: the server already shows the path, nothing is written; l2: unknown there, pushed again.
    EXPECT_EQ(column("synced_at", "l1"), "NULL");
    EXPECT_NE(column("synced_at", "l2"), "NULL");
    EXPECT_EQ(api.link("l2").value("remote_media_path").toString(), personal + "/l2/b.jpg");
}

TEST_F(MediaSyncServiceTest, DownloadStoresFilesUnderTheirFoldersWithoutOverwritingSameNames) {
    api.seedMedia(personal + "/a/photo.jpg", "first", kUser);
    api.seedMedia(personal + "/b/photo.jpg", "second", kUser);
    api.seedMedia(personal + "/c/report.pdf", "pdf", kUser);
    addMediaLink("a", std::nullopt, personal + "/a/photo.jpg");
    addMediaLink("b", std::nullopt, personal + "/b/photo.jpg");
    addMediaLink("c", std::nullopt, personal + "/c/report.pdf", "document_pdf");
    addMediaLink("none", std::nullopt, std::nullopt, "image");

    const auto result = drive(service().downloadMissingMedia(kUser, personal));
    EXPECT_EQ(result.downloaded, 3);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(result.present, 0);
    EXPECT_EQ(column("local_media_path", "a"), "media/photo.jpg");
    // The plain name was taken by the first link's file, so the whole remote path becomes the
    // name, its segments joined by double underscores. This expects a to be handled before b; the
    // other way round the two names would swap.
    EXPECT_EQ(column("local_media_path", "b"), "media/" + personal + "__b__photo.jpg");
    // The source type document_pdf sends the file to the documents folder instead of media.
    EXPECT_EQ(column("local_media_path", "c"), "documents/report.pdf");
    EXPECT_EQ(readDocument("media/photo.jpg"), "first");
    EXPECT_EQ(readDocument("media/" + personal + "__b__photo.jpg"), "second");
    EXPECT_EQ(readDocument("documents/report.pdf"), "pdf");
}

TEST_F(MediaSyncServiceTest, DownloadCountsPresentFilesAndReplacesEmptyOnes) {
    api.seedMedia(personal + "/a/a.jpg", "fresh", kUser);
    api.seedMedia(personal + "/b/b.jpg", "unused", kUser);
    // An empty file counts as missing and is fetched again, while b.jpg, which has content, is
    // kept although the server's bytes differ.
    writeDocument("media/a.jpg", "");
    writeDocument("media/b.jpg", "kept");
    addMediaLink("a", "media/a.jpg", personal + "/a/a.jpg");
    addMediaLink("b", documents + "/media/b.jpg", personal + "/b/b.jpg");

    const auto result = drive(service().downloadMissingMedia(kUser, personal));
    EXPECT_EQ(result.downloaded, 1);
    EXPECT_EQ(result.present, 1);
    EXPECT_EQ(readDocument("media/a.jpg"), "fresh");
    EXPECT_EQ(readDocument("media/b.jpg"), "kept");
    // The row was stored with an absolute path; finding the file present also rewrites it relative
    // to the documents folder.
    EXPECT_EQ(column("local_media_path", "b"), "media/b.jpg");
}

TEST_F(MediaSyncServiceTest, UnsafeServerNamesAndStoredPathsNeverLeaveTheMediaFolder) {
    api.seedMedia(personal + "/ok/evil.jpg", "ok", kUser);
    // The last segment of the remote path would become the local file name. Here it is a parent
    // reference, and in the next row it contains backslashes; both rows count as failed.
    addMediaLink("dots", std::nullopt, personal + "/x/..");
    addMediaLink("backslash", std::nullopt, personal + "/x/..\\..\\evil.jpg");
    addMediaLink("stored", "../../evil.jpg", personal + "/ok/evil.jpg");

    const auto result = drive(service().downloadMissingMedia(kUser, personal));
    EXPECT_EQ(result.failed, 2);
    EXPECT_EQ(result.downloaded, 1);
    // The stored path leading out is replaced by the file's place in the media folder.
    EXPECT_EQ(column("local_media_path", "stored"), "media/evil.jpg");
    EXPECT_EQ(readDocument("media/evil.jpg"), "ok");
    EXPECT_FALSE(QFileInfo::exists(tempRoot() + "/evil.jpg"));
    // The one request is for the row that succeeded; the two refused names are turned down before
    // anything is fetched.
    EXPECT_EQ(api.callCount(key("GET", "/media/{*path}")), 1);
}

TEST_F(MediaSyncServiceTest, ADownloadOverTheCapLeavesNoFileAndCountsAsFailed) {
    api.seedMedia(personal + "/a/big.bin", QByteArray(4096, 'x'), kUser);
    addMediaLink("a", std::nullopt, personal + "/a/big.bin");
    // The second argument is the cap under test: 4096 bytes against 1024. The row keeps its null
    // local path, so it does not point at a file that is not there.
    const auto result = drive(service(1024, 1024).downloadMissingMedia(kUser, personal));
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.downloaded, 0);
    EXPECT_FALSE(QFileInfo::exists(documents + "/media/big.bin"));
    EXPECT_EQ(column("local_media_path", "a"), "NULL");
}

TEST(MediaStorageName, JoinsTheMeaningfulSegments) {
    EXPECT_EQ(MediaSyncService::mediaStorageName("u1/l1/a.jpg"), "u1__l1__a.jpg");
    // Empty and dot segments are dropped before joining, which leaves one name here; when nothing
    // is left, as in the next line, the name falls back to file.
    EXPECT_EQ(MediaSyncService::mediaStorageName("/./a.jpg/"), "a.jpg");
    EXPECT_EQ(MediaSyncService::mediaStorageName("../.."), "file");
    // Unlike the joined name, a single file name is refused rather than repaired, so callers have
    // to handle the empty result.
    EXPECT_EQ(MediaSyncService::safeFileName(".."), std::nullopt);
    EXPECT_EQ(MediaSyncService::safeFileName("a\\b"), std::nullopt);
    EXPECT_EQ(MediaSyncService::safeFileName("a.jpg"), std::optional<QString>("a.jpg"));
}

} // namespace
} // namespace qmtest
