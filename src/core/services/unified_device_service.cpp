/*
 * Gives the installation one device id and keeps its copies in step: in memory, in secure storage
 * and in the database rows that name it. ensureInstallationReady() fills the in-memory id from the
 * first source that has one, and the header and account calls run it first. A server's answer goes
 * through adoptServerDeviceId(), which checks it, stores it, publishes it in memory and only then
 * touches the database. Secure storage failures reach the caller, while database failures in the
 * two private steps are logged and dropped, so the adopted id stands without them.
 */
#include "core/services/unified_device_service.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/programming_error.h"
#include "core/services/secure_storage_service.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/database/tables/sync_meta_table.h"
#include "data/database/tables/table_access.h"

#include <QUuid>

namespace qm {

namespace {
const QString kTag = QStringLiteral("UnifiedDevice");

// Shortens an id for the log. Of a UUID the first group remains: "3f2a9c1e-77b0-..." is logged as
// "3f2a9c1e" and an ellipsis.
QString shortId(const QString& id) {
    return id.left(8) + QStringLiteral("\u2026");
}
} // namespace

std::shared_ptr<CurrentDeviceId> CurrentDeviceId::processWide() {
    static const auto instance = std::make_shared<CurrentDeviceId>();
    return instance;
}

UnifiedDeviceService::UnifiedDeviceService(QString apiBaseUrl, std::shared_ptr<SecureStorageService> storage,
                                           AppDatabase* database, Options options)
    : m_apiBaseUrl(std::move(apiBaseUrl)), m_storage(std::move(storage)), m_database(database),
      m_options(std::move(options)) {
    if (!m_storage)
        throw ProgrammingError("UnifiedDeviceService needs a secure storage");
    if (!m_options.current)
        m_options.current = CurrentDeviceId::processWide();
    if (!m_options.openPreferences)
        m_options.openPreferences = [] { return std::make_shared<SettingsPreferenceStore>(); };
}

UnifiedDeviceService::~UnifiedDeviceService() = default;

std::optional<QString> UnifiedDeviceService::currentDeviceId() const {
    return m_options.current->value;
}

QCoro::Task<void> UnifiedDeviceService::ensureInstallationReady(bool allowProvision) {
    Q_UNUSED(allowProvision);
    const std::shared_ptr<CurrentDeviceId> current = m_options.current;
    if (current->isSet())
        co_return;

    // A failed read throws out of here. Falling through instead would create a new id and
    // overwrite one that exists but could not be read.
    const std::optional<QString> stored = co_await m_storage->read(SecureStorageKeys::deviceId);
    if (stored && !stored->isEmpty()) {
        current->value = *stored;
        co_return;
    }

    std::shared_ptr<PreferenceStore> preferences;
    std::optional<QString> legacy;
    try {
        preferences = m_options.openPreferences();
        if (preferences)
            legacy = preferences->getString(QLatin1String(kLegacyPreferenceKey));
    } catch (...) {
        // An unreadable preference store holds no legacy id.
        legacy.reset();
    }
    if (legacy && !legacy->isEmpty()) {
        // Stored first, removed second: if this write throws, the legacy copy is still there for
        // the next attempt.
        co_await m_storage->write(SecureStorageKeys::deviceId, *legacy);
        try {
            preferences->remove(QLatin1String(kLegacyPreferenceKey));
            preferences->sync();
        } catch (...) {
            // The id is safe in secure storage, which is read first from now on.
        }
        current->value = *legacy;
        AppLogger::log(QStringLiteral("Migrated legacy installation device id to SecureStorage"), kTag);
        co_return;
    }

    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Memory is set only after this write succeeds, so an id that could not be stored is not used
    // for requests.
    co_await m_storage->write(SecureStorageKeys::deviceId, created);
    current->value = created;
    AppLogger::log(
        QStringLiteral("Created local device id (offline or provision skipped): ") + shortId(created), kTag);
}

QCoro::Task<QString> UnifiedDeviceService::deviceIdForHeaders(bool allowProvision) {
    co_await ensureInstallationReady(allowProvision);
    const std::optional<QString> id = m_options.current->value;
    if (!id || id->isEmpty())
        throw ProgrammingError("UnifiedDeviceService.ensureInstallationReady did not set device id");
    co_return *id;
}

QCoro::Task<std::optional<QString>> UnifiedDeviceService::getStoredDeviceId() {
    co_return co_await m_storage->read(SecureStorageKeys::deviceId);
}

QCoro::Task<QString> UnifiedDeviceService::resolveWithAccount(ResolveFunction resolve) {
    // Run first so that the server receives a non-empty existing id; for a new installation that
    // is the one just created.
    co_await ensureInstallationReady(true);
    const std::optional<QString> current = m_options.current->value;
    if (!current || current->isEmpty())
        throw ProgrammingError("UnifiedDeviceService.ensureInstallationReady did not set device id");
    ResolveArgs args{QLatin1String(kPlatform), *current, QLatin1String(kDeviceName)};
    const DeviceResolveResponse response = co_await resolve(std::move(args));
    co_await adoptServerDeviceId(response.deviceId);
    co_return response.deviceId;
}

// Compares code ranges instead of asking QChar for letters, which would also accept non-ASCII ones
// such as "é". A UUID without braces has 36 characters, hex digits and four hyphens, and passes;
// "a b" or a text of 129 letters fails.
bool UnifiedDeviceService::isValidDeviceId(const QString& id) {
    if (id.isEmpty() || id.size() > 128)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!allowed)
            return false;
    }
    return true;
}

