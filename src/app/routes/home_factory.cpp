#include "app/routes/home_factory.h"

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/database_opener.h"
#include "app/router_navigator.h"
#include "app/routes/link_card_sources.h"
#include "app/routes/link_detail_routes.h"
#include "app/routes/optional_state.h"
#include "app/routes/team_factory.h"
#include "core/utils/link_share_subject.h"
#include "core/utils/next_emission.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "domain/usecases/capture_privacy.h"
#include "platform/share_intent/share_intent_service.h"
#include "platform/share_intent/shared_media_record.h"
#include "presentation/base/screen_services.h"
#include "presentation/helpers/link_outbound_share_service.h"
#include "presentation/helpers/link_share_launcher.h"
#include "presentation/helpers/prompter_link_share_ui.h"
#include "presentation/providers/share_settings.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/clipboard_detection.h"
#include "presentation/state/current_user_reader.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/view_models/home/home_view_model.h"
#include "presentation/view_models/link_detail/article_reader_view_model.h"
#include "presentation/view_models/team/team_sheets.h"

#include <QPointer>

namespace qm {

namespace {

// The container outlives every screen, but the closure that starts a share lives in home, which a second
// start handing over an invite address replaces while the link is still being read: the container's address
// is kept in the share's own frame, never read from the closure after the first wait.
QCoro::Task<void> shareLinkFromHome(AppContainer* c, QString linkId) {
    const std::optional<LinkEntity> link =
        co_await c->linkRepository().getLinkById(linkId, c->signedInUserId().value_or(kGuestUserId));
    if (!link)
        co_return;
    auto ui = std::make_unique<PrompterLinkShareUi>(c->screenServices().prompter());
    LinkShareSubject subject;
    subject.id = link->id();
    subject.title = link->title();
    subject.url = link->url();
    subject.sourceType = link->sourceType();
    subject.localMediaPath = link->localMediaPath();
    subject.contentSummary = link->contentSummary();
    subject.description = link->description();
    co_await launchLinkShare(QPointer<LinkShareUi>(ui.get()), std::move(subject),
                             &c->screenServices().linkShare());
}

} // namespace

QCoro::Task<std::optional<QString>> syncUserLibrary(AppContainer* c) {
    if (!c->hasBackend() || !isSyncableUser(c->signedInUserId()))
        co_return std::nullopt;
    QPointer<SyncStatusState> status(&c->syncStatus());
    // The engine records a failure in the status instead of throwing it.
    co_await c->syncTrigger().triggerUserSync();
    // A run already going takes the request over (one more follows it): its end is what the user sees.
    // Its status may change several times in one turn: that wakes this wait once.
    while (status && status->syncing())
        co_await nextEmission(status.data(), &SyncStatusState::statusChanged);
    if (!status)
        co_return std::nullopt;
    const QString error = status->errorMessage();
    if (!error.isEmpty())
        co_return error;
    if (!status->failedPhases().isEmpty())
        co_return QString();
    co_return std::nullopt;
}

namespace {

HomeActions homeActions(AppContainer& container) {
    AppContainer* c = &container;
    HomeActions actions;
    actions.backgroundSync = [c]() -> QCoro::Task<void> {
        if (!c->hasBackend())
            co_return;
        co_await c->syncTrigger().triggerBackgroundSync();
    };
    actions.userSync = [c]() -> QCoro::Task<std::optional<QString>> { return syncUserLibrary(c); };
    actions.clipboardCheck = [c]() -> QCoro::Task<void> { co_await c->clipboardDetection().checkOnResume(); };
    actions.saveFromPrefill = [c](SharePrefillSaveRequest request) -> QCoro::Task<void> {
        co_await c->shareIntentService().saveFromPrefill(std::move(request));
    };
    actions.storeSharedFile = [c](SharedMediaRecord record) -> QCoro::Task<void> {
        co_await c->shareIntentService().processSharedFile(std::move(record));
    };
    actions.defaultSaveWorkspaceId = [c] {
        const std::optional<QString> stored = c->defaultSaveWorkspace().workspaceId();
        if (stored && !stored->isEmpty())
            return *stored;
        const std::optional<QString> user = c->signedInUserId();
        return user.value_or(kGuestUserId);
    };
    actions.initialIsPrivateFor = [c](const QString& sourceType) {
        // The user's own defaults: the synced settings where there are some, else the device's copy of them.
        if (c->hasBackend()) {
            try {
                return c->userSettings().initialIsPrivateFor(sourceType);
            } catch (...) {
            }
        }
        const UserSettingsEntity settings = UserSettingsLocalCopy(c->preferences())
                                                .read(c->signedInUserId().value_or(kGuestUserId), c->clock().now());
        return CapturePrivacy::initialIsPrivateFor(sourceType, settings.defaultFilesPrivate(),
                                                   settings.defaultLinksPrivate());
    };
    actions.toggleFavorite = [c](QString linkId) -> QCoro::Task<void> {
        const std::shared_ptr<LinkState> state = c->linkState(linkId);
        co_await state->actions().toggleFavorite();
    };
    actions.deleteLink = [c](QString linkId) -> QCoro::Task<bool> {
        const std::shared_ptr<LinkState> state = c->linkState(linkId);
        co_return co_await state->actions().deleteLink();
    };
    actions.shareLink = [c](QString linkId) { return shareLinkFromHome(c, std::move(linkId)); };
    actions.returnToSharingApp = []() -> QCoro::Task<void> { co_await qm::returnToSharingApp(); };
    // A desktop window is not stacked over the program that shared into it (that program keeps its own
    // window), so there is nothing to go back to and the arrow would do nothing.
    actions.canReturnToSharingApp = [] { return false; };
    actions.openWorkspaceSwitcher = [c] {
        // The switcher is a sheet over the window; its helper goes once the sheet has closed.
        [](TeamSheets* sheets) -> QCoro::Task<void> {
            co_await sheets->showWorkspaceSwitcherSheet();
            sheets->deleteLater();
        }(new TeamSheets(teamSheetsDependencies(*c)));
    };
    actions.loadLink = [c](QString linkId) -> QCoro::Task<std::optional<LinkEntity>> {
        co_return co_await c->linkRepository().getLinkById(linkId, c->signedInUserId().value_or(kGuestUserId));
    };
    actions.readerServices = [c](QString linkId) {
        // The detail page's read-aloud services: the same voice, cache and stored speed.
        return linkDetailDependencies(*c, linkId).reader;
    };
    actions.markRead = [c](QString linkId) -> QCoro::Task<void> {
        const std::shared_ptr<LinkState> state = c->linkState(linkId);
        co_await state->actions().markRead();
    };
    return actions;
}

} // namespace

HomeServices homeServices(AppContainer& container) {
    AppContainer* c = &container;
    // In the order the screen first reads them (the library's state first: without it there is no screen).
    ScreenServices& screen = container.screenServices();
    LinkListState& lists = container.linkListState();
    TagCategoryState& catalogue = container.tagCategoryState();
    DisplayPreferences& display = container.displayPreferences();
    CurrentUser& user = container.currentUser();
    ConnectivityState& connectivity = container.connectivityState();
    ShareIntakeReactions& shareIntake = container.shareIntake();
    ClipboardDetection& clipboard = container.clipboardDetection();
    UpdateBannerState& updateBanner = container.updateBanner();
    AppUpdate& appUpdate = container.appUpdate();
    AppUpdateDismissedVersionNotifier& dismissedUpdate = container.appUpdateDismissedVersion();
    ActiveWorkspace& activeWorkspace = container.activeWorkspace();
    LinkCardContext::Sources cards = linkCardSources(container);
    ShareBehaviourNotifier& shareBehaviour = container.shareBehaviour();
    AddLinkSessionNotifier& addLinkSession = container.addLinkSession();
    return HomeServices{
        .screen = screen,
        .navigator = std::make_shared<RouterNavigator>(container.router()),
        .clock = container.clock(),
        .lists = lists,
        .catalogue = catalogue,
        .display = display,
        .user = user,
        .connectivity = connectivity,
        .shareIntake = shareIntake,
        .clipboard = clipboard,
        .updateBanner = updateBanner,
        .appUpdate = appUpdate,
        .dismissedUpdate = dismissedUpdate,
        .activeWorkspace = activeWorkspace,
        .shareBehaviour = shareBehaviour,
        .addLinkSession = addLinkSession,
        .cards = std::move(cards),
        // Without the signed-in side these throw at every read (and the screen shows no sync).
        .syncStatus = [c] { return optionalState([c]() -> SyncStatusState& { return c->syncStatus(); }); },
        .userSettings = [c] { return optionalState([c]() -> UserSettingsNotifier& { return c->userSettings(); }); },
        .signedInUserId = [c] { return c->signedInUserId(); },
        .database = [c]() -> AppDatabase* {
            DatabaseOpener* opener = c->database();
            return opener ? opener->appDatabase() : nullptr;
        },
        .actions = homeActions(container),
    };
}

std::unique_ptr<HomeViewModel> makeHomeViewModel(AppContainer& container) {
    return std::make_unique<HomeViewModel>(homeServices(container));
}

} // namespace qm
