#pragma once

#include "core/network/cancel_token.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QUrl;

namespace qm {

class Clock;
class HttpPipeline;
class MobileApiClient;

// Stores the files of saved items in the server's media storage and fetches them back, for the media sync.
// Files travel between disk and network in pieces, never whole in memory.
//
// Failures: an API error becomes ValidationException "<op> failed: authentication required" (401, 403),
// StorageException "<op> failed: storage quota exceeded" (message mentions quota, storage limit or payload
// too large), NetworkException "<op> failed: file not found" (404) or StorageException "<op> failed:
// <message>", the API error underneath except for the first; any other failure becomes NetworkException
// "<op> failed" with it underneath; programming errors pass unchanged. <op> is "Upload file" or
// "Download file".
class MobileMediaRemoteSource {
public:
    // Largest file a download accepts.
    static constexpr qint64 defaultMaxDownloadBytes = 200LL * 1024 * 1024;
    // Redirects a signed-address download follows (only to addresses a signed address may have).
    static constexpr int kMaxSignedUrlRedirects = 5;

    struct Options {
        // Limits of the plain request to the signed address.
        std::chrono::milliseconds connectTimeout{10'000};
        std::chrono::milliseconds receiveTimeout{30'000};
        qint64 maxDownloadBytes = defaultMaxDownloadBytes;
        // Signed addresses are fetched only over https; this also lets plain http through when the address
        // is on the API's own scheme, host and port (the develop flavour against a local backend).
        bool allowApiOriginAddresses = false;
        // Null: the system clock; the pipeline's own manager.
        Clock* clock = nullptr;
        QNetworkAccessManager* network = nullptr;
        // Ends the downloads together with the API client's requests (see HttpPipeline::addCancelSource).
        std::function<std::optional<CancelToken>()> cancelSource;
    };

    // The default options, with API-origin addresses allowed in the develop flavour.
    explicit MobileMediaRemoteSource(std::shared_ptr<MobileApiClient> api);
    MobileMediaRemoteSource(std::shared_ptr<MobileApiClient> api, Options options);
    ~MobileMediaRemoteSource();
    MobileMediaRemoteSource(const MobileMediaRemoteSource&) = delete;
    MobileMediaRemoteSource& operator=(const MobileMediaRemoteSource&) = delete;

    // Uploads the file at `filePath` as `fileName` and gives the storage path the server chose. An empty
    // user id throws ValidationException "User ID cannot be empty." before any request; a stored path outside
    // the user's or the workspace's prefix throws ValidationException "File path does not belong to the
    // authenticated user." (the file is then already stored).
    QCoro::Task<QString> uploadFile(QString userId, QString linkId, QString fileName, QString filePath,
                                    QString workspaceId);

    // Fetches the stored file into `destinationPath` and gives its size. The file appears only complete:
    // on any failure (a body over the limit included) nothing is left behind and an earlier file of that
    // name stays. An empty or unsafe storage path throws ValidationException before any request.
    QCoro::Task<qint64> downloadFile(QString storagePath, QString destinationPath);

private:
    QCoro::Task<qint64> downloadFromSignedUrl(QString signedUrl, QString destinationPath);
    bool isAllowedAddress(const QString& signedUrl) const;
    static bool isAllowedSignedAddress(const QUrl& url, bool allowApiOrigin, const QString& apiRoot);

    std::shared_ptr<MobileApiClient> m_api;
    Options m_options;
    std::unique_ptr<HttpPipeline> m_plain;
};

} // namespace qm
