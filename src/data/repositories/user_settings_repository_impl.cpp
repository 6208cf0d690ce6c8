#include "data/repositories/user_settings_repository_impl.h"

#include "core/errors/app_exception.h"
#include "core/errors/malformed_data_exception.h"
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
const QString kUpdatedAt = QStringLiteral("updated_at");

// Every field of the wire record must hold its own JSON type (or be missing or null); the entity's own
// reading would quietly take the default for a wrong one. A wrong one is the sender's broken answer, which
// fails that answer alone, as every other reader of the server's data does.
void requireFieldTypes(const QJsonObject& row) {
    if (!row.value(kUserId).isString())
        throw MalformedDataException(QStringLiteral("Settings field \"user_id\" is not a text"));
    const QJsonObject defaults =
        QJsonObject::fromVariantMap(UserSettingsEntity(UserSettingsEntity::Fields{}).toRow());
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        if (it.key() == kUpdatedAt)
            continue; // any value: what cannot be read as a time is "now"
        const QJsonValue value = row.value(it.key());
        if (!value.isUndefined() && !value.isNull() && value.type() != it.value().type())
            throw MalformedDataException(QStringLiteral("Settings field \"%1\" has the wrong type").arg(it.key()));
    }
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
    requireFieldTypes(row);
    return UserSettingsEntity::fromRow(row.toVariantMap(), now);
}

QJsonObject UserSettingsRepositoryImpl::entityToRow(const UserSettingsEntity& settings) {
    return QJsonObject::fromVariantMap(settings.toRow());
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
