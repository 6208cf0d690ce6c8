/*
 * Exercises media storage: multipart uploads, signed download links and the switches that make
 * either side misbehave. An upload returns a storage path, asking for that path returns a signed
 * URL, and fetching the URL returns the bytes without a token. The switches stay set until
 * changed, so their order within a test matters.
 */
#include "api_fixture.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qmtest;
using namespace std::chrono_literals;

namespace {

class FakeApiMediaTest : public ApiFixture {
protected:
    // The link id and file name are fixed, so each stored path ends in "link-1/photo.png" and
    // tests can check its first segment. The workspace part is sent only when one is given.
    FetchResult upload(const QByteArray& bytes, const QByteArray& workspaceId = {}) {
        QList<FetchPart> parts{
            {"link_id", "link-1", {}}, {"filename", "photo.png", {}}, {"file", bytes, "photo.png"}};
        if (!workspaceId.isEmpty())
            parts.append({"workspace_id", workspaceId, {}});
        return fetchMultipart(mobile("/media/upload"), auth, parts);
    }
};

TEST_F(FakeApiMediaTest, UploadThenDownloadThroughASignedUrl) {
    // An 8-byte PNG signature plus 100 zero bytes, 108 in all; the zeros show that binary content
    // survives the round trip.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, '\0');
    const auto uploaded = upload(png);
    ASSERT_EQ(uploaded.status, 200);
    const QString path = uploaded.json()["data"]["path"].toString();
    EXPECT_EQ(path, "user-1/link-1/photo.png");
    EXPECT_EQ(uploaded.json()["data"]["size_bytes"].toInt(), png.size());
    EXPECT_EQ(uploaded.json()["data"]["mime_type"].toString(), "image/png");

    const auto signedAnswer = get("/media/" + path);
    ASSERT_EQ(signedAnswer.status, 200);
    const QString url = signedAnswer.json()["data"]["signed_url"].toString();
    EXPECT_TRUE(url.startsWith(api.baseUrl().toString() + "/signed/"));
    const auto bytes = fetch("GET", QUrl(url));
    EXPECT_EQ(bytes.body, png);
    // Confirms that the download was sent without a token, so the signed URL alone opened the
    // file.
    EXPECT_FALSE(api.requests().last().hasHeader("Authorization"));

    // The link is expired after two hours but the file is not: asking again gives a new link that
    // works.
    api.advance(std::chrono::hours(2));
    EXPECT_EQ(fetch("GET", QUrl(url)).status, 403);
    EXPECT_EQ(fetch("GET", QUrl(get("/media/" + path).json()["data"]["signed_url"].toString())).body, png);
}

TEST_F(FakeApiMediaTest, WorkspaceUploadsLandUnderTheWorkspace) {
    // The workspace id takes the place of the user id at the front of the path.
    EXPECT_EQ(upload("x", personal.toUtf8()).json()["data"]["path"].toString(),
              personal + "/link-1/photo.png");
    EXPECT_EQ(upload("x", "not-mine").status, 403);
}

TEST_F(FakeApiMediaTest, UploadSwitches) {
    struct Case {
        FakeApiBackend::UploadMode mode;
        int status;
        QString code;
    };
    // An empty code stands for an answer without one, since toString() on a missing value gives an
    // empty string. WrongOwnerPath must stay last, because the check after the loop relies on that
    // mode still being set.
    const Case cases[] = {
        {FakeApiBackend::UploadMode::TooLarge, 413, "payload_too_large"},
        {FakeApiBackend::UploadMode::TooLargeWithoutCode, 413, ""},
        {FakeApiBackend::UploadMode::Unprocessable, 422, "unsupported_media_type"},
        {FakeApiBackend::UploadMode::ServerError, 500, "internal_error"},
        {FakeApiBackend::UploadMode::WrongOwnerPath, 200, ""},
    };
    for (const Case& c : cases) {
        api.setUploadMode(c.mode);
        const auto result = upload("bytes");
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.json()["error"]["code"].toString(), c.code);
    }
    EXPECT_FALSE(upload("bytes").json()["data"]["path"].toString().startsWith("user-1/"));
    api.setUploadMode(FakeApiBackend::UploadMode::Normal);
    // The limit is in bytes: "four" has 4, one more than allowed.
    api.setUploadLimit(3);
    EXPECT_EQ(upload("four").status, 413);
}

TEST_F(FakeApiMediaTest, DownloadSwitches) {
    api.seedMedia("user-1/l/a.bin", "content", "user-1");
    // Signed once and reused below, because the download mode acts when the URL is fetched, not
    // when it is signed.
    const QString url = get("/media/user-1/l/a.bin").json()["data"]["signed_url"].toString();
    api.setDownloadMode(FakeApiBackend::DownloadMode::EmptyBody);
    EXPECT_TRUE(fetch("GET", QUrl(url)).body.isEmpty());
    api.setDownloadMode(FakeApiBackend::DownloadMode::NotFound);
    EXPECT_EQ(fetch("GET", QUrl(url)).status, 404);
    api.setDownloadMode(FakeApiBackend::DownloadMode::HugeBody, 5 * 1024 * 1024);
    EXPECT_EQ(fetch("GET", QUrl(url)).body.size(), 5 * 1024 * 1024);
    api.setSignedUrlOverride(QString("ftp://127.0.0.1/file"));
    EXPECT_EQ(get("/media/user-1/l/a.bin").json()["data"]["signed_url"].toString(), "ftp://127.0.0.1/file");
    // The override is still set here, yet a missing file is reported as such instead of getting a
    // URL.
    EXPECT_EQ(get("/media/user-1/l/missing.bin").status, 404);
    EXPECT_EQ(fetch("GET", mobile("/media/user-1/l/a.bin"), authOf("user-2")).status, 403);
}

} // namespace
