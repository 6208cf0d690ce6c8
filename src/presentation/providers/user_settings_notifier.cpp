#include "presentation/providers/user_settings_notifier.h"

#include "core/errors/app_exception.h"
#include "core/errors/programming_error.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/next_emission.h"
#include "domain/repositories/user_settings_repository.h"
#include "domain/usecases/capture_privacy.h"
#include "presentation/state/current_user.h"
#include "presentation/state/current_user_reader.h"

#include <QPointer>

namespace qm {

namespace {

const QString kLogTag = QStringLiteral("UserSettings");
// Echoes are normally back within moments; the list only grows while the feed is down.
constexpr qsizetype kMaxAwaitingEcho = 32;

// The same settings, whenever they were written.
bool sameContent(const UserSettingsEntity& a, const UserSettingsEntity& b) {
    const UserSettingsEntity::Fields& x = a.fields();
    const UserSettingsEntity::Fields& y = b.fields();
    return x.userId == y.userId && x.themeMode == y.themeMode && x.viewMode == y.viewMode &&
           x.language == y.language && x.autoSyncEnabled == y.autoSyncEnabled &&
           x.autoProcessEnabled == y.autoProcessEnabled && x.defaultFilesPrivate == y.defaultFilesPrivate &&
           x.defaultLinksPrivate == y.defaultLinksPrivate &&
           x.processPrivateEnabled == y.processPrivateEnabled && x.listTextMode == y.listTextMode;
}

UserSettingsEntity withChange(const UserSettingsEntity& current,
                              const std::function<void(UserSettingsEntity::Fields&)>& change,
                              const QDateTime& now) {
    UserSettingsEntity::Fields fields = current.fields();
    change(fields);
    fields.updatedAt = now.toUTC();
    return UserSettingsEntity(std::move(fields));
}

const UserSettingsEntity& defaults() {
    static const UserSettingsEntity value{UserSettingsEntity::Fields{}};
    return value;
}

} // namespace

UserSettingsNotifier::UserSettingsNotifier(UserSettingsRepository& repository, PreferenceStore& preferences,
                                           CurrentUser& user, Clock& clock, QObject* parent)
    : QObject(parent), m_repository(repository), m_local(preferences), m_user(user), m_clock(clock) {
    connect(&user, &CurrentUser::changed, this, [this] { build(); });
}

UserSettingsNotifier::~UserSettingsNotifier() {
    unsubscribe();
}

QCoro::Task<void> UserSettingsNotifier::build() {
    QPointer<UserSettingsNotifier> self(this);
    const quint64 epoch = ++m_epoch;
    unsubscribe();
    m_awaitingEcho.clear();
    const QString userId = m_user.idOrGuest();
    const bool realUser = isSyncableUser(m_user.id());
    m_builtFor = userId;
    setLoading();
    UserSettingsRepository& repository = m_repository;
    try {
        std::optional<UserSettingsEntity> settled;
        if (realUser) {
            subscribe(epoch, userId);
            try {
                if (std::optional<UserSettingsEntity> unsent = m_local.unsent(userId, m_clock.now())) {
                    // The user's own change comes first: it wins over whatever the server holds.
                    settled = unsent;
                    co_await push(*unsent);
                } else {
                    // A mark without a readable value has nothing left to send.
                    if (m_local.isDirty(userId))
                        m_local.clearDirty(userId);
                    std::optional<UserSettingsEntity> remote = co_await repository.getRemoteSettings();
                    if (remote && remote->userId() == userId)
                        settled = std::move(remote);
                }
            } catch (const AppException& error) {
                // Offline or failing server: the device copy serves.
                if (self && epoch == m_epoch)
                    AppLogger::log(QStringLiteral("Settings not loaded from the server: ") + error.toString(),
                                   kLogTag);
            }
            if (!self || epoch != m_epoch)
                co_return;
            // A record of the feed that arrived meanwhile is at least as new as the answer, and a change the
            // user made on top of it must not be undone.
            if (m_status == Status::data)
                co_return;
        }
        if (settled) {
            try {
                m_local.write(*settled);
            } catch (const AppException& error) {
                AppLogger::log(QStringLiteral("Settings not stored on the device: ") + error.toString(),
                               kLogTag);
            }
            setData(*settled);
            co_return;
        }
        // The user's own copy (the defaults without one); the display and the lists start from it too, so
        // nothing of the previous user's stays in force. An account with no settings of its own anywhere
        // yet keeps the appearance the person chose on this device: defaults nobody chose never override it.
        UserSettingsEntity own = m_local.read(userId, m_clock.now());
        if (realUser && !m_local.hasCopy(userId))
            own = m_local.withDeviceAppearance(own);
        try {
            m_local.write(own);
        } catch (const AppException& error) {
            AppLogger::log(QStringLiteral("Settings not stored on the device: ") + error.toString(), kLogTag);
        }
        setData(own);
    } catch (...) {
        if (self && epoch == m_epoch)
            setError(std::current_exception());
    }
}

QCoro::Task<UserSettingsEntity> UserSettingsNotifier::ready() {
    QPointer<UserSettingsNotifier> self(this);
    if (m_epoch == 0)
        build();
    while (self && m_status == Status::loading)
        co_await nextEmission(this, &UserSettingsNotifier::changed);
    if (!self)
        throw ProgrammingError("The settings state is gone");
    if (m_status == Status::error)
        std::rethrow_exception(m_error);
    // A copy: QCoro's co_return moves from a non-const lvalue, which would empty the state's own value.
    const UserSettingsEntity value = *m_value;
    co_return value;
}

QCoro::Task<bool> UserSettingsNotifier::flushPending() {
    QPointer<UserSettingsNotifier> self(this);
    const std::optional<QString> id = m_user.id();
    if (!isSyncableUser(id))
        co_return true;
    const QString userId = *id;
    const std::optional<UserSettingsEntity> unsent = m_local.unsent(userId, m_clock.now());
    if (!unsent) {
        m_local.clearDirty(userId);
        co_return true;
    }
    const bool sent = co_await push(*unsent);
    co_return sent&& self && !m_local.isDirty(userId);
}

QCoro::Task<void> UserSettingsNotifier::update(Change change) {
    QPointer<UserSettingsNotifier> self(this);
    if (m_epoch == 0)
        build();
    while (self && m_status == Status::loading)
        co_await nextEmission(this, &UserSettingsNotifier::changed);
    if (!self)
        throw ProgrammingError("The settings state is gone");
    if (m_status == Status::error)
        std::rethrow_exception(m_error);
    // From here on nothing waits, so updates queued behind one build apply one after another, each to the
    // value the previous one produced.
    const UserSettingsEntity updated = withChange(*m_value, change, m_clock.now());
    const bool realUser = isSyncableUser(m_user.id()) && updated.userId() == m_user.idOrGuest();
    if (realUser)
        m_local.markDirty(updated);
    m_local.write(updated);
    setData(updated);
    if (realUser)
        push(updated);
}

QCoro::Task<bool> UserSettingsNotifier::push(UserSettingsEntity settings) {
    QPointer<UserSettingsNotifier> self(this);
    const QString userId = settings.userId();
    const quint64 number = ++m_pushCounter;
    m_latestPush.insert(userId, number);
    // One push at a time, in the order the changes were made: the server keeps whichever arrives last, and two
    // on their way at once may arrive the other way round, leaving the older settings there.
    while (self && m_pushing)
        co_await nextEmission(this, &UserSettingsNotifier::pushEnded);
    if (!self || m_latestPush.value(userId) != number)
        co_return false;
    m_pushing = true;
    // Only what is sent can come back as an echo.
    if (userId == m_builtFor) {
        m_awaitingEcho.append(settings);
        if (m_awaitingEcho.size() > kMaxAwaitingEcho)
            m_awaitingEcho.removeFirst();
    }
    UserSettingsRepository& repository = m_repository;
    bool sent = true;
    std::exception_ptr unexpected;
    try {
        co_await repository.pushSettings(settings);
    } catch (const AppException& error) {
        // The change stays marked unsent: the next build for this user sends it again.
        AppLogger::log(QStringLiteral("Settings push failed: ") + error.toString(), kLogTag);
        sent = false;
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (!self)
        co_return false;
    m_pushing = false;
    Q_EMIT pushEnded();
    if (unexpected)
        std::rethrow_exception(unexpected);
    // Only the latest push may clear the mark: an earlier one finishing last has not sent the newest value.
    if (sent && self && m_latestPush.value(userId) == number)
        m_local.clearDirty(userId);
    co_return sent;
}

void UserSettingsNotifier::subscribe(quint64 epoch, const QString& userId) {
    try {
        m_feed = m_repository.watchSettings();
    } catch (const AppException& error) {
        AppLogger::log(QStringLiteral("Settings feed not available: ") + error.toString(), kLogTag);
        return;
    }
    Watch<UserSettingsEntity>* feed = m_feed.get();
    auto handle = [this, epoch, userId, feed] {
        if (epoch != m_epoch || m_feed.get() != feed || feed->isCompleted())
            return;
        if (feed->error()) {
            try {
                std::rethrow_exception(feed->error());
            } catch (const std::exception& error) {
                AppLogger::log(QStringLiteral("Settings feed failed: ") + QString::fromUtf8(error.what()),
                               kLogTag);
            }
            return;
        }
        if (feed->hasValue())
            onRecord(feed->current());
    };
    m_feedConnection = connect(feed, &WatchBase::changed, this, handle);
}

void UserSettingsNotifier::unsubscribe() {
    disconnect(m_feedConnection);
    m_feed.reset();
}

void UserSettingsNotifier::onRecord(const UserSettingsEntity& record) {
    if (record.userId() != m_builtFor || m_local.isDirty(m_builtFor))
        return;
    for (qsizetype i = 0; i < m_awaitingEcho.size(); ++i) {
        if (sameContent(m_awaitingEcho.at(i), record)) {
            // Our own write coming back; anything pushed before it has come back or never will.
            m_awaitingEcho.remove(0, i + 1);
            return;
        }
    }
    if (m_value && sameContent(*m_value, record))
        return;
    try {
        m_local.write(record);
    } catch (const AppException& error) {
        AppLogger::log(QStringLiteral("Settings not stored on the device: ") + error.toString(), kLogTag);
    }
    setData(record);
}

QCoro::Task<void> UserSettingsNotifier::updateThemeMode(QString mode) {
    return update([mode](UserSettingsEntity::Fields& f) { f.themeMode = mode; });
}

QCoro::Task<void> UserSettingsNotifier::updateViewMode(QString mode) {
    return update([mode](UserSettingsEntity::Fields& f) { f.viewMode = mode; });
}

QCoro::Task<void> UserSettingsNotifier::updateLanguage(QString language) {
    return update([language](UserSettingsEntity::Fields& f) { f.language = language; });
}

QCoro::Task<void> UserSettingsNotifier::updateListTextMode(QString mode) {
    const QString stored = mode == u"translated" ? QStringLiteral("translated") : QStringLiteral("original");
    return update([stored](UserSettingsEntity::Fields& f) { f.listTextMode = stored; });
}

QCoro::Task<void> UserSettingsNotifier::updateDefaultFilesPrivate(bool isPrivate) {
    return update([isPrivate](UserSettingsEntity::Fields& f) { f.defaultFilesPrivate = isPrivate; });
}

QCoro::Task<void> UserSettingsNotifier::updateDefaultLinksPrivate(bool isPrivate) {
    return update([isPrivate](UserSettingsEntity::Fields& f) { f.defaultLinksPrivate = isPrivate; });
}

QCoro::Task<void> UserSettingsNotifier::updateProcessPrivateEnabled(bool enabled) {
    return update([enabled](UserSettingsEntity::Fields& f) { f.processPrivateEnabled = enabled; });
}

QCoro::Task<void> UserSettingsNotifier::updateAutoProcess(bool enabled) {
    return update([enabled](UserSettingsEntity::Fields& f) { f.autoProcessEnabled = enabled; });
}

QCoro::Task<void> UserSettingsNotifier::updateAutoSync(bool enabled) {
    return update([enabled](UserSettingsEntity::Fields& f) { f.autoSyncEnabled = enabled; });
}

bool UserSettingsNotifier::initialIsPrivateFor(const QString& sourceType) const {
    // While loading (or after a failed load) the defaults would store a private-minded user's capture in
    // the open: the user's own copy on this device stands in.
    const UserSettingsEntity settings = m_value ? *m_value : m_local.read(m_user.idOrGuest(), m_clock.now());
    return CapturePrivacy::initialIsPrivateFor(sourceType, settings.defaultFilesPrivate(),
                                               settings.defaultLinksPrivate());
}

QCoro::Task<void> UserSettingsNotifier::waitForPrivacyDefaults(std::chrono::milliseconds bound) {
    QPointer<UserSettingsNotifier> self(this);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (self && m_status == Status::loading && !m_local.hasCopy(m_user.idOrGuest())) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            AppLogger::log(QStringLiteral("Settings still loading: the capture takes the default privacy"),
                           kLogTag);
            co_return;
        }
        co_await nextEmission(this, &UserSettingsNotifier::changed, left);
    }
}

