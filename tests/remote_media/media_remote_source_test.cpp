/*
 * Tests uploading and downloading of media files through the remote source, against a fake backend
 * and a temporary folder. An upload is one multipart request whose returned storage path is
 * checked before it is accepted. A download takes two requests: the media route gives a signed
 * address, and the bytes are then fetched from that address into a file. Most failure tests walk
 * down the chain of causes, since the outer exception says which operation failed and the inner
 * ones say why. They also check how many requests were sent and which files are left in the
 * folder.
 */
#include "remote_media_fixture.h"

#include "core/errors/malformed_data_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/network/http_failure.h"
#include "core/network/mobile_media_record.h"
#include "data/remote/media_remote_source.h"

#include <QDir>
#include <QFile>

using namespace qm;
using namespace qmtest;

namespace {

// Log key of the second request of a download, the one to the signed address; a count of zero here
// means that no bytes were asked for.
const QString kSigned = QStringLiteral("GET /signed/{token}");

QString mediaKey() {
    return FakeApiBackend::key("GET", QStringLiteral("/media/{*path}"));
}
QString uploadKey() {
    return FakeApiBackend::key("POST", QStringLiteral("/media/upload"));
}

// Every failure of the fetch from the signed address arrives in the same two wrappers.
void expectSignedUrlFailure(const std::exception_ptr& error) {
    // The outer error names the whole download and its cause names the fetch, so the actual reason
    // sits one level deeper, at causeOf(causeOf(error)), where the callers look for it.
    EXPECT_EQ(messageOf<NetworkException>(error), "Download file failed");
    EXPECT_EQ(messageOf<NetworkException>(causeOf(error)), "Download from signed URL failed");
}

// Adds to the remote media fixture a source with adjustable limits and helpers for files in the
// test's folder.
class MediaRemoteSourceTest : public RemoteMediaFixture {
protected:
    // Each call builds a new source and destroys the one before, so a returned reference is good
    // only until the next call, and a task must be finished before source() is called again.
    MobileMediaRemoteSource& source(qint64 cap = MobileMediaRemoteSource::defaultMaxDownloadBytes,
                                    bool allowApiOrigin = true) {
        MobileMediaRemoteSource::Options options;
        options.maxDownloadBytes = cap;
        options.allowApiOriginAddresses = allowApiOrigin;
        m_source = std::make_unique<MobileMediaRemoteSource>(client, options);
        return *m_source;
    }

    // Returns the full path, ready to be passed to an upload. The file is closed, and so flushed,
    // when the local object goes out of scope.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // A file that is missing or cannot be opened reads as empty bytes, just like an empty file;
    // tests that care about the difference look at filesInDir().
    QByteArray readFile(const QString& name) {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Hidden files are listed too, so a partial download left under a dotted name would show up.
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    std::unique_ptr<MobileMediaRemoteSource> m_source;
};

// ---------------------------------------------------------------------------------------------- upload

TEST_F(MediaRemoteSourceTest, UploadStreamsTheFileAndSendsTheFieldsInOrder) {
    // 300 * 1024 is 307,200 bytes, and the stored bytes are later compared in full, so a piece
    // lost or repeated while streaming would be noticed.
    const QString file = writeFile("photo.jpg", QByteArray(300 * 1024, 'p'));
    const QString stored = drive(source().uploadFile("user-1", "link-1", "photo.jpg", file, {}));

    EXPECT_EQ(stored, "user-1/link-1/photo.jpg");
    EXPECT_EQ(api.state().media.value(stored).bytes, QByteArray(300 * 1024, 'p'));
    // The order of the parts is part of the check: the two text fields come before the file. The
    // file part carries no content type of its own.
    const auto parts = api.lastRequestTo(uploadKey())->multipartParts();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].name, "link_id");
    EXPECT_EQ(parts[1].name, "filename");
    EXPECT_EQ(parts[2].name, "file");
    EXPECT_EQ(parts[2].filename, "photo.jpg");
    EXPECT_TRUE(parts[2].contentType.isEmpty());
}

