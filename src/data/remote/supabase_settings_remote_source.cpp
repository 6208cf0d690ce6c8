/*
 * Provides a watch on one user's settings row in the hosted backend. subscribeToChanges() creates
 * the watch and ties a SettingsFeed to it; on a later turn of the event loop the feed checks the
 * session, listens for auth changes and opens a table stream whose rows go to the watch. A failed
 * stream is replaced after a growing wait, as long as the same user is signed in. Losing that
 * session completes the watch.
 */
#include "data/remote/supabase_settings_remote_source.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"

#include <QMetaObject>

#include <algorithm>

namespace qm {

namespace {

const QString kTag = QStringLiteral("SettingsRemote");

// One subscription of one user's settings row; owned by its watch.
class SettingsFeed : public QObject {
public:
    SettingsFeed(HostedClient& hosted, Clock& clock, SupabaseSettingsRemoteSource::Options options,
                 QString userId, std::weak_ptr<Watch<QJsonObject>> watch)
        : m_hosted(hosted), m_clock(clock), m_options(std::move(options)), m_userId(std::move(userId)),
          m_watch(std::move(watch)), m_wait(m_options.firstResubscribeWait) {}

    ~SettingsFeed() override { dropStream(); }

    void start() {
        const auto& session = m_hosted.auth().currentSession();
        if (!session) {
            endWithError(QStringLiteral("Authenticated Supabase session is required."));
            return;
        }
        if (session->user.id != m_userId) {
            endWithError(QStringLiteral("Authenticated user does not match requested user context."));
            return;
        }
        m_hosted.auth().listen(this, [this](const AuthState& state) {
            if (!state.session || state.session->user.id != m_userId)
                end();
        });
        // The listener may already have run with the current state and ended the feed, in which
        // case no stream may be opened.
        if (!m_ended)
            subscribe();
    }

private:
    void subscribe() {
        TableStreamSpec spec;
        spec.table = QStringLiteral("user_settings");
        spec.primaryKey = QStringLiteral("user_id");
        spec.filterColumn = QStringLiteral("user_id");
        spec.filterValue = m_userId;
        m_stream = m_hosted.streamTable(spec, m_options.stream);
        connect(m_stream.get(), &HostedTableStream::rowsChanged, this,
                [this](const QList<QJsonObject>& rows) {
                    // The first list comes over REST before the channel is joined; only a change over a
                    // joined channel shows that subscribing works again.
                    if (m_stream && m_stream->isJoined())
                        m_wait = m_options.firstResubscribeWait;
                    // An empty list is not passed on, so readers of the watch are not told that
                    // the row is missing.
                    if (rows.isEmpty())
                        return;
                    // The watch's readers may drop it (and this feed) while it emits: nothing is touched
                    // after.
                    if (const auto watch = m_watch.lock())
                        watch->set(QJsonObject(rows.first()));
                });
        connect(m_stream.get(), &HostedTableStream::failed, this,
                [this](const QString& message) { onStreamFailed(message); });
        // Started only after both signals are connected, so that early rows or an early failure
        // are not missed.
        m_stream->start();
    }

    void onStreamFailed(const QString& message) {
        AppLogger::log(QStringLiteral("Settings Realtime subscription error: ") + message, kTag);
        // Dropped before the session check, so the failed stream is gone whether the feed ends now
        // or subscribes again.
        dropStream();
        const auto& session = m_hosted.auth().currentSession();
        if (!session || session->user.id != m_userId) {
            end();
            return;
        }
        AppLogger::log(QStringLiteral("Settings Realtime resubscribing in %1 ms").arg(m_wait.count()), kTag);
        m_retry = m_clock.schedule(m_wait, [this] {
            if (!m_ended)
                subscribe();
        });
        // Doubled only after the timer has taken the current value, and capped. With a first wait
        // of 1 s and a maximum of 5 s, repeated failures wait 1, 2, 4, 5 and 5 s, until rows over
        // a joined channel reset the wait.
        m_wait = std::min(m_wait * 2, m_options.maxResubscribeWait);
    }

    // The stream may be the sender of the signal being handled: it is deleted on a later turn.
    void dropStream() {
        if (!m_stream)
            return;
        // Disconnected before the cancel, so that nothing emitted from here on reaches this feed.
        // release() leaves the pointer null, which makes a second call do nothing and lets
        // subscribe() put a new stream in its place.
        m_stream->disconnect(this);
        m_stream->cancel();
        m_stream.release()->deleteLater();
    }

    // Called only from start(), before the listener and the stream exist, so there is nothing to
    // cancel. The error has to come before the completion.
    void endWithError(const QString& message) {
        m_ended = true;
        if (const auto watch = m_watch.lock()) {
            watch->fail(std::make_exception_ptr(NetworkException(message)));
            watch->complete();
        }
    }

    void end() {
        if (m_ended)
            return;
        // Set before the cleanup, so a further auth change returns at once. The watch is completed
        // last, because its readers may then let go of it, and this feed goes with it.
        m_ended = true;
        m_retry.cancel();
        dropStream();
        if (const auto watch = m_watch.lock())
            watch->complete();
    }

    HostedClient& m_hosted;
    Clock& m_clock;
    SupabaseSettingsRemoteSource::Options m_options;
    QString m_userId;
    // Weak because the watch keeps this feed alive: a shared pointer back would form a cycle, and
    // neither would be freed.
    std::weak_ptr<Watch<QJsonObject>> m_watch;
    std::unique_ptr<HostedTableStream> m_stream;
    TimerHandle m_retry;
    std::chrono::milliseconds m_wait;
    bool m_ended = false;
};

} // namespace

SupabaseSettingsRemoteSource::SupabaseSettingsRemoteSource(HostedClient& hosted, Clock& clock,
                                                           Options options)
    : m_hosted(hosted), m_clock(clock), m_options(std::move(options)) {}

SupabaseSettingsRemoteSource::SupabaseSettingsRemoteSource(HostedClient& hosted, Clock& clock)
    : SupabaseSettingsRemoteSource(hosted, clock, Options{}) {}

std::shared_ptr<Watch<QJsonObject>> SupabaseSettingsRemoteSource::subscribeToChanges(QString userId) {
    auto watch = Watch<QJsonObject>::create();
    auto feed = std::make_shared<SettingsFeed>(m_hosted, m_clock, m_options, std::move(userId), watch);
    // Taken before the feed moves into the watch, which owns it from then on.
    SettingsFeed* raw = feed.get();
    watch->keepAlive(std::move(feed));
    // Queued so that the caller holds the watch before a missing or different session can fail it.
    // If the watch and its feed are gone by then, Qt discards the call along with its receiver.
    QMetaObject::invokeMethod(
        raw, [raw] { raw->start(); }, Qt::QueuedConnection);
    return watch;
}

} // namespace qm
