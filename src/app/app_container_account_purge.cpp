#include "data/database/app_database.h"

#include "app/app_container.h"

#include "app/app_backend_services.h"
#include "app/database_opener.h"
#include "core/utils/app_paths.h"
#include "data/sync/deleted_account_purge.h"
#include "data/sync/sync_engine.h"
#include "presentation/helpers/speech_file_cache.h"
#include "presentation/state/auth_migration_observer.h"

namespace qm {

DeletedAccountPurge& AppContainer::deletedAccountPurge() {
    return provide(m_deletedAccountPurge, "DeletedAccountPurge", [&] {
        DatabaseOpener* opener = database();
        DeletedAccountPurge::Folders folders;
        folders.documentsDir = m_overrides.documentsDir ? m_overrides.documentsDir
                                                        : std::function<QString()>(&AppPaths::documentsDir);
        // The cloud readings' audio files (see SpeechFileCache).
        folders.speechCacheDir = [] { return AppPaths::supportDir() + QStringLiteral("/cloud-tts"); };
        // The sign-out that the deletion ended with runs its clean-up first (it holds the account's unsent
        // rows for a later sign-in, which never comes now), and a sync of the account has stopped.
        // A reading's audio still downloading would land in the emptied cache: it is cancelled first.
        auto waitForQuiet = [this]() -> QCoro::Task<void> {
            if (m_authMigration)
                co_await m_authMigration->waitUntilIdle();
            if (m_backend)
                co_await m_backend->syncEngine().waitUntilIdle();
            co_await SpeechFileCache::shared().cancelAllAndWait();
        };
        return std::make_unique<DeletedAccountPurge>(opener ? opener->appDatabase() : nullptr, secureStorage(),
                                                     std::move(folders), std::move(waitForQuiet));
    });
}

} // namespace qm