// With a workspace given, the stored path begins with the workspace id and not the user id, and
// the source must accept that prefix. The workspace id travels as a fourth part, after the file.
TEST_F(MediaRemoteSourceTest, UploadIntoATeamAcceptsThePathUnderTheWorkspace) {
    const QString team = api.addTeam("user-1", "Team", "team-1");
    const QString file = writeFile("a.txt", "hello");
    const QString stored = drive(source().uploadFile("user-1", "link-1", "a.txt", file, team));

    EXPECT_EQ(stored, "team-1/link-1/a.txt");
    const auto parts = api.lastRequestTo(uploadKey())->multipartParts();
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[3].name, "workspace_id");
    EXPECT_EQ(parts[3].data, "team-1");
}

// The empty user id is caught before any request is made, which the total count of zero confirms.
TEST_F(MediaRemoteSourceTest, UploadWithoutUserSendsNothing) {
    const QString file = writeFile("a.txt", "hello");
    EXPECT_EQ(messageOf<ValidationException>(failureOf(source().uploadFile({}, "link-1", "a.txt", file, {}))),
              "User ID cannot be empty.");
    EXPECT_EQ(api.totalRequestCount(), 0);
}

// The backend answers with a path that starts with neither the user nor the workspace passed in.
// The upload must then fail although the server accepted the file.
TEST_F(MediaRemoteSourceTest, UploadOfAPathOutsideThePrefixesFails) {
    api.setUploadMode(FakeApiBackend::UploadMode::WrongOwnerPath);
    const QString file = writeFile("a.txt", "hello");
    const auto error = failureOf(source().uploadFile("user-1", "link-1", "a.txt", file, personal));
    EXPECT_EQ(messageOf<ValidationException>(error), "File path does not belong to the authenticated user.");
}

// The rejections the media sync tells apart by the API error underneath.
TEST_F(MediaRemoteSourceTest, UploadRejectionsMapToStorageErrorsCarryingTheApiError) {
    // An empty message means that the exact text is not fixed for that case and only its prefix is
    // checked; an absent code means that the API error must have none.
    struct Case {
        const char* name;
        FakeApiBackend::UploadMode mode;
        int status;
        std::optional<QString> code;
        QString message;
    };
    const Case cases[] = {
        {"413 with code", FakeApiBackend::UploadMode::TooLarge, 413, QStringLiteral("payload_too_large"),
         "Upload file failed: storage quota exceeded"},
        {"413 without code", FakeApiBackend::UploadMode::TooLargeWithoutCode, 413, std::nullopt, {}},
        {"422", FakeApiBackend::UploadMode::Unprocessable, 422, QStringLiteral("unsupported_media_type"),
         "Upload file failed: The file type is not supported"},
    };
    const QString file = writeFile("a.txt", "hello");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api.setUploadMode(c.mode);
        // Empties the request log, so the count at the end of the loop covers this case alone.
        api.clearLog();
        const auto error = failureOf(source().uploadFile("user-1", "link-1", "a.txt", file, {}));
        // Stops here if the upload succeeded, because rethrowing a null exception pointer is
        // undefined behaviour.
        ASSERT_TRUE(error);
        try {
            rethrowFailure(error);
        } catch (const StorageException& e) {
            if (!c.message.isEmpty())
                EXPECT_EQ(e.message(), c.message);
            else
                EXPECT_TRUE(e.message().startsWith("Upload file failed: ")) << e.message().toStdString();
            try {
                rethrowFailure(e.cause());
            } catch (const QuillmereApiException& api) {
                // Inside this handler the name api means the caught exception and hides the
                // fixture's backend; after the handler it is the backend again.
                EXPECT_EQ(api.statusCode(), c.status);
                EXPECT_EQ(api.code(), c.code);
            }
        }
        EXPECT_EQ(api.callCount(uploadKey()), 1);
    }
}

