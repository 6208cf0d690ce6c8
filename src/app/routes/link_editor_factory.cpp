// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/processing/processing_link_store.h"

#include "app/routes/link_editor_factory.h"
#include "app/routes/optional_state.h"

#include "app/app_container.h"
#include "core/utils/clock.h"
#include "core/utils/image_optimiser.h"
#include "core/utils/next_emission.h"
#include "data/processing/processing_queue_service.h"
#include "data/processing/title_edit_lock.h"
#include "domain/entities/workspace_entity.h"
#include "platform/share_intent/link_follow_up.h"
#include "presentation/base/screen_services.h"
#include "presentation/providers/add_link_session.h"
#include "app/routes/ai_consent_gate.h"
#include "presentation/providers/share_settings.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/state/tag_catalog_state.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"
#include "presentation/view_models/link_editor/public_page_title.h"

#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"

#include <QMediaDevices>
#include <QPointer>
#include <QVariantMap>

#include <map>

namespace qm {

// Fills the editor's dependencies with closures over the container, so the view model never sees
// the container itself. Parts that may be missing are looked up through optionalState and tested
// for null; where one is missing, its closure either answers with a neutral value or is not
// assigned at all. The closures hold the container as a plain pointer, so it must outlive them.
LinkEditorDeps linkEditorDeps(AppContainer& container) {
    AppContainer* c = &container;
    LinkEditorDeps deps;
    deps.links = optionalState([c]() -> LinkRepository& { return c->linkRepository(); });
    deps.tags = optionalState([c]() -> TagRepository& { return c->tagRepository(); });
    deps.clock = &c->clock();
    deps.documentsDir = c->documentsDir();
    deps.session = optionalState([c]() -> AddLinkSessionNotifier& { return c->addLinkSession(); });
    deps.openLink = optionalState([c]() -> OpenLinkOriginalUrlNotifier& { return c->openLinkOriginalUrl(); });
    deps.signedInUserId = [c] { return c->signedInUserId(); };
    // Guest mode is exactly the absence of a signed-in user id, asked anew on each call.
    deps.guestMode = [c] { return !c->signedInUserId(); };

    // These states are looked up once, here. QPointer turns null if the object is destroyed later,
    // so the closures fall back instead of reading a dead object. A state that is missing now
    // stays missing for this editor.
    const QPointer<ActiveWorkspace> active = optionalState([c]() -> ActiveWorkspace& { return c->activeWorkspace(); });
    const QPointer<WorkspaceLists> lists = optionalState([c]() -> WorkspaceLists& { return c->workspaceLists(); });
    const QPointer<DefaultSaveWorkspaceNotifier> defaultSave =
        optionalState([c]() -> DefaultSaveWorkspaceNotifier& { return c->defaultSaveWorkspace(); });
    const QPointer<ConnectivityState> connectivity =
        optionalState([c]() -> ConnectivityState& { return c->connectivityState(); });
    const QPointer<TagCategoryState> tagsAndCategories =
        optionalState([c]() -> TagCategoryState& { return c->tagCategoryState(); });
    const QPointer<UserSettingsNotifier> settings =
        optionalState([c]() -> UserSettingsNotifier& { return c->userSettings(); });

    deps.activeWorkspace = [active]() -> std::optional<WorkspaceEntity> {
        return active ? active->data() : std::nullopt;
    };
    deps.defaultSaveWorkspaceId = [defaultSave]() -> std::optional<QString> {
        return defaultSave ? defaultSave->workspaceId() : std::nullopt;
    };
    deps.personalWorkspace = [lists]() -> std::optional<WorkspaceEntity> {
        return lists ? lists->personal() : std::nullopt;
    };
    deps.workspaces = [lists] { return lists ? lists->teams() : QList<WorkspaceEntity>(); };
    // Without the lists the teams are empty, not loading and not failed, so the editor sees a
    // finished empty list and does not wait for one that will not come.
    deps.workspacesLoading = [lists] { return lists && lists->teamsLoading(); };
    deps.workspacesFailed = [lists] { return lists && lists->teamsFailed(); };
    // Unknown connectivity counts as offline.
    deps.online = [connectivity] { return connectivity && connectivity->online(); };
    // Searches the loaded teams for the id. The answer is empty when the lists are missing and
    // when no team has that id, so a caller cannot tell the two apart.
    deps.teamRole = [lists](QString workspaceId) -> std::optional<QString> {
        if (!lists)
            return std::nullopt;
        for (const WorkspaceEntity& team : lists->teams()) {
            if (team.id() == workspaceId)
                return team.role();
        }
        return std::nullopt;
    };
    // A missing workspace id is passed on as an empty string.
    deps.categories = [tagsAndCategories](std::optional<QString> workspaceId) {
        return tagsAndCategories ? tagsAndCategories->categoriesForWorkspace(workspaceId.value_or(QString()))
                                 : QList<CategoryEntity>();
    };
    // Loading means neither loaded nor failed. After a failure, loaded is still false, so without
    // the second test the editor would show loading and failed together.
    deps.categoriesLoading = [tagsAndCategories] {
        return tagsAndCategories && !tagsAndCategories->categoriesLoaded() && !tagsAndCategories->categoriesFailed();
    };
    deps.categoriesFailed = [tagsAndCategories] { return tagsAndCategories && tagsAndCategories->categoriesFailed(); };
    // Without the settings state an entry does not start as private.
    deps.initialIsPrivateFor = [settings](QString sourceType) {
        return settings && settings->initialIsPrivateFor(sourceType);
    };
    // Leans to private: a missing settings state, or one that holds no value yet, answers true.
    // Only settings that are there and say otherwise answer false.
    deps.filesDefaultPrivate = [settings] {
        return !settings || !settings->value() || settings->defaultFilesPrivate();
    };
    // Saves ask quietly; an action the user starts explains a refusal given earlier.
    deps.ensureAiConsent = [c]() { return ensureAiConsent(*c, AiConsentRefusal::quiet); };
    deps.ensureAiConsentForAction = [c]() { return ensureAiConsent(*c, AiConsentRefusal::explain); };
    // The lookup runs at once in its own lambda so that an exception becomes a null queue. In that
    // case neither triggerProcessing nor requestReprocess is assigned.
    if (auto queue = [c]() -> std::shared_ptr<ProcessingQueueService> {
            try {
                return c->processingQueueService();
            } catch (...) {
                return nullptr;
            }
        }()) {
        deps.triggerProcessing = [queue]() { return queue->triggerIfIdle(); };
        // A re-process the user asks for forgets the link's failures of this session, as every other one
        // does; a paused or stopped queue does not take it now, and the editor says so.
        const std::weak_ptr<ProcessingQueueService> weakQueue = queue;
        deps.requestReprocess = [weakQueue](QString linkId) -> QCoro::Task<bool> {
            // The locked pointer lives in the coroutine's own frame, so the queue stays alive
            // through the wait below.
            const std::shared_ptr<ProcessingQueueService> running = weakQueue.lock();
            if (!running)
                co_return false;
            // Done before the state is checked: the link's failures are forgotten even when the
            // request is then turned down.
            running->loopDetector().reset(linkId);
            const QueueState state = running->currentProgress().state;
            if (state == QueueState::paused || state == QueueState::stopped)
                co_return false;
            // The true that follows says the queue was asked, not that the link has been
            // processed.
            co_await running->triggerIfIdle();
            co_return true;
        };
    }
    // A store that throws and a store that is null end the same way: markUserText is not assigned.
    if (ProcessingLinkStore* store = [c]() -> ProcessingLinkStore* {
            try {
                return c->processingStore();
            } catch (...) {
                return nullptr;
            }
        }()) {
        deps.markUserText = [store](QString linkId, bool userText) -> QCoro::Task<void> {
            LinkFieldChanges changes;
            // Only this column is set; the rest of the change set keeps its defaults.
            changes.columns.contentEdited = userText;
            co_await store->writeFields(linkId, std::move(changes));
        };
    }
    // Without the follow-up service both closures stay unassigned.
    if (LinkFollowUp* followUp = optionalState([c]() -> LinkFollowUp& { return c->linkFollowUp(); })) {
        deps.onEntryCreated = [followUp](QString id) { return followUp->onEntryCreated(id); };
        deps.pushLink = [followUp](QString id) { return followUp->pushLinkToRemoteIfOnline(id); };
    }
    if (SyncTriggerNotifier* sync = optionalState([c]() -> SyncTriggerNotifier& { return c->syncTrigger(); })) {
        const QPointer<SyncTriggerNotifier> guard(sync);
        // The task is dropped, so the caller neither waits for the sync nor learns how it ended.
        deps.triggerBackgroundSync = [guard] {
            if (guard)
                (void)guard->triggerBackgroundSync();
        };
    }
    // Without an active workspace state the task simply completes and nothing is switched.
    deps.switchWorkspace = [active](QString workspaceId) -> QCoro::Task<void> {
        if (active)
            co_await active->switchWorkspace(workspaceId);
    };
    if (TagActionsNotifier* tagActions = optionalState([c]() -> TagActionsNotifier& { return c->tagActions(); })) {
        const QPointer<TagActionsNotifier> guard(tagActions);
        deps.setTagsForLink = [guard](QString linkId, QStringList tagIds) -> QCoro::Task<void> {
            if (!guard)
                co_return;
            // The notifier can be destroyed during this wait, which is why guard is tested again
            // before its error is read.
            co_await guard->setTagsForLink(linkId, tagIds);
            // The notifier keeps its failure in its state; the editor shows it.
            if (guard && guard->isFailed() && guard->error())
                std::rethrow_exception(guard->error());
        };
    }
    deps.markTitleLocked = [](QString linkId) { TitleEditLock::shared().mark(linkId); };
    if (LinkStateFamily* family = optionalState([c]() -> LinkStateFamily& { return c->linkStates(); })) {
        deps.invalidateLink = [family](QString linkId) {
            // A link for which the family finds no state has nothing to refresh.
            if (LinkState* state = family->find(linkId))
                state->refresh();
        };
    }
    deps.fetchTitle = [](QString url) { return fetchPublicPageTitle(url); };
    // Needs the repository; without it mediaUsedElsewhere is not assigned.
    if (LinkRepository* links = deps.links) {
        // Every link of the user, read once: a stored file stays while any other link names it.
        deps.mediaUsedElsewhere = [links, c](QString storedPath, QString exceptLinkId) -> QCoro::Task<bool> {
            // A guest's links are stored under the guest id, so the check covers them too.
            const QString userId = c->signedInUserId().value_or(kGuestUserId);
            const LinkListWatch watch = links->watchAllLinks(userId, LinkListScope{});
            // Waits only while the watch has neither a value nor an error. If the first result
            // were already in, waiting for another change could last until some link is edited.
            if (!watch->hasValue() && !watch->error())
                co_await nextEmission(watch.get(), &WatchBase::changed);
            if (watch->error() || !watch->hasValue())
                co_return true; // unknown: keep the file
            // If links A and B both name photo.jpg and A is the excepted one, B matches and the
            // answer is true. If only A names it, the loop finds nothing and the answer is false.
            for (const LinkEntity& link : watch->current()) {
                if (link.id() != exceptLinkId && link.localMediaPath() == storedPath)
                    co_return true;
            }
            co_return false;
        };
    }
    deps.optimizePhoto = [](QString path) { return ImageOptimizer::optimizeForOcr(path); };
    deps.cameraInputs = [] { return systemCameraInputs(); };

    // Tags of a given catalogue follow the database while the editor lives: one live catalogue per key.
    auto catalogues = std::make_shared<std::map<std::pair<bool, QString>, std::unique_ptr<TagCatalogState>>>();
    // Returns the tags of one catalogue and makes it on first request. The map sits behind a
    // shared pointer because std::function needs a copyable closure and a map of unique pointers
    // is not; copies of the closure thus share the same catalogues, which live until the last copy
    // goes.
    deps.tagCatalogue = [c, catalogues, tagsAndCategories](bool personal, std::optional<QString> workspaceId,
                                                           QObject* context,
                                                           std::function<void()> changed) -> QList<TagEntity> {
        // No workspace id means the shared tag state, whatever personal says. Nothing is connected
        // on this path: makeLinkEditor follows that state's tagsChanged itself.
        if (!workspaceId || workspaceId->isEmpty())
            return tagsAndCategories ? tagsAndCategories->tags() : QList<TagEntity>();
        // The flag is part of the key, so (true, "w1") and (false, "w1") are two separate
        // catalogues.
        const auto key = std::make_pair(personal, *workspaceId);
        auto found = catalogues->find(key);
        // Building and connecting happen only on the first request for a key, so repeated reads do
        // not pile up connections.
        if (found == catalogues->end()) {
            try {
                // If making the catalogue throws, nothing has been stored yet and the next call
                // tries again. A null catalogue is stored, and gives an empty list from then on.
                found = catalogues->emplace(key, c->makeTagCatalog(TagCatalogKey{personal, *workspaceId})).first;
                // With context as the receiver, the connection ends when that object is destroyed.
                if (found->second && changed)
                    QObject::connect(found->second.get(), &TagCatalogState::changed, context, changed);
            } catch (...) {
                return {};
            }
        }
        return found->second ? found->second->tags() : QList<TagEntity>();
    };
    return deps;
}

// Builds the view model and then subscribes it to the states behind its dependencies. The closures
// only answer when asked, so without these connections a change of team, workspace or network
// would not show until something else refreshed the editor. The caller gets a plain pointer.
LinkEditorViewModel* makeLinkEditor(AppContainer& container, std::optional<QString> linkId,
                                    std::optional<PendingAddLinkPrefill> prefill) {
    ScreenServices& services = container.screenServices();
    auto* vm = new LinkEditorViewModel(linkEditorDeps(container), std::move(linkId), std::move(prefill),
                                       services.prompter(), services.platform());
    AppContainer* c = &container;
    // Skips a missing state, and uses the view model as receiver so that each connection ends with
    // it.
    const auto follow = [vm](auto* source, auto signal) {
        if (source)
            QObject::connect(source, signal, vm, &LinkEditorViewModel::refreshState);
    };
    follow(optionalState([c]() -> WorkspaceLists& { return c->workspaceLists(); }), &WorkspaceLists::teamsChanged);
    follow(optionalState([c]() -> WorkspaceLists& { return c->workspaceLists(); }), &WorkspaceLists::personalChanged);
    follow(optionalState([c]() -> ActiveWorkspace& { return c->activeWorkspace(); }), &ActiveWorkspace::changed);
    follow(optionalState([c]() -> ConnectivityState& { return c->connectivityState(); }), &ConnectivityState::changed);
    follow(optionalState([c]() -> TagCategoryState& { return c->tagCategoryState(); }),
           &TagCategoryState::categoriesChanged);
    // Covers the shared tags, which tagCatalogue returns when no workspace id is given.
    follow(optionalState([c]() -> TagCategoryState& { return c->tagCategoryState(); }), &TagCategoryState::tagsChanged);
    // A camera plugged in or out shows or hides the camera button.
    QObject::connect(new QMediaDevices(vm), &QMediaDevices::videoInputsChanged, vm, &LinkEditorViewModel::refreshState);
    return vm;
}

} // namespace qm
