// The actions the screens run on the library and the sync: the manual full sync, conflict resolution, moving
// or copying a link to another workspace, and whether the update banner shows.

// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"

#include "app/app_backend_services.h"
#include "app/app_container.h"

#include "core/services/app_mode_service.h"
#include "core/services/connectivity_service.h"
#include "core/storage/preference_store.h"
#include "data/remote/mobile_profile_remote_source_impl.h"
#include "presentation/state/app_update.h"
#include "presentation/state/app_update_dismissed_version_notifier.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/state/conflict_actions.h"
#include "presentation/state/link_move_copy_controller.h"
#include "presentation/state/settings.h"
#include "presentation/state/sync_actions.h"
#include "presentation/state/tag_catalog_state.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/state/team_members_model.h"
#include "presentation/state/update_banner_state.h"

#include <QCoreApplication>

namespace qm {

namespace {

// No build number is stamped into this build: the package version's patch stands for it (as for the
// update check).
QString packageBuildNumber() {
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    return parts.size() > 2 ? parts.at(2) : QStringLiteral("0");
}

} // namespace

SyncActions& AppContainer::syncActions() {
    return provide(m_syncActions, "SyncActions", [&] {
        return std::make_unique<SyncActions>(syncRepository(), [this] { return signedInUserId(); });
    });
}

ConflictActions& AppContainer::conflictActions() {
    return provide(m_conflictActions, "ConflictActions",
                   [&] { return std::make_unique<ConflictActions>(syncRepository(), syncConflicts()); });
}

LinkMoveCopyController& AppContainer::linkMoveCopy() {
    return provide(m_linkMoveCopy, "LinkMoveCopyController", [&] {
        ConnectivityService* connectivity = &connectivityService();
        // A move needs the server now: the connectivity is checked afresh rather than taken from the last
        // probe.
        auto checkOnline = [connectivity]() -> QCoro::Task<bool> {
            co_return co_await connectivity->checkConnectivity() == AppConnectivityState::online;
        };
        return std::make_unique<LinkMoveCopyController>(linkRepository(), currentUser(),
                                                        std::move(checkOnline));
    });
}

AppUpdateDismissedVersionNotifier& AppContainer::appUpdateDismissedVersion() {
    return provide(m_appUpdateDismissedVersion, "AppUpdateDismissedVersionNotifier",
                   [&] { return std::make_unique<AppUpdateDismissedVersionNotifier>(preferences()); });
}

UpdateBannerState& AppContainer::updateBanner() {
    return provide(m_updateBanner, "UpdateBannerState", [&] {
        return std::make_unique<UpdateBannerState>(appUpdate(), appUpdateDismissedVersion());
    });
}

std::unique_ptr<TeamMembersModel> AppContainer::makeTeamMembers(const QString& workspaceId) {
    return std::make_unique<TeamMembersModel>(workspaceId, backend().workspaceRepository(), currentUser());
}

TagActionsNotifier& AppContainer::tagActions() {
    return provide(m_tagActions, "TagActionsNotifier",
                   [&] { return std::make_unique<TagActionsNotifier>(tagRepository()); });
}

std::unique_ptr<TagCatalogState> AppContainer::makeTagCatalog(const TagCatalogKey& key) {
    return std::make_unique<TagCatalogState>(key, tagRepository(), currentUser());
}

std::unique_ptr<Settings> AppContainer::makeSettingsFacts() {
    AppModeService* mode = &appModeService();
    auto facts = std::make_unique<Settings>(Settings::Collaborators{
        linkRepository(), connectivityService(), [mode] { return mode->currentMode(); }, currentUser(),
        Settings::Installation::current(packageBuildNumber()), Settings::backendVersionFetch(&clock())});
    // A sign-in hands the guest's links to the account only in its own sequence, after the user changed:
    // the counts are taken again once that sequence (or any other) has ended.
    if (m_authMigration) {
        Settings* built = facts.get();
        QObject::connect(m_authMigration.get(), &AuthMigrationObserver::becameIdle, built,
                         [built] { (void)built->build(); });
    }
    (void)facts->build();
    return facts;
}

MobileProfileRemoteSourceImpl& AppContainer::profileRemote() {
    return provide(m_profileRemote, "MobileProfileRemoteSourceImpl", [&] {
        return std::make_unique<MobileProfileRemoteSourceImpl>(*mobileApiClient(), signedInUser(), clock());
    });
}

} // namespace qm