// The 403 becomes a ValidationException without a cause, while the other cases become a
// StorageException that keeps the API error. The 404 turns into a quota error through its message,
// "Over the Storage Limit", which also shows that letter case does not matter. The 503 passes on
// the server's own text.
TEST_F(MediaRemoteSourceTest, UploadApiErrorsMapByStatusAndMessage) {
    struct Case {
        const char* name;
        FakeFault fault;
        QString type;
        QString message;
        bool withCause;
    };
    const Case cases[] = {
        {"403", FakeFault::envelope(403, "forbidden", "No"), "ValidationException",
         "Upload file failed: authentication required", false},
        {"404 naming the storage limit", FakeFault::envelope(404, "gone", "Over the Storage Limit"),
         "StorageException", "Upload file failed: storage quota exceeded", true},
        {"payload too large in capitals", FakeFault::envelope(413, "x", "PAYLOAD TOO LARGE"),
         "StorageException", "Upload file failed: storage quota exceeded", true},
        {"503 sent once", FakeFault::envelope(503, "down", "Try later"), "StorageException",
         "Upload file failed: Try later", true},
    };
    const QString file = writeFile("a.txt", "hello");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api.clearLog();
        api.scriptFaults(uploadKey(), {c.fault});
        const auto error = failureOf(source().uploadFile("user-1", "link-1", "a.txt", file, {}));
        try {
            rethrowFailure(error);
        } catch (const AppException& e) {
            // The type is compared by name because all cases are caught through their common base
            // class.
            EXPECT_EQ(e.typeName(), c.type);
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(bool(e.cause()), c.withCause);
        }
        EXPECT_EQ(api.callCount(uploadKey()), 1);
    }
}

// The connection drops after the server read the upload: the file reaches the server once and the upload
// fails; nothing sends it a second time by itself (the server names each stored file, so a second copy would
// be an orphan).
TEST_F(MediaRemoteSourceTest, AnUploadWhoseConnectionDropsReachesTheServerOnce) {
    const QString file = writeFile("a.txt", "hello");
    // Three drops are scripted so that a repeated upload would meet another drop and raise the
    // count, rather than succeed quietly.
    api.scriptFaults(uploadKey(), {FakeFault::drop(), FakeFault::drop(), FakeFault::drop()});
    const auto error = failureOf(source().uploadFile("user-1", "link-1", "a.txt", file, {}));
    EXPECT_TRUE(error);
    EXPECT_EQ(api.callCount(uploadKey()), 1);
    EXPECT_TRUE(api.state().media.isEmpty());
}

// The local file cannot be read, so the upload ends with the general message and the server never
// hears of it.
TEST_F(MediaRemoteSourceTest, UploadOfAMissingFileFailsBeforeSending) {
    const auto error = failureOf(source().uploadFile("user-1", "link-1", "a.txt", path("missing"), {}));
    EXPECT_EQ(messageOf<NetworkException>(error), "Upload file failed");
    EXPECT_EQ(api.totalRequestCount(), 0);
}

// -------------------------------------------------------------------------------------------- download

TEST_F(MediaRemoteSourceTest, DownloadFetchesTheSignedUrlIntoTheFile) {
    // 100 * 1024 is 102,400 bytes, which must be both the returned size and the length of the
    // written file.
    api.seedMedia("user-1/link-1/photo.jpg", QByteArray(100 * 1024, 'q'), "user-1", "image/jpeg");
    const qint64 size = drive(source().downloadFile("user-1/link-1/photo.jpg", path("out.jpg")));

    EXPECT_EQ(size, 100 * 1024);
    EXPECT_EQ(readFile("out.jpg"), QByteArray(100 * 1024, 'q'));
    const auto signedRequest = api.lastRequestTo(kSigned);
    ASSERT_TRUE(signedRequest);
    // The signed address must not receive the account's credentials, as it may belong to another
    // host than the API.
    EXPECT_FALSE(signedRequest->hasHeader("Authorization"));
    // Nothing but the target may remain, so any temporary file used on the way has to be gone.
    EXPECT_EQ(filesInDir(), QStringList{"out.jpg"});
}

