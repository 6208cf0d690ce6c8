// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/processing/processing_link_store.h"

#include "data/processing/processing_environment.h"

#include "core/errors/app_exception.h"
#include "core/network/processing_response.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/processing/content_processing_service.h"
#include "data/processing/enrichment_merge.h"
#include "data/processing/processing_queue_service.h"
#include "data/remote/video/video_metadata_service.h"
#include "domain/entities/link_processing_state.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/tag_repository.h"
#include "domain/usecases/tag_category_resolution.h"

#include <chrono>
#include <memory>

namespace qm {

namespace {

const QString kTag = QStringLiteral("Enrichment");

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

using Env = std::shared_ptr<const ProcessingEnvironment>;

// Copies the stored row into a snapshot, or returns nothing when the current owner has no such
// link. The environment comes in as a shared pointer by value, here and in the other coroutines
// below, so it stays alive across every suspension even if the steps that started the call are
// gone.
QCoro::Task<std::optional<ProcessingSnapshot>> loadEntity(Env env, QString linkId) {
    // Taken once, before the first suspension, so a change of user during the read does not alter
    // whose row is asked for.
    const QString owner = env->ownerUserId();
    const std::optional<LinkEntity> link = co_await env->store->getLink(linkId, owner);
    if (!link)
        co_return std::nullopt;
    ProcessingSnapshot snapshot;
    snapshot.userId = link->userId();
    snapshot.url = link->url();
    snapshot.title = link->title();
    snapshot.description = link->description();
    snapshot.sourceType = link->sourceType();
    snapshot.localMediaPath = co_await env->store->mediaPathFor(*link);
    snapshot.rawInformation = link->rawInformation();
    snapshot.contentHash = link->contentHash();
    // The stored state is the only carrier of a reprocess request: a row waiting in
    // pendingReprocess gives true, a plain pending one gives false.
    snapshot.forceReprocess = link->aiProcessingState() == LinkProcessingState::pendingReprocess;
    snapshot.isPrivate = link->isPrivate();
    co_return snapshot;
}

QCoro::Task<void> updateProcessingState(Env env, QString linkId, QString state,
                                        std::optional<QString> error) {
    // The log tells only whether an error came along, not its text.
    AppLogger::log(QStringLiteral("State update: ") + linkId + QStringLiteral(" → ") + state +
                       QStringLiteral(" (error=") + flag(error.has_value()) + QStringLiteral(")"),
                   kTag);
    // Only the state, its error and the update time are written: whatever else changed meanwhile stays.
    co_await env->store->setProcessingState(linkId, state, error);
}

// Stores text extracted from the content as the link's description before any enrichment is
// applied to it. The store decides whether the write goes through, and a refused write is silent:
// only the success is logged.
QCoro::Task<void> persistExtractedContent(Env env, QString linkId, QString text) {
    LinkFieldChanges changes;
    changes.columns.description = text;
    changes.columns.updatedAt = env->clock->now();
    // Leaves the decision to the store's write itself, so no separate read is needed here that
    // could be out of date by the time of the write.
    changes.descriptionUnlessUserText = true;
    if (co_await env->store->writeFields(linkId, std::move(changes)))
        AppLogger::log(QStringLiteral("Saved extracted content to description for ") + linkId +
                           QStringLiteral(" (") + QString::number(text.size()) + QStringLiteral(" chars)"),
                       kTag);
}

// Answers whether processing may go on: true for a guest or once a push succeeded, false when
// there is no sync repository or all three tries failed. The user id is read once at the start, so
// a later failure report names the user for whom the push was tried.
QCoro::Task<bool> ensureRemoteRow(Env env, QString linkId) {
    const std::optional<QString> userId = env->signedInUserId ? env->signedInUserId() : std::nullopt;
    // Guest data never goes to the server.
    if (!userId)
        co_return true;
    if (!env->sync)
        co_return false;
    // The wait grows with the try number: with the default step of 200 it is 200 ms after the
    // first failure, 400 ms after the second and 600 ms after the third, the last one before the
    // failure is reported.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        bool pushed = false;
        // An AppException counts as a failed try, just like a push that returns false. Any other
        // exception leaves the function and ends the retries.
        try {
            pushed = co_await env->sync->pushLinkToRemoteIfOnline(linkId);
        } catch (const AppException&) {
            AppLogger::error(QStringLiteral("Push before processing failed for ") + linkId, kTag,
                             {std::current_exception(), {}, {}, {}});
        }
        if (pushed)
            co_return true;
        co_await sleepFor(*env->clock, std::chrono::milliseconds(env->pushRetryStepMs * attempt));
    }
    // The report is a side record: without the callback, or when it throws an AppException, the
    // result is still false.
    if (env->reportPushFailed) {
        try {
            co_await env->reportPushFailed(linkId, *userId);
        } catch (const AppException& error) {
            AppLogger::log(QStringLiteral("Could not emit process_push_failed for ") + linkId +
                               QStringLiteral(": ") + error.toString(),
                           kTag);
        }
    }
    co_return false;
}

// Turns suggested names into tag ids and links them in addition to the tags the link already has.
// An AppException is logged and swallowed, so the caller goes on to write the rest of the
// enrichment.
QCoro::Task<void> findOrCreateTags(Env env, QString linkId, QStringList names, QString userId,
                                   std::optional<QString> workspaceId) {
    if (!env->tags)
        co_return;
    try {
        const QStringList ids = co_await resolveOrCreateTagIds(
            names, *env->tags, userId, workspaceId, includeLegacyNullTags(workspaceId, userId), *env->clock);
        // With no ids there is nothing to add, and returning here leaves the existing tag links
        // untouched.
        if (ids.isEmpty())
            co_return;
        // The tags already linked are read first because the call below takes one list for the
        // link. Passing the new ids alone would leave out tags the user had set. With a and b
        // linked and b and c suggested, the list has to cover a, b and c.
        QStringList existing;
        for (const TagEntity& tag : co_await env->tags->getByLinkId(linkId))
            existing.append(tag.id());
        co_await env->tags->setTagsForLink(linkId, unionLinkTagIds(existing, ids));
        AppLogger::log(QStringLiteral("Linked ") + QString::number(ids.size()) + QStringLiteral(" tags to ") +
                           linkId + QStringLiteral(" (workspace=") +
                           workspaceId.value_or(QStringLiteral("null")) + QStringLiteral(")"),
                       kTag);
    } catch (const AppException&) {
        AppLogger::error(QStringLiteral("Tag resolution failed (non-fatal)"), kTag,
                         {std::current_exception(), {}, {}, {}});
    }
}

// Applies one backend answer to the stored link: it rejects failures, reads the row again,
// resolves category and tags, then writes the changed fields in one call. The result is true when
// the write succeeded or when the server deliberately skipped a private link.
QCoro::Task<bool> applyEnrichment(Env env, QString linkId, ProcessingResponse response,
                                  QString titleAtStart) {
    if (!response.isSuccess()) {
        AppLogger::log(QStringLiteral("Backend returned non-success state: ") + response.state +
                           QStringLiteral(" — ") + response.stateMessage.value_or(QStringLiteral("null")),
                       kTag);
        co_return false;
    }
    // The server left this private link alone on purpose, so the step reports success without
    // touching the row. Returning false would make the skip look like a failed enrichment.
    if (response.stateMessage == u"private_link_no_processing") {
        AppLogger::log(QStringLiteral("Skipping enrichment apply (private link server skip)"), kTag);
        co_return true;
    }
    // The row is read now rather than taken from the earlier snapshot, because it may have been
    // edited or deleted while the backend worked. Category, tags and description below build on
    // this fresh copy.
    const std::optional<LinkEntity> link = co_await env->store->getLink(linkId, env->ownerUserId());
    if (!link) {
        AppLogger::error(QStringLiteral("Entity ") + linkId + QStringLiteral(" not found for enrichment"),
                         kTag);
        co_return false;
    }
    // Without a callback the title counts as unlocked.
    const bool locked = env->isTitleLocked && env->isTitleLocked(linkId);
    const std::optional<QString> title = EnrichmentMerge::suggestedTitle(response.suggestedTitle, locked);
    const QStringList tagNames = response.suggestedTagNames.value_or(QStringList());
    AppLogger::log(QStringLiteral("Applying enrichment to ") + linkId + QStringLiteral(":\n  title: \"") +
                       link->title() + QStringLiteral("\" → \"") + title.value_or(link->title()) +
                       QStringLiteral("\"\n  description: ") +
                       QString::number(response.contentDescription.value_or(QString()).size()) +
                       QStringLiteral(" chars\n  summary: ") +
                       QString::number(response.contentSummary.value_or(QString()).size()) +
                       QStringLiteral(" chars\n  category: ") +
                       response.suggestedCategoryName.value_or(QStringLiteral("null")) +
                       QStringLiteral("\n  tags: ") + tagNames.join(QStringLiteral(", ")) +
                       QStringLiteral("\n  model: ") + response.aiModelUsed.value_or(QStringLiteral("null")),
                   kTag);

    // Stays empty when no category repository is bound. Otherwise both the suggested name and the
    // id from the answer go into the lookup, under the owner stored in the row.
    std::optional<QString> categoryId;
    if (env->categories)
        categoryId = co_await resolveEnrichmentCategoryId(*env->categories, response.suggestedCategoryName,
                                                          response.categoryId, link->userId());
    // Awaited before the row is written. The tags use the row's own user and workspace, not the
    // currently signed-in user.
    if (!tagNames.isEmpty())
        co_await findOrCreateTags(env, linkId, tagNames, link->userId(), link->workspaceId());
    // Built from the description in the row just read, so text stored by the extraction step is
    // taken into account.
    const std::optional<QString> description =
        EnrichmentMerge::buildFinalDescription(link->description(), response.contentDescription, link->url());

    LinkFieldChanges changes =
        EnrichmentMerge::changesFor(response, categoryId, description, env->clock->now(), title);
    // A title the user typed while the backend worked wins over the suggestion.
    changes.titleUnlessChangedFrom = titleAtStart;
    // Text the user wrote stays; the answer's summary still lands in its own field.
    changes.descriptionUnlessUserText = true;
    // The store evaluates both conditions set above during this write, which covers edits made
    // since the row was read, for example while the tags were being resolved.
    const bool written = co_await env->store->writeFields(linkId, std::move(changes));
    // The logged category falls back to the one already in the row when the answer gave none.
    AppLogger::log(QStringLiteral("Enrichment write for ") + linkId + QStringLiteral(": success=") +
                       flag(written) + QStringLiteral(" (categoryId=") +
                       categoryId.value_or(link->categoryId().value_or(QStringLiteral("null"))) +
                       QStringLiteral(", tagCount=") + QString::number(tagNames.size()) + QStringLiteral(")"),
                   kTag);
    co_return written;
}

} // namespace

