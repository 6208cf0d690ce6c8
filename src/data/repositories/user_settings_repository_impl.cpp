#include "data/repositories/user_settings_repository_impl.h"

#include "core/errors/app_exception.h"
#include "core/errors/programming_error.h"
#include "core/errors/rethrow_wrapped.h"
#include "core/utils/clock.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/mobile_settings_remote_source_impl.h"
#include "data/remote/supabase_settings_remote_source.h"

#include <QJsonValue>

namespace qm {

namespace {

const QString kUserId = QStringLiteral("user_id");
const QString kThemeMode = QStringLiteral("theme_mode");
const QString kViewMode = QStringLiteral("view_mode");
const QString kLanguage = QStringLiteral("language");
const QString kAutoSyncEnabled = QStringLiteral("auto_sync_enabled");
const QString kAutoProcessEnabled = QStringLiteral("auto_process_enabled");
const QString kDefaultFilesPrivate = QStringLiteral("default_files_private");
const QString kDefaultLinksPrivate = QStringLiteral("default_links_private");
const QString kProcessPrivateEnabled = QStringLiteral("process_private_enabled");
const QString kListTextMode = QStringLiteral("list_text_mode");
const QString kUpdatedAt = QStringLiteral("updated_at");

[[noreturn]] void wrongType(const QString& key, const char* expected) {
    throw ProgrammingError(
        QStringLiteral("Settings field \"%1\" is not %2").arg(key, QLatin1String(expected)).toStdString());
}

void readText(const QJsonObject& row, const QString& key, QString& field) {
    const QJsonValue value = row.value(key);
    if (value.isUndefined() || value.isNull())
        return;
    if (!value.isString())
        wrongType(key, "a text");
    field = value.toString();
}

void readBool(const QJsonObject& row, const QString& key, bool& field) {
    const QJsonValue value = row.value(key);
    if (value.isUndefined() || value.isNull())
        return;
    if (!value.isBool())
        wrongType(key, "a boolean");
    field = value.toBool();
}

QDateTime readTime(const QJsonObject& row, const QDateTime& now) {
    const QJsonValue value = row.value(kUpdatedAt);
    if (value.isString()) {
        // A text without a zone is local time.
        const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (time.isValid())
            return time.toUTC();
    }
    return now.toUTC();
}

// Application failures as they are; anything else as NetworkException(message); programming errors pass.
[[noreturn]] void rethrowSettingsFailure(const QString& message) {
    try {
        throw;
    } catch (const AppException&) {
        throw;
    } catch (...) {
        rethrowWrapped<NetworkException>(message);
    }
}

} // namespace

UserSettingsRepositoryImpl::UserSettingsRepositoryImpl(HostedClient& hosted,
                                                       MobileSettingsRemoteSourceImpl& settings,
                                                       SupabaseSettingsRemoteSource& realtime, Clock& clock)
    : m_hosted(hosted), m_settings(settings), m_realtime(realtime), m_clock(clock) {}

UserSettingsEntity UserSettingsRepositoryImpl::rowToEntity(const QJsonObject& row, const QDateTime& now) {
    UserSettingsEntity::Fields f;
    const QJsonValue userId = row.value(kUserId);
    if (!userId.isString())
        wrongType(kUserId, "a text");
    f.userId = userId.toString();
    readText(row, kThemeMode, f.themeMode);
    readText(row, kViewMode, f.viewMode);
    readText(row, kLanguage, f.language);
    readBool(row, kAutoSyncEnabled, f.autoSyncEnabled);
    readBool(row, kAutoProcessEnabled, f.autoProcessEnabled);
    readBool(row, kDefaultFilesPrivate, f.defaultFilesPrivate);
    readBool(row, kDefaultLinksPrivate, f.defaultLinksPrivate);
    readBool(row, kProcessPrivateEnabled, f.processPrivateEnabled);
    readText(row, kListTextMode, f.listTextMode);
    f.updatedAt = readTime(row, now);
    return UserSettingsEntity(std::move(f));
}

QJsonObject UserSettingsRepositoryImpl::entityToRow(const UserSettingsEntity& settings) {
    return QJsonObject{
        {kUserId, settings.userId()},
        {kThemeMode, settings.themeMode()},
        {kViewMode, settings.viewMode()},
        {kLanguage, settings.language()},
        {kAutoSyncEnabled, settings.autoSyncEnabled()},
        {kAutoProcessEnabled, settings.autoProcessEnabled()},
        {kDefaultFilesPrivate, settings.defaultFilesPrivate()},
        {kDefaultLinksPrivate, settings.defaultLinksPrivate()},
        {kProcessPrivateEnabled, settings.processPrivateEnabled()},
        {kListTextMode, settings.listTextMode()},
        {kUpdatedAt, settings.updatedAt().toUTC().toString(Qt::ISODateWithMs)},
    };
}

QCoro::Task<std::optional<UserSettingsEntity>> UserSettingsRepositoryImpl::getRemoteSettings() {
    try {
        const QJsonObject row = co_await m_settings.getSettings();
        if (row.isEmpty())
            co_return std::nullopt; // the user has no settings row yet
        co_return rowToEntity(row, m_clock.now());
    } catch (...) {
        rethrowSettingsFailure(QStringLiteral("Failed to fetch remote settings"));
    }
}

QCoro::Task<void> UserSettingsRepositoryImpl::pushSettings(UserSettingsEntity settings) {
    try {
        co_await m_settings.upsertSettings(entityToRow(settings));
    } catch (...) {
        rethrowSettingsFailure(QStringLiteral("Failed to push settings"));
    }
}

std::shared_ptr<Watch<UserSettingsEntity>> UserSettingsRepositoryImpl::watchSettings() {
    auto watch = Watch<UserSettingsEntity>::create();
    const std::optional<HostedSession>& session = m_hosted.auth().currentSession();
    if (!session || session->user.id.isEmpty()) {
        watch->complete();
        return watch;
    }
    const std::shared_ptr<Watch<QJsonObject>> rows = m_realtime.subscribeToChanges(session->user.id);
    Watch<UserSettingsEntity>* target = watch.get();
    Watch<QJsonObject>* source = rows.get();
    Clock* clock = &m_clock;
    // Each changed() of the feed is one event: its end, a failure, or a row.
    auto lastError = std::make_shared<std::exception_ptr>();
    QObject::connect(source, &WatchBase::changed, target, [target, source, clock, lastError] {
        if (source->isCompleted()) {
            if (!target->isCompleted())
                target->complete();
            return;
        }
        if (source->error() && source->error() != *lastError) {
            *lastError = source->error();
            target->fail(source->error());
            return;
        }
        if (!source->hasValue())
            return;
        try {
            target->set(rowToEntity(source->current(), clock->now()));
        } catch (...) {
            // A row that cannot be read is one failed delivery; the feed goes on.
            target->fail(std::current_exception());
        }
    });
    watch->keepAlive(rows);
    return watch;
}

} // namespace qm