// Segments are encoded one by one, so the slashes between them stay. A space becomes %20, the
// letter ä its two UTF-8 bytes %C3%A4, and the percent sign %25.
TEST_F(MediaRemoteSourceTest, DownloadEncodesEachSegmentOfThePath) {
    api.seedMedia(QStringLiteral("user-1/link 1/ä b%.txt"), "x", "user-1");
    EXPECT_EQ(drive(source().downloadFile(QStringLiteral("user-1/link 1/ä b%.txt"), path("out"))), 1);
    EXPECT_EQ(api.lastRequestTo(mediaKey())->path, "/api/v1/mobile/media/user-1/link%201/%C3%A4%20b%25.txt");
}

TEST_F(MediaRemoteSourceTest, UnsafeStoragePathsAreRefusedWithoutARequest) {
    // Refused are the empty path, dot and double-dot segments, empty segments from a leading,
    // trailing or doubled slash, and the characters that would begin a query or a fragment.
    const QString paths[] = {"",          "../user-2/a.txt", "user-1/../user-2/a", "user-1//a.txt",
                             "/user-1/a", "user-1/a/",       "user-1/a?x=1",       "user-1/a#frag",
                             "user-1/./a"};
    for (const QString& p : paths) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_THROW(drive(source().downloadFile(p, path("out"))), ValidationException);
    }
    EXPECT_EQ(api.totalRequestCount(), 0);
    EXPECT_TRUE(filesInDir().isEmpty());
}