// A missing callback and a callback that returns nothing both lead to the guest id. Callers ask
// again for each operation, so signing in or out takes effect without rebuilding the steps.
QString ProcessingEnvironment::ownerUserId() const {
    return (signedInUserId ? signedInUserId() : std::nullopt).value_or(kGuestUserId);
}

// Moves the environment into one shared, constant copy that all the steps hold. The store, clock
// and repositories inside it are plain pointers, so their owners must keep them alive as long as
// any step or running coroutine can use them.
ContentProcessingSteps makeContentProcessingSteps(ProcessingEnvironment environment) {
    auto env = std::make_shared<const ProcessingEnvironment>(std::move(environment));
    ContentProcessingSteps steps;
    // The lambdas here are not coroutines themselves; they call free coroutines that take
    // everything by value. A coroutine lambda would read its captures through the closure object,
    // which may be destroyed while the coroutine is suspended.
    steps.loadEntity = [env](QString id) { return loadEntity(env, std::move(id)); };
    steps.applyEnrichment = [env](QString id, ProcessingResponse response, QString titleAtStart) {
        return applyEnrichment(env, std::move(id), std::move(response), std::move(titleAtStart));
    };
    steps.updateProcessingState = [env](QString id, QString state, std::optional<QString> error) {
        return updateProcessingState(env, std::move(id), std::move(state), std::move(error));
    };
    steps.persistExtractedContent = [env](QString id, QString text) {
        return persistExtractedContent(env, std::move(id), std::move(text));
    };
    steps.ensureRemoteRow = [env](QString id) { return ensureRemoteRow(env, std::move(id)); };
    // These four callbacks are copied as they are, so one that is empty in the environment is
    // empty in the steps too.
    steps.resolveAppLanguage = env->appLanguage;
    steps.isTitleLocked = env->isTitleLocked;
    steps.mayProcess = env->consentGranted;
    steps.processPrivate = env->processPrivate;
    // Left unset without a metadata service. The lambda keeps only the raw pointer, not the
    // environment.
    if (const VideoMetadataService* video = env->videoMetadata)
        steps.fetchVideoMetadata = [video](VideoSite site, QString url, QString appLanguage) {
            // Any site other than YouTube goes to the TikTok extraction, so a new VideoSite value
            // needs its own branch here. The language is used only for YouTube.
            return site == VideoSite::youTube ? video->extractYouTube(std::move(url), std::move(appLanguage))
                                              : video->extractTikTok(std::move(url));
        };
    return steps;
}

// Binds the queue to the store in the same way, with its own shared copy of the environment. The
// owner is looked up inside each lambda, so one queue serves the guest and then the user who signs
// in.
ProcessingQueueSteps makeProcessingQueueSteps(ProcessingEnvironment environment,
                                              std::function<QCoro::Task<bool>(QString)> processor) {
    auto env = std::make_shared<const ProcessingEnvironment>(std::move(environment));
    ProcessingQueueSteps steps;
    steps.pendingIds = [env] { return env->store->getPendingProcessingIds(env->ownerUserId()); };
    steps.processor = std::move(processor);
    steps.storedState = [env](QString id) { return env->store->getProcessingState(id, env->ownerUserId()); };
    steps.staleReset = [env] { return env->store->resetStaleProcessingEntries(env->ownerUserId()); };
    steps.markPermanentlyFailed = [env](QString id) {
        return env->store->markProcessingPermanentlyFailed(id, env->ownerUserId());
    };
    steps.mayProcess = env->consentGranted;
    return steps;
}

} // namespace qm
