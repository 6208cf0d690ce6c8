// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"

#include "app/app_backend_services.h"

#include "core/errors/programming_error.h"
#include "core/network/mobile_api_client.h"
#include "core/services/unified_device_service.h"
#include "core/utils/media_file_resolver.h"
#include "core/utils/ordered_json_object.h"
#include "data/remote/media_remote_source.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_device_remote_source.h"
#include "data/remote/mobile_invite_remote_source_impl.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_sync_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/remote/mobile_workspace_remote_source_impl.h"
#include "data/remote/signed_in_user.h"
#include "data/repositories/invite_repository_impl.h"
#include "data/repositories/sync_repository_impl.h"
#include "data/repositories/workspace_repository_impl.h"
#include "data/sync/category_catalogue_refresh.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/differential_sync_service.h"
#include "data/sync/full_sync_service.h"
#include "data/sync/guest_migration_service.h"
#include "data/sync/media_sync_service.h"
#include "data/sync/personal_workspace_reconciler.h"
#include "data/sync/processing_state_reconciler.h"
#include "data/sync/soft_delete_sync.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_engine_services_impl.h"
#include "data/sync/sync_logger_service.h"
#include "data/sync/workspace_revoked_purge.h"
#include "domain/entities/user_entity.h"

#include <QJsonObject>

