#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class Clock;
class ProcessingApiClient;
struct ProcessingRequest;
struct ProcessingResponse;

// What processing reads of a link at the start of a run.
struct ProcessingSnapshot {
    QString userId;
    std::optional<QString> url;
    QString title;
    std::optional<QString> description;
    std::optional<QString> sourceType;
    // Absolute path of the file to upload; none for a link without a local file.
    std::optional<QString> localMediaPath;
    std::optional<QString> rawInformation;
    std::optional<QString> contentHash;
    bool forceReprocess = false; // stored state "pending_reprocess"
    bool isPrivate = false;
};

enum class VideoSite { youTube, tikTok };

// What a video site itself tells about the video at `url` as raw-information text, none when it tells
// nothing. `appLanguage` picks the transcript language where the site offers several.
using VideoMetadataFetch =
    std::function<QCoro::Task<std::optional<QString>>(VideoSite site, QString url, QString appLanguage)>;

// The steps a run sequences; the wiring binds them to the store, the repositories and the user's settings.
struct ContentProcessingSteps {
    std::function<QCoro::Task<std::optional<ProcessingSnapshot>>(QString)> loadEntity;
    // Writes a successful answer; true when written. `titleAtStart` is the title the run began with.
    std::function<QCoro::Task<bool>(QString linkId, ProcessingResponse response, QString titleAtStart)>
        applyEnrichment;
    std::function<QCoro::Task<void>(QString linkId, QString state, std::optional<QString> error)>
        updateProcessingState;
    std::function<QCoro::Task<void>(QString linkId, QString text)> persistExtractedContent;
    // Makes sure the row exists on the server before the backend is asked about it.
    std::function<QCoro::Task<bool>(QString)> ensureRemoteRow;
    std::function<QString()> resolveAppLanguage;
    std::function<bool(QString)> isTitleLocked;
    // The user's AI consent is granted.
    std::function<bool()> mayProcess;
    // The user's setting to process private items.
    std::function<bool()> processPrivate;
    // Unset: video links go with their stored raw information only.
    VideoMetadataFetch fetchVideoMetadata;
};

// Runs one saved link through the backend's processing endpoint and stores the outcome on the local row:
// "completed"/"partial" with the enrichment, "none" for a private link, or "failed" with a code that tells
// the queue whether a retry is worth it ("noretry:" never). A receive time-out is a hand-over: the backend
// goes on and the row stays "processing" for the poll and the reconciler.
class ContentProcessingService {
public:
    ContentProcessingService(ProcessingApiClient& client, ContentProcessingSteps steps);
    ~ContentProcessingService();
    ContentProcessingService(const ContentProcessingService&) = delete;
    ContentProcessingService& operator=(const ContentProcessingService&) = delete;

    // True: a stored success, a private skip or a hand-over. False: consent missing, link missing, push
    // failed, or a stored failure. Only programming errors leave it.
    QCoro::Task<bool> processEntry(QString entryId);

private:
    QCoro::Task<bool> run(QString entryId, QString transactionId);
    QCoro::Task<ProcessingRequest> buildRequest(QString entryId, QString transactionId,
                                                ProcessingSnapshot snapshot) const;
    QCoro::Task<std::optional<QString>> fetchVideoMetadata(QString entryId, VideoSite site, QString url,
                                                           QString appLanguage) const;
    QCoro::Task<ProcessingResponse> callApi(ProcessingRequest request);
    QCoro::Task<void> storeStateQuietly(QString entryId, QString state, std::optional<QString> error);

    ProcessingApiClient& m_client;
    ContentProcessingSteps m_steps;
    // False once the service is gone: a run still awaiting its request (cancelled by the shutdown) then
    // ends without touching the service's steps.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qm