const UserSettingsEntity& UserSettingsNotifier::fieldsOrDefaults() const {
    return m_value ? *m_value : defaults();
}

QString UserSettingsNotifier::themeMode() const {
    return fieldsOrDefaults().themeMode();
}
QString UserSettingsNotifier::viewMode() const {
    return fieldsOrDefaults().viewMode();
}
QString UserSettingsNotifier::language() const {
    return fieldsOrDefaults().language();
}
QString UserSettingsNotifier::listTextMode() const {
    return fieldsOrDefaults().listTextMode();
}
bool UserSettingsNotifier::autoSyncEnabled() const {
    return fieldsOrDefaults().autoSyncEnabled();
}
bool UserSettingsNotifier::autoProcessEnabled() const {
    return fieldsOrDefaults().autoProcessEnabled();
}
bool UserSettingsNotifier::defaultFilesPrivate() const {
    return fieldsOrDefaults().defaultFilesPrivate();
}
bool UserSettingsNotifier::defaultLinksPrivate() const {
    return fieldsOrDefaults().defaultLinksPrivate();
}
bool UserSettingsNotifier::processPrivateEnabled() const {
    return fieldsOrDefaults().processPrivateEnabled();
}

void UserSettingsNotifier::setData(UserSettingsEntity value) {
    m_value = std::move(value);
    m_error = nullptr;
    m_status = Status::data;
    Q_EMIT changed();
}

void UserSettingsNotifier::setLoading() {
    m_value.reset();
    m_error = nullptr;
    m_status = Status::loading;
    Q_EMIT changed();
}

void UserSettingsNotifier::setError(std::exception_ptr error) {
    m_value.reset();
    m_error = std::move(error);
    m_status = Status::error;
    Q_EMIT changed();
}

} // namespace qm
