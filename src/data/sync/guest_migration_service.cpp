/*
 * Moves the guest's rows to a signed-in account with four updates in one transaction, then logs
 * and returns the total. Rows are found by the guest's user id alone, so ones marked as deleted
 * move too. A second run finds only what the guest has gained since.
 */
#include "data/database/app_database.h"

#include "data/sync/guest_migration_service.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/database/connection/transaction.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kTag = u"GuestMigration"_s;
}

GuestMigrationService::GuestMigrationService(AppDatabase& database, QString guestUserId)
    : m_db(database), m_guestUserId(std::move(guestUserId)) {}

QCoro::Task<int> GuestMigrationService::migrateGuestData(QString userId) {
    // Without this check the updates would match the account's own rows, restamp them and clear
    // the sync time of its links.
    if (userId == m_guestUserId) {
        AppLogger::log(u"Skipping migration — authenticated ID matches guest ID"_s, kTag);
        co_return 0;
    }
    AppLogger::log(u"Starting guest → authenticated migration for "_s + userId, kTag);
    // Taken once so that all moved rows carry the same time.
    const QDateTime now = m_db.clock().now();
    const QString guest = m_guestUserId;
    struct Counts {
        qint64 links = 0, categories = 0, tags = 0, devices = 0;
    };
    const Counts counts = co_await m_db.transaction([&](QueryExecutor& tx) -> QCoro::Task<Counts> {
        Counts moved;
        // The user id is bound twice, for owner and workspace. Clearing synced_at makes the links
        // count as not yet confirmed by the server.
        moved.links = co_await tx.execute(
            u"UPDATE links SET user_id = ?, workspace_id = ?, synced_at = NULL, updated_at = ? WHERE user_id = ?"_s,
            sqlArgs(userId, userId, now, guest));
        moved.categories = co_await tx.execute(
            u"UPDATE categories SET user_id = ?, workspace_id = ?, updated_at = ? WHERE user_id = ?"_s,
            sqlArgs(userId, userId, now, guest));
        moved.tags = co_await tx.execute(
            u"UPDATE tags SET user_id = ?, workspace_id = ?, updated_at = ? WHERE user_id = ?"_s,
            sqlArgs(userId, userId, now, guest));
        // Devices get a new owner but no workspace.
        moved.devices =
            co_await tx.execute(u"UPDATE devices SET user_id = ?, updated_at = ? WHERE user_id = ?"_s,
                                sqlArgs(userId, now, guest));
        co_return moved;
    });
    AppLogger::log(u"Migrated — links: %1, categories: %2, tags: %3, devices: %4"_s.arg(counts.links)
                       .arg(counts.categories)
                       .arg(counts.tags)
                       .arg(counts.devices),
                   kTag);
    // Summed after the commit: 3 links, 2 categories, 0 tags and 1 device give 6.
    const int total = int(counts.links + counts.categories + counts.tags + counts.devices);
    AppLogger::log(u"Migration complete — "_s + QString::number(total) + u" total records migrated"_s, kTag);
    co_return total;
}

} // namespace qm
