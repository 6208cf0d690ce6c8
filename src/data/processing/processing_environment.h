#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

class CategoryRepository;
class Clock;
class ProcessingLinkStore;
class SyncRepository;
class TagRepository;
class VideoMetadataService;
struct ContentProcessingSteps;
struct ProcessingQueueSteps;

// What the processing services are bound to. The owner of every read and write is the signed-in user, or
// the guest when nobody is, read at each call.
struct ProcessingEnvironment {
    ProcessingLinkStore* store = nullptr;
    Clock* clock = nullptr;
    // Optional: without them the suggested category and tags are not linked (the AI tags text still is).
    CategoryRepository* categories = nullptr;
    TagRepository* tags = nullptr;
    // Pushes a signed-in user's row before the backend is asked about it; required once a user signs in.
    SyncRepository* sync = nullptr;
    // The signed-in, non-guest user, or nothing.
    std::function<std::optional<QString>()> signedInUserId;
    std::function<bool(QString)> isTitleLocked;
    // The user's AI consent is granted.
    std::function<bool()> consentGranted;
    // The user's setting to process private items.
    std::function<bool()> processPrivate;
    std::function<QString()> appLanguage;
    // Records the sync event of a row that could not be pushed; optional.
    std::function<QCoro::Task<void>(QString linkId, QString userId)> reportPushFailed;
    // Gathers YouTube and TikTok metadata client-side before a video link is sent; optional, must outlive
    // the steps made from this environment.
    const VideoMetadataService* videoMetadata = nullptr;
    // Waits after failed pushes are this many milliseconds times the try number.
    int pushRetryStepMs = 200;

    QString ownerUserId() const;
};

// The steps of the content processing service over the environment.
ContentProcessingSteps makeContentProcessingSteps(ProcessingEnvironment environment);
// The queue's reads and marks over the environment, with `processor` as its processing step.
ProcessingQueueSteps makeProcessingQueueSteps(ProcessingEnvironment environment,
                                              std::function<QCoro::Task<bool>(QString)> processor);

} // namespace qm