QCoro::Task<void> UnifiedDeviceService::adoptServerDeviceId(QString newId) {
    // An empty id changes nothing and is no error; the links are not stamped either.
    if (newId.isEmpty())
        co_return;
    if (!isValidDeviceId(newId)) {
        AppLogger::log(QStringLiteral("Refused a device id issued by the server: not of a device id's form"),
                       kTag);
        throw ValidationException(QStringLiteral("The server issued a malformed device id"));
    }
    const std::shared_ptr<CurrentDeviceId> current = m_options.current;
    // A copy, because the shared value is overwritten below while the old id is still needed to
    // find its sync_meta rows.
    const std::optional<QString> oldId = current->value;
    if (oldId != newId) {
        // The write comes before memory and the re-keying: if it throws, both keep the old id. An
        // id that was unset also differs from newId and so is stored here, with nothing to re-key.
        co_await m_storage->write(SecureStorageKeys::deviceId, newId);
        current->value = newId;
        if (oldId && !oldId->isEmpty())
            co_await remapSyncMetaDeviceId(*oldId, newId);
    }
    co_await stampLocalLinksWithDeviceId(newId);
}

// Only rows with NULL are touched, so a link already stamped with an earlier id keeps it, and a
// repeated call stamps just the links that still lack one. An error is logged and not rethrown, as
// the id is already adopted by then.
QCoro::Task<void> UnifiedDeviceService::stampLocalLinksWithDeviceId(QString deviceId) {
    if (!m_database)
        co_return;
    try {
        const qint64 stamped = co_await m_database->execute(
            QStringLiteral("UPDATE links SET created_by_device_id = ? WHERE created_by_device_id IS NULL"),
            sqlArgs(deviceId));
        if (stamped > 0)
            AppLogger::log(QStringLiteral("Stamped %1 links with device ID").arg(stamped), kTag);
    } catch (...) {
        AppLogger::log(QStringLiteral("Error stamping links with device ID: ") +
                           errorText(std::current_exception()),
                       kTag);
    }
}

// Moves the bookkeeping by copying: each row is upserted under the new id with its user,
// workspace, sync times and status, then the old id's rows are deleted.
QCoro::Task<void> UnifiedDeviceService::remapSyncMetaDeviceId(QString oldId, QString newId) {
    if (!m_database || oldId == newId)
        co_return;
    AppDatabase& db = *m_database;
    try {
        const std::vector<SyncMetaData> rows = co_await TableAccess::select<SyncMetaTable>(
            db, QStringLiteral("SELECT * FROM sync_meta WHERE device_id = ?"), sqlArgs(oldId));
        if (rows.empty())
            co_return;
        // One transaction covers the copies and the delete, so a failure part-way does not leave
        // rows under both ids. The DAO is bound to tx so that its writes belong to that
        // transaction.
        co_await db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
            SyncMetaDao dao = db.syncMetaDao().on(tx);
            for (const SyncMetaData& row : rows) {
                SyncMetaCompanion moved = SyncMetaCompanion::insert(newId, row.userId, row.workspaceId);
                moved.lastSyncAt = Value<QDateTime>::fromOptional(row.lastSyncAt);
                moved.lastFullSyncAt = Value<QDateTime>::fromOptional(row.lastFullSyncAt);
                moved.lastSyncStatus = row.lastSyncStatus;
                moved.lastSyncRunAt = Value<QDateTime>::fromOptional(row.lastSyncRunAt);
                co_await dao.upsertSyncMeta(std::move(moved));
            }
            co_await tx.execute(QStringLiteral("DELETE FROM sync_meta WHERE device_id = ?"), sqlArgs(oldId));
        });
        AppLogger::log(QStringLiteral("Remapped %1 sync_meta row(s) ").arg(rows.size()) + shortId(oldId) +
                           QStringLiteral(" \u2192 ") + shortId(newId),
                       kTag);
    } catch (...) {
        AppLogger::log(
            QStringLiteral("sync_meta device remap failed: ") + errorText(std::current_exception()), kTag);
    }
}

} // namespace qm