// Plain http is accepted only for the API's own origin, and only when the option permits it. An
// address that fails this rule is refused before it is requested, so the signed route sees no call
// and no file appears.
TEST_F(MediaRemoteSourceTest, SignedAddressesOtherThanHttpsAreRefused) {
    api.seedMedia("user-1/link-1/a.txt", "secret", "user-1");
    struct Case {
        const char* name;
        // When absent, the backend hands out its own http address, which the last case refuses by
        // switching the option off.
        std::optional<QString> signedUrl;
        bool allowApiOrigin;
    };
    // Picks a port that differs from the API's: 1 as a rule, or 2 if the API itself listens on 1.
    // The host stays the same, so the port alone makes it another origin.
    const QString otherPort = QStringLiteral("http://127.0.0.1:%1/signed/x").arg(api.port() == 1 ? 2 : 1);
    const Case cases[] = {
        {"plain http on another origin", otherPort, true},
        {"file address", QStringLiteral("file:///etc/passwd"), true},
        {"ftp address", QStringLiteral("ftp://127.0.0.1/a"), true},
        {"the API's own http origin outside the develop flavour", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api.setSignedUrlOverride(c.signedUrl);
        const auto error =
            failureOf(source(MobileMediaRemoteSource::defaultMaxDownloadBytes, c.allowApiOrigin)
                          .downloadFile("user-1/link-1/a.txt", path("out")));
        expectSignedUrlFailure(error);
        // Third level of the chain: the address was rejected by validation, not by a failed
        // transfer.
        EXPECT_THROW(rethrowFailure(causeOf(causeOf(error))), ValidationException);
        EXPECT_EQ(api.callCount(kSigned), 0);
        EXPECT_TRUE(filesInDir().isEmpty());
    }
}

// The cap is 64 KiB and the backend is set to 256 KiB, so the transfer has to be cut off. The
// target must not be touched until a download is complete, or the earlier content would be lost.
TEST_F(MediaRemoteSourceTest, ABodyOverTheCapIsStoppedAndLeavesNoFile) {
    api.seedMedia("user-1/link-1/a.bin", "small", "user-1");
    api.setDownloadMode(FakeApiBackend::DownloadMode::HugeBody, 256 * 1024);
    // An earlier file of that name stays as it was.
    writeFile("out.bin", "previous");

    const auto error = failureOf(source(64 * 1024).downloadFile("user-1/link-1/a.bin", path("out.bin")));
    expectSignedUrlFailure(error);
    EXPECT_THROW(rethrowFailure(causeOf(causeOf(error))), HttpFailure);
    EXPECT_EQ(readFile("out.bin"), "previous");
    EXPECT_EQ(filesInDir(), QStringList{"out.bin"});
}

// A successful answer without bytes counts as a failure, and no empty file is left behind.
TEST_F(MediaRemoteSourceTest, AnEmptyBodyFailsWithTheSignedUrlError) {
    api.seedMedia("user-1/link-1/a.bin", "data", "user-1");
    api.setDownloadMode(FakeApiBackend::DownloadMode::EmptyBody);
    const auto error = failureOf(source().downloadFile("user-1/link-1/a.bin", path("out.bin")));
    expectSignedUrlFailure(error);
    EXPECT_EQ(messageOf<NetworkException>(causeOf(causeOf(error))), "Download returned null or empty data");
    EXPECT_TRUE(filesInDir().isEmpty());
}

// Errors of the first request, to the media route, have a single wrapper, unlike those of the
// signed fetch. Nothing is seeded at this path, so the first call gets the backend's own not-found
// answer; the second is given a 401 and becomes a ValidationException.
TEST_F(MediaRemoteSourceTest, DownloadApiErrorsMap) {
    const auto missing = failureOf(source().downloadFile("user-1/link-1/none", path("out")));
    EXPECT_EQ(messageOf<NetworkException>(missing), "Download file failed: file not found");
    EXPECT_THROW(rethrowFailure(causeOf(missing)), QuillmereApiException);

    api.scriptFaults(mediaKey(), {FakeFault::envelope(401, "unauthorized", "No")});
    const auto denied = failureOf(source().downloadFile("user-1/link-1/none", path("out")));
    EXPECT_EQ(messageOf<ValidationException>(denied), "Download file failed: authentication required");
}

TEST_F(MediaRemoteSourceTest, AResponseWithoutSignedUrlFailsTheDownloadAsMalformed) {
    api.seedMedia("user-1/link-1/a", "x", "user-1");
    // The address is a number instead of text, so the download fails while reading the first
    // answer.
    answerOnce(mediaKey(), QJsonObject{{"data", QJsonObject{{"signed_url", 5}}}});
    try {
        drive(source().downloadFile("user-1/link-1/a", path("out")));
        ADD_FAILURE() << "downloaded without an address";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), "Download file failed");
        EXPECT_THROW(std::rethrow_exception(e.cause()), MalformedDataException);
    }
}

// An unreadable date falls back to the start of 1970 in UTC and is written back that way with
// milliseconds, whereas a size given as text is an error. The written keys keep a fixed order.
TEST(MobileMediaRecordTest, ReadsAndWritesItsFourKeys) {
    const auto record = MobileMediaRecord::fromJson(QJsonObject{
        {"path", "u/l/f"}, {"size_bytes", 12}, {"mime_type", "text/plain"}, {"created_at", "bad"}});
    EXPECT_EQ(record.sizeBytes(), 12);
    EXPECT_EQ(record.createdAt(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(
        record.toJson().toJson(),
        R"({"path":"u/l/f","size_bytes":12,"mime_type":"text/plain","created_at":"1970-01-01T00:00:00.000Z"})");
    EXPECT_THROW(
        MobileMediaRecord::fromJson(QJsonObject{{"path", "p"}, {"size_bytes", "12"}, {"mime_type", "m"}}),
        MalformedDataException);
}

} // namespace