namespace qm {

// Builds the backend from the bottom up: remote sources and repositories, then the sync services,
// then the engine over them, then the sync repository over the engine. Many constructors receive a
// dereferenced member, so a member must be filled before the line that uses it; moving a block up
// can dereference a null pointer.
AppBackendServices::AppBackendServices(Inputs inputs) : m_in(std::move(inputs)) {
    // These inputs are dereferenced or handed on below, so a missing one stops construction before
    // any service exists. The remaining inputs, such as the documents folder and the locale, are
    // passed on without a check here.
    if (!m_in.database || !m_in.clock || !m_in.connectivity || !m_in.api || !m_in.auth || !m_in.devices ||
        !m_in.storage || !m_in.signedInUser)
        throw ProgrammingError("AppBackendServices needs the database, clock, connectivity, API client, "
                               "authentication, device identity, secure storage and signed-in user");
    AppDatabase& db = *m_in.database;
    Clock& clock = *m_in.clock;
    const std::shared_ptr<MobileApiClient>& api = m_in.api;
    const auto documents = m_in.documentsDir;
    const auto locale = m_in.catalogueLocale;

    // Both remote sources are members because the repositories built from them receive the objects
    // and not the owning pointers. They must stay in place as long as the repositories are used.
    m_workspaceRemote = std::make_unique<MobileWorkspaceRemoteSourceImpl>(*api, *m_in.signedInUser, clock);
    m_inviteRemote = std::make_unique<MobileInviteRemoteSourceImpl>(*api, clock);
    m_workspaces = std::make_unique<WorkspaceRepositoryImpl>(m_in.auth, *m_workspaceRemote,
                                                             db.teamMembersDao(), db.workspacesDao(), clock);
    m_invites = std::make_unique<InviteRepositoryImpl>(*m_inviteRemote, m_in.auth);

    // The sources from here on are shared pointers because several services use the same one:
    // links, for instance, goes to the soft-delete, media, full and differential syncs and to the
    // sync repository.
    auto links = std::make_shared<MobileLinkRemoteSourceImpl>(api);
    auto tags = std::make_shared<MobileTagRemoteSource>(api);
    auto categories = std::make_shared<MobileCategoryRemoteSourceImpl>(api);
    auto states = std::make_shared<MobileLinkUserStateRemoteSourceImpl>(api);
    auto resolver = std::make_shared<ConflictResolver>();
    m_logger = std::make_shared<SyncLoggerService>(api);

    // The callback captures a plain pointer and does not keep the logger alive, so m_logger must
    // last as long as the reconciler can still report events.
    SyncLoggerService* logger = m_logger.get();
    auto logEvent = [logger](QString deviceId, QString type, QString userId, QJsonObject data,
                             QString severity) {
        // Packs the loose data and severity into the details structure that the logger takes, so
        // the reconciler needs to know only a plain callback.
        SyncEventDetails details;
        details.eventData = OrderedJsonObject(data);
        details.severity = std::move(severity);
        logger->logSyncEvent(std::move(deviceId), std::move(type), std::move(userId), std::move(details));
    };
    // Made before the full and differential syncs, which both receive this same instance.
    m_reconciler = std::make_shared<ProcessingStateReconciler>(*api, db, logEvent);

    m_softDeletes =
        std::make_shared<SoftDeleteSync>(db, links, tags, std::make_shared<MediaFileResolver>(documents));
    // Media requests get the same clock as the other services, so times compared between them come
    // from one source. The cancel source comes from the inputs, so the owner of this object
    // decides when requests are cancelled.
    MobileMediaRemoteSource::Options mediaOptions;
    mediaOptions.allowApiOriginAddresses = m_in.allowApiOriginMedia;
    mediaOptions.clock = &clock;
    mediaOptions.cancelSource = m_in.requestCancel;
    MediaSyncService::Options mediaSyncOptions;
    mediaSyncOptions.clock = &clock;
    m_media = std::make_unique<MediaSyncService>(std::make_shared<MobileMediaRemoteSource>(api, mediaOptions),
                                                 links, api, db, documents, mediaSyncOptions);
    // The full and differential syncs share the resolver, the sync metadata DAO and the
    // reconciler, so both kinds of run settle conflicts through one object and work on the same
    // stored sync state.
    m_fullSync = std::make_unique<FullSyncService>(std::make_shared<MobileDeviceRemoteSourceImpl>(api), links,
                                                   states, categories, tags, db, resolver, db.syncMetaDao(),
                                                   m_logger, m_reconciler, locale, m_in.devices);
    // Takes m_softDeletes and m_reconciler by shared pointer and the logger by dereference, so all
    // three must exist by now.
    m_differentialSync = std::make_unique<DifferentialSyncService>(links, states, categories, tags, db,
                                                                   resolver, db.syncMetaDao(), *m_logger, api,
                                                                   m_softDeletes, m_reconciler, locale);
    m_personalReconciler = std::make_unique<PersonalWorkspaceReconciler>(db, db.workspacesDao(),
                                                                         db.syncMetaDao(), api, m_in.storage);
    m_purge = std::make_unique<WorkspaceRevokedPurge>(db, documents);
    m_purge->setLinksKept(m_in.unsentLinksKept);
    // A request carries the session current when it leaves, and the signed-in user changes with the session:
    // a run sends nothing more once its user is no longer the one signed in.
    const SignedInCheck signedIn = [user = m_in.signedInUser](const QString& userId) {
        return user->userId() == userId;
    };
    // The four services get the check before the engine exists, so no run that the engine starts
    // can find it missing. A new service that sends requests for a user needs the same line here.
    m_softDeletes->setSignedInCheck(signedIn);
    m_media->setSignedInCheck(signedIn);
    m_fullSync->setSignedInCheck(signedIn);
    m_differentialSync->setSignedInCheck(signedIn);
    // Bundles the separate services behind the one object through which the engine calls them. It
    // is given the objects themselves, so replacing one of these members later would leave it with
    // a stale one.
    auto services = std::make_shared<SyncEngineServicesImpl>(*m_fullSync, *m_differentialSync, *m_softDeletes,
                                                             *m_media, *m_logger);
    m_engine = std::make_unique<SyncEngine>(services, db.syncMetaDao(), db.workspacesDao(), *m_workspaces,
                                            *m_personalReconciler, *m_purge, *m_in.connectivity, *m_in.auth,
                                            *m_in.devices, SyncEngine::Options{&clock});
    // Works on the rows of the guest user and is needed by the sync repository below, so it has to
    // come first.
    m_guestMigration = std::make_unique<GuestMigrationService>(db, kGuestUserId);
    // Stays in a local of the concrete type until its check is set, and only then moves into the
    // member that the accessor returns.
    auto syncRepository =
        std::make_unique<SyncRepositoryImpl>(*m_engine, std::make_shared<MobileSyncRemoteSourceImpl>(api),
                                             links, *m_in.connectivity, *m_guestMigration, db, *m_in.auth,
                                             m_in.storage);
    // The immediate push of a saved link asks the same before its request.
    syncRepository->setSignedInCheck(signedIn);
    m_syncRepository = std::move(syncRepository);
    CategoryCatalogueRefresh::Inputs refresh;
    refresh.remote = categories;
    refresh.database = &db;
    refresh.locale = locale;
    // Asked at each call, so a sign-in or sign-out after construction is noticed. An empty id and
    // the guest id both give nullopt, which means there is no account to refresh for; any other id
    // is returned as a copy.
    refresh.signedInUser = [user = m_in.signedInUser]() -> std::optional<QString> {
        const QString& id = user->userId();
        if (id.isEmpty() || id == kGuestUserId)
            return std::nullopt;
        return id;
    };
    m_categoryRefresh = std::make_unique<CategoryCatalogueRefresh>(std::move(refresh));
}

AppBackendServices::~AppBackendServices() {
    // The repository and the engine use the services below them.
    m_syncRepository.reset();
    // Comes after the repository, which was built on this engine. Resetting both by hand keeps
    // this order whatever the order in which the members are declared; the remaining members are
    // destroyed after this body ends.
    m_engine.reset();
}

// Like the accessors below, returns a reference that is valid only while this object lives. The
// pointer is set because the constructor either fills every such member or throws.
WorkspaceRepository& AppBackendServices::workspaceRepository() {
    return *m_workspaces;
}
InviteRepository& AppBackendServices::inviteRepository() {
    return *m_invites;
}
SyncEngine& AppBackendServices::syncEngine() {
    return *m_engine;
}
SyncRepository& AppBackendServices::syncRepository() {
    return *m_syncRepository;
}
// The same logger that the sync services and the reconciler's callback write to.
SyncLoggerService& AppBackendServices::syncLogger() {
    return *m_logger;
}
CategoryCatalogueRefresh& AppBackendServices::categoryCatalogueRefresh() {
    return *m_categoryRefresh;
}
// The instance that both syncs hold, so work started through this reference shares its state with
// theirs.
ProcessingStateReconciler& AppBackendServices::processingReconciler() {
    return *m_reconciler;
}

} // namespace qm
